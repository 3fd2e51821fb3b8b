/*
 * Builds a toast as a group of wrapped text over a dark rectangle, places it outside a screen edge
 * and slides it in. A tap can remove it at once, while the stay timer and destroy both go through
 * slideOut, which removes the group when its slide is over. The listeners hold the group and the
 * context weakly and check both before acting, so a late timer or touch finds nothing to do.
 */
#include "game/services/toast.h"

#include <utility>

#include "game/core/channels.h"

namespace dn7::game {

using platform::Group;

Toast::Toast(ToastContext context) : context_(std::make_shared<ToastContext>(std::move(context))) {}

Toast::Direction Toast::parse(const std::string& direction) {
  if (direction == "left") return Direction::left;
  if (direction == "right") return Direction::right;
  return Direction::down;
}

std::shared_ptr<Group> Toast::newToast(const std::string& pText, double pTime, const std::string& direction,
                                       bool isRankPopup, bool isDebugToast) {
  ++num_;
  const ToastContext& ctx = *context_;
  const bool debug = ctx.isDebug && ctx.isDebug();
  if (debug && ctx.print) ctx.print("~~~~~TOAST~~~~~ " + pText);
  if (isDebugToast && !debug) return nullptr;
  if (!ctx.runtime) return nullptr;

  platform::Runtime& rt = *ctx.runtime;
  const double W = rt.config().contentWidth;
  auto group = rt.display().newGroup(nullptr);  // on the stage, above every screen
  group->anchorChildren = true;
  group->name = "toast";

  platform::Display::TextOptions to;
  to.text = pText;
  to.font = ctx.font;
  to.fontSize = W * (isRankPopup ? kRankSizeFraction : kSizeFraction);
  to.width = W * kWrapFraction;
  to.align = platform::TextAlign::center;
  auto text = rt.display().newText(group.get(), to);
  // If either part cannot be made, the whole group is removed, so no half-built toast stays on the
  // stage.
  if (!text) {
    group->removeSelf();
    return nullptr;
  }
  // Sized from the wrapped text, which leaves 20 units on the left and right and 9 above and
  // below.
  auto back = rt.display().newRect(group.get(), 0, 0, text->width() + 40, text->height() + 18);
  if (!back) {
    group->removeSelf();
    return nullptr;
  }
  back->name = "toastBackground";
  back->fill = platform::Paint::solid({0.1f, 0.1f, 0.1f, 1});
  back->stroke = platform::Paint::solid({0.05f, 0.05f, 0.05f, 1});
  back->strokeWidth = 2;
  // The rectangle is made after the text and would cover it without this.
  back->toBack();
  text->x = back->x;
  text->y = back->y;

  // The touch listener belongs to an object inside the group, so a strong reference in it would
  // make the group keep itself alive.
  std::weak_ptr<Group> weak = group;
  std::weak_ptr<ToastContext> weakContext = context_;
  back->onTouch = [weakContext, weak, isRankPopup](const platform::TouchEvent& ev) {
    if (ev.phase == platform::TouchPhase::ended) {
      auto c = weakContext.lock();
      auto g = weak.lock();
      if (c && g) onTapped(*c, g, isRankPopup);
    }
    return true;  // nothing below a toast sees the touch
  };

  const double w = group->width();
  const double h = group->height();
  platform::TransitionDef in;
  in.time = kSlideTime;
  switch (parse(direction)) {
    // With h = 60 the centre moves from y = -60 to y = 28.
    case Direction::down:
      group->x = W / 2;
      group->y = -h;
      in.y = -2 + h / 2;  // top edge 2 units above the screen's top edge
      break;
    // With W = 320 and w = 100 the centre moves from x = 372, 2 units clear of the screen, to x =
    // 270, where the right edges meet.
    case Direction::left:
      group->y = 50;
      group->x = W + 2 + w / 2;
      in.x = W - w / 2;
      break;
    case Direction::right:
      group->y = 75;
      group->x = -2 - w / 2;
      in.x = w / 2;
      break;
  }
  rt.transitions().to(group, in);

  if (pTime > 0) {
    // The delay counts from the start of the slide-in, so a stay of 2000 ms ends at 2250 ms.
    rt.timers().performWithDelay(pTime + kSlideTime, [weakContext, weak, direction](const platform::TimerEvent&) {
      auto c = weakContext.lock();
      auto g = weak.lock();
      if (c && g) slideOut(*c, g, direction);
    });
  }
  return group;
}

void Toast::onTapped(const ToastContext& context, const std::shared_ptr<Group>& toast, bool isRankPopup) {
  platform::Runtime& rt = *context.runtime;
  // Set by the machine scene while a spin and its payout run.
  const bool spinning = session::isOn(rt.scenes(), session::isReelSpinning);
  if (isRankPopup && !spinning) {
    // The toast stays and leaves at its time.
    if (context.showAllTimeLeaderboard) context.showAllTimeLeaderboard();
    return;
  }
  rt.transitions().cancel(toast.get());
  toast->removeSelf();
}

void Toast::destroy(const std::shared_ptr<Group>& toast, const std::string& direction) {
  slideOut(*context_, toast, direction);
}

void Toast::slideOut(const ToastContext& context, const std::shared_ptr<Group>& toast, const std::string& direction) {
  // A tap does not cancel the stay timer, so this can be reached for a toast that is already
  // removed.
  if (!toast || toast->isRemoved() || !context.runtime) return;
  platform::Runtime& rt = *context.runtime;
  // A toast sent away while still sliding in would otherwise have two transitions writing the same
  // coordinate.
  rt.transitions().cancel(toast.get());
  const double W = rt.config().contentWidth;
  const double w = toast->width();
  const double h = toast->height();
  platform::TransitionDef out;
  out.time = kSlideTime;
  switch (parse(direction)) {
    case Direction::down:
      // Far enough to hide it: the bottom edge ends h / 2 above the screen.
      out.y = -h;
      break;
    case Direction::left:
      out.x = W + w / 2;  // left edge on the screen's right edge
      break;
    case Direction::right:
      out.x = -w / 2;
      break;
  }
  std::weak_ptr<Group> weak = toast;
  out.onComplete = [weak] {
    if (auto g = weak.lock()) g->removeSelf();
  };
  rt.transitions().to(toast, out);
}

}  // namespace dn7::game

/*
 * Counts down to a fixed end time in a small box, working out the seconds left from the clock at
 * each tick instead of counting ticks. The constructor builds the box and starts the tick; the
 * end, a pause and the destructor all go through removeTimer(). Resuming does not rebuild the box:
 * it reports the pause's length to the owner through onResumed.
 */
#include "game/scenes/countdown_timer.h"

#include <cmath>

#include "common/game_zone_clock.h"
#include "game/core/utility.h"
#include "platform/runtime.h"

namespace dn7::game {
namespace {

const platform::Color kGoldTop{1.0f, 0.9f, 0.45f, 1};
const platform::Color kGoldBottom{0.75f, 0.5f, 0.1f, 1};
const platform::Color kDarkTop{0.2f, 0.2f, 0.22f, 1};
const platform::Color kDarkBottom{0.02f, 0.02f, 0.03f, 1};

}  // namespace

CountdownTimer::CountdownTimer(CountdownContext context, const std::string& headline, const std::string& subtext,
                               double seconds)
    : context_(std::move(context)), headline_(headline), subtext_(subtext) {
  const double now = context_.now();
  build(headline_, subtext_);
  // Written as a negation so that NaN also takes this branch.
  if (!(seconds > 0)) {
    context_.storeEnd(0);
    return;
  }
  if (seconds > kMaxSeconds) {
    // Rounded down to a whole second so that end_ and the stored integer are the same moment.
    end_ = std::floor(now) + kMaxSeconds;
    context_.storeEnd(static_cast<std::int64_t>(end_));
  } else {
    end_ = now + seconds;
  }
  startTick();
}

CountdownTimer::~CountdownTimer() { removeTimer(); }

void CountdownTimer::build(const std::string& headline, const std::string& subtext) {
  platform::Runtime& rt = *context_.runtime;
  box_ = rt.display().newGroup(context_.parent);
  box_->name = "doubleCreditsBox";
  box_->x = context_.x;
  box_->y = context_.y;
  box_->xScale = box_->yScale = context_.scale;
  platform::Group* g = box_.get();

  auto frame = rt.display().newRoundedRect(g, 0, 0, kWidth, kHeight, kCornerRadius);
  frame->anchorX = frame->anchorY = 0;
  frame->fill = platform::Paint::vertical(kDarkTop, kDarkBottom);
  frame->stroke = platform::Paint::vertical(kGoldTop, kGoldBottom);
  frame->strokeWidth = 1.5;

  const bool smallPhone = context_.deviceModel == "iPhone" || context_.deviceModel == "iPod touch";
  auto title = context_.utility->newText(g, headline, 30, smallPhone ? 16 : 13, "", 21);
  title->fill = platform::Paint::vertical(kGoldTop, kGoldBottom);
  auto sub = context_.utility->newText(g, subtext, 30, 31, "", 14);
  sub->fill = platform::Paint::vertical(kGoldTop, kGoldBottom);

  time_ = context_.utility->newText(g, "00:00", 96, 20, Utility::kDefaultBoldFont, 27);
  time_->name = "doubleCreditsTime";
}

void CountdownTimer::startTick() {
  lastShown_ = -1;
  // The handle is stored before the direct tick() below, so a countdown that is already over can
  // cancel it there.
  tick_ = context_.runtime->timers().performWithDelay(kTickMs, [this](const platform::TimerEvent&) { tick(); }, 0);
  tick();
}

void CountdownTimer::tick() {
  if (box_) box_->isVisible = !context_.isOverlayOpen();
  const double now = context_.now();
  // Rounding up keeps the last second visible: 59.7 s left counts as 60 and 0.2 s as 1, and 0 is
  // reached only at the end itself.
  double left = std::ceil(end_ - now);
  // A clock set back would stretch the countdown by as much; it never runs longer than
  // the hour a grant may give.
  if (left > kMaxSeconds) {
    end_ = std::floor(now) + kMaxSeconds;
    context_.storeEnd(static_cast<std::int64_t>(end_));
    left = std::ceil(end_ - now);
  }
  const auto whole = static_cast<std::int64_t>(left);
  // Most ticks fall within the same second and stop here; the visibility above is still refreshed
  // on each of them.
  if (whole == lastShown_) return;
  lastShown_ = whole;
  if (whole <= 0) {
    context_.storeEnd(0);
    removeTimer();
    // The owner may drop this handle from inside the call: the callback is copied and
    // nothing of this object is touched after it.
    if (auto ended = context_.onEnded) ended();
    return;
  }
  const common::ClockRecord clock = common::secondsToClock(static_cast<double>(whole));
  if (time_) time_->setText(clock.minutes + ":" + clock.seconds);
}

// A second pause keeps the first moment, so the reported length covers the whole pause.
void CountdownTimer::pauseTimer() {
  if (paused_) return;
  paused_ = true;
  pausedAt_ = context_.now();
  removeTimer();
}

void CountdownTimer::resumeTimer() {
  if (!paused_ || !(pausedAt_ > kMinTimeStamp)) return;
  paused_ = false;
  const double paused = context_.now() - pausedAt_;
  // The pause state is cleared before the callback, which may replace this countdown.
  pausedAt_ = 0;
  if (auto resumed = context_.onResumed) resumed(paused);  // as onEnded: nothing after it
}

// May be called repeatedly, as each handle is emptied after use. Cancelling matters because the
// timer's callback holds a plain `this`.
void CountdownTimer::removeTimer() {
  if (tick_) context_.runtime->timers().cancel(tick_);
  tick_ = {};
  if (box_) box_->removeSelf();
  box_.reset();
  time_.reset();
}

std::string CountdownTimer::shownTime() const { return time_ ? time_->text() : ""; }

}  // namespace dn7::game

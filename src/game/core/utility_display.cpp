// The utility operations that create or change display objects, and the app-wide key
// handler of the development simulator.
#include <cassert>
#include <cmath>

#include "game/core/utility.h"

namespace dn7::game {
namespace {

// The ends of the badge's vertical gradients: gold for the outline and the two labels, dark for
// the box.
const platform::Color kGoldTop{1.0f, 0.9f, 0.45f, 1};
const platform::Color kGoldBottom{0.75f, 0.5f, 0.1f, 1};
const platform::Color kDarkTop{0.2f, 0.2f, 0.22f, 1};
const platform::Color kDarkBottom{0.02f, 0.02f, 0.03f, 1};

// Leaves the position at its default; the badge code places the text once its size can be
// measured.
platform::Display::TextOptions textOptions(const std::string& text, const char* font, double size) {
  platform::Display::TextOptions o;
  o.text = text;
  o.font = font;
  o.fontSize = size;
  return o;
}

}  // namespace

// A default-made badge has no label, and updating it does nothing.
void FreeSpinsBadge::updateText(const std::string& text) const {
  if (count) count->setText(text);
}

void Utility::fitImage(platform::DisplayObject& object, double fitWidth, double fitHeight, bool enlarge) const {
  const platform::Bounds b = object.contentBounds();
  const double w = b.width(), h = b.height();
  // An object without width or height cannot be scaled to fit and would cause a division by zero.
  if (w <= 0 || h <= 0) return;
  // Fits the height first, then lowers the factor if the width would still be too large. A 200 by
  // 100 object in a 100 by 100 area starts at factor 1, needs width 200 and ends at 0.5, so 100 by
  // 50. The factor multiplies the existing scale, which keeps a mirrored object mirrored.
  double factor = fitHeight / h;
  if (w * factor > fitWidth) factor = fitWidth / w;
  if (!enlarge && factor > 1) return;
  object.xScale *= factor;
  object.yScale *= factor;
}

std::shared_ptr<platform::Text> Utility::newText(platform::Group* parent, platform::Display::TextOptions options) {
  assert(context_.runtime && "newText needs the runtime");
  if (options.font.empty()) options.font = kDefaultFont;
  auto text = context_.runtime->display().newText(parent, options);
  const std::string& model = context_.deviceModel;
  double down = 0;
  if (model == "iPad") down = 3;
  else if (model == "iPhone" || model == "iPod touch") down = -2;
  else return text;
  // Corrected once, 5 ms later: code that places the text right away sees the values
  // it asked for, and its own changes are then shifted too.
  std::weak_ptr<platform::Text> weak = text;
  // The weak pointer keeps the timer from holding the text alive, and isRemoved covers a text that
  // someone still holds after its removal. Font and size are read when the timer fires, so changes
  // made in between are kept.
  context_.runtime->timers().performWithDelay(5, [weak, down](const platform::TimerEvent&) {
    auto t = weak.lock();
    if (!t || t->isRemoved()) return;
    t->setFont(t->font(), t->fontSize() - 2);
    t->y += down;
  });
  return text;
}

std::shared_ptr<platform::Text> Utility::newText(platform::Group* parent, const std::string& text, double x,
                                                 double y, const std::string& font, double fontSize) {
  platform::Display::TextOptions o;
  o.text = text;
  o.x = x;
  o.y = y;
  o.font = font;
  o.fontSize = fontSize;
  // Goes through the options form, so the default font and the device correction apply here too.
  return newText(parent, o);
}

FreeSpinsBadge Utility::createFreeSpinsRemainingPopup(const std::string& text1, const std::string& text2,
                                                      int freeSpins) {
  assert(context_.runtime && "createFreeSpinsRemainingPopup needs the runtime");
  platform::Display& display = context_.runtime->display();
  FreeSpinsBadge badge;
  badge.group = display.newGroup(nullptr);
  platform::Group* g = badge.group.get();

  auto box = display.newRoundedRect(g, 0, 0, 130, 40, 15);
  // With the anchors at 0 the box spans 0 to 130 across and 0 to 40 down from the group's origin,
  // which the label positions below rely on.
  box->anchorX = 0;
  box->anchorY = 0;
  box->x = 0;
  box->y = 0;
  box->fill = platform::Paint::vertical(kDarkTop, kDarkBottom);
  box->stroke = platform::Paint::vertical(kGoldTop, kGoldBottom);
  box->strokeWidth = 1;

  const double size = 26;
  const bool smallPhone = context_.deviceModel == "iPhone" || context_.deviceModel == "iPod touch";
  auto first = newText(g, textOptions(text1, kDefaultFont, size));
  // newText moves these labels 5 ms later, and the start values allow for it: 19 goes up 2 on the
  // small phones and 14 goes down 3 on the iPad, so both end at 17.
  first->y = smallPhone ? 19 : 14;
  auto second = newText(g, textOptions(text2, kDefaultFont, std::floor(size * 0.6)));
  // Needs the first label's y and height, so it must follow them. Both labels get the same later
  // shift, which keeps their distance.
  second->y = first->y + first->height() / 2 + 2;
  // Both labels centred on one vertical line.
  const double line = 20 + second->width() / 2;
  first->x = line;
  second->x = line;
  first->fill = platform::Paint::vertical(kGoldTop, kGoldBottom);
  second->fill = platform::Paint::vertical(kGoldTop, kGoldBottom);

  badge.count = newText(g, textOptions(std::to_string(freeSpins), kDefaultBoldFont, std::floor(size * 1.3)));
  // Anchored on the left, the count grows to the right when updateText gives it more digits.
  badge.count->anchorX = 0;
  badge.count->x = line + 40;
  badge.count->y = 18;
  return badge;
}

void Utility::installAppEffects() {
  // A listener id other than 0 means the key is already installed, so a repeated call adds no
  // second handler. The handler captures `this`, so removeAppEffects must run before the utility
  // is destroyed.
  if (!context_.runtime || !context_.isSimulator || screenshotKeyListener_) return;
  screenshotKeyListener_ = context_.runtime->addKeyListener([this](const platform::KeyEvent& event) {
    if (event.phase == platform::KeyPhase::up && event.keyName == "s") {
      // The panel is hidden before the capture, since it would otherwise be in the picture.
      if (context_.hideDebugger) context_.hideDebugger();
      if (platform::ScreenCapture* capture = context_.runtime->services().screenCapture) {
        if (const auto path = capture->captureScreen()) showCapture(*path);
      }
    }
    return false;  // passed on to the other key handlers
  });
}

void Utility::showCapture(const std::string& path) {
  platform::Runtime& rt = *context_.runtime;
  const double w = rt.config().contentWidth, h = rt.config().contentHeight;
  auto picture = rt.display().newImageRect(nullptr, path, w, h);
  if (!picture) return;
  picture->name = "screenCapture";
  picture->x = w / 2;
  picture->y = h / 2;
  // Created after the picture so that it lies over it, and the fading white uncovers the capture.
  auto flash = rt.display().newRect(nullptr, w / 2, h / 2, w, h);
  flash->name = "screenCaptureFlash";
  flash->fill = platform::Paint::solid({1, 1, 1, 1});
  auto& t = rt.transitions();
  // The callback holds the flash until the fade ends, then takes the transparent rectangle off the
  // screen.
  t.to(flash, {.time = kCaptureFlashMs, .alpha = 0.0, .onComplete = [flash] { flash->removeSelf(); }});
  // The shrink ends at 300 ms and the flight starts at 550, so the two do not drive the scale at
  // the same time. The picture is removed at 1050 ms.
  t.to(picture, {.time = kCaptureShrinkMs, .xScale = 0.6, .yScale = 0.6});
  // After the pause, off to the corner, small and fading.
  t.to(picture, {.time = kCaptureFlightMs,
                 .delay = kCaptureShrinkMs + kCapturePauseMs,
                 .x = 50.0,
                 .y = 100.0,
                 .xScale = 0.2,
                 .yScale = 0.2,
                 .alpha = 0.0,
                 .onComplete = [picture] { picture->removeSelf(); }});
}

void Utility::removeAppEffects() {
  if (context_.runtime && screenshotKeyListener_) context_.runtime->removeListener(screenshotKeyListener_);
  // Back to 0 so that installAppEffects can add the handler again and a second removal does
  // nothing.
  screenshotKeyListener_ = 0;
}

}  // namespace dn7::game

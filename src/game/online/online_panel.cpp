/*
 * Builds the shared panel look and the avatar pictures used on it. buildOnlinePanel first works
 * out the panel's frame from the content size, then places everything else from that frame and
 * hands back the three rectangles for callers to lay out against. Avatar values pass through
 * avatarName to become a frame name, which newAvatar looks up in the sheet and scales.
 */
#include "game/online/online_panel.h"

#include <cmath>

#include "platform/font_aliases.h"

namespace dn7::game {
namespace {

constexpr platform::Color kBarColor{0.36f, 0.12f, 0.55f, 1};
constexpr platform::Color kButtonColor{0.95f, 0.7f, 0.15f, 1};
constexpr double kDimAlpha = 0.7;
constexpr double kCloseSize = 28;

// A tap on a rectangle: the action runs when a touch that began on it ends there.
void onTap(const std::shared_ptr<platform::DisplayObject>& object, std::function<void()> action) {
  // The object owns this handler, so it holds the object weakly; a strong pointer would form a
  // cycle and keep both alive. Every phase is consumed, even when the touch ends outside and
  // nothing runs.
  object->onTouch = [action = std::move(action), weak = std::weak_ptr<platform::DisplayObject>(object)](
                        const platform::TouchEvent& e) {
    auto self = weak.lock();
    if (e.phase == platform::TouchPhase::ended && self && self->contentBounds().contains(e.x, e.y) && action) action();
    return true;
  };
}

}  // namespace

OnlinePanel buildOnlinePanel(Game& game, platform::Group* parent, std::function<bool(const platform::TouchEvent&)> onDim,
                             std::function<void()> onClose, const std::string& buttonLabel,
                             std::function<void()> onButton) {
  platform::Runtime& rt = game.runtime;
  platform::Display& d = rt.display();
  const double W = rt.config().contentWidth, H = rt.config().contentHeight;
  OnlinePanel p;
  // With a content width of 320 the panel is 272 wide and starts at 24.
  p.width = W * OnlinePanel::kWidthFraction;
  p.height = H * OnlinePanel::kHeightFraction;
  p.left = (W - p.width) / 2;
  p.top = OnlinePanel::kTop;

  p.dim = d.newRect(parent, W / 2, H / 2, W, H);
  p.dim->name = "onlineDim";
  p.dim->fill = platform::Paint::solid({0, 0, 0, 1});
  p.dim->alpha = kDimAlpha;
  p.dim->onTouch = std::move(onDim);

  p.panel = d.newRect(parent, p.centreX(), p.top + p.height / 2, p.width, p.height);
  p.panel->name = "onlinePanel";
  p.panel->fill = platform::Paint::solid({1, 1, 1, 1});
  // Swallows touches on the panel, and on the bar lying over it, so that onDim hears only those
  // outside.
  p.panel->onTouch = [](const platform::TouchEvent&) { return true; };

  p.bar = d.newRect(parent, p.centreX(), p.top + OnlinePanel::kBarHeight / 2, p.width, OnlinePanel::kBarHeight);
  p.bar->name = "onlineBar";
  p.bar->fill = platform::Paint::solid(kBarColor);

  auto close = d.newText(parent, {.text = "X", .font = std::string(platform::kSystemFontBold), .fontSize = kCloseSize,
                                  .align = platform::TextAlign::center});
  close->align = platform::TextAlign::center;
  close->x = p.left + p.width - 22;
  close->y = p.top + 22;
  // Centred 22 units in from both edges, the 44-unit square exactly fills the panel's top right
  // corner. It is invisible, so it needs isHitTestable to go on receiving touches.
  auto closeArea = d.newRect(parent, close->x, close->y, 44, 44);
  closeArea->name = "onlineClose";
  closeArea->isVisible = false;
  closeArea->isHitTestable = true;
  onTap(closeArea, std::move(onClose));

  const double by = p.bottom() + OnlinePanel::kButtonGap + OnlinePanel::kButtonHeight / 2;
  auto button = d.newRoundedRect(parent, W / 2, by, W - 20, OnlinePanel::kButtonHeight, 10);
  button->name = "onlineButton";
  button->fill = platform::Paint::solid(kButtonColor);
  onTap(button, std::move(onButton));
  auto label = d.newText(parent, {.text = buttonLabel, .font = std::string(platform::kSystemFontBold), .fontSize = 22,
                                  .align = platform::TextAlign::center, .x = W / 2, .y = by});
  label->align = platform::TextAlign::center;
  label->fill = platform::Paint::solid({0.2f, 0.1f, 0.3f, 1});
  return p;
}

std::string avatarName(const nlohmann::json& value) {
  // A string is passed on unchecked; newAvatar turns down names the sheet lacks. A number loses
  // its fraction, so 7.9 is treated as 7, and null or any other type gives "0".
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return numberText(std::floor(value.get<double>()));
  return "0";
}

std::shared_ptr<platform::Image> newAvatar(Game& game, platform::Group* parent, const LoadedSheet& avatars,
                                           const std::string& number, double size) {
  const auto frame = avatars.definition.getFrameIndex(number);
  if (!frame || !avatars.sheet) return nullptr;
  auto image = game.runtime.display().newSheetImage(parent, avatars.sheet, *frame);
  if (!image) return nullptr;
  // Sized by the drawn face, not the transparent margin around it, so every avatar
  // shows at the same size whether its frame is trimmed or not.
  const platform::SheetFrame& f = avatars.sheet->options.frames.at(static_cast<std::size_t>(*frame - 1));
  // The longer side becomes `size`: a 128 by 100 frame at size 64 gets scale 0.5. Frame indexes
  // count from 1, the vector from 0. An empty frame keeps its scale, which avoids dividing by
  // zero.
  const double drawn = std::max(f.width, f.height);
  if (drawn > 0) image->xScale = image->yScale = size / drawn;
  return image;
}

}  // namespace dn7::game

// The look shared by the leaderboard and the profile: a dimming layer, a white panel
// with a coloured top bar, a close "X" and a full-width button under the panel.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/core/game.h"
#include "game/machine/screen_sheet.h"
#include "platform/display.h"

namespace dn7::game {

struct OnlinePanel {
  static constexpr double kWidthFraction = 0.85, kHeightFraction = 0.85;
  static constexpr double kTop = 30, kBarHeight = 96, kButtonHeight = 48, kButtonGap = 8;

  std::shared_ptr<platform::Rect> dim, panel, bar;
  double left = 0, top = 0, width = 0, height = 0;  // the panel, content units
  double centreX() const { return left + width / 2; }
  double barBottom() const { return top + kBarHeight; }
  double bottom() const { return top + height; }
};

// Builds the panel in `parent`; `onDim` gets every touch on the dimming layer (return
// true to consume it), `onClose` the close button's taps, `onButton` the taps on the
// button under the panel labelled `buttonLabel`.
OnlinePanel buildOnlinePanel(Game& game, platform::Group* parent, std::function<bool(const platform::TouchEvent&)> onDim,
                             std::function<void()> onClose, const std::string& buttonLabel,
                             std::function<void()> onButton);

// An avatar picture of the avatar sheet, `size` units wide, or nothing for a number the
// sheet does not have.
std::shared_ptr<platform::Image> newAvatar(Game& game, platform::Group* parent, const LoadedSheet& avatars,
                                           const std::string& number, double size);

// The avatar number as the sheet names it ("0" to "110") from a stored or answered value.
std::string avatarName(const nlohmann::json& value);

}  // namespace dn7::game

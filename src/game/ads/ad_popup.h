// `adPopup`: the ad reward popup. It offers five minutes of double credits or 20 free
// spins for watching a rewarded video, or "No Thanks". The choice is stored as the
// device state's `adGiftOwed` before the video starts, so a reward cut off by the
// app's end is still granted at the next start; `videoTime` is pushed to the next
// offer. When no ad was available at opening the reward comes at once, without a video.
// The reward goes back through AdPopupParams::onComplete.
#pragma once

#include <optional>

#include "game/core/game.h"
#include "game/core/game_configs.h"

namespace dn7::game {

inline constexpr const char* kAdPopupImage = "images/new-adpopup.png";
inline constexpr double kAdPopupDoubleCreditsSeconds = 300;
inline constexpr double kAdPopupFreeSpins = 20;
// The next offer after a reward chosen without an ad available (not noThanksAdTime).
inline constexpr double kAdPopupNoAdComeBackTime = 600;

enum class AdPopupChoice { doubleCredits = 1, freeSpins = 2, noThanks = 3 };

// The choice under a touch at content point (x, y): the areas in the order double
// credits, free spins, no thanks, every bound excluded; nothing outside them.
std::optional<AdPopupChoice> adPopupChoiceAt(const AdPopupConfig& config, double x, double y);

// Registers `adPopup` with the scene manager (opened with scenes::AdPopupParams).
void registerAdPopup(Game& game);

}  // namespace dn7::game

// The game's scenes and overlays by name, and the parameters each overlay is opened
// with (passed as SceneOptions::params and read back with overlayParams). The screens
// register themselves under these names; the machine scene and the services open them
// by name, so no screen needs to include another.
#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/scene.h"

namespace dn7::game::scenes {

inline constexpr std::string_view splashScene = "splashScene";
inline constexpr std::string_view machineScene = "machineScene";
inline constexpr std::string_view matchScene = "matchScene";         // no parameters
inline constexpr std::string_view wheelScene = "wheelScene";         // WheelSceneParams
inline constexpr std::string_view gambleScene = "gambleScene";       // GambleSceneParams
inline constexpr std::string_view giftPopup = "giftPopup";           // GiftPopupParams
inline constexpr std::string_view adPopup = "adPopup";               // AdPopupParams
inline constexpr std::string_view menu = "menu";                     // MenuParams
inline constexpr std::string_view firstTimeTerms = "firstTimeTerms"; // no parameters
inline constexpr std::string_view leaderboard = "leaderboard";       // LeaderboardParams
inline constexpr std::string_view profile = "profile";               // no parameters

// The wheel reports the credits of the sector it stopped on.
struct WheelSceneParams {
  std::function<void(double prize)> onComplete;
};

// The gamble game: the stake, and once per opening the credits won and whether the
// player backed out (took the stake or left before the first card).
struct GambleSceneParams {
  double credits = 0;
  std::function<void(double creditsWon, bool didUserBackOut)> onComplete;
};

// The gift popup's prize: {"doubleTime", seconds} or {"credits", amount}; both empty
// when the popup closed without a gift chosen.
struct GiftPrize {
  std::optional<std::string> prize;
  std::optional<double> value;
};
struct GiftPopupParams {
  std::function<void(const GiftPrize&)> onComplete;
};

// The ad reward popup hands back the reward chosen: ("doubleCredits", 300),
// ("freeSpins", 20) or ("noThanks", nothing).
struct AdPopupParams {
  std::function<void(const std::string& kind, std::optional<double> value)> onComplete;
};

// The options menu keeps the machine's own sound toggle in step with its own:
// `setSoundButton` shows a sound state on the machine's toggle.
struct MenuParams {
  std::function<void(bool soundOn)> setSoundButton;
  std::function<void()> onComplete;
};

// "alltime", "weekly", "monthly" or "daily".
struct LeaderboardParams {
  std::string category = "alltime";
};

// The parameters an overlay was opened with, or nothing when it was opened without
// them (or with another kind).
template <class Params>
const Params* overlayParams(const platform::SceneEvent& event) {
  if (!event.params) return nullptr;
  return std::any_cast<Params>(event.params);
}

}  // namespace dn7::game::scenes

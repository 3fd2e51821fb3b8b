// The app-wide event channels and session variables, as types. A channel is a tag with
// its `name`; each intent is a record type with its `intent` text and its own fields,
// tied to its channel, so a misspelt channel, intent or field does not compile. Sends
// go through the engine's EventDispatcher (one handler per name, synchronous, the
// send returns the handler's result); the payload on the dispatcher is the channel's
// variant of intents.
//
// Session variables are typed names over the scene manager's variables: set and read
// by name for the run, never persisted.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/dispatcher.h"
#include "platform/display.h"
#include "platform/scene.h"

namespace dn7::game::channels {

// Analytics segmentation and event parameters: text values by name.
using Segmentation = std::map<std::string, std::string>;

// --- channels ------------------------------------------------------------------------
struct MachineListener { static constexpr std::string_view name = "machineListener"; };
struct AdListener { static constexpr std::string_view name = "adListener"; };
struct AnalyticsListener { static constexpr std::string_view name = "analyticsListener"; };
struct CountlyListener { static constexpr std::string_view name = "countlyListener"; };
struct LeaderboardListener { static constexpr std::string_view name = "leaderboardListener"; };
struct Debugger { static constexpr std::string_view name = "debugger"; };
struct GambleSceneListener { static constexpr std::string_view name = "gambleSceneListener"; };
struct HudListener { static constexpr std::string_view name = "hudListener"; };

// --- machineListener (the machine scene) ---------------------------------------------
namespace machine {
struct PauseTimer {
  using Channel = MachineListener;
  static constexpr std::string_view intent = "pauseTimer";
};
struct ResumeTimer {
  using Channel = MachineListener;
  static constexpr std::string_view intent = "resumeTimer";
};
struct RankPopUp {
  using Channel = MachineListener;
  static constexpr std::string_view intent = "rankPopUp";
  std::shared_ptr<platform::DisplayObject> toast;  // the rank toast just shown
};
struct MatchWinnings {
  double credits = 1000;
  double spins = 0;
  double multiplier = 1;
};
struct CloseMatch {
  using Channel = MachineListener;
  static constexpr std::string_view intent = "closeMatch";
  std::optional<MatchWinnings> winnings;  // missing: 1000 credits, 0 spins, multiplier 1
  MatchWinnings winningsOrDefault() const { return winnings.value_or(MatchWinnings{}); }
};
struct UpdateCreditsText {
  using Channel = MachineListener;
  static constexpr std::string_view intent = "updateCreditsText";
};
struct ShowGiftPopup {
  using Channel = MachineListener;
  static constexpr std::string_view intent = "showGiftPopup";
};
struct FakePlayerStart {
  using Channel = MachineListener;
  static constexpr std::string_view intent = "fakePlayerStart";
};
}  // namespace machine

// --- adListener (the ad wrapper) ------------------------------------------------------
enum class AdType { nil, banner, inter, video, interstitial };
constexpr std::string_view toString(AdType t) {
  switch (t) {
    case AdType::nil: return "nil";
    case AdType::banner: return "banner";
    case AdType::inter: return "inter";
    case AdType::video: return "video";
    case AdType::interstitial: return "interstitial";
  }
  return "nil";
}

namespace ad {
struct Init {
  using Channel = AdListener;
  static constexpr std::string_view intent = "init";
  AdType adType = AdType::nil;
};
struct Show {
  using Channel = AdListener;
  static constexpr std::string_view intent = "show";
  AdType adType = AdType::banner;  // banner, inter or video
  // Video only: called once after the ad closed; false when the player cut it short.
  std::function<void(bool finished)> onComplete{};
  // Where in the game a full-screen ad shows, passed on to the mediation service.
  std::optional<std::string> placement{};
};
struct Hide {
  using Channel = AdListener;
  static constexpr std::string_view intent = "hide";
  AdType adType = AdType::banner;
};
struct IsVideoAvailable {
  using Channel = AdListener;
  using Result = bool;
  static constexpr std::string_view intent = "isVideoAvailable";
  AdType adType = AdType::video;
};
struct IsInterstitialAvailable {
  using Channel = AdListener;
  using Result = bool;
  static constexpr std::string_view intent = "isInterstitialAvailable";
  AdType adType = AdType::interstitial;
};
struct TotalVideosAvailable {
  using Channel = AdListener;
  using Result = int;
  static constexpr std::string_view intent = "totalVideosAvailable";
  AdType adType = AdType::video;
};
struct TotalIntersAvailable {
  using Channel = AdListener;
  using Result = int;
  static constexpr std::string_view intent = "totalIntersAvailable";
  AdType adType = AdType::inter;
};
}  // namespace ad

// --- analyticsListener (the analytics wrapper) ----------------------------------------
namespace analytics {
struct Log {
  using Channel = AnalyticsListener;
  static constexpr std::string_view intent = "log";
  std::optional<std::string> eventName;        // without it nothing is recorded
  std::optional<Segmentation> eventParams;
};
}  // namespace analytics

// --- countlyListener (the analytics client) -------------------------------------------
namespace countly {
struct RecordEventParams {
  std::string key{};
  double count = 1;
  std::optional<Segmentation> segmentation{};
  std::optional<double> sum{};
  std::optional<double> duration{};  // cached as "dur"
};
struct RecordEvent {
  using Channel = CountlyListener;
  static constexpr std::string_view intent = "recordEvent";
  RecordEventParams params;
};
struct UpdateUser {
  using Channel = CountlyListener;
  static constexpr std::string_view intent = "updateUser";
};
struct SwitchUser {
  using Channel = CountlyListener;
  static constexpr std::string_view intent = "switchUser";
};
}  // namespace countly

// --- leaderboardListener (the leaderboard screen) -------------------------------------
namespace leaderboard {
struct UpdateResults {
  using Channel = LeaderboardListener;
  static constexpr std::string_view intent = "updateResults";
  // The decoded leaderboard answer, or {"error": "You device is currently offline"} /
  // {"error": "Leaderboard Load Error"}: JSON, since it is the server's answer.
  nlohmann::json value;
};
}  // namespace leaderboard

// --- debugger (the debug tools) --------------------------------------------------------
namespace debugger {
struct Show {
  using Channel = Debugger;
  static constexpr std::string_view intent = "show";
};
struct Hide {
  using Channel = Debugger;
  static constexpr std::string_view intent = "hide";
};
}  // namespace debugger

// --- gambleSceneListener, hudListener -------------------------------------------------
namespace gamble {
struct RemoveKeyListener {
  using Channel = GambleSceneListener;
  static constexpr std::string_view intent = "removeKeyListener";
};
}  // namespace gamble
namespace hud {
struct Disable {  // nobody handles hudListener: the send has no effect
  using Channel = HudListener;
  static constexpr std::string_view intent = "disable";
};
}  // namespace hud

// --- the record type of each channel --------------------------------------------------
template <class Channel>
struct Messages;
template <>
struct Messages<MachineListener> {
  using type = std::variant<machine::PauseTimer, machine::ResumeTimer, machine::RankPopUp, machine::CloseMatch,
                            machine::UpdateCreditsText, machine::ShowGiftPopup, machine::FakePlayerStart>;
};
template <>
struct Messages<AdListener> {
  using type = std::variant<ad::Init, ad::Show, ad::Hide, ad::IsVideoAvailable, ad::IsInterstitialAvailable,
                            ad::TotalVideosAvailable, ad::TotalIntersAvailable>;
};
template <>
struct Messages<AnalyticsListener> {
  using type = std::variant<analytics::Log>;
};
template <>
struct Messages<CountlyListener> {
  using type = std::variant<countly::RecordEvent, countly::UpdateUser, countly::SwitchUser>;
};
template <>
struct Messages<LeaderboardListener> {
  using type = std::variant<leaderboard::UpdateResults>;
};
template <>
struct Messages<Debugger> {
  using type = std::variant<debugger::Show, debugger::Hide>;
};
template <>
struct Messages<GambleSceneListener> {
  using type = std::variant<gamble::RemoveKeyListener>;
};
template <>
struct Messages<HudListener> {
  using type = std::variant<hud::Disable>;
};
template <class Channel>
using Message = typename Messages<Channel>::type;

// The record's `name` and `intent`.
template <class Intent>
constexpr std::string_view nameOf(const Intent&) {
  return Intent::Channel::name;
}
template <class Channel>
std::string_view intentOf(const Message<Channel>& message) {
  return std::visit([](const auto& m) { return std::decay_t<decltype(m)>::intent; }, message);
}

// Sends a record on its channel; the handler's result, or an empty value when the
// channel has no handler.
template <class Intent>
std::any send(platform::EventDispatcher& dispatcher, Intent intent) {
  using Channel = typename Intent::Channel;
  return dispatcher.send(std::string(Channel::name), std::any(Message<Channel>(std::move(intent))));
}

// A query (an intent with a Result type): the handler's answer, or nothing when there is
// no handler or it answered with something else.
template <class Intent>
std::optional<typename Intent::Result> ask(platform::EventDispatcher& dispatcher, Intent intent) {
  std::any result = send(dispatcher, std::move(intent));
  if (auto* r = std::any_cast<typename Intent::Result>(&result)) return *r;
  return std::nullopt;
}

// Installs the one handler of a channel (replacing any earlier one). `handler` takes
// the channel's record and returns the send's result (std::any; empty for none).
template <class Channel, class Handler>
void listen(platform::EventDispatcher& dispatcher, Handler handler) {
  dispatcher.setHandler(std::string(Channel::name),
                        [handler = std::move(handler)](const std::any& event) -> std::any {
                          if (const auto* m = std::any_cast<Message<Channel>>(&event)) return handler(*m);
                          return {};  // not a record of this channel
                        });
}

template <class Channel>
void unlisten(platform::EventDispatcher& dispatcher) {
  dispatcher.removeHandler(std::string(Channel::name));
}

}  // namespace dn7::game::channels

namespace dn7::game::session {

// A session variable: its name and the type of its value.
template <class T>
struct Variable {
  std::string_view name;
};

// The close operation of the support page overlay (an empty function stands for false).
using Operation = std::function<void()>;

inline constexpr Variable<bool> fakePlayerActive{"fakePlayerActive"};
inline constexpr Variable<bool> isReelSpinning{"isReelSpinning"};
inline constexpr Variable<bool> adAvailableForPopup{"adAvailableForPopup"};
inline constexpr Variable<bool> inLeaderboards{"inLeaderboards"};  // true, or absent
inline constexpr Variable<bool> switchAccount{"switchAccount"};
inline constexpr Variable<std::string> oldAcountID{"oldAcountID"};
inline constexpr Variable<bool> firstStart{"firstStart"};          // true, or absent
inline constexpr Variable<Operation> isWebPopup{"isWebPopup"};
inline constexpr Variable<bool> menuOverlay{"menuOverlay"};
inline constexpr Variable<Operation> menuOnComplete{"menuOnComplete"};

template <class T>
void set(platform::SceneManager& scenes, const Variable<T>& variable, T value) {
  scenes.setVariable(std::string(variable.name), std::any(std::move(value)));
}
// Nothing when unset (or, which cannot happen through these helpers, of another type).
template <class T>
std::optional<T> get(const platform::SceneManager& scenes, const Variable<T>& variable) {
  return scenes.variable<T>(std::string(variable.name));
}
template <class T>
void clear(platform::SceneManager& scenes, const Variable<T>& variable) {
  scenes.clearVariable(std::string(variable.name));
}
// A flag that is set and true.
inline bool isOn(const platform::SceneManager& scenes, const Variable<bool>& variable) {
  return get(scenes, variable).value_or(false);
}

}  // namespace dn7::game::session

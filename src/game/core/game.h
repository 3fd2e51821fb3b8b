// The Game context: owns the app-wide singletons (settings, configuration, app flags,
// font list, utility, state stores, the records of the splash, the sound manager and
// the toasts) and holds the runtime. One per run, passed by reference; a test builds a
// fresh one. Services of the higher layers (the game server client) are owned by
// whoever loads them and reached through the pointers below.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/core/device_state_manager.h"
#include "game/core/game_server.h"
#include "game/core/game_configs.h"
#include "game/core/settings.h"
#include "game/core/state_manager.h"
#include "game/core/utility.h"
#include "game/services/audio_class.h"
#include "game/services/toast.h"
#include "platform/runtime.h"
#include "slot/random_source.h"

namespace dn7::game {

struct GameOptions {
  // Seed of the game's random generator; nothing: from the wall clock at start, made
  // odd (see startSeed).
  std::optional<std::uint64_t> seed;
  // Where report() lines go instead of standard error (a test keeps them); they go
  // to `printCapture` as well.
  std::function<void(const std::string&)> report = {};
};

// One argument of the several-value print: a text, a number, a flag, nothing, or a
// record. A JSON scalar counts as the text, number or flag it holds (null: nothing).
class PrintValue {
 public:
  PrintValue() = default;
  PrintValue(std::nullopt_t) {}
  PrintValue(std::nullptr_t) {}
  PrintValue(const char* text) {
    if (text) value_.emplace<std::string>(text);
  }
  PrintValue(std::string text) : value_(std::in_place_type<std::string>, std::move(text)) {}
  PrintValue(std::string_view text) : value_(std::in_place_type<std::string>, text) {}
  PrintValue(bool flag) : value_(std::in_place_type<bool>, flag) {}
  template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
  PrintValue(T number) : value_(std::in_place_type<double>, static_cast<double>(number)) {}
  PrintValue(const nlohmann::json& value);
  template <class T>
  PrintValue(const std::optional<T>& value) {
    if (value) *this = PrintValue(*value);
  }

  // The record, when this is one (an object or an array).
  const nlohmann::json* record() const { return std::get_if<nlohmann::json>(&value_); }
  // The text form; nothing for a missing value or false. A record's is its identity.
  std::optional<std::string> text() const;

 private:
  std::variant<std::monostate, std::string, double, bool, nlohmann::json> value_;
};

// A record as the lines the app-wide print writes: a line with the record's identity
// and " {", one line per member ("  [key] => value", texts in double quotes; a member
// record opens with its own identity and " {", its members indented by the key's
// length + 8 and its "}" by the key's length + 6), then "}". Arrays count from 1.
// Anything that is not a record is one line with its text, indented by two spaces.
std::vector<std::string> print_r(const nlohmann::json& value);

class Game {
 public:
  // The runtime's services must give `files`; `device` may be missing (tests).
  Game(platform::Runtime& runtime, Settings settings, GameOptions options = {});
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  platform::Runtime& runtime;
  const Settings settings;
  const GameConfigs gameConfigs;

  // App-wide flags. isDebug is only ever set to true during a run; isExiting follows
  // suspend and resume (set on suspend and exit, cleared on resume) through the
  // system-event handler the Game installs.
  bool isDebug = false;
  bool isExiting = false;
  const bool isSimulator;  // the platform reports it, or the settings switch it on

  // Display fonts by number (fonts[0] is font 1).
  const std::array<std::string, 4> fonts{"ChunkFive Ex", "BebasNeue", "Star Jedi", "Arial"};

  // The seed of the run (the given one, or the start-up rule's).
  const std::uint64_t seed;

  // Declared before the stores: loading the game state may draw the user name.
 private:
  slot::Xoshiro256Random random_;

 public:
  // A whole number in [a, b] (a <= b), from the game's one random source.
  std::int64_t random(std::int64_t a, std::int64_t b);
  // That source, seeded once at start: the slot engine's portable generator, so a seed
  // gives the same session on every platform and compiler. The result generator of the
  // machine scene draws its spins from it too.
  slot::RandomSource& randomSource() { return random_; }

  // The app-wide console: silent unless in debug mode or the development simulator.
  // Each line, its tabs made four spaces, goes to `printCapture` when set (the on-screen
  // log), else to stderr.
  void print(const std::string& line);
  // Several values: a record first is printed as its print_r lines (the rest ignored);
  // otherwise the text forms are joined with four spaces, nothing and false left out.
  template <class... Args>
    requires(sizeof...(Args) >= 1 && (std::constructible_from<PrintValue, const Args&> && ...))
  void print(const Args&... args) {
    printValues({PrintValue(args)...});
  }
  void printValues(std::initializer_list<PrintValue> values);
  // Problems that must always be seen (a state file that could not be saved or kept
  // aside, a change refused): unlike print, never silent. Each line goes to stderr,
  // and to `printCapture` too when there is one.
  void report(const std::string& line);
  std::function<void(const std::string&)> reportSink;  // GameOptions::report
  std::function<void(const std::string&)> printCapture;
  // Debug toasts (the toast module sets this); without it they are printed.
  std::function<void(const std::string&)> debugToast;

  Utility utility;
  StateManager stateManager;
  DeviceStateManager deviceStateManager;

  // The records of the splash: "devicestore.json" (account id `deviceID`,
  // `areTestAdsRunning`, `machineConfigs`) and "gamestore.json" (`currentRank`,
  // `scores`). Empty records until the splash loads them; saved with saveTable.
  nlohmann::json deviceTable = nlohmann::json::object();
  nlohmann::json storeTable = nlohmann::json::object();
  static constexpr const char* kDeviceTableFile = "devicestore.json";
  static constexpr const char* kStoreTableFile = "gamestore.json";
  bool saveDeviceTable() { return utility.saveTable(deviceTable, kDeviceTableFile); }
  bool saveStoreTable() { return utility.saveTable(storeTable, kStoreTableFile); }

  // The sound manager: its switch is the game state's `soundOn`. Without a sound
  // service in the runtime (some tests) it plays into a silent one, declared first.
 private:
  std::unique_ptr<platform::Audio> silentAudio_;

 public:
  AudioClass audioClass;
  Toast toast;

  // The game server client, once the splash has loaded it (not owned).
  GameServerClient* networkCalls = nullptr;

  // The first random seed: the wall-clock seconds, made odd.
  static std::uint64_t startSeed(double wallClockSeconds);

 private:
  StoreContext storeContext();
  UtilityContext utilityContext();
  ToastContext toastContext();
  platform::Audio& audioService();
  void onSystemEvent(platform::SystemEventType type);
  std::uint64_t systemListener_ = 0;
};

}  // namespace dn7::game

// The game as one object, the composition root: owns the Game context, the source of
// spin results and the services loaded at start-up and at the splash, registers every
// screen and opens the splash. The window and the headless runner build one each; a
// test builds one on the headless runtime and swaps in what it records.
//
// Plugging in a module is one line in game_app.cpp: a service is `own`ed where its
// Part loads it (its constructor installs its channel handlers); a screen registers
// itself in registerScreens().
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/core/game.h"
#include "game/scenes/spin_results.h"
#include "platform/runtime.h"

namespace dn7::game {

class MachineScene;

struct GameAppOptions {
  GameOptions game{};
  // Stands in for the game server client the splash loads (tests; not owned).
  GameServerClient* gameServer = nullptr;
  // Run after the splash has loaded its services, before it uses them (tests swap in
  // recording handlers here).
  std::function<void(Game&)> afterSplashServices{};
  // The device's offset from UTC (the splash's period entries); unset: the local zone.
  std::function<std::int64_t(std::int64_t utcSeconds)> localUtcOffset{};
  // Where the lines that must be seen go (Game::report: a state file kept aside, a
  // save that failed), one each; unset: standard error.
  std::function<void(const std::string&)> problem{};
};

class GameApp {
 public:
  // Start-up: the seed, configuration, utility, state stores, flags, screen and status
  // bar, fonts and system-event lines (the Game), then the analytics client.
  // Nothing is shown until start().
  GameApp(platform::Runtime& runtime, Settings settings, GameAppOptions options = {});
  ~GameApp();
  GameApp(const GameApp&) = delete;
  GameApp& operator=(const GameApp&) = delete;

  // Registers every screen and changes to the splash.
  void start();

  Game& game() { return *game_; }
  SpinResults& spinResults() { return *results_; }
  // The machine scene once the splash has handed over; nothing before.
  MachineScene* machineScene();

  // The session variables of the run as JSON ({"dump": "vars"} of the runner).
  nlohmann::json sessionVariables() const;
  // The four state files, decoded ({"dump": "state"}): a missing file is null.
  nlohmann::json stateFiles() const;

 private:
  void loadSplashServices();
  void registerScreens();
  // Keeps a service for the rest of the run (released in reverse order of loading).
  template <class T, class... Args>
  T& own(Args&&... args) {
    auto service = std::make_shared<T>(std::forward<Args>(args)...);
    T& ref = *service;
    services_.push_back(std::move(service));
    return ref;
  }

  GameAppOptions options_;
  std::unique_ptr<Game> game_;
  std::unique_ptr<SpinResults> results_;
  std::vector<std::shared_ptr<void>> services_;
};

}  // namespace dn7::game

// The real game on the headless runtime with the generated assets: a GameApp started on
// the splash, with what it hands off recorded. Overlays are recording screens
// registered under the overlay names (they keep the parameters they were opened with,
// so a test can answer through their onComplete); the game server client is a fake
// that counts calls; the ad, analytics and debugger channels record their sends and
// answer the availability queries from two flags.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/app/game_app.h"
#include "game/core/channels.h"
#include "game/core/overlays.h"
#include "game/scenes/machine_scene.h"
#include "game/scenes/splash_scene.h"
#include "platform/files/memory_files.h"
#include "platform/headless/headless_app.h"
#include "slot/symbols.h"

namespace dn7::game::testing {

inline const std::string kAssets = DN7_TEST_ASSETS_DIR;
// 2026-01-01 12:00:00 UTC, a whole second.
inline constexpr double kStartClock = 1767268800;

class FakeGameServer : public GameServerClient {
 public:
  void submitUsersData(bool showLeaderboard) override { uploads.push_back(showLeaderboard); }
  void currentRank() override { ++rankRequests; }
  void restoreData() override { ++restores; }
  void getMachineConfigs() override { ++machineConfigRequests; }
  void showLeaderboards(std::optional<std::string>, bool) override { ++leaderboards; }
  void resetUpdateTime(const std::string&) override {}
  void deleteUser() override {}
  void showSupportOverlay() override { ++supportOverlays; }
  void usersScores(const std::string&, Answer) override {}
  void deleteOtherUser(const std::string&, Answer) override {}

  std::vector<bool> uploads;  // showLeaderboard of each upload
  int rankRequests = 0, restores = 0, machineConfigRequests = 0, leaderboards = 0, supportOverlays = 0;
};

struct OverlayOpening {
  std::string name;
  std::any params;
  double time = 0;  // runtime ms
};

class RecordingOverlay : public platform::Scene {
 public:
  RecordingOverlay(std::string name, std::vector<OverlayOpening>& log) : name_(std::move(name)), log_(log) {}
  void create(const platform::SceneEvent& e) override {
    log_.push_back({name_, e.params ? *e.params : std::any{}, runtime().getTimer()});
  }

 private:
  std::string name_;
  std::vector<OverlayOpening>& log_;
};

// One column: rows 1 (bottom), 2 (payline), 3 (top); the other rows hold plain icons
// that differ from the payline.
inline slot::Column column(slot::SymbolId payline) {
  slot::SymbolId others[2]{};
  int n = 0;
  for (slot::SymbolId id : {slot::symbols::cherry, slot::symbols::bar3, slot::symbols::bar2}) {
    if (id != payline && n < 2) others[n++] = id;
  }
  return slot::Column{others[0], payline, others[1]};
}
// A result squarely on its rows with these payline ids.
inline slot::SpinResult line(slot::SymbolId a, slot::SymbolId b, slot::SymbolId c) {
  slot::SpinResult r;
  r.reels = {column(a), column(b), column(c)};
  r.undisplacedReel = {false, false, false};
  return r;
}
// Pays nothing: no cherry, no seven line, the bars broken by a seven.
inline slot::SpinResult losing() {
  return line(slot::symbols::bar2, slot::symbols::seven, slot::symbols::bar3);
}

class GameFixture : public ::testing::Test {
 protected:
  platform::MemoryFiles files;
  std::unique_ptr<platform::headless::HeadlessApp> ownedApp = newApp(kStartClock);
  platform::headless::HeadlessApp* app = ownedApp.get();

  std::unique_ptr<platform::headless::HeadlessApp> newApp(double wallClock) {
    platform::headless::HeadlessOptions o;
    o.resourceDir = kAssets;
    o.files = &files;
    o.wallClock = wallClock;
    return std::make_unique<platform::headless::HeadlessApp>(o);
  }
  // Ends the run and launches the app afresh on the same documents folder (session
  // variables and services start anew), at `wallClock`; nothing is built yet.
  void relaunch(double wallClock) {
    game.reset();
    ownedApp = newApp(wallClock);
    app = ownedApp.get();
    overlays.clear();
    recorded.clear();
    countlyIntents.clear();
    debuggerIntents.clear();
    adIntents.clear();
    problems.clear();
    server = FakeGameServer{};
  }
  FakeGameServer server;
  std::vector<OverlayOpening> overlays;
  std::vector<channels::countly::RecordEventParams> recorded;
  std::vector<std::string> countlyIntents, debuggerIntents, adIntents;
  std::vector<std::string> problems;
  bool videoAvailable = false, interAvailable = false;
  std::unique_ptr<GameApp> game;
  // Screens left as the game registers them (the real ones) instead of recorders.
  std::vector<std::string> realScreens;
  // False: the real ad wrapper, analytics client and debug tools keep their channels.
  bool recordChannels = true;

  static Settings shippedSettings() { return loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings; }

  GameAppOptions options() {
    GameAppOptions o;
    o.game.seed = 12345;
    o.gameServer = &server;
    o.localUtcOffset = [](std::int64_t) { return std::int64_t{0}; };
    o.problem = [this](const std::string& line) { problems.push_back(line); };
    o.afterSplashServices = [this](Game&) {
      if (recordChannels) installRecorders();
    };
    return o;
  }

  // Builds the game; start() opens the splash.
  void build(Settings settings = shippedSettings()) { game = std::make_unique<GameApp>(app->runtime(), std::move(settings), options()); }
  void start() {
    game->start();
    for (const char* name : {"matchScene", "wheelScene", "gambleScene", "giftPopup", "adPopup", "menu",
                             "firstTimeTerms", "leaderboard", "profile"}) {
      if (std::find(realScreens.begin(), realScreens.end(), name) != realScreens.end()) continue;
      app->runtime().scenes().registerScene(name, [this, name] {
        return std::make_unique<RecordingOverlay>(name, overlays);
      });
    }
    app->advance(0);
  }
  // Builds, starts and waits out the splash and the 10 ms start of play.
  void boot(Settings settings = shippedSettings()) {
    build(std::move(settings));
    start();
    app->advance(SplashScene::kSplashTime + MachineScene::kStartDelay + 1);
    ASSERT_NE(game->machineScene(), nullptr);
  }

  // Boots with the gift and the ad popup not yet due (an hour and ten minutes away),
  // so the machine is ready to play with nothing open.
  void bootReady(Settings settings = shippedSettings(), nlohmann::json gameData = nlohmann::json::object()) {
    gameData["bonusTime"] = static_cast<std::int64_t>(now()) + 3600;
    gameData["videoTime"] = static_cast<std::int64_t>(now()) + 600;
    files.files["gameData.json"] = gameData.dump();
    boot(std::move(settings));
    ASSERT_TRUE(overlays.empty()) << overlays.front().name;
    ASSERT_TRUE(machine().buttons().areButtonsEnabled());
  }

  void installRecorders() {
    platform::EventDispatcher& d = app->runtime().dispatcher();
    channels::listen<channels::AdListener>(d, [this](const channels::Message<channels::AdListener>& m) -> std::any {
      adIntents.emplace_back(std::string(channels::intentOf<channels::AdListener>(m)) + ":" +
                             std::string(std::visit([](const auto& i) { return channels::toString(i.adType); }, m)));
      if (std::holds_alternative<channels::ad::IsVideoAvailable>(m)) return videoAvailable;
      if (std::holds_alternative<channels::ad::IsInterstitialAvailable>(m)) return interAvailable;
      return {};
    });
    channels::listen<channels::CountlyListener>(d, [this](const channels::Message<channels::CountlyListener>& m) -> std::any {
      countlyIntents.emplace_back(channels::intentOf<channels::CountlyListener>(m));
      if (auto* r = std::get_if<channels::countly::RecordEvent>(&m)) recorded.push_back(r->params);
      return {};
    });
    channels::listen<channels::Debugger>(d, [this](const channels::Message<channels::Debugger>& m) -> std::any {
      debuggerIntents.emplace_back(channels::intentOf<channels::Debugger>(m));
      return {};
    });
  }

  Game& g() { return game->game(); }
  MachineScene& machine() { return *game->machineScene(); }
  StateManager& state() { return g().stateManager; }

  // Taps the centre of a machine button.
  void tapButton(const std::string& id) {
    auto button = machine().buttons().button(id);
    ASSERT_TRUE(button) << id;
    const platform::Bounds b = button->contentBounds();
    app->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
  // Advances in 1 ms steps until `done` holds; false when `limitMs` passed first.
  bool advanceUntil(const std::function<bool()>& done, double limitMs = 60000) {
    for (double t = 0; t < limitMs; t += 1) {
      if (done()) return true;
      app->advance(1);
    }
    return done();
  }
  // Spins `result` with the spin button and waits for the spin and its payout to end.
  void spinAndSettle(const slot::SpinResult& result) {
    game->spinResults().script({result});
    tapButton("spinButton");
    ASSERT_TRUE(machine().isSpinning()) << "the spin was refused";
    ASSERT_TRUE(advanceUntil([this] { return !machine().isSpinning(); })) << "the spin never ended";
  }
  const PayoutRecord* lastPayout() { return machine().payouts().empty() ? nullptr : &machine().payouts().back(); }

  std::vector<std::string> overlayNames() const {
    std::vector<std::string> out;
    for (const auto& o : overlays) out.push_back(o.name);
    return out;
  }
  long countOpened(const std::string& name) const {
    return std::count_if(overlays.begin(), overlays.end(), [&](const OverlayOpening& o) { return o.name == name; });
  }
  template <class Params>
  const Params* lastParams(const std::string& name) const {
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
      if (it->name == name) return std::any_cast<Params>(&it->params);
    return nullptr;
  }
  // Taps the centre of a named object.
  void tapObject(const std::string& name) {
    auto object = app->findByName(name);
    ASSERT_TRUE(object) << name;
    const platform::Bounds b = object->contentBounds();
    app->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
  // The overlay closes as the player leaves it.
  void closeOverlay() {
    app->runtime().scenes().hideOverlay();
    app->advance(0);
  }
  nlohmann::json file(const std::string& name) {
    auto content = files.read(name);
    if (!content) return nullptr;
    return Utility::decodeTable(*content).value_or(nullptr);
  }
  void setClock(double seconds) { app->setWallClock(seconds); }
  double now() { return app->wallClock(); }
};

}  // namespace dn7::game::testing

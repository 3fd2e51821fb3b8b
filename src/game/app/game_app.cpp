#include "game/app/game_app.h"

#include <cstdio>

#include "game/ads/ad_class.h"
#include "game/ads/ad_popup.h"
#include "game/analytics/countly_client.h"
#include "game/bonus/gamble/gamble_scene.h"
#include "game/bonus/gift_popup.h"
#include "game/bonus/match_scene.h"
#include "game/bonus/wheel_scene.h"
#include "game/core/analytics_listener.h"
#include "game/core/channels.h"
#include "game/core/overlays.h"
#include "game/debug/debugger.h"
#include "game/debug/on_screen_print.h"
#include "game/menus/options_menu.h"
#include "game/menus/terms_screen.h"
#include "game/online/leaderboard.h"
#include "game/online/network_calls.h"
#include "game/online/profile.h"
#include "game/scenes/machine_scene.h"
#include "game/scenes/splash_scene.h"

namespace dn7::game {
namespace {

// What a closed game leaves current: nothing of the game refers to it.
constexpr const char* kClosedScene = "gameAppClosed";

template <class T>
void addVariable(nlohmann::json& out, const platform::SceneManager& scenes, const session::Variable<T>& v) {
  if (auto value = session::get(scenes, v)) out[std::string(v.name)] = *value;
}
// An operation is shown as whether one is set.
void addOperation(nlohmann::json& out, const platform::SceneManager& scenes,
                  const session::Variable<session::Operation>& v) {
  if (auto value = session::get(scenes, v)) out[std::string(v.name)] = static_cast<bool>(*value);
}

}  // namespace

GameApp::GameApp(platform::Runtime& runtime, Settings settings, GameAppOptions options)
    : options_(std::move(options)) {
  // Seed, configuration, utility, the state stores (a damaged file is kept aside and
  // said so, one line), the flags, screen and status bar, fonts and the system-event
  // lines.
  GameOptions gameOptions = options_.game;
  if (options_.problem) gameOptions.report = options_.problem;
  game_ = std::make_unique<Game>(runtime, std::move(settings), std::move(gameOptions));
  results_ = std::make_unique<SpinResults>(*game_);
  // The analytics client (countlyListener and its session handling) loads here, so
  // its handlers are in place before the first system event.
  own<CountlyClient>(*game_);
}

GameApp::~GameApp() {
  platform::SceneManager& scenes = game_->runtime.scenes();
  // Close every screen of the game while the context still stands, and make sure none
  // can be opened again.
  scenes.registerScene(kClosedScene, [] { return std::make_unique<platform::Scene>(); });
  scenes.gotoScene(kClosedScene);
  scenes.registerScene(std::string(scenes::splashScene), nullptr);
  scenes.registerScene(std::string(scenes::machineScene), nullptr);
  game_->networkCalls = nullptr;
  while (!services_.empty()) services_.pop_back();
}

void GameApp::start() {
  registerScreens();
  game_->runtime.scenes().gotoScene(std::string(scenes::splashScene));
}

void GameApp::registerScreens() {
  SplashHooks hooks;
  hooks.loadServices = [this] { loadSplashServices(); };
  hooks.localUtcOffset = options_.localUtcOffset;
  registerSplashScene(*game_, hooks);
  registerMachineScene(*game_, *results_);
  registerMatchScene(*game_);
  registerWheelScene(*game_);
  registerGambleScene(*game_);
  registerGiftPopup(*game_);
  registerAdPopup(*game_);
  registerOptionsMenu(*game_);
  registerTermsScreen(*game_);
  registerLeaderboard(*game_);
  registerProfile(*game_);
}

void GameApp::loadSplashServices() {
  Game& game = *game_;
  platform::EventDispatcher& dispatcher = game.runtime.dispatcher();
  // In the splash's order: the game server client, the sound manager (in the Game), the
  // debug tools, the analytics wrapper, the device information (a runtime service), the
  // ad wrapper.
  game.networkCalls = options_.gameServer ? options_.gameServer : &own<NetworkCalls>(game);
  own<Debugger>(game, own<OnScreenPrint>(game));
  own<AnalyticsListener>(dispatcher);
  own<AdClass>(game);
  if (options_.afterSplashServices) options_.afterSplashServices(game);
}

MachineScene* GameApp::machineScene() {
  return dynamic_cast<MachineScene*>(game_->runtime.scenes().currentScene());
}

nlohmann::json GameApp::sessionVariables() const {
  const platform::SceneManager& scenes = game_->runtime.scenes();
  nlohmann::json out = nlohmann::json::object();
  addVariable(out, scenes, session::fakePlayerActive);
  addVariable(out, scenes, session::isReelSpinning);
  addVariable(out, scenes, session::adAvailableForPopup);
  addVariable(out, scenes, session::inLeaderboards);
  addVariable(out, scenes, session::switchAccount);
  addVariable(out, scenes, session::oldAcountID);
  addVariable(out, scenes, session::firstStart);
  addOperation(out, scenes, session::isWebPopup);
  addVariable(out, scenes, session::menuOverlay);
  addOperation(out, scenes, session::menuOnComplete);
  return out;
}

nlohmann::json GameApp::stateFiles() const {
  nlohmann::json out = nlohmann::json::object();
  platform::Files* files = game_->runtime.services().files;
  for (const char* name : {StateManager::kFileName, DeviceStateManager::kFileName, Game::kDeviceTableFile,
                           Game::kStoreTableFile}) {
    std::optional<std::string> content = files ? files->read(name) : std::nullopt;
    std::optional<nlohmann::json> record = content ? Utility::decodeTable(*content) : std::nullopt;
    out[name] = record ? *record : nlohmann::json();
  }
  return out;
}

}  // namespace dn7::game

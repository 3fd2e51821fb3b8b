#include "game/scenes/splash_scene.h"

#include <cmath>
#include <ctime>
#include <filesystem>

#include "common/game_zone_clock.h"
#include "game/core/channels.h"
#include "game/core/game.h"
#include "game/core/overlays.h"
#include "game/core/store_context.h"
#include "game/machine/image_sheets.h"
#include "platform/runtime.h"
#include "platform/widgets/button.h"

namespace dn7::game {
namespace {

// The sounds of the game: id, file on iOS, file elsewhere, whether it streams.
struct SoundEntry {
  const char* id;
  const char* iosFile;
  const char* file;
  bool stream;
};
constexpr SoundEntry kSounds[] = {
    {"reelStop", "sounds/reelStopSound.aiff", "sounds/reelStopSound.ogg", false},
    {"reelSpinning", "sounds/reelSpinSound.aiff", "sounds/reelSpinSound.ogg", false},
    {"winCount", "sounds/winCount.aiff", "sounds/winCount.ogg", false},
    {"spinStartSound", "sounds/spinStartSound.aiff", "sounds/spinStartSound.ogg", false},
    {"betIncrease", "sounds/betIncrease.aiff", "sounds/betIncrease.ogg", false},
    {"spinEndedSound", "sounds/spinEnded.aiff", "sounds/spinEnded.ogg", false},
    {"randomNudge1", "sounds/nudge1.aiff", "sounds/nudge1.ogg", false},
    {"randomNudge2", "sounds/nudge2.aiff", "sounds/nudge2.ogg", false},
    {"wildDropSound", "sounds/wildDrop.aiff", "sounds/wildDrop.ogg", false},
    {"jackpotSound", "sounds/jackpot.aiff", "sounds/jackpot.ogg", false},
    {"awesomePayout", "sounds/awesomePayout.aiff", "sounds/awesomePayout.ogg", false},
    {"matchBackground", "sounds/mBackground.m4a", "sounds/mBackground.ogg", true},
    {"matchBoxTouch", "sounds/mBoxTouch.aiff", "sounds/mBoxTouch.ogg", false},
    {"matchWin", "sounds/matchWin.aiff", "sounds/matchWin.ogg", false},
};

std::int64_t libraryLocalOffset(std::int64_t utcSeconds) {
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return static_cast<std::int64_t>(local.tm_gmtoff);
}

// The pictures of the machine screen and its celebrations.
constexpr const char* kMachinePictures[] = {
    "images/background.png", "images/items/items.png", "images/buttons/buttons.png",
    "images/bigWin/bigWins.png", "images/coins/coin.png", "images/coins/coinRain.png",
};

// The fonts of the machine's displays, countdown box and free-spins badge, with sizes.
const std::pair<const char*, double> kMachineFonts[] = {
    {"DS-Digital", 38.4}, {"BebasNeue", 26},
    {Utility::kDefaultFont, 21}, {Utility::kDefaultFont, 14}, {Utility::kDefaultBoldFont, 27},
    {Utility::kDefaultFont, 26}, {Utility::kDefaultFont, 15}, {Utility::kDefaultBoldFont, 33},
};

}  // namespace

std::string SplashScene::currentId(const std::string& platformDeviceId, bool isSimulator,
                                   platform::AdvertisingId* advertising) {
  if (isSimulator || !advertising || platformDeviceId == kZeroDeviceId) return platformDeviceId;
  if (!advertising->isTrackingEnabled()) return platformDeviceId;
  std::optional<std::string> id = advertising->advertisingId();
  if (!id || id->empty()) return platformDeviceId;
  return *id;
}

void SplashScene::create(const platform::SceneEvent&) {
  platform::Runtime& rt = game_.runtime;
  loadedAt_ = static_cast<std::int64_t>(std::floor(rt.wallClock()));
  const double W = rt.config().contentWidth, H = rt.config().contentHeight;
  platform::Group* root = view().get();

  if (auto picture = rt.display().newImageRect(root, "splash.png", W, H)) {
    picture->name = "splashPicture";
    picture->x = W / 2;
    picture->y = H / 2;
    picture->isHitTestable = true;
    picture->onTouch = [](const platform::TouchEvent&) { return true; };
  }

  const auto definition = ImageSheetDefinition::load(rt.services().resources, "images/buttons/buttons.json",
                                                     [this](std::string_view line) { game_.print(std::string(line)); });
  const std::optional<int> frame = definition.getFrameIndex("support");
  if (!frame) return;
  platform::ButtonOptions support;
  support.id = "supportButton";
  support.sheet = rt.display().newImageSheet("images/buttons/buttons.png", definition.getSheet());
  support.defaultFrame = *frame;
  support.onEvent = [this](const platform::ButtonEvent& e) {
    if (e.phase == platform::TouchPhase::ended && e.isInside && game_.networkCalls) game_.networkCalls->showSupportOverlay();
    return true;
  };
  if (auto button = platform::Button::create(rt, root, support)) {
    button->name = "supportButton";
    const double scale = game_.gameConfigs.supportButton.scale;
    button->xScale = button->yScale = scale;
    // Right-aligned 20 units from the right edge.
    button->x = W - kSupportRightMargin - button->width() * scale / 2;
    button->y = game_.gameConfigs.supportButton.y;
  }
}

void SplashScene::show(const platform::SceneEvent& event) {
  if (event.phase != platform::ScenePhase::did) return;
  platform::Runtime& rt = game_.runtime;
  const double splashTime = game_.isSimulator ? kSimulatorSplashTime : kSplashTime;

  if (hooks_.loadServices) hooks_.loadServices();

  platform::Device* device = rt.services().device;
  const std::string platformId = device ? device->facts().deviceId : "";
  settleDeviceTable(currentId(platformId, game_.isSimulator, rt.services().advertising));
  settleStoreTable();

  if (game_.isSimulator || game_.stateManager.get(gameKeys::username) == game_.settings.debugUserName) {
    game_.isDebug = true;
  }
  game_.saveDeviceTable();
  // The social network's install report is switched off (isFacebookEnabled), and this
  // build carries no such SDK.

  if (session::isOn(rt.scenes(), session::switchAccount)) {
    channels::send(rt.dispatcher(), channels::countly::SwitchUser{});
    if (game_.networkCalls) game_.networkCalls->submitUsersData(false);
  }
  if (game_.networkCalls) game_.networkCalls->getMachineConfigs();

  // The sounds, and the pictures the machine will show, are loaded one at a time while
  // the splash stands, so that neither the first frame nor the change to the machine
  // waits for all of them (decoding them is the longest part of both).
  const int steps = static_cast<int>(pendingLoads().size());
  performWithDelay(splashTime / (2.0 * steps), [this](const platform::TimerEvent&) { loadNext(); }, steps);
  performWithDelay(splashTime, [this, &rt](const platform::TimerEvent&) {
    while (loadNext()) {
    }
    rt.scenes().gotoScene(std::string(scenes::machineScene));
  });
}

std::vector<std::function<void()>>& SplashScene::pendingLoads() {
  if (loads_.empty() && !loadsMade_) {
    loadsMade_ = true;
    platform::Device* device = game_.runtime.services().device;
    // This build ships its sounds as Ogg files; only an iOS device takes the iOS files.
    const bool ios = device && device->facts().platformName == "ios";
    for (const SoundEntry& s : kSounds) {
      const std::string file = ios ? s.iosFile : s.file;
      loads_.push_back([this, s, file] {
        if (s.stream) {
          game_.audioClass.loadStream(s.id, file);
        } else {
          game_.audioClass.loadSound(s.id, file);
        }
      });
    }
    for (const char* picture : kMachinePictures) {
      loads_.push_back([this, picture] { game_.runtime.display().images().imageSize(picture); });
    }
    // A font at a size is opened the first time a text in it is measured.
    for (const auto& entry : kMachineFonts) {
      loads_.push_back([this, font = entry.first, size = entry.second] {
        game_.runtime.display().measurer().measure("0123456789:", font, size, 0);
      });
    }
  }
  return loads_;
}

bool SplashScene::loadNext() {
  std::vector<std::function<void()>>& loads = pendingLoads();
  if (next_ >= loads.size()) return false;
  loads[next_++]();
  return true;
}

void SplashScene::hide(const platform::SceneEvent& event) {
  if (event.phase != platform::ScenePhase::did) return;
  platform::Runtime& rt = game_.runtime;
  if (game_.isDebug) channels::send(rt.dispatcher(), channels::debugger::Show{});
  platform::Device* device = rt.services().device;
  platform::Permissions* permissions = rt.services().permissions;
  if (!device || !permissions || device->facts().platformName != "android" || device->facts().androidApiLevel < 23)
    return;
  platform::PermissionRequest request;
  request.group = "Storage";
  request.critical = true;
  request.rationaleTitle = "Storage Required to Save Progress";
  request.rationaleText =
      "This app requires access to your storage in order to save your progress. Without access you might we "
      "might not be able to save your progress.";
  request.settingsRedirectTitle = "Alert";
  request.settingsRedirectText =
      "Without the ability to access your device's phone and storage states, the app can not sync your progress. "
      "Please grant phone access within your device settings.";
  // The game goes on whatever the answer.
  permissions->request(request, [](bool) {});
}

nlohmann::json SplashScene::loadRecord(const std::string& name, bool& existed) {
  platform::Files* files = game_.runtime.services().files;
  existed = files && files->exists(name);
  if (!existed) return nlohmann::json::object();
  // An unusable file (unreadable, too large, too deep, neither form) is kept aside and
  // said so by loadTable.
  std::optional<nlohmann::json> record = game_.utility.loadTable(name);
  if (record && record->is_object()) return *record;
  if (record) {
    // Readable, but a list or a number: kept aside too, so the defaults written next
    // cannot destroy it.
    const KeptAside kept = keepAside(*files, name);
    game_.report("splashScene: " + name + " holds no record; " +
                 (kept.name ? "kept as " + *kept.name : "could not be kept aside (" + kept.error + ")") +
                 ", defaults used");
  }
  return nlohmann::json::object();
}

void SplashScene::keepOriginal(const std::string& name, const std::vector<std::string>& reset) {
  if (reset.empty()) return;
  // The save that follows would drop what could not be used: keep the file as it was.
  std::string fields;
  for (const auto& f : reset) fields += (fields.empty() ? "" : ", ") + f;
  game_.utility.keepTableAside(name, "original", "held values the game cannot use (" + fields + "), reset to defaults");
}

void SplashScene::settleDeviceTable(const std::string& current) {
  bool existed = false;
  nlohmann::json table = loadRecord(Game::kDeviceTableFile, existed);
  // A stored id that is not a text, an empty one or one longer than any id is no
  // account (it would go to the server as the old id): the current id is.
  std::vector<std::string> reset;
  const nlohmann::json* stored = table.contains("deviceID") ? &table["deviceID"] : nullptr;
  if (!stored || !stored->is_string() || stored->get<std::string>().empty() ||
      stored->get<std::string>().size() > kMaxAccountIdLength) {
    if (stored && !stored->is_string()) reset.push_back("deviceID");
    table["deviceID"] = current;
  } else if (stored->get<std::string>() != current) {
    platform::SceneManager& scenes = game_.runtime.scenes();
    session::set(scenes, session::oldAcountID, stored->get<std::string>());
    session::set(scenes, session::switchAccount, true);
    table["deviceID"] = current;
  }
  if (table.contains("areTestAdsRunning") && !table["areTestAdsRunning"].is_boolean()) reset.push_back("areTestAdsRunning");
  if (!table.contains("areTestAdsRunning") || !table["areTestAdsRunning"].is_boolean()) table["areTestAdsRunning"] = false;
  if (table.contains("machineConfigs") && !table["machineConfigs"].is_object()) {
    reset.push_back("machineConfigs");
    table.erase("machineConfigs");
  }
  keepOriginal(Game::kDeviceTableFile, reset);
  game_.deviceTable = std::move(table);
}

void SplashScene::settleStoreTable() {
  bool existed = false;
  nlohmann::json table = loadRecord(Game::kStoreTableFile, existed);
  if (!existed) session::set(game_.runtime.scenes(), session::firstStart, true);
  std::vector<std::string> reset;
  if (table.contains("currentRank") && !table["currentRank"].is_number()) reset.push_back("currentRank");
  if (!table.contains("currentRank") || !table["currentRank"].is_number()) table["currentRank"] = -1;
  if (table.contains("scores") && !table["scores"].is_object()) reset.push_back("scores");
  if (!table.contains("scores") || !table["scores"].is_object()) table["scores"] = nlohmann::json::object();
  // The device's local date when the scene was loaded keys the entries.
  const std::int64_t offset = hooks_.localUtcOffset ? hooks_.localUtcOffset(loadedAt_) : libraryLocalOffset(loadedAt_);
  const common::PeriodKeys keys = common::periodKeys(common::gameZoneDate(loadedAt_ + offset - common::kGameZoneOffsetSeconds));
  nlohmann::json& scores = table["scores"];
  const std::pair<const char*, const std::string*> maps[] = {
      {"daily", &keys.day}, {"weekly", &keys.week}, {"monthly", &keys.month}};
  for (const auto& [map, key] : maps) {
    if (scores.contains(map) && !scores[map].is_object()) reset.push_back(std::string("scores.") + map);
    if (!scores.contains(map) || !scores[map].is_object()) scores[map] = nlohmann::json::object();
    if (!scores[map].contains(*key)) scores[map][*key] = 0;
  }
  keepOriginal(Game::kStoreTableFile, reset);
  game_.storeTable = std::move(table);
  game_.saveStoreTable();
}

void registerSplashScene(Game& game, SplashHooks hooks) {
  game.runtime.scenes().registerScene(std::string(scenes::splashScene), [&game, hooks] {
    return std::make_unique<SplashScene>(game, hooks);
  });
}

}  // namespace dn7::game

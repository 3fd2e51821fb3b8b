// Start-up and the splash on the headless runtime: the records it prepares on a first
// and a later start, the account switch, debug mode, the permission request, the
// sounds, and state files that are missing or damaged.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace dn7::game::testing {
namespace {

using nlohmann::json;

class SplashTest : public GameFixture {};

TEST_F(SplashTest, OpensFirstAndHandsOverToTheMachineAfterThreeSeconds) {
  build();
  EXPECT_EQ(app->runtime().scenes().currentSceneName(), "");  // nothing before start
  start();
  EXPECT_EQ(app->runtime().scenes().currentSceneName(), "splashScene");
  // The stores were read before the first screen: the balance is already on file.
  EXPECT_EQ(file("gameData.json")["credits"], 1000);
  app->advance(SplashScene::kSplashTime - 1);
  EXPECT_EQ(app->runtime().scenes().currentSceneName(), "splashScene");
  app->advance(1);
  EXPECT_EQ(app->runtime().scenes().currentSceneName(), "machineScene");
  EXPECT_EQ(server.machineConfigRequests, 1);
  // Every sound of the game, by the files this build ships.
  for (const char* id : {"reelStop", "reelSpinning", "winCount", "spinStartSound", "betIncrease", "spinEndedSound",
                         "randomNudge1", "randomNudge2", "wildDropSound", "jackpotSound", "awesomePayout",
                         "matchBackground", "matchBoxTouch", "matchWin"}) {
    EXPECT_TRUE(g().audioClass.isRegistered(id)) << id;
  }
  EXPECT_TRUE(debuggerIntents.empty());  // not a debug user
  EXPECT_TRUE(app->permissions().requests.empty());  // a desktop asks nothing
}

TEST_F(SplashTest, FirstStartCreatesBothRecordsWithTheirDefaults) {
  boot();
  const json device = file("devicestore.json");
  EXPECT_EQ(device["deviceID"], "headless-device-0001");
  EXPECT_EQ(device["areTestAdsRunning"], false);
  EXPECT_FALSE(device.contains("machineConfigs"));
  // 1 January: day "0", week "0", month "1".
  EXPECT_EQ(file("gamestore.json"),
            json::parse(R"({"currentRank": -1, "scores": {"daily": {"0": 0}, "weekly": {"0": 0}, "monthly": {"1": 0}}})"));
  const json vars = game->sessionVariables();
  EXPECT_EQ(vars.value("firstStart", false), true);
  EXPECT_FALSE(vars.contains("switchAccount"));
  EXPECT_FALSE(vars.contains("oldAcountID"));
  EXPECT_TRUE(server.uploads.empty());
  EXPECT_TRUE(countlyIntents.empty());
  // The stored files say the same as the dump the runner shows.
  EXPECT_EQ(game->stateFiles()["gamestore.json"], file("gamestore.json"));
}

TEST_F(SplashTest, LaterStartWithTheSameIdOnlyAddsNewPeriodEntries) {
  boot();
  const std::string device = files.files.at("devicestore.json");
  // 31 December 2028 (a leap year), 12:00 UTC: day key "365", week "52", month "12".
  relaunch(1861876800);
  boot();
  EXPECT_EQ(files.files.at("devicestore.json"), device);
  EXPECT_EQ(file("gamestore.json"), json::parse(R"({"currentRank": -1, "scores": {
      "daily": {"0": 0, "365": 0}, "weekly": {"0": 0, "52": 0}, "monthly": {"1": 0, "12": 0}}})"));
  EXPECT_FALSE(game->sessionVariables().contains("firstStart"));
  EXPECT_FALSE(game->sessionVariables().contains("switchAccount"));
  EXPECT_TRUE(server.uploads.empty());
}

TEST_F(SplashTest, AdvertisingIdUsedOnlyWhenTrackingAllowsItAndTheDeviceIdIsReal) {
  platform::headless::FakeAdvertisingId ad;
  struct Case {
    std::string platformId;
    bool simulator, tracking;
    std::optional<std::string> adId;
    std::string expected;
  } cases[] = {
      {"dev-1", false, true, "ad-7", "ad-7"},
      {"dev-1", false, false, "ad-7", "dev-1"},  // tracking off
      {"dev-1", false, true, std::nullopt, "dev-1"},
      {"dev-1", false, true, "", "dev-1"},
      {"dev-1", true, true, "ad-7", "dev-1"},  // development simulator
      {SplashScene::kZeroDeviceId, false, true, "ad-7", SplashScene::kZeroDeviceId},
  };
  for (const Case& c : cases) {
    ad.trackingEnabled = c.tracking;
    ad.id = c.adId;
    EXPECT_EQ(SplashScene::currentId(c.platformId, c.simulator, &ad), c.expected) << c.platformId << " " << c.adId.value_or("-");
  }
  EXPECT_EQ(SplashScene::currentId("dev-1", false, nullptr), "dev-1");  // no service
}

TEST_F(SplashTest, ChangedAdvertisingIdSwitchesTheAccountAndUploadsAtOnce) {
  boot();  // tracking off: the device id is the account
  relaunch(kStartClock + 60);
  app->advertising().trackingEnabled = true;
  app->advertising().id = "ad-reset-2";
  boot();
  EXPECT_EQ(file("devicestore.json")["deviceID"], "ad-reset-2");
  const json vars = game->sessionVariables();
  EXPECT_EQ(vars["oldAcountID"], "headless-device-0001");
  EXPECT_EQ(vars["switchAccount"], true);
  EXPECT_EQ(countlyIntents, std::vector<std::string>{"switchUser"});
  EXPECT_EQ(server.uploads, std::vector<bool>{false});  // without the leaderboard
  EXPECT_EQ(server.machineConfigRequests, 1);
}

TEST_F(SplashTest, DebugUserOrSimulatorTurnsDebugOnAndOpensThePanelWhenTheSplashGoes) {
  files.files["gameData.json"] = R"({"username": "Hkmkyz62512"})";
  build();
  start();
  app->advance(100);
  EXPECT_TRUE(g().isDebug);
  EXPECT_TRUE(debuggerIntents.empty());
  app->advance(SplashScene::kSplashTime);
  EXPECT_EQ(debuggerIntents, std::vector<std::string>{"show"});

  relaunch(kStartClock);
  Settings simulator = shippedSettings();
  simulator.developmentSimulator = true;
  build(simulator);
  start();
  app->advance(SplashScene::kSimulatorSplashTime);
  EXPECT_EQ(app->runtime().scenes().currentSceneName(), "machineScene");
  EXPECT_TRUE(g().isDebug);
  EXPECT_EQ(debuggerIntents, std::vector<std::string>{"show"});
}

TEST_F(SplashTest, DebugUserFindsTheDebugPanelOverTheMachine) {
  recordChannels = false;
  files.files["gameData.json"] = R"({"username": "Hkmkyz62512"})";
  boot();
  EXPECT_TRUE(app->findByName("debugPanel"));
}

TEST_F(SplashTest, StoragePermissionAskedFromAndroidApiLevel23) {
  for (int level : {22, 23}) {
    relaunch(kStartClock);
    app->device().deviceFacts.platformName = "android";
    app->device().deviceFacts.androidApiLevel = level;
    boot();
    SCOPED_TRACE(level);
    if (level < 23) {
      EXPECT_TRUE(app->permissions().requests.empty());
      continue;
    }
    ASSERT_EQ(app->permissions().requests.size(), 1u);
    const platform::PermissionRequest& r = app->permissions().requests[0];
    EXPECT_EQ(r.group, "Storage");
    EXPECT_TRUE(r.critical);
    EXPECT_EQ(r.rationaleTitle, "Storage Required to Save Progress");
    EXPECT_EQ(r.settingsRedirectTitle, "Alert");
  }
}

TEST_F(SplashTest, SupportButtonOpensTheSupportPage) {
  build();
  start();
  auto button = app->findByName("supportButton");
  ASSERT_TRUE(button);
  const platform::Bounds b = button->contentBounds();
  EXPECT_NEAR(b.xMax, 480 - SplashScene::kSupportRightMargin, 1);  // right-aligned 20 from the edge
  app->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  EXPECT_EQ(server.supportOverlays, 1);
  app->tap(40, 40);  // the picture swallows the rest
  EXPECT_EQ(server.supportOverlays, 1);
}

TEST_F(SplashTest, DamagedStateFilesAreKeptAsideAndDefaultsUsedWithOneLineEach) {
  files.files["gameData.json"] = "{\"credits\": 12";
  files.files["deviceData.json"] = "[1, 2";
  files.files["devicestore.json"] = "not base64 at all!";
  files.files["gamestore.json"] = "[1, 2, 3]";  // readable, but no record
  boot();
  ASSERT_EQ(problems.size(), 4u) << ::testing::PrintToString(problems);
  for (const char* name : {"gameData.json", "deviceData.json", "devicestore.json", "gamestore.json"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files.files.count(std::string(name) + ".unreadable"), 1u);
    EXPECT_EQ(std::count_if(problems.begin(), problems.end(),
                            [&](const std::string& l) { return l.find(std::string(name) + " ") != std::string::npos; }),
              1);
  }
  EXPECT_EQ(files.files.at("gamestore.json.unreadable"), "[1, 2, 3]");
  EXPECT_EQ(file("gameData.json")["credits"], 1000);
  EXPECT_EQ(file("devicestore.json")["deviceID"], "headless-device-0001");
  EXPECT_EQ(file("gamestore.json")["currentRank"], -1);
  // A damaged gamestore is not a first start: the game had been here before.
  EXPECT_FALSE(game->sessionVariables().contains("firstStart"));
}

// Defaults in every case; what could not be used is kept aside first: an unusable file
// whole (".unreadable"), a record with fields of the wrong type as it was (".original").
TEST_F(SplashTest, RecordsThatAreDeepHugeOrOfTheWrongShapeGiveDefaults) {
  struct Case {
    const char* what;
    std::string devicestore, gamestore;
    const char* keptAs;  // the suffix of the copies kept, nothing when none is
    std::size_t lines;
  } cases[] = {
      {"deeply nested", R"({"deviceID": "headless-device-0001"})", std::string(100000, '[') + std::string(100000, ']'),
       "unreadable", 1},
      {"huge", std::string(kMaxRecordFileBytes + 1, ' ') + "{}", "{}", "unreadable", 1},
      {"fields of the wrong type", R"({"deviceID": 7, "areTestAdsRunning": "yes", "machineConfigs": [1]})",
       R"({"currentRank": "first", "scores": {"daily": [], "weekly": 3}})", "original", 2},
      {"an id longer than any id", "{\"deviceID\": \"" + std::string(100000, 'x') + "\"}", "{}", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    relaunch(kStartClock);
    files.files.clear();
    files.files["devicestore.json"] = c.devicestore;
    files.files["gamestore.json"] = c.gamestore;
    boot();
    EXPECT_EQ(file("devicestore.json"), nlohmann::json::parse(R"({"deviceID": "headless-device-0001", "areTestAdsRunning": false})"));
    EXPECT_EQ(file("gamestore.json"),
              nlohmann::json::parse(R"({"currentRank": -1, "scores": {"daily": {"0": 0}, "weekly": {"0": 0}, "monthly": {"1": 0}}})"));
    EXPECT_FALSE(game->sessionVariables().contains("switchAccount"));  // no account switch from a bad file
    EXPECT_EQ(problems.size(), c.lines) << ::testing::PrintToString(problems);
    if (c.keptAs && std::string(c.keptAs) == "original") {
      EXPECT_EQ(files.files["devicestore.json.original"], c.devicestore);
      EXPECT_EQ(files.files["gamestore.json.original"], c.gamestore);
      for (const char* field : {"deviceID", "areTestAdsRunning", "machineConfigs", "currentRank", "scores.daily", "scores.weekly"}) {
        EXPECT_NE(::testing::PrintToString(problems).find(field), std::string::npos) << field;
      }
    }
    for (const char* name : {"devicestore.json", "gamestore.json"}) {
      for (const char* suffix : {"unreadable", "original"}) {
        if (!c.keptAs || std::string(c.keptAs) != suffix) {
          EXPECT_EQ(files.files.count(std::string(name) + "." + suffix), 0u) << name << "." << suffix;
        }
      }
    }
  }
}

}  // namespace
}  // namespace dn7::game::testing

// The ad reward popup on the headless runtime, with the real ad wrapper over the
// scripted ad service (and once over house ads): hit areas, each choice with and
// without an ad, the stored next-offer time and owed gift, the back key, the automatic
// player, and the owed gift surviving a kill before the video ends.
#include "game/ads/ad_popup.h"

#include <gtest/gtest.h>

#include "ads_fixture.h"
#include "game/ads/ad_class.h"
#include "game/core/overlays.h"
#include "platform/houseads/house_ads.h"

namespace dn7::game {
namespace {

using platform::AdEvent;
using platform::AdEventData;
using platform::TouchPhase;

// The fixture starts the runtime's wall clock at this same number, so stored times can be compared
// exactly as kNow plus an offset. Change both together.
constexpr std::int64_t kNow = 1710100800;

// One call of the popup's callback. The defaulted comparison lets tests compare whole vectors,
// which checks order and number of calls as well as content; a refusal carries no value.
struct Reward {
  std::string kind;
  std::optional<double> value;
  bool operator==(const Reward&) const = default;
};

class AdPopupTest : public ::testing::Test, public testing::AdsRun {
 protected:
  // With a null service the tests script the runtime's own fake through ads(); the house-ads
  // fixture below passes its own service instead.
  explicit AdPopupTest(platform::Ads* service = nullptr) : AdsRun(testing::adSettings(), service) {}

  // Needs the finished game, which exists by now because the AdsRun base is built before this
  // class's members. It is also destroyed before the game.
  AdClass adClass{*game};
  std::vector<Reward> rewards;

  void SetUp() override {
    // The fixture passes an empty resource folder, so the picture's size is supplied here, before
    // any popup opens.
    app->images().setSize(kAdPopupImage, 440, 544);
    registerAdPopup(*game);
    send(channels::ad::Init{});
    app->advance(0);
  }
  // The flag only tells the popup that an ad can be offered. Whether the service has a video is
  // scripted separately, so tests that play one also call setAvailable. A failed ASSERT here
  // leaves only this helper, not the calling test.
  void open(bool adAvailable) {
    session::set(scenes(), session::adAvailableForPopup, adAvailable);
    scenes::AdPopupParams params{[this](const std::string& kind, std::optional<double> value) {
      rewards.push_back({kind, value});
    }};
    ASSERT_TRUE(scenes().showOverlay(std::string(scenes::adPopup), {.params = params}));
  }
  bool isOpen() { return scenes().overlayName() == scenes::adPopup; }
  // Full-screen ads asked of the service (the wrapper shows its banner by itself).
  std::vector<std::string> fullScreenShows() {
    std::vector<std::string> out;
    for (const auto& s : ads().shows())
      if (s.type != "banner") out.push_back(s.type);
    return out;
  }
  std::int64_t videoTime() { return game->stateManager.get(gameKeys::videoTime); }
  // Reads the saved file again on each call, so it shows what would survive a kill and not what
  // the game holds in memory.
  nlohmann::json owedInFile() { return file("deviceData.json")["adGiftOwed"]; }
  // Flattens all events into one list of "key=value". Opening the popup already logs
  // "phase=shown", so the expected lists start with it and a choice adds its name after it.
  std::vector<std::string> logNames() {
    std::vector<std::string> out;
    for (const auto& [name, params] : logged) {
      EXPECT_EQ(name, "Ad Popup Button");
      for (const auto& [k, v] : params) out.push_back(k + "=" + v);
    }
    return out;
  }
};

// Points lie just outside and just inside each edge. The two buttons do not share a top edge: y
// 451 already hits the left one, while y 452 misses the right one and 452.5 hits it.
TEST_F(AdPopupTest, EachChoiceAnswersOnlyInsideItsAreaBoundsExcluded) {
  struct Case {
    double x, y;
    std::optional<std::string> kind;  // nothing: the tap does nothing
  } cases[] = {
      {63, 480, {}},          {63.5, 480, "doubleCredits"}, {213.5, 480, "doubleCredits"}, {214, 480, {}},
      {100, 450, {}},         {100, 451, "doubleCredits"},  {100, 509.5, "doubleCredits"}, {100, 510, {}},
      {279, 480, {}},         {280, 452, {}},               {280, 452.5, "freeSpins"},     {431.5, 509, "freeSpins"},
      {432, 480, {}},         {280, 510, {}},               {240, 480, {}},  // between the two buttons
      {100, 570, {}},         {101, 570, "noThanks"},       {381, 544, "noThanks"},        {382, 570, {}},
      {240, 543, {}},         {240, 600.5, "noThanks"},     {240, 601, {}},                {240, 300, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    rewards.clear();
    // A hit closes the popup, so it is reopened only then. After a miss the next case uses the
    // same popup, which must still respond.
    if (!isOpen()) open(false);
    app->tap(c.x, c.y);
    // No time passes, so without an ad the reward has to arrive with no delay.
    app->advance(0);
    if (c.kind) {
      // Stops the test here if nothing was delivered, since the next line reads the first element.
      ASSERT_EQ(rewards.size(), 1u);
      EXPECT_EQ(rewards[0].kind, *c.kind);
      EXPECT_FALSE(isOpen());
    } else {
      EXPECT_TRUE(rewards.empty());
      EXPECT_TRUE(isOpen());
    }
  }
  // Only the end of a touch chooses.
  if (!isOpen()) open(false);
  // Both points are inside the left button, so only the missing end of the touch explains why the
  // popup stays open.
  app->touch(TouchPhase::began, 100, 480);
  app->touch(TouchPhase::moved, 110, 480);
  app->touch(TouchPhase::cancelled, 110, 480);
  EXPECT_TRUE(isOpen());
}

TEST_F(AdPopupTest, WithoutAnAdTheRewardComesAtOnceAndTheNextOfferIsTenMinutesAway) {
  open(false);
  // Counted when the popup opens, before any choice is made.
  EXPECT_EQ(game->stateManager.get(gameKeys::adPopupsShown), 1);
  app->tap(150, 480);
  // The value is in seconds: 300 is the five minutes named in the logged choice.
  EXPECT_EQ(rewards, (std::vector<Reward>{{"doubleCredits", 300}}));
  EXPECT_EQ(videoTime(), kNow + 600);
  EXPECT_EQ(owedInFile(), "doubleCredits");  // the machine clears it when it grants it
  EXPECT_FALSE(isOpen());
  EXPECT_TRUE(fullScreenShows().empty()) << "no video";
  EXPECT_EQ(logNames(), (std::vector<std::string>{"phase=shown", "name=Double Credits 5 Minutes"}));
  app->tap(150, 480);  // nothing left to tap
  EXPECT_EQ(rewards.size(), 1u);
}

TEST_F(AdPopupTest, WithAnAdTheGiftIsOwedOnFileBeforeTheVideoAndGrantedWhenWatched) {
  ads().setAvailable("rewardedVideo", true);
  nlohmann::json owedWhenShown;
  // Reads the file at the very moment the service is asked to show. Checking only after the tap
  // would also pass if the gift were saved after the video had been requested.
  ads().onRequest = [&](const platform::headless::FakeAds::Request& r) {
    if (r.call == "show") owedWhenShown = owedInFile();
  };
  open(true);
  app->tap(350, 480);
  EXPECT_EQ(owedWhenShown, "freeSpins");
  // Five minutes when a video is started, against ten when the reward comes without one.
  EXPECT_EQ(videoTime(), kNow + 300);
  EXPECT_FALSE(isOpen()) << "the video plays over the machine";
  EXPECT_EQ(fullScreenShows(), std::vector<std::string>{"rewardedVideo"});
  EXPECT_TRUE(rewards.empty());
  app->advance(10000);
  // The scripted video ends when the test says so, and finished = true is what earns the reward;
  // the next test sends false on the same path.
  ads().emit({.phase = "closed", .type = "rewardedVideo", .data = AdEventData{.finished = true}});
  app->advance(500);
  EXPECT_EQ(rewards, (std::vector<Reward>{{"freeSpins", 20}}));
  EXPECT_EQ(logNames(), (std::vector<std::string>{"phase=shown", "name=Button:20 Free Spins"}));
}

TEST_F(AdPopupTest, VideoCutShortGivesNoRewardClearsTheGiftAndLetsTheMachineOfferAgain) {
  ads().setAvailable("rewardedVideo", true);
  open(true);
  app->tap(350, 480);
  ads().emit({.phase = "closed", .type = "rewardedVideo", .data = AdEventData{.finished = false}});
  app->advance(500);
  EXPECT_EQ(rewards, (std::vector<Reward>{{"noThanks", std::nullopt}}));
  EXPECT_EQ(owedInFile(), false);
  // The choice had stored kNow + 300, as the test above shows; a video cut short puts it back to
  // zero.
  EXPECT_EQ(videoTime(), 0);
}

TEST_F(AdPopupTest, NoThanksAndTheBackKeyRefuseForTenMinutesAndOnlyNoThanksIsLogged) {
  for (bool back : {false, true}) {
    SCOPED_TRACE(back ? "back key" : "No Thanks");
    logged.clear();
    rewards.clear();
    // Set beforehand so that finding false in the file proves the refusal cleared it, not that it
    // was never written.
    game->deviceStateManager.setAdGiftOwed(AdGiftOwed::freeSpins);  // left from an earlier choice
    // The second pass runs 5000 seconds later and expects kNow + 5600, so the kNow + 600 left by
    // the first pass cannot satisfy it.
    app->setWallClock(kNow + (back ? 5000 : 0));
    // An ad is offered in both passes, so the empty list of shows means that refusing skips the
    // video.
    open(true);
    if (back) {
      app->key("back");
    } else {
      app->tap(240, 570);
    }
    EXPECT_EQ(rewards, (std::vector<Reward>{{"noThanks", std::nullopt}}));
    EXPECT_EQ(videoTime(), kNow + (back ? 5000 : 0) + 600);
    EXPECT_EQ(owedInFile(), false);
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(fullScreenShows().empty());
    const std::vector<std::string> expected =
        back ? std::vector<std::string>{"phase=shown"} : std::vector<std::string>{"phase=shown", "name=No Thanks"};
    EXPECT_EQ(logNames(), expected);
  }
  // One game serves both passes and only the lists are cleared, so the counter reaches 2.
  EXPECT_EQ(game->stateManager.get(gameKeys::adPopupsShown), 2);
}

TEST_F(AdPopupTest, BackKeyIsConsumedAndOtherKeysPassThrough) {
  std::vector<std::string> keys;
  // One press reaches this listener as two events, so "space" is expected twice and neither event
  // of "back" may appear.
  app->runtime().addKeyListener([&](const platform::KeyEvent& e) {
    keys.push_back(e.keyName);
    return true;
  });
  open(false);
  app->key("space");
  EXPECT_TRUE(isOpen());
  app->key("back");
  EXPECT_EQ(keys, (std::vector<std::string>{"space", "space"}));
}

TEST_F(AdPopupTest, AutomaticPlayerChoosesAQuarterSecondAfterItAppears) {
  session::set(scenes(), session::fakePlayerActive, true);
  open(true);
  // 249 ms must do nothing and one more must choose, which pins the delay at exactly 250 ms.
  app->advance(249);
  EXPECT_TRUE(isOpen());
  app->advance(1);
  EXPECT_FALSE(isOpen());
  app->advance(500);  // the wrapper completes without an ad for the automatic player
  ASSERT_EQ(rewards.size(), 1u);
  // Which choice is made is left open; only the three known kinds are accepted.
  EXPECT_TRUE(rewards[0].kind == "doubleCredits" || rewards[0].kind == "freeSpins" || rewards[0].kind == "noThanks");
  EXPECT_TRUE(fullScreenShows().empty());

  // Closed by someone else first: no choice is made.
  rewards.clear();
  open(true);
  // Hidden before the 250 ms are up. The second that follows covers that moment, so a choice still
  // pending must have no effect.
  scenes().hideOverlay();
  app->advance(1000);
  EXPECT_TRUE(rewards.empty());
}

TEST_F(AdPopupTest, OwedGiftSurvivesAKillBetweenTheChoiceAndTheEndOfTheVideo) {
  ads().setAvailable("rewardedVideo", true);
  open(true);
  app->tap(350, 480);
  app->advance(3000);  // the video is on; the app is killed here
  EXPECT_TRUE(rewards.empty());
  // A copy, because the first game is still alive and nothing it writes later may reach the
  // restarted one.
  const std::map<std::string, std::string> onDisk = files.files;

  // Declared before the new app, which keeps a pointer to it, so it is destroyed after it.
  platform::MemoryFiles restarted;
  restarted.files = onDisk;
  platform::headless::HeadlessApp next(platform::headless::HeadlessOptions{.files = &restarted});
  Game again(next.runtime(), testing::adSettings(), {.seed = 7});
  EXPECT_EQ(again.deviceStateManager.adGiftOwed(), AdGiftOwed::freeSpins);
  EXPECT_EQ(again.stateManager.get(gameKeys::videoTime), kNow + 300);
}

// The same road on house ads: the video is really shown, counts down and is closed.
class AdPopupOnHouseAdsTest : public AdPopupTest {
 protected:
  static platform::houseads::HouseAdsConfig config() {
    platform::houseads::HouseAdsConfig c;
    c.initDelayMs = 0;
    // Short enough for the test's first 200 ms to cover the "init" and the loads.
    c.banner.loadDelayMs = c.interstitial.loadDelayMs = c.rewardedVideo.loadDelayMs = 100;
    c.rewardedVideo.fillRate = 1;
    c.rewardedVideoLengthMs = 15000;
    return c;
  }
  platform::houseads::HouseAds houseAds{config(), [](const std::string&) {}};
  AdPopupOnHouseAdsTest() : AdPopupTest(&houseAds) { houseAds.attach(app->runtime()); }
  // houseAds is destroyed before the runtime in the base class, so it detaches while both still
  // exist.
  ~AdPopupOnHouseAdsTest() override { houseAds.detach(); }
};

TEST_F(AdPopupOnHouseAdsTest, DoubleCreditsAfterARealVideoWatchedToTheEnd) {
  app->advance(200);  // "init", then the loads
  EXPECT_TRUE(std::any_cast<bool>(send(channels::ad::IsVideoAvailable{})));
  open(true);
  app->tap(150, 480);
  app->advance(0);
  ASSERT_TRUE(houseAds.isShowingFullScreen());
  EXPECT_TRUE(adClass.isFullScreenAdOpen());
  // The whole configured length, so the close below counts as watched to the end.
  app->advance(15000);
  // The button is found by name and tapped at its centre, so the test does not depend on where it
  // is drawn.
  const platform::Bounds close = app->findByName(platform::houseads::HouseAds::kCloseName)->contentBounds();
  app->tap((close.xMin + close.xMax) / 2, (close.yMin + close.yMax) / 2);
  app->advance(500);
  EXPECT_EQ(rewards, (std::vector<Reward>{{"doubleCredits", 300}}));
  EXPECT_EQ(game->stateManager.get(gameKeys::adsCompleted), 1);
  EXPECT_EQ(adEvents().back(), "adShown=houseads - rewardedVideo");
}

}  // namespace
}  // namespace dn7::game

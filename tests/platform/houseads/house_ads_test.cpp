// House ads on the headless runtime: settings, initialisation, loads with their fill
// rates and delays, the banner strip, the closable interstitial, the rewarded video's
// countdown and close, and what a suspend does to a video.
#include "platform/houseads/house_ads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_app.h"

namespace dn7::platform::houseads {
namespace {

using headless::HeadlessApp;
using nlohmann::json;

// The key start() falls back on. The init test passes an empty and a malformed one instead, and
// neither gets an "init" event.
constexpr const char* kKey = "638a0f47195f9a79763af52a3b1cb1338406a833a2f5f7fb";

TEST(HouseAdsConfig, SettingsRecordIsReadOrRefusedWithOneLine) {
  auto ok = parseHouseAdsConfig(json::parse(R"({"rewardedVideo": {"fillRate": 0.25}, "loadRetryMs": 2000})"));
  ASSERT_TRUE(ok.config);
  EXPECT_DOUBLE_EQ(ok.config->rewardedVideo.fillRate, 0.25);
  // A field the record leaves out keeps its default even when a sibling in the same sub-record is
  // set, so a settings file needs to list just what it changes.
  EXPECT_DOUBLE_EQ(ok.config->rewardedVideo.loadDelayMs, HouseAdsConfig{}.rewardedVideo.loadDelayMs);  // kept
  EXPECT_DOUBLE_EQ(ok.config->loadRetryMs, 2000);
  EXPECT_EQ(ok.config->interstitial.creatives.size(), 3u);
  // The shipped settings' record is a good one.
  std::ifstream shipped(DN7_SOURCE_SETTINGS);
  // With exceptions off, nlohmann returns a discarded value for a missing or malformed file. That
  // value is not an object, so the assert below stops the test before anything is read from it.
  const json settings = json::parse(shipped, nullptr, false);
  ASSERT_TRUE(settings.is_object());
  // If the record is absent this passes null, which the parser refuses, so the failure message
  // carries the parser's own explanation.
  auto fromShipped = parseHouseAdsConfig(settings.value("houseAds", json()));
  EXPECT_TRUE(fromShipped.config) << fromShipped.problem;

  // Each row is refused for one reason: absent, wrong type, out of range or unknown name. Names
  // are case-sensitive ("fillrate" is unknown), and 1e308 is a valid finite number that is still
  // refused, so lengths have an upper bound.
  struct Case {
    json record;
    std::string says;
  } cases[] = {
      {json(), "no \"houseAds\" record"},
      {json::parse("[1]"), "must be a record"},
      {json::parse(R"({"banner": {"fillRate": "1"}})"), "\"banner.fillRate\" must be a number from 0 to 1"},
      {json::parse(R"({"banner": {"fillRate": 1.5}})"), "\"banner.fillRate\" must be a number from 0 to 1"},
      {json::parse(R"({"interstitial": {"loadDelayMs": -1}})"), "\"interstitial.loadDelayMs\""},
      {json::parse(R"({"interstitial": 3})"), "\"interstitial\" must be a record"},
      {json::parse(R"({"rewardedVideo": {"fillrate": 1}})"), "unknown field \"rewardedVideo.fillrate\""},
      {json::parse(R"({"videoLength": 5})"), "unknown field \"videoLength\""},
      {json::parse(R"({"rewardedVideoLengthMs": 1e308})"), "\"rewardedVideoLengthMs\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.dump());
    auto load = parseHouseAdsConfig(c.record);
    EXPECT_FALSE(load.config);
    EXPECT_NE(load.problem.find(c.says), std::string::npos) << load.problem;
    EXPECT_EQ(load.problem.find('\n'), std::string::npos);
    // rfind from position 0 can match only at the start, so this checks the prefix and not just
    // that the text occurs somewhere.
    EXPECT_EQ(load.problem.rfind("houseads: ", 0), 0u);
  }
}

// Member order matters: ads is declared last and so destroyed first, while the app it is attached
// to and the vectors its callbacks write to still exist.
class HouseAdsTest : public ::testing::Test {
 protected:
  HeadlessApp app;
  std::vector<AdEvent> events;
  std::vector<std::string> logged;
  std::unique_ptr<HouseAds> ads;

  // Fill rates of 1 make each load succeed. The delays differ so that loads can be told apart by
  // time: after init at 100 ms, the banner arrives at 600, the interstitial at 1100 and the video
  // at 2100.
  static HouseAdsConfig quick() {
    HouseAdsConfig c;
    c.initDelayMs = 100;
    c.banner = {.fillRate = 1, .loadDelayMs = 500, .creatives = {"ads/b1.png", "ads/b2.png"}};
    c.interstitial = {.fillRate = 1, .loadDelayMs = 1000, .creatives = {"ads/i1.png", "ads/i2.png", "ads/i3.png"}};
    c.rewardedVideo = {.fillRate = 1, .loadDelayMs = 2000, .creatives = {"ads/v1.png", "ads/v2.png"}};
    c.loadRetryMs = 5000;
    c.interstitialCloseAfterMs = 3000;
    c.rewardedVideoLengthMs = 15000;
    return c;
  }

  void SetUp() override {
    for (const char* f : {"ads/b1.png", "ads/b2.png"}) app.images().setSize(f, 480, 70);
    for (const char* f : {"ads/i1.png", "ads/i2.png", "ads/i3.png", "ads/v1.png", "ads/v2.png"})
      app.images().setSize(f, 480, 800);
  }
  // Calling this again replaces the service: the old one is destroyed before the new one attaches,
  // but events and logged carry over. Passing std::nullopt builds a service without a config.
  void make(std::optional<HouseAdsConfig> c = quick()) {
    ads = std::make_unique<HouseAds>(std::move(c), [this](const std::string& l) { logged.push_back(l); });
    ads->attach(app.runtime());
  }
  // The key argument overwrites o.appKey, so a key set in the options has no effect.
  void start(const std::string& key = kKey, AdOptions o = {}) {
    o.appKey = key;
    ads->init([this](const AdEvent& e) { events.push_back(e); }, o);
  }
  // "phase:type" of every event so far; then forgets them.
  std::vector<std::string> take() {
    // Because this empties events, a test that needs fields such as response or data must read
    // them before calling it.
    std::vector<std::string> out;
    for (const AdEvent& e : events) {
      EXPECT_EQ(e.provider, "houseads");
      out.push_back(e.phase + (e.type.empty() ? "" : ":" + e.type));
    }
    events.clear();
    return out;
  }
  // Returns "" both when the countdown is missing and when it is hidden, so an empty result does
  // not prove that the ad is gone.
  std::string countdown() {
    auto t = std::dynamic_pointer_cast<Text>(app.findByName(HouseAds::kCountdownName));
    return t && t->isShown() ? t->text() : "";
  }
  // Call this only while a full-screen ad is up, since it uses the close button's bounds without a
  // check. The zero-length advance delivers resulting events without moving the clock.
  void tapClose() {
    const Bounds b = app.findByName(HouseAds::kCloseName)->contentBounds();
    app.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    app.advance(0);
  }
  // A started service with every type loaded.
  void ready() {
    make();
    start();
    // Init plus the longest load delay; the two shorter loads finish within the same span.
    app.advance(100 + 2000);
    events.clear();
  }
};

TEST_F(HouseAdsTest, InitReportsOnceThenLoadsEachTypeAfterItsDelay) {
  make();
  // Three refused starts, with two different bad keys, must share a single log line and send no
  // event.
  start("", {.adTypes = {"banner", "interstitial", "rewardedVideo"}});
  start("not a key at all!", {});
  start("", {});
  app.advance(5000);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(logged.size(), 1u) << "one line however often the game asks";
  EXPECT_FALSE(ads->isInitialised());

  start(kKey, {.adTypes = {"banner", "interstitial", "rewardedVideo"}});
  start(kKey, {.adTypes = {"banner", "interstitial", "rewardedVideo"}});  // asked again before it answered
  // 99 ms and then 1 ms pins the init delay to exactly 100. The second start must neither restart
  // that delay nor add another "init".
  app.advance(99);
  EXPECT_TRUE(take().empty());
  app.advance(1);
  EXPECT_EQ(take(), std::vector<std::string>{"init"});
  EXPECT_FALSE(ads->canShow("banner"));
  app.advance(500);
  EXPECT_EQ(take(), std::vector<std::string>{"loaded:banner"});
  // Load delays all run from init, not from one another: another 500 ms reaches the interstitial's
  // 1000, and a further 1000 reaches the video's 2000.
  app.advance(500);
  EXPECT_EQ(take(), std::vector<std::string>{"loaded:interstitial"});
  EXPECT_FALSE(ads->canShow("rewardedVideo", "videoonly"));
  app.advance(1000);
  EXPECT_EQ(take(), std::vector<std::string>{"loaded:rewardedVideo"});
  EXPECT_TRUE(ads->canShow("rewardedVideo", "videoonly"));
}

TEST_F(HouseAdsTest, SwitchedOffServicesNeverAnswer) {
  make(std::nullopt);
  start();
  app.advance(10000);
  EXPECT_TRUE(events.empty());
  make();
  start(kKey, {.disabledNetworks = {"tapjoy", "houseads"}});
  app.advance(10000);
  EXPECT_TRUE(events.empty());
  // logged spans both services, so a single line mentioning "disabled" also shows that the one
  // without a config logged nothing.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("disabled"), std::string::npos);
  EXPECT_FALSE(ads->canShow("interstitial"));
  ads->show("interstitial", {});
  app.advance(0);
  EXPECT_FALSE(ads->isShowingFullScreen());
}

TEST_F(HouseAdsTest, NoFillFailsAndTriesAgainLater) {
  HouseAdsConfig c = quick();
  c.rewardedVideo.fillRate = 0;
  make(c);
  start(kKey, {.adTypes = {"rewardedVideo"}});
  app.advance(100 + 2000);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[1].isError);
  EXPECT_EQ(events[1].response, "No fill");
  EXPECT_EQ(take(), (std::vector<std::string>{"init", "failed:rewardedVideo"}));
  // A retry waits loadRetryMs and then takes the full load delay again, so the second failure
  // comes 7000 ms after the first, not 5000.
  app.advance(5000 + 2000 - 1);
  EXPECT_TRUE(take().empty());
  app.advance(1);
  EXPECT_EQ(take(), std::vector<std::string>{"failed:rewardedVideo"});
  // Showing an ad that has not loaded is answered with an error event and puts nothing on the
  // screen.
  ads->show("rewardedVideo", {.placement = "videoonly"});
  app.advance(0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].response, "No ad ready");
  EXPECT_EQ(app.findByName(HouseAds::kFullScreenName), nullptr);
}

TEST_F(HouseAdsTest, BannerIsAStripAtTheBottomShownWhenLoadedAndHiddenOnRequest) {
  // A game rectangle over the whole 480x800 screen. It fails the test if the banner lets the tap
  // through.
  app.runtime().display().newRect(nullptr, 240, 400, 480, 800)->onTouch = [](const TouchEvent&) {
    ADD_FAILURE() << "a touch on the banner reached the game";
    return true;
  };
  make();
  start(kKey, {.adTypes = {"banner"}, .bannerAnimation = true});
  ads->show("banner", {});  // before it has loaded: it comes once it has
  app.advance(100 + 499);
  EXPECT_FALSE(ads->isBannerShown());
  app.advance(1 + 320);  // the load, then the slide in
  ASSERT_TRUE(ads->isBannerShown());
  EXPECT_EQ(ads->bannerCreative(), "ads/b1.png");
  Bounds b = app.findByName(HouseAds::kBannerName)->contentBounds();
  // The 70-high art sits flush with the bottom edge: 800 - 70 = 730.
  EXPECT_DOUBLE_EQ(b.yMin, 730);
  EXPECT_DOUBLE_EQ(b.yMax, 800);
  EXPECT_DOUBLE_EQ(b.width(), 480);
  app.tap(240, 760);
  app.advance(0);
  EXPECT_EQ(take(), (std::vector<std::string>{"init", "loaded:banner", "displayed:banner", "clicked:banner"}));

  ads->hide();
  app.advance(0);
  EXPECT_FALSE(ads->isBannerShown());
  EXPECT_EQ(take(), std::vector<std::string>{"hidden:banner"});
  ads->hide();  // nothing to hide: no event
  // The banner returns with no new "loaded" event, and 320 ms is shorter than its 500 ms load
  // delay, so showing it again does not wait for a load. The final event list also proves that the
  // second hide() was silent.
  ads->show("banner", {.yAlign = AdAlign::top});
  app.advance(320);
  b = app.findByName(HouseAds::kBannerName)->contentBounds();
  EXPECT_DOUBLE_EQ(b.yMin, 0);
  EXPECT_EQ(ads->bannerCreative(), "ads/b2.png");  // the next creative
  EXPECT_EQ(take(), std::vector<std::string>{"displayed:banner"});
}

TEST_F(HouseAdsTest, InterstitialCoversTheGameAndClosesOnlyAfterItsWait) {
  int gameTouches = 0;
  std::vector<std::string> gameKeys;
  // These stand in for the game's own touch and key handlers. Both must stay unused throughout,
  // even for input the ad ignores.
  app.runtime().display().newRect(nullptr, 240, 400, 480, 800)->onTouch = [&](const TouchEvent&) {
    ++gameTouches;
    return true;
  };
  app.runtime().addKeyListener([&](const KeyEvent& e) {
    gameKeys.push_back(e.keyName);
    return true;
  });
  ready();
  ASSERT_TRUE(ads->canShow("interstitial"));
  ads->show("interstitial", {.placement = "afterMatch"});
  EXPECT_TRUE(ads->isShowingFullScreen());
  EXPECT_FALSE(ads->canShow("interstitial")) << "used up by showing it";
  app.advance(0);
  EXPECT_EQ(take(), std::vector<std::string>{"displayed:interstitial"});
  const Bounds b = app.findByName(HouseAds::kFullScreenName)->contentBounds();
  EXPECT_DOUBLE_EQ(b.width(), 480);
  EXPECT_DOUBLE_EQ(b.height(), 800);
  EXPECT_EQ(countdown(), "3");
  app.tap(240, 600);
  app.advance(1000);
  EXPECT_EQ(countdown(), "2");
  // At 1000 of 3000 ms both ways of closing are ignored. The early tap on the button must not
  // count as a click on the ad either, so the list below holds just the one from the tap at y =
  // 600.
  tapClose();
  app.key("back");
  // At 2999 ms one millisecond is left and the text still says "1": seconds are rounded up, and
  // closing works from exactly 3000.
  app.advance(1999);
  EXPECT_EQ(countdown(), "1");
  EXPECT_TRUE(ads->isShowingFullScreen()) << "neither the close button nor back work yet";
  EXPECT_EQ(take(), std::vector<std::string>{"clicked:interstitial"});
  app.advance(1);
  EXPECT_EQ(countdown(), "");
  tapClose();
  EXPECT_FALSE(ads->isShowingFullScreen());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].phase, "closed");
  EXPECT_FALSE(events[0].data) << "only a video says whether it was finished";
  EXPECT_EQ(gameTouches, 0);
  EXPECT_TRUE(gameKeys.empty());
  events.clear();

  // The next one loads after the close and is the next creative.
  EXPECT_FALSE(ads->canShow("interstitial"));
  // The replacement's load delay counts from the close, not from when the ad was shown.
  app.advance(1000);
  EXPECT_EQ(take(), std::vector<std::string>{"loaded:interstitial"});
  ads->show("interstitial", {});
  EXPECT_EQ(ads->fullScreenCreative(), "ads/i2.png");
  ads->show("rewardedVideo", {});  // one full-screen ad at a time
  app.advance(0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].response, "Another ad is on the screen");
}

TEST_F(HouseAdsTest, VideoCountsDownAndReportsWhetherItWasWatchedToTheEnd) {
  ready();
  ads->show("rewardedVideo", {.placement = "videoonly"});
  app.advance(0);
  EXPECT_EQ(countdown(), "Reward in 15 s");
  app.advance(5000);
  EXPECT_EQ(countdown(), "Reward in 10 s");
  // Unlike the interstitial, a video can be closed at any point; closing early is reported through
  // finished = false.
  tapClose();  // cut short
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].phase, "closed");
  ASSERT_TRUE(events[1].data && events[1].data->finished);
  EXPECT_FALSE(*events[1].data->finished);
  events.clear();

  app.advance(2000);  // the next video loads
  ads->show("rewardedVideo", {.placement = "videoonly"});
  EXPECT_EQ(ads->fullScreenCreative(), "ads/v2.png");
  app.advance(14999);
  EXPECT_EQ(countdown(), "Reward in 1 s");
  app.advance(1);
  EXPECT_EQ(countdown(), "Reward earned! Close to collect");
  app.key("back");  // back closes it like the button
  app.advance(0);
  // playbackEnded comes when the countdown runs out and closed only when the player leaves, so the
  // two are separate events in this order.
  EXPECT_EQ(take(), (std::vector<std::string>{"loaded:rewardedVideo", "displayed:rewardedVideo",
                                              "playbackEnded:rewardedVideo", "closed:rewardedVideo"}));
}

TEST_F(HouseAdsTest, VideoClockStandsStillWhileTheAppIsSuspended) {
  ready();
  ads->show("rewardedVideo", {});
  app.advance(5000);
  app.system(SystemEventType::applicationSuspend);
  // A minute passes while suspended, four times the video's length. The 5000 ms already watched
  // must still leave 10 s, and the remaining 9999 + 1 then complete the 15000.
  app.advance(60000);
  app.system(SystemEventType::applicationResume);
  app.advance(0);
  EXPECT_EQ(countdown(), "Reward in 10 s");
  app.advance(9999);
  EXPECT_EQ(countdown(), "Reward in 1 s");
  app.advance(1);
  EXPECT_EQ(countdown(), "Reward earned! Close to collect");
  tapClose();
  ASSERT_TRUE(events.back().data);
  EXPECT_TRUE(events.back().data->finished.value_or(false));
}

TEST_F(HouseAdsTest, MissingCreativeArtShowsAPanelAndDetachLeavesNothingBehind) {
  HouseAdsConfig c = quick();
  // SetUp gives this file no size, so the headless runtime has no art for it and the ad falls back
  // to a drawn panel.
  c.interstitial.creatives = {"ads/missing.png"};
  make(c);
  start(kKey, {.testMode = true});
  app.advance(100 + 1000);
  ads->show("interstitial", {});
  app.advance(0);
  ASSERT_NE(app.findByName("houseAdsPanel"), nullptr);
  const auto texts = app.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Test ad"), texts.end());
  EXPECT_TRUE(ads->isShowingFullScreen());

  // Detaching straight after this call leaves a full-screen ad up and a banner just requested.
  // Clearing events afterwards means that any event in the next minute would come from a timer or
  // callback that outlived detach().
  ads->show("banner", {});
  ads->detach();
  events.clear();
  app.advance(60000);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(app.findByName(HouseAds::kLayerName), nullptr);
  EXPECT_FALSE(ads->isShowingFullScreen());
}

}  // namespace
}  // namespace dn7::platform::houseads

// The ad wrapper on the headless runtime with the scripted ad service: initialisation,
// every full-screen outcome and its 500 ms completion, the analytics it records, the
// counters, the resume repair, the automatic player and the development simulator.
#include "game/ads/ad_class.h"

#include <gtest/gtest.h>

#include "ads_fixture.h"
#include "game/debug/on_screen_print.h"

namespace dn7::game {
namespace {

using channels::AdType;
using platform::AdEvent;
using platform::AdEventData;
using platform::SystemEventType;
namespace ad = channels::ad;

// The wrapper is a member while the headless run is a base class, so the game exists before the
// wrapper is built and outlives it. Tests send requests over the ad channel, emit service events
// and then move the clock, because both event delivery and completions wait for the clock to
// advance.
class AdClassTest : public ::testing::Test, public testing::AdsRun {
 protected:
  AdClass adClass{*game};
  std::vector<bool> outcomes;

  // The callback appends each result, so the size of outcomes tells how often it ran and the
  // elements tell with which flag. Comparing with a one-element vector checks both at once.
  std::function<void(bool)> remember() {
    return [this](bool finished) { outcomes.push_back(finished); };
  }
  // The wrapper initialised by a first request, with the service's "init" delivered.
  void initialised() {
    // The banner is made ready first, so the wrapper's own banner can be shown once its two
    // seconds have passed. A test that stays under 2000 ms after this call sees no banner in
    // shows().
    ads().setAvailable("banner", true);
    send(ad::Init{});
    app->advance(0);
    // A failed ASSERT here returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(adClass.isInitialised());
  }
  // The provider is overwritten with "fake", which is why the expected analytics strings carry
  // that name. A test that needs another provider has to call ads().emit itself. Advancing by 0 ms
  // delivers the event without letting any timed completion move closer.
  void emit(AdEvent e) {
    e.provider = "fake";
    ads().emit(e);
    app->advance(0);
  }
  std::int64_t adsCompleted() { return game->stateManager.get(gameKeys::adsCompleted); }
};

TEST_F(AdClassTest, FirstRequestInitialisesTheServiceAndTheBannerFollowsTwoSecondsAfterInit) {
  // Asking about availability is itself a request that starts the service. The answer is false,
  // since the service has not been initialised yet.
  EXPECT_EQ(std::any_cast<bool>(send(ad::IsVideoAvailable{})), false);
  ASSERT_EQ(ads().initCalls(), 1);
  const platform::AdOptions& o = ads().options();
  EXPECT_EQ(o.appKey, testing::kAndroidKey);  // a desktop is not iOS
  EXPECT_EQ(o.adTypes, (std::vector<std::string>{"banner", "interstitial", "rewardedVideo"}));
  EXPECT_TRUE(o.bannerAnimation && o.smartBanners && o.hasUserConsent);
  EXPECT_FALSE(o.testMode);
  EXPECT_EQ(o.disabledNetworks, (std::vector<std::string>{"chartboost", "startapp", "mytarget", "tapjoy"}));

  app->advance(0);  // the service answers "init"
  EXPECT_TRUE(adClass.isInitialised());
  // A request after the "init" answer must not start the service again, so the count stays at one.
  send(ad::IsVideoAvailable{});
  EXPECT_EQ(ads().initCalls(), 1);
  // The delay counts from the delivery of "init", not from the request. At 1999 ms nothing is
  // shown and the next millisecond brings the banner.
  app->advance(1999);
  EXPECT_TRUE(ads().shows().empty());
  app->advance(1);
  ASSERT_EQ(ads().shows().size(), 1u);
  EXPECT_EQ(ads().shows()[0].type, "banner");
  EXPECT_EQ(ads().shows()[0].yAlign, platform::AdAlign::bottom);
}

// Three different kinds of request each start the service once more, giving three calls. The
// banner delay starts with the "init" answer, so even ten seconds without one show nothing.
TEST_F(AdClassTest, ServiceThatNeverAnswersIsAskedAgainOnEveryRequest) {
  ads().answersInit = false;
  send(ad::Init{});
  send(ad::IsInterstitialAvailable{});
  send(ad::Hide{});
  app->advance(10000);
  EXPECT_EQ(ads().initCalls(), 3);
  EXPECT_FALSE(adClass.isInitialised());
  EXPECT_TRUE(ads().shows().empty()) << "no banner of its own";
}

// Both conditions must hold, and the switch must be the boolean true: the text "yes" leaves test
// mode off. A null in the table stands for a switch that is not set at all.
TEST(AdClassInit, TestModeNeedsTheDebugUserAndTheTestAdsSwitch) {
  struct Case {
    bool debugUser;
    nlohmann::json switchValue;
    bool testMode;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {true, "yes", false},
               {true, nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switchValue.dump() + (c.debugUser ? " debug user" : ""));
    // Each case gets its own run, and the username and the switch are set before the wrapper
    // exists, so nothing carries over from the case before.
    testing::AdsRun run;
    if (c.debugUser) run.game->stateManager.set(gameKeys::username, std::string("Hkmkyz62512"));
    if (!c.switchValue.is_null()) run.game->deviceTable["areTestAdsRunning"] = c.switchValue;
    AdClass adClass(*run.game);
    run.send(ad::Init{});
    EXPECT_EQ(run.ads().options().testMode, c.testMode);
  }
}

// An empty key is passed on as it is. The service is still started once, and there is no fallback
// to the Android key.
TEST(AdClassInit, AnIosDeviceTakesTheIosKeyEvenWhenEmpty) {
  testing::AdsRun run;
  run.app->device().deviceFacts.platformName = "ios";
  AdClass adClass(*run.game);
  run.send(ad::Init{});
  ASSERT_EQ(run.ads().initCalls(), 1);
  EXPECT_EQ(run.ads().options().appKey, "");
}

// The "displayed" event opens the flag and records the ad. The close clears the flag, counts and
// saves at once, while the callback alone waits 500 ms.
TEST_F(AdClassTest, VideoWatchedToTheEndCountsAndCompletesTrue500MsAfterTheClose) {
  initialised();
  ads().setAvailable("rewardedVideo", true);
  send(ad::Show{.adType = AdType::video, .onComplete = remember()});
  ASSERT_EQ(ads().shows().size(), 1u);
  EXPECT_EQ(ads().shows()[0].type, "rewardedVideo");
  EXPECT_EQ(ads().shows()[0].placement, "videoonly");
  app->advance(0);  // "displayed"
  EXPECT_TRUE(adClass.isFullScreenAdOpen());
  EXPECT_EQ(adEvents(), std::vector<std::string>{"adShown=fake - rewardedVideo"});

  // The counter is 1 after both events, so the end of playback and the finished close together
  // count one ad, not two.
  emit({.phase = "playbackEnded", .type = "rewardedVideo"});
  emit({.phase = "closed", .type = "rewardedVideo", .data = AdEventData{.finished = true}});
  EXPECT_FALSE(adClass.isFullScreenAdOpen());
  EXPECT_EQ(adsCompleted(), 1);
  EXPECT_EQ(file("gameData.json")["adsCompleted"], 1);
  app->advance(499);
  EXPECT_TRUE(outcomes.empty());
  app->advance(1);
  EXPECT_EQ(outcomes, std::vector<bool>{true});
  EXPECT_FALSE(adClass.hasPendingCallback());
  // The callback is used up by its first call, so a long wait adds no second outcome.
  app->advance(5000);
  EXPECT_EQ(outcomes.size(), 1u) << "called once";
}

TEST_F(AdClassTest, VideoCutShortCompletesFalseAndCountsNothing) {
  initialised();
  ads().setAvailable("rewardedVideo", true);
  send(ad::Show{.adType = AdType::video, .onComplete = remember()});
  app->advance(0);
  // The close carries finished = false, and that flag is what the callback receives; the delay is
  // the same 500 ms as for a full view.
  emit({.phase = "closed", .type = "rewardedVideo", .data = AdEventData{.finished = false}});
  app->advance(500);
  EXPECT_EQ(outcomes, std::vector<bool>{false});
  EXPECT_EQ(adsCompleted(), 0);
}

TEST_F(AdClassTest, NoVideoButAnInterstitialShowsTheInterstitialAndItsCloseCompletesTrue) {
  initialised();
  ads().setAvailable("interstitial", true);
  // The availability answer covers rewarded videos alone. It stays false here although a video
  // request will succeed by falling back to the interstitial.
  EXPECT_EQ(std::any_cast<bool>(send(ad::IsVideoAvailable{})), false);
  EXPECT_EQ(std::any_cast<bool>(send(ad::IsInterstitialAvailable{})), true);
  send(ad::Show{.adType = AdType::video, .onComplete = remember(), .placement = "afterSpin"});
  ASSERT_EQ(ads().shows().size(), 1u);
  EXPECT_EQ(ads().shows()[0].type, "interstitial");
  EXPECT_EQ(ads().shows()[0].placement, "afterSpin");  // the request's placement
  app->advance(0);
  // This event has no data, so there is no finished flag to read. The request completes true all
  // the same, but the completed counter stays at 0.
  emit({.phase = "closed", .type = "interstitial"});
  app->advance(500);
  EXPECT_EQ(outcomes, std::vector<bool>{true});
  EXPECT_EQ(adsCompleted(), 0) << "an interstitial's close says nothing of a finish";
}

// With no ad to wait for, the request takes the same 500 ms delay as a real close, so callers
// never get their callback inside the send itself.
TEST_F(AdClassTest, NothingReadyCompletesTrue500MsLaterWithoutAnAd) {
  initialised();
  for (AdType type : {AdType::video, AdType::inter}) {
    outcomes.clear();
    send(ad::Show{.adType = type, .onComplete = remember()});
    app->advance(499);
    EXPECT_TRUE(outcomes.empty());
    app->advance(1);
    EXPECT_EQ(outcomes, std::vector<bool>{true});
  }
  // Only the banner of the wrapper's own was shown.
  for (const auto& s : ads().shows()) EXPECT_EQ(s.type, "banner");
}

TEST_F(AdClassTest, FailuresAreRecordedAndOnlyAFailedVideoCompletesTheRequest) {
  initialised();
  // This first request is completed and cleared away before the failures start, so its true cannot
  // be mistaken for the outcome of a failed ad.
  send(ad::Show{.adType = AdType::video, .onComplete = remember()});  // nothing ready
  app->advance(500);
  outcomes.clear();
  ads().setAvailable("interstitial", true);
  send(ad::Show{.adType = AdType::inter, .onComplete = remember()});
  app->advance(0);
  // Drops the record of the interstitial being displayed, so that the list checked at the end
  // holds nothing but errors.
  recorded.clear();
  // Without a response text the record says "No error given". The wait of 1000 ms is twice the
  // completion delay, so a scheduled callback would have shown up.
  emit({.phase = "failed", .type = "interstitial", .isError = true});
  app->advance(1000);
  EXPECT_TRUE(outcomes.empty()) << "a failed interstitial leaves the request pending";
  emit({.phase = "failed", .type = "rewardedVideo", .isError = true, .response = "No fill"});
  EXPECT_TRUE(outcomes.empty());
  app->advance(500);
  EXPECT_EQ(outcomes, std::vector<bool>{true});
  // The phase is looked at before the error flag, so this event adds no "errors" entry and the
  // expected list has three entries for four failing events.
  emit({.phase = "displayed", .type = "banner", .isError = true, .response = "odd"});  // displayed comes first
  // An event without a type is recorded without the brackets: "fake - bad reward" rather than
  // "fake(type) - bad reward".
  emit({.phase = "reward", .isError = true, .response = "bad reward"});
  EXPECT_EQ(adEvents(), (std::vector<std::string>{"errors=fake(interstitial) - No error given",
                                                  "errors=fake(rewardedVideo) - No fill",
                                                  "errors=fake - bad reward"}));
}

// The check runs 500 ms after the resume and asks whether the service still shows the ad. If it
// does not, the flag is cleared and an error is recorded, and the callback follows after a further
// 500 ms, so 1000 ms after the resume in all.
TEST_F(AdClassTest, ResumeRepairsAFullScreenAdThatVanishedWithoutClosing) {
  initialised();
  ads().setAvailable("rewardedVideo", true);
  send(ad::Show{.adType = AdType::video, .onComplete = remember()});
  app->advance(0);
  recorded.clear();
  app->system(SystemEventType::applicationSuspend);
  app->system(SystemEventType::applicationResume);
  app->advance(500);
  EXPECT_TRUE(adClass.isFullScreenAdOpen()) << "the service still shows it: not a black screen";
  EXPECT_TRUE(recorded.empty());

  app->system(SystemEventType::applicationSuspend);
  ads().vanish();
  app->system(SystemEventType::applicationResume);
  // The suspend and resume before this left the ad open, and that earlier check has already run.
  // The 499 ms here therefore measure the second resume alone.
  app->advance(499);
  EXPECT_TRUE(adClass.isFullScreenAdOpen());
  app->advance(1);
  EXPECT_FALSE(adClass.isFullScreenAdOpen());
  EXPECT_EQ(adEvents(), std::vector<std::string>{"errors=Ad showed black sceen"});
  app->advance(499);
  EXPECT_TRUE(outcomes.empty());
  app->advance(1);
  EXPECT_EQ(outcomes, std::vector<bool>{true});
}

// There is room for one pending callback. Request B takes the place of A, and the first close
// settles B with false; the second close, although finished, finds nothing left to complete.
TEST_F(AdClassTest, ASecondRequestReplacesThePendingCallbackAndTheFirstIsNeverCalled) {
  initialised();
  ads().setAvailable("rewardedVideo", true);
  std::vector<std::string> calls;
  send(ad::Show{.adType = AdType::video, .onComplete = [&](bool f) { calls.push_back(f ? "A true" : "A false"); }});
  app->advance(0);
  ads().setAvailable("rewardedVideo", true);
  send(ad::Show{.adType = AdType::video, .onComplete = [&](bool f) { calls.push_back(f ? "B true" : "B false"); }});
  app->advance(0);
  emit({.phase = "closed", .type = "rewardedVideo", .data = AdEventData{.finished = false}});
  emit({.phase = "closed", .type = "rewardedVideo", .data = AdEventData{.finished = true}});
  app->advance(5000);
  EXPECT_EQ(calls, std::vector<std::string>{"B false"});
  // A request without a callback leaves the pending one alone.
  send(ad::Show{.adType = AdType::video, .onComplete = [&](bool) { calls.push_back("C"); }});
  // C was sent with no video made ready after B, so it completes by the path without an ad. This
  // request has no callback of its own and must not wipe out C's before that happens.
  send(ad::Show{.adType = AdType::video});
  app->advance(5000);
  EXPECT_EQ(calls.back(), "C");
}

// Counting from the interstitial's close, the video request comes at 200 ms, the old completion
// would fall due at 500 ms and the check is at 1200 ms. The completion belongs to the request that
// was pending at the close, so it must not reach the newer callback.
TEST_F(AdClassTest, AnOutcomeIsNeverHandedToARequestMadeAfterIt) {
  initialised();
  ads().setAvailable("interstitial", true);
  send(ad::Show{.adType = AdType::inter, .onComplete = remember()});
  app->advance(0);
  emit({.phase = "closed", .type = "interstitial"});  // its completion is due in 500 ms
  app->advance(200);
  ads().setAvailable("rewardedVideo", true);
  std::vector<bool> video;
  send(ad::Show{.adType = AdType::video, .onComplete = [&](bool f) { video.push_back(f); }});
  app->advance(0);
  app->advance(1000);
  EXPECT_TRUE(outcomes.empty()) << "replaced: never called";
  EXPECT_TRUE(video.empty()) << "the interstitial's close is not the video's outcome";
  // The video's own close still works after the stale completion has passed, which shows that the
  // new callback was left in place.
  emit({.phase = "closed", .type = "rewardedVideo", .data = AdEventData{.finished = false}});
  app->advance(500);
  EXPECT_EQ(video, std::vector<bool>{false});
}

// The click counter makes no difference between ad types: one banner click and one video click
// give 2. The "hidden" banner event clears the full-screen flag but leaves the video's callback
// pending and the completed counter at 0.
TEST_F(AdClassTest, BannerEventsNeverTouchTheRequestButClicksAndTheOpenFlagDo) {
  initialised();
  ads().setAvailable("rewardedVideo", true);
  send(ad::Show{.adType = AdType::video, .onComplete = remember()});
  app->advance(0);
  recorded.clear();
  emit({.phase = "displayed", .type = "banner"});
  emit({.phase = "clicked", .type = "banner"});
  emit({.phase = "clicked", .type = "rewardedVideo"});
  emit({.phase = "hidden", .type = "banner"});
  app->advance(1000);
  EXPECT_TRUE(outcomes.empty());
  EXPECT_TRUE(adClass.hasPendingCallback());
  EXPECT_EQ(adsCompleted(), 0);
  EXPECT_TRUE(recorded.empty()) << "a banner shown is not recorded";
  EXPECT_EQ(game->stateManager.get(gameKeys::adClicks), 2);
  EXPECT_FALSE(adClass.isFullScreenAdOpen()) << "any close clears the flag";
}

TEST_F(AdClassTest, BannerAndOtherRowsReachTheServiceAsTheTableSays) {
  initialised();
  // The wrapper's own banner is let through first, so it is part of the count taken next and
  // cannot look like the result of a later request.
  app->advance(2000);  // the wrapper's own banner
  const std::size_t before = ads().shows().size();
  // AdType::inter is the value that shows an interstitial; AdType::interstitial and nil reach the
  // service with no show. In the same way a hide for a video does nothing, while a hide without a
  // type does.
  send(ad::Show{.adType = AdType::interstitial});  // not a row of the table
  send(ad::Show{.adType = AdType::nil});
  send(ad::Hide{.adType = AdType::video});
  EXPECT_EQ(ads().shows().size(), before);
  EXPECT_EQ(ads().hides, 0);
  send(ad::Hide{});
  EXPECT_EQ(ads().hides, 1);
  ads().setAvailable("rewardedVideo", true);
  ads().setAvailable("interstitial", true);
  // The totals are read as int, and any_cast throws if the channel returns another type.
  EXPECT_EQ(std::any_cast<int>(send(ad::TotalVideosAvailable{})), 1);
  EXPECT_EQ(std::any_cast<int>(send(ad::TotalIntersAvailable{})), 1);
  ads().setAvailable("rewardedVideo", false);
  EXPECT_EQ(std::any_cast<int>(send(ad::TotalVideosAvailable{})), 0);
}

// Both ad types are ready, so the unchanged show count proves that the wrapper passes over them
// for the automatic player. Each request completes true after the usual 500 ms.
TEST_F(AdClassTest, AutomaticPlayerGetsFinishedWithoutAnAd) {
  initialised();
  session::set(scenes(), session::fakePlayerActive, true);
  ads().setAvailable("rewardedVideo", true);
  ads().setAvailable("interstitial", true);
  const std::size_t before = ads().shows().size();
  send(ad::Show{.adType = AdType::video, .onComplete = remember()});
  app->advance(500);
  send(ad::Show{.adType = AdType::inter, .onComplete = remember()});
  app->advance(500);
  EXPECT_EQ(outcomes, (std::vector<bool>{true, true}));
  EXPECT_EQ(ads().shows().size(), before);
}

// A suspend is enough to make the wrapper deaf. The request returns an empty std::any, so callers
// must test has_value before a cast, and the close that arrives meanwhile is dropped: the flag
// stays set and the callback is not run.
TEST_F(AdClassTest, WhileExitingRequestsAndEventsAreIgnored) {
  initialised();
  ads().setAvailable("rewardedVideo", true);
  send(ad::Show{.adType = AdType::video, .onComplete = remember()});
  app->advance(0);
  app->system(SystemEventType::applicationSuspend);
  EXPECT_FALSE(send(ad::IsVideoAvailable{}).has_value()) << "nothing is returned";
  emit({.phase = "closed", .type = "rewardedVideo", .data = AdEventData{.finished = true}});
  app->advance(1000);
  EXPECT_TRUE(outcomes.empty());
  EXPECT_TRUE(adClass.isFullScreenAdOpen());
  app->system(SystemEventType::applicationExit);
  EXPECT_TRUE(game->isExiting);
}

TEST_F(AdClassTest, InDebugModeEachServiceEventIsPrintedAsABlockTheLogColoursByProvider) {
  std::vector<std::string> quiet;
  // The capture collects lines printed while debug mode is off, and the "init" event must add
  // none. It is removed again before the log is created.
  game->printCapture = [&](const std::string& l) { quiet.push_back(l); };
  initialised();  // the "init" event, outside debug mode
  EXPECT_TRUE(quiet.empty());
  game->printCapture = nullptr;

  game->isDebug = true;
  OnScreenPrint log(*game);
  log.newStatement("before");
  // Emitted directly, because the fixture's emit would replace "applovin" with "fake" and with it
  // the colour under test.
  ads().emit({.phase = "closed", .type = "rewardedVideo", .provider = "applovin", .data = AdEventData{.finished = true}});
  app->advance(0);

  std::vector<std::string> lines;
  // The time prefix is cut off by its length of 11 characters, since the clock part differs
  // between runs.
  for (const std::string& l : log.getPrintStatements()) lines.push_back(l.substr(std::string("hh:mm:ss : ").size()));
  // One line is the "before" statement and 19 belong to the event: 5 up to the dashes under START,
  // 9 for the record, 3 for END with its dashes and 2 blank ones.
  ASSERT_EQ(lines.size(), 1u + 19u);
  lines.erase(lines.begin());
  const std::string dashes(50, '-');
  // The record's identities are addresses; the rest is fixed.
  ASSERT_TRUE(lines[5].starts_with("table: ") && lines[5].ends_with(" {")) << lines[5];
  // Checked by their beginning and end, then replaced by fixed text, so the whole block can be
  // compared in one go.
  ASSERT_TRUE(lines[6].starts_with("  [data] => table: ") && lines[6].ends_with(" {")) << lines[6];
  lines[5] = "<record> {";
  lines[6] = "  [data] => <record> {";
  EXPECT_EQ(lines, (std::vector<std::string>{" ", " ", dashes, "-- applovin START AD LISTENER", dashes,
                                             "<record> {",
                                             "  [data] => <record> {",
                                             std::string(14, ' ') + "[finished] => true",
                                             std::string(12, ' ') + "}",
                                             "  [isError] => false",
                                             "  [phase] => \"closed\"",
                                             "  [provider] => \"applovin\"",
                                             "  [type] => \"rewardedVideo\"",
                                             "}", dashes, "-- applovin END AD LISTENER", dashes, " ", " "}));

  // In the view the dashed line above START through the END line take the provider's
  // colour, and the lines after the block are green again.
  log.showOnScreen();
  auto shown = std::dynamic_pointer_cast<platform::Group>(app->findByName("logLines"));
  ASSERT_TRUE(shown);
  // A name without a colour of its own, such as "x", gives the default green.
  const platform::Color yellow = OnScreenPrint::lineColor("applovin"), green = OnScreenPrint::lineColor("x");
  std::vector<int> coloured;
  for (std::size_t i = 0; i < shown->numChildren(); ++i) {
    auto t = std::dynamic_pointer_cast<platform::Text>(shown->children()[i]);
    ASSERT_TRUE(t);
    const platform::Color c = t->fill.color;
    if (c.r == yellow.r && c.g == yellow.g && c.b == yellow.b) coloured.push_back(1);
    else if (c.r == green.r && c.g == green.g && c.b == green.b) coloured.push_back(0);
    else coloured.push_back(-1);
  }
  // before, " ", " ", dashes, START ... END (13 lines), dashes, " ", " "
  std::vector<int> expected = {0, 0, 0};
  // The coloured run is the dashed line above START plus the 13 lines from START to END. With
  // three green lines on either side that makes the 20 lines of the log.
  expected.insert(expected.end(), 14, 1);
  expected.insert(expected.end(), {0, 0, 0});
  EXPECT_EQ(coloured, expected);
}

// The simulator setting answers in place of the service. Even a banner, a hide and a video request
// leave the service without an init call or any other request, yet the callback still gets true
// after 500 ms.
TEST(AdClassSimulator, EveryQuestionSaysYesAndEveryRequestCompletesWithoutAnAd) {
  Settings s = testing::adSettings();
  s.developmentSimulator = true;
  testing::AdsRun run(s);
  AdClass adClass(*run.game);
  EXPECT_TRUE(std::any_cast<bool>(run.send(ad::IsVideoAvailable{})));
  EXPECT_TRUE(std::any_cast<bool>(run.send(ad::IsInterstitialAvailable{})));
  EXPECT_EQ(std::any_cast<int>(run.send(ad::TotalVideosAvailable{})), 1);
  EXPECT_EQ(std::any_cast<int>(run.send(ad::TotalIntersAvailable{})), 1);
  std::vector<bool> outcomes;
  run.send(ad::Show{.adType = AdType::banner});
  run.send(ad::Hide{});
  run.send(ad::Show{.adType = AdType::video, .onComplete = [&](bool f) { outcomes.push_back(f); }});
  run.app->advance(500);
  EXPECT_EQ(outcomes, std::vector<bool>{true});
  EXPECT_EQ(run.ads().initCalls(), 0);
  EXPECT_TRUE(run.ads().requests().empty());
}

TEST(AdClassLifetime, DestroyedWrapperLeavesTheChannelAndHearsNoMoreEvents) {
  testing::AdsRun run;
  {
    // The scope ends before the clock moves, so the wrapper is gone while the "init" answer is
    // still on its way.
    AdClass adClass(*run.game);
    run.send(ad::Init{});
  }
  // With no wrapper listening, the channel gives back an empty value instead of false.
  EXPECT_FALSE(run.send(ad::IsVideoAvailable{}).has_value());
  run.ads().emit({.phase = "clicked", .type = "banner"});
  // Three seconds are more than the two-second banner delay, so a timer left behind by the wrapper
  // would have fired by now.
  run.app->advance(3000);  // "init" and a click reach nobody; no banner timer fires
  EXPECT_EQ(run.game->stateManager.get(gameKeys::adClicks), 0);
  EXPECT_TRUE(run.ads().shows().empty());
}

}  // namespace
}  // namespace dn7::game

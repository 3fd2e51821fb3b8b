// The recording fakes: scripted answers delivered on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_app.h"

namespace dn7::platform::headless {
namespace {

// --- HTTP ------------------------------------------------------------------------------

TEST(FakeHttp, ScriptedAnswerArrivesAfterItsVirtualDelay) {
  // The delay below is 100 ms: at 99.999 the answer is still on its way, at exactly 100 it counts
  // as due.
  struct Case {
    double advance;
    bool arrived;
  } cases[] = {{99.999, false}, {100, true}, {100.001, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.advance);
    HeadlessApp app;
    app.http().answer("/get/v2/", FakeHttp::ok(R"({"rank": 7})"), 100);
    std::optional<HttpResponse> got;
    double at = -1;
    app.http().request({.url = "https://game.example/get/v2/?event=rank"}, [&](const HttpResponse& r) {
      got = r;
      at = app.now();
    });
    EXPECT_FALSE(got);  // never inside the call
    app.advance(c.advance);
    ASSERT_EQ(got.has_value(), c.arrived);
    if (c.arrived) {
      EXPECT_EQ(got->status, 200);
      EXPECT_FALSE(got->isError);
      EXPECT_EQ(got->body, R"({"rank": 7})");
      // Also 100 when the advance was 100.001: the clock stands at the due time while a callback
      // runs, not at the end of the whole advance.
      EXPECT_EQ(at, 100);
    }
  }
}

TEST(FakeHttp, RoutingLogAndFailures) {
  HeadlessApp app;
  FakeHttp& http = app.http();
  http.answer("/i", FakeHttp::ok("general"));
  // The trailing 0 and 1 are the delay and the number of uses. Both patterns are found in the
  // /i/bulk address, so the first request takes this answer and the second falls back to the
  // general one.
  http.answer("/i/bulk", FakeHttp::ok("first bulk"), 0, 1);  // newest wins, once
  http.answer("/post/", FakeHttp::ok("posted", 201), 0, 0, "POST");
  std::vector<std::string> bodies;
  std::vector<int> statuses;
  const auto keep = [&](const HttpResponse& r) {
    bodies.push_back(r.body);
    statuses.push_back(r.status);
  };
  http.request({.url = "https://a/i/bulk"}, keep);
  http.request({.url = "https://a/i/bulk"}, keep);
  http.request({.method = "POST", .url = "https://a/post/v2/", .body = "x=1"}, keep);
  http.request({.url = "https://a/post/v2/"}, keep);  // GET: no answer for it
  http.request({.url = "https://nowhere/"}, keep);
  app.advance(1);
  EXPECT_EQ(bodies, (std::vector<std::string>{"first bulk", "general", "posted", "", ""}));
  // A request that finds no answer still completes, with status -1 and an empty body; the GET to
  // /post/ does so because that answer is for POST only.
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 201, -1, -1}));
  ASSERT_EQ(http.requests().size(), 5u);
  EXPECT_EQ(http.requests()[2].request.body, "x=1");
  // Picks by address alone: the POST and the unanswered GET both count.
  EXPECT_EQ(http.requestsTo("/post/").size(), 2u);
  EXPECT_TRUE(http.requests()[0].completed);
}

// With a history limit the records keep only the latest (a long session stays flat),
// and what is kept is still marked as it completes or is cancelled.
TEST(FakeServicesHistory, LimitKeepsTheLatestRecordsOnly) {
  HeadlessApp app({.historyLimit = 3});
  app.http().answer("/slow", FakeHttp::ok("late"), 1000);
  // No answer fits these and no callback is given; they only fill the log so that old records have
  // to go.
  for (int i = 0; i < 20; ++i) app.http().request({.url = "https://a/" + std::to_string(i)}, nullptr);
  const HttpRequestId slow = app.http().request({.url = "https://a/slow"}, nullptr);
  const HttpRequestId cancelled = app.http().request({.url = "https://a/slow"}, nullptr);
  app.http().cancel(cancelled);
  app.advance(1000);
  const auto& log = app.http().requests();
  ASSERT_GE(log.size(), 3u);
  // The limit says how many of the latest records are sure to remain, not the exact size: between
  // 3 and 5 may be there, which is why the checks count back from the end.
  EXPECT_LT(log.size(), 6u);
  EXPECT_EQ(log.back().id, cancelled);
  EXPECT_TRUE(log.back().cancelled);
  EXPECT_EQ(log[log.size() - 2].id, slow);
  EXPECT_TRUE(log[log.size() - 2].completed);
  EXPECT_EQ(log[log.size() - 3].request.url, "https://a/19");

  const SoundId sound = app.audio().loadSound("sounds/a.wav");
  for (int i = 0; i < 50; ++i) app.audio().play(sound, {});
  EXPECT_LT(app.audio().plays().size(), 6u);
  for (int i = 0; i < 50; ++i) app.notifications().schedule(i, "n");
  EXPECT_LT(app.notifications().history().size(), 6u);
  EXPECT_EQ(app.notifications().history().back().seconds, 49);
  for (int i = 0; i < 50; ++i) app.ads().load("banner");
  EXPECT_LT(app.ads().loads().size(), 6u);
  EXPECT_LT(app.ads().requests().size(), 6u);

  HeadlessApp unlimited;  // tests see everything by default
  for (int i = 0; i < 50; ++i) unlimited.http().request({.url = "https://a/"}, nullptr);
  EXPECT_EQ(unlimited.http().requests().size(), 50u);
}

TEST(FakeHttp, SlowAnswerTimesOutAndCancelledRequestsNeverComplete) {
  HeadlessApp app;
  app.http().answer("/slow", FakeHttp::ok("late"), 60000);
  std::optional<HttpResponse> slow;
  // The timeout is in seconds and the clock in milliseconds: 5 s runs out at 5000, long before the
  // answer at 60000.
  app.http().request({.url = "https://a/slow", .timeoutSeconds = 5}, [&](const HttpResponse& r) { slow = r; });
  int cancelledCalls = 0;
  HttpRequestId id = app.http().request({.url = "https://a/slow"}, [&](const HttpResponse&) { ++cancelledCalls; });
  EXPECT_EQ(app.http().pendingCount(), 2u);
  app.http().cancel(id);
  app.http().cancel(id);  // twice: nothing
  app.advance(4999);
  EXPECT_FALSE(slow);
  app.advance(1);
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->status, -1);
  EXPECT_TRUE(slow->isError);
  app.advance(120000);
  EXPECT_EQ(cancelledCalls, 0);
  EXPECT_TRUE(app.http().requests()[1].cancelled);
}

// --- Audio -----------------------------------------------------------------------------

struct AudioFixture : ::testing::Test {
  // Must stay above audio: members are initialised in the order they are declared, and audio is
  // bound to what app returns.
  HeadlessApp app;
  FakeAudio& audio = app.audio();
  std::vector<std::string> log;
  // Options whose callback writes down how the play ended: true for played to its end, false for
  // stopped. The callback holds the fixture's pointer, so the plays of a test share one log.
  PlayOptions logged(int channel, int loops = 0) {
    return PlayOptions{channel, loops, [this](bool completed) { log.push_back(completed ? "completed" : "stopped"); }};
  }
};

TEST_F(AudioFixture, ChannelPlaysForTheSoundsLength) {
  audio.setLength("sounds/spin.ogg", 800);
  SoundId s = audio.loadSound("sounds/spin.ogg");
  ASSERT_NE(s, 0u);
  EXPECT_EQ(audio.play(s, logged(3)), 3);
  EXPECT_EQ(audio.playingOn(3), "sounds/spin.ogg");
  app.advance(799);
  EXPECT_TRUE(audio.isChannelPlaying(3));
  app.advance(1);
  EXPECT_FALSE(audio.isChannelPlaying(3));
  EXPECT_EQ(log, (std::vector<std::string>{"completed"}));
  // Loops: once plus two more.
  audio.play(s, logged(3, 2));
  // Three passes of 800 ms end at 2400.
  app.advance(2399);
  EXPECT_TRUE(audio.isChannelPlaying(3));
  app.advance(1);
  EXPECT_FALSE(audio.isChannelPlaying(3));
  // -1 loops until stopped.
  audio.play(s, logged(4, -1));
  app.advance(3600 * 1000.0);
  EXPECT_TRUE(audio.isChannelPlaying(4));
  audio.stop(4);
  EXPECT_FALSE(audio.isChannelPlaying(4));
  // Even an advance of zero runs what is due, so the callback of the stop is in before the log is
  // read.
  app.advance(0);
  EXPECT_EQ(log, (std::vector<std::string>{"completed", "completed", "stopped"}));
  // One entry for each play, not for each pass: the play with loops adds a single name.
  EXPECT_EQ(audio.playedOn(3), (std::vector<std::string>{"sounds/spin.ogg", "sounds/spin.ogg"}));
}

TEST_F(AudioFixture, PauseResumeSeekAndFade) {
  audio.setLength("music.ogg", 1000);
  SoundId m = audio.loadStream("music.ogg");
  audio.play(m, logged(1));
  app.advance(300);
  // Stops 300 ms into 1000. The 5000 ms that follow must not count, or the sound would be over
  // before the resume.
  audio.pause(1);
  EXPECT_TRUE(audio.isChannelPaused(1));
  EXPECT_FALSE(audio.isChannelPlaying(1));
  app.advance(5000);
  audio.resume(1);  // 700 ms left
  app.advance(699);
  EXPECT_TRUE(audio.isChannelPlaying(1));
  app.advance(1);
  EXPECT_FALSE(audio.isChannelPlaying(1));

  audio.play(m, logged(1));
  audio.seek(1, 900);
  app.advance(100);
  EXPECT_FALSE(audio.isChannelPlaying(1));

  audio.play(m, logged(2, -1));
  // A fade takes its 250 ms and then ends the play as stopped, not completed, also for an endless
  // loop.
  audio.fadeOut(2, 250);
  app.advance(249);
  EXPECT_TRUE(audio.isChannelPlaying(2));
  app.advance(1);
  EXPECT_FALSE(audio.isChannelPlaying(2));
  EXPECT_EQ(log, (std::vector<std::string>{"completed", "completed", "stopped"}));
}

TEST_F(AudioFixture, SeekWhilePausedMovesThePausedPosition) {
  audio.setLength("music.ogg", 1000);
  SoundId m = audio.loadSound("music.ogg");
  audio.play(m, logged(1, 1));  // two passes, 2000 ms
  app.advance(1300);            // 300 ms into the second pass
  audio.pause(1);
  app.advance(5000);
  // The seek moves inside the current pass. Had it gone back to the first one, 1100 ms would be
  // left and the sound would still play after the 100 ms below.
  audio.seek(1, 900);  // 100 ms left of the last pass
  EXPECT_TRUE(audio.isChannelPaused(1));
  app.advance(5000);
  EXPECT_TRUE(audio.isChannelPaused(1));
  audio.resume(1);
  app.advance(99);
  EXPECT_TRUE(audio.isChannelPlaying(1));
  app.advance(1);
  EXPECT_FALSE(audio.isChannelPlaying(1));
  EXPECT_EQ(log, (std::vector<std::string>{"completed"}));
}

TEST_F(AudioFixture, ChannelsVolumesAndFailures) {
  audio.missing.insert("sounds/none.ogg");
  EXPECT_EQ(audio.loadSound("sounds/none.ogg"), 0u);
  // Channels count from 1, so 0 can mean that nothing was started: here for the id of a failed
  // load, below for a channel out of range and for no free channel.
  EXPECT_EQ(audio.play(0, {}), 0);
  SoundId s = audio.loadSound("a.ogg");
  EXPECT_EQ(audio.play(s, {.channel = 99}), 0);
  // The clock does not move in this test, so each play keeps its channel busy.
  for (int i = 1; i <= kAudioChannels; ++i) EXPECT_EQ(audio.play(s, {}), i);  // first free channel
  EXPECT_EQ(audio.play(s, {}), 0);  // all busy
  audio.stop(5);
  EXPECT_EQ(audio.play(s, {}), 5);
  audio.setVolume(2, 0.3);
  // Volumes have a top of 1: the 7 is stored as 1.
  audio.setVolume(3, 7);
  EXPECT_DOUBLE_EQ(audio.getVolume(2), 0.3);
  EXPECT_DOUBLE_EQ(audio.getVolume(3), 1);
  audio.setMasterVolume(0.5);
  EXPECT_DOUBLE_EQ(audio.masterVolume(), 0.5);
  audio.dispose(s);  // stops what plays it
  EXPECT_FALSE(audio.isChannelPlaying(1));
  // Channels are free again by now, so the 0 comes from the disposed id.
  EXPECT_EQ(audio.play(s, {}), 0);
}

// --- Notifications, alerts, web popup, ads ---------------------------------------------

TEST(FakeNotifications, RecordsWhatIsScheduledAndCancelled) {
  HeadlessApp app;
  // The due time is on the wall clock, in seconds: 1000 + 10800 = 11800.
  app.setWallClock(1000);
  app.notifications().schedule(3 * 3600, "Your bonus is ready, tap here to claim!");
  ASSERT_EQ(app.notifications().pending().size(), 1u);
  EXPECT_EQ(app.notifications().pending()[0].wallClockDue, 1000 + 3 * 3600);
  app.notifications().cancelAll();
  EXPECT_TRUE(app.notifications().pending().empty());
  // Cancelling empties pending but keeps the record in history, so a test can still see what was
  // asked for.
  EXPECT_EQ(app.notifications().history().size(), 1u);
  EXPECT_EQ(app.notifications().cancelAllCalls, 1);
}

TEST(FakeAlerts, AnsweredByScriptOrLater) {
  HeadlessApp app;
  std::vector<int> answers;
  // Scripted answers are used up in order. The first alert takes the 2, the second finds none left
  // and waits for answer().
  app.alerts().scriptAnswers({2});
  // Buttons are numbered from 1, so 2 is Yes.
  app.alerts().show("Reset", "Sure?", {"No", "Yes"}, [&](int i) { answers.push_back(i); });
  EXPECT_TRUE(answers.empty());  // delivered on the loop, not inside show()
  app.advance(0);
  EXPECT_EQ(answers, (std::vector<int>{2}));
  app.alerts().show("Error", "Try again", {"OK"}, [&](int i) { answers.push_back(i); });
  app.advance(1000);
  EXPECT_EQ(app.alerts().unansweredCount(), 1u);
  EXPECT_TRUE(app.alerts().answer(1));
  EXPECT_FALSE(app.alerts().answer(1));
  app.advance(0);
  EXPECT_EQ(answers, (std::vector<int>{2, 1}));
  EXPECT_EQ(app.alerts().shown()[1].title, "Error");
  EXPECT_EQ(app.alerts().shown()[1].answer, 1);
}

TEST(FakeWebPopup, TheHookSeesEveryAddressOnTheEventThreadAndCanStopIt) {
  HeadlessApp app;
  FakeWebPopup& popup = app.webPopup();
  std::vector<std::string> seen;
  // The hook decides on each address: true loads it, false drops it. It may also close its own
  // popup before it returns, as here.
  popup.show("https://game.example/support", {.x = 10, .y = 25, .width = 460, .height = 600},
             [&](const std::string& url) {
               seen.push_back(url);
               if (url.rfind("dn7support:", 0) == 0) {
                 popup.close();
                 return false;
               }
               return true;
             },
             nullptr);
  EXPECT_TRUE(seen.empty()) << "never asked inside show()";
  app.advance(0);
  EXPECT_EQ(popup.currentUrl(), "https://game.example/support");
  ASSERT_EQ(popup.shown().size(), 1u);
  EXPECT_DOUBLE_EQ(popup.shown()[0].options.width, 460);
  popup.navigate("https://game.example/faq");
  popup.navigate("dn7support:close");
  popup.navigate("https://late");  // queued behind the close: never offered
  app.advance(0);
  EXPECT_FALSE(popup.isOpen());
  EXPECT_EQ(seen, (std::vector<std::string>{"https://game.example/support", "https://game.example/faq",
                                            "dn7support:close"}));
  EXPECT_EQ(popup.loadedUrls(), (std::vector<std::string>{"https://game.example/support", "https://game.example/faq"}));
  EXPECT_EQ(popup.closeCount, 1);
}

TEST(FakeWebPopup, LoadErrorsAreReportedAndAReplacedPopupHearsNothingMore) {
  // A hook further down throws on purpose; this handler takes the error report and does nothing.
  HeadlessApp app({.showError = [](const std::string&) {}});
  FakeWebPopup& popup = app.webPopup();
  std::vector<std::string> errors;
  const auto onError = [&](const WebPopupError& e) { errors.push_back(e.url + " " + e.message); };
  popup.show("https://a.example/", {}, nullptr, onError);
  app.advance(0);
  popup.fail("no connection");
  app.advance(0);
  EXPECT_EQ(errors, std::vector<std::string>{"https://a.example/ no connection"});

  popup.failLoadsWith = "offline";
  popup.show("https://b.example/", {}, [](const std::string&) { return true; }, onError);
  // Both addresses of this popup are still queued when the next one replaces it. Offering either
  // to the new hook would make its count more than 1.
  popup.navigate("https://b.example/2");
  int earlier = 0;
  popup.show("https://c.example/", {}, [&](const std::string&) { return ++earlier, true; }, onError);
  app.advance(0);
  EXPECT_EQ(earlier, 1) << "only the newest popup's own first address is offered";
  EXPECT_EQ(errors.back(), "https://c.example/ offline");
  EXPECT_EQ(popup.loadedUrls().size(), 1u);

  // A hook that throws is an unhandled error like any callback; the popup stays usable.
  popup.failLoadsWith.clear();
  // The bool return type has to be written out, as a body that only throws would give void.
  popup.show("https://d.example/", {}, [](const std::string&) -> bool { throw std::runtime_error("hook broke"); },
             onError);
  app.advance(0);
  EXPECT_EQ(app.runtime().errors().back(), "hook broke");
  EXPECT_TRUE(popup.isOpen());
}

TEST(FakeAds, ScriptedAvailabilityAndEvents) {
  HeadlessApp app;
  FakeAds& ads = app.ads();
  std::vector<std::string> events;
  // Each event becomes phase:type, with :error added for failures; the init event has no type,
  // hence init: in the list.
  ads.init([&](const AdEvent& e) { events.push_back(e.phase + ":" + e.type + (e.isError ? ":error" : "")); },
           {.appKey = "key", .testMode = true});
  ads.setAvailable("rewardedVideo", true);
  EXPECT_TRUE(ads.canShow("rewardedVideo", "videoonly"));
  EXPECT_FALSE(ads.canShow("interstitial"));
  // Only rewardedVideo was made available, so this load and the show of the same type below both
  // end in a failed event.
  ads.load("interstitial");
  ads.show("rewardedVideo", {.placement = "doubleCredits"});
  ads.show("interstitial", {.placement = "spin"});
  EXPECT_FALSE(ads.isShowingFullScreen()) << "nothing is delivered inside a call";
  // Queued for 500 ms from now, which leaves a stretch in which the ad is on the screen.
  ads.emit({.phase = "closed", .type = "rewardedVideo", .data = AdEventData{.finished = true}}, 500);
  app.advance(0);
  EXPECT_EQ(events, (std::vector<std::string>{"init:", "failed:interstitial:error", "displayed:rewardedVideo",
                                              "failed:interstitial:error"}));
  EXPECT_FALSE(ads.canShow("rewardedVideo"));  // used up by showing it
  EXPECT_TRUE(ads.isShowingFullScreen());
  app.advance(500);
  EXPECT_EQ(events.back(), "closed:rewardedVideo");
  EXPECT_FALSE(ads.isShowingFullScreen());
  ASSERT_EQ(ads.shows().size(), 2u);
  EXPECT_EQ(ads.shows()[0].placement, "doubleCredits");
  // Tells how things stood at the moment of the show; canShow is already false by now.
  EXPECT_TRUE(ads.shows()[0].wasLoaded);
  EXPECT_TRUE(ads.options().testMode);
  EXPECT_EQ(ads.requests().size(), 4u);

  // A late load makes the type ready again; a service that never answers init.
  ads.emit({.phase = "loaded", .type = "interstitial"});
  app.advance(0);
  EXPECT_TRUE(ads.canShow("interstitial"));
  ads.answersInit = false;
  events.clear();
  // This init is counted but brings no event, so code that waits for one can be tested against
  // silence.
  ads.init([&](const AdEvent& e) { events.push_back(e.phase); }, {});
  app.advance(1000);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(ads.initCalls(), 2);
}

}  // namespace
}  // namespace dn7::platform::headless

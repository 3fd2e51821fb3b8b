/*
 * Checks the typed messages that parts of the game send each other through one event dispatcher. A
 * record's type fixes its channel and intent; send runs the channel's handler at once and hands
 * back its std::any, which ask turns into a typed optional. The later tests build on this: an
 * AnalyticsListener turns log messages into countly records, and session variables keep typed
 * values in one app's scenes.
 */
#include "game/core/channels.h"

#include <gtest/gtest.h>

#include "game/core/analytics_listener.h"
#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

using namespace channels;

TEST(Channels, RecordsCarryNameIntentAndFields) {
  EXPECT_EQ(nameOf(machine::CloseMatch{}), "machineListener");
  EXPECT_EQ(machine::CloseMatch::intent, "closeMatch");
  EXPECT_EQ(nameOf(debugger::Show{}), "debugger");
  EXPECT_EQ(nameOf(countly::RecordEvent{}), "countlyListener");
  EXPECT_EQ(intentOf<AdListener>(ad::IsVideoAvailable{}), "isVideoAvailable");
  EXPECT_EQ(toString(ad::Init{}.adType), "nil");
  EXPECT_EQ(toString(ad::TotalIntersAvailable{}.adType), "inter");
  EXPECT_EQ(toString(ad::IsInterstitialAvailable{}.adType), "interstitial");
  // A missing winnings record counts as 1000 credits, 0 spins, multiplier 1.
  const auto w = machine::CloseMatch{}.winningsOrDefault();
  EXPECT_EQ(w.credits, 1000);
  EXPECT_EQ(w.spins, 0);
  EXPECT_EQ(w.multiplier, 1);
}

TEST(Channels, SendIsSynchronousAndReturnsTheHandlersAnswer) {
  platform::EventDispatcher dispatcher;
  std::vector<std::string> seen;
  // The handler answers two queries with the types they expect and leaves the others empty, so one
  // handler covers both good and missing answers.
  listen<AdListener>(dispatcher, [&](const Message<AdListener>& m) -> std::any {
    seen.emplace_back(intentOf<AdListener>(m));
    if (std::holds_alternative<ad::IsVideoAvailable>(m)) return true;
    if (std::holds_alternative<ad::TotalVideosAvailable>(m)) return 1;
    if (const auto* show = std::get_if<ad::Show>(&m); show && show->onComplete) show->onComplete(false);
    return {};
  });
  EXPECT_EQ(ask(dispatcher, ad::IsVideoAvailable{}), true);
  EXPECT_EQ(ask(dispatcher, ad::TotalVideosAvailable{}), 1);
  // A query answered with the wrong type, or not at all, gives nothing.
  EXPECT_EQ(ask(dispatcher, ad::IsInterstitialAvailable{}), std::nullopt);
  // Starts empty so that a callback never run can be told from one run with false.
  std::optional<bool> finished;
  send(dispatcher, ad::Show{AdType::video, [&](bool f) { finished = f; }});
  EXPECT_EQ(finished, false);  // ran inside the send
  EXPECT_EQ(seen, (std::vector<std::string>{"isVideoAvailable", "totalVideosAvailable",
                                            "isInterstitialAvailable", "show"}));
}

TEST(Channels, ChannelWithoutHandlerReturnsNothing) {
  platform::EventDispatcher dispatcher;
  EXPECT_FALSE(send(dispatcher, hud::Disable{}).has_value());
  EXPECT_EQ(ask(dispatcher, ad::IsVideoAvailable{}), std::nullopt);
  // A handler only sees records of its own channel.
  int calls = 0;
  listen<Debugger>(dispatcher, [&](const Message<Debugger>&) -> std::any { return ++calls; });
  // A plain string sent under the same channel name is not a record of the channel and must not
  // reach the handler. Only the Hide after it counts, which makes calls 1.
  dispatcher.send("debugger", std::any(std::string("show")));
  send(dispatcher, debugger::Hide{});
  EXPECT_EQ(calls, 1);
  unlisten<Debugger>(dispatcher);
  send(dispatcher, debugger::Hide{});
  EXPECT_EQ(calls, 1);
}

// Stands in for the receiving end of countly messages and keeps what arrives. The dispatcher
// belongs to the fixture, so it outlives the listener each test creates in its body.
class AnalyticsForwarding : public ::testing::Test {
 protected:
  platform::EventDispatcher dispatcher;
  std::vector<countly::RecordEventParams> recorded;
  void SetUp() override {
    listen<CountlyListener>(dispatcher, [this](const Message<CountlyListener>& m) -> std::any {
      if (const auto* r = std::get_if<countly::RecordEvent>(&m)) recorded.push_back(r->params);
      return {};
    });
  }
};

TEST_F(AnalyticsForwarding, LogBecomesRecordEventWithCountOne) {
  // Constructing the listener is enough to connect it; the tests call nothing else on it.
  game::AnalyticsListener listener(dispatcher);
  logEvent(dispatcher, "Button Pushed", Segmentation{{"name", "Gamble"}});
  logEvent(dispatcher, "Ad Popup Button");
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].key, "Button Pushed");
  EXPECT_EQ(recorded[0].count, 1);
  EXPECT_EQ(recorded[0].segmentation, (Segmentation{{"name", "Gamble"}}));
  EXPECT_EQ(recorded[1].key, "Ad Popup Button");
  EXPECT_EQ(recorded[1].segmentation, Segmentation{});  // an empty record, not absent
}

TEST_F(AnalyticsForwarding, LogWithoutEventNameRecordsNothing) {
  game::AnalyticsListener listener(dispatcher);
  // The message is sent directly because logEvent is given a name in each of its calls here, while
  // this case needs a record without one.
  send(dispatcher, analytics::Log{std::nullopt, Segmentation{{"error", "x"}}});
  EXPECT_TRUE(recorded.empty());
}

// The inner scope destroys the listener before the second log, so this covers the time after its
// life as well as before it. No log is kept back for a later listener.
TEST_F(AnalyticsForwarding, BeforeTheListenerIsLoadedLogsReachNobody) {
  logEvent(dispatcher, "Error");
  {
    game::AnalyticsListener listener(dispatcher);
  }
  logEvent(dispatcher, "Error");
  EXPECT_TRUE(recorded.empty());
}

TEST(SessionVariables, AreTypedAndLiveForTheRun) {
  platform::headless::HeadlessApp app;
  auto& scenes = app.runtime().scenes();
  // A variable that was never set reads as off, so callers need no separate check for its
  // presence.
  EXPECT_FALSE(session::isOn(scenes, session::fakePlayerActive));
  session::set(scenes, session::fakePlayerActive, true);
  session::set(scenes, session::oldAcountID, std::string("abc"));
  int closed = 0;
  // An operation can be stored like any other value; get returns it in an optional, which is why
  // the call below dereferences it first.
  session::set(scenes, session::isWebPopup, session::Operation([&] { ++closed; }));
  EXPECT_TRUE(session::isOn(scenes, session::fakePlayerActive));
  EXPECT_EQ(session::get(scenes, session::oldAcountID), "abc");
  (*session::get(scenes, session::isWebPopup))();
  EXPECT_EQ(closed, 1);
  session::clear(scenes, session::fakePlayerActive);
  // Clearing removes the value instead of setting it to false, so get finds nothing.
  EXPECT_EQ(session::get(scenes, session::fakePlayerActive), std::nullopt);
  // A fresh run (a relaunch) starts without any of them.
  platform::headless::HeadlessApp relaunched;
  EXPECT_EQ(session::get(relaunched.runtime().scenes(), session::oldAcountID), std::nullopt);
}

}  // namespace
}  // namespace dn7::game

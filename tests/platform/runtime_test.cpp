// The loop: order of work inside an advance, frames, clocks, system events, posted
// work from other threads, and unhandled errors.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless_app.h"

namespace dn7::platform {
namespace {

using headless::HeadlessApp;

// The callbacks are registered in a different order from the one expected, so the log reflects the
// loop's own order of stages: posted work, input, timers, transitions, then the frame listeners.
TEST(Runtime, EventsThenTimersThenTheFrame) {
  HeadlessApp app;
  Runtime& rt = app.runtime();
  std::vector<std::string> log;
  auto box = rt.display().newRect(nullptr, 0, 0, 10, 10);
  rt.timers().performWithDelay(10, [&](const TimerEvent&) { log.push_back("timer"); });
  rt.addEnterFrameListener([&](const FrameEvent&) {
    // Logs a run of frames once, so the test depends on where the frame comes and not on how many
    // there are.
    if (log.empty() || log.back() != "frame") log.push_back("frame");
  });
  rt.transitions().to(box, {.time = 1000, .x = 100, .onStart = [&] { log.push_back("transition"); }});
  rt.addKeyListener([&](const KeyEvent&) {
    log.push_back("key");
    return true;
  });
  rt.post([&] { log.push_back("posted"); });
  // Only queued here. It is handled inside the advance, after the posted work.
  rt.queueKey(KeyPhase::down, "a");
  // One direct call to the runtime has to go through all the stages. The timer, due at 10, falls
  // within it.
  rt.advanceTo(16);
  EXPECT_EQ(log, (std::vector<std::string>{"posted", "key", "timer", "transition", "frame"}));
}

TEST(Runtime, FramesFallEverySixtiethOfASecond) {
  HeadlessApp app;
  std::vector<FrameEvent> frames;
  app.runtime().addEnterFrameListener([&](const FrameEvent& e) { frames.push_back(e); });
  app.advance(100);
  // Six frames of 16.67 ms fit exactly into 100 ms, so the one due right at the end of the advance
  // counts too. The first comes after one full interval, not at time 0.
  ASSERT_EQ(frames.size(), 6u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_NEAR(frames[i].time, (i + 1) * 1000.0 / 60, 1e-9);
    EXPECT_NEAR(frames[i].deltaMs, 1000.0 / 60, 1e-9);
  }
  EXPECT_EQ(app.now(), 100);
  EXPECT_EQ(app.runtime().frameCount(), 6u);
}

TEST(Runtime, IdleStretchesAreSkippedWithoutBreakingTheFrameClock) {
  HeadlessApp app;
  Runtime& rt = app.runtime();
  std::vector<FrameEvent> frames;
  // Three hours with nothing animating: the clock jumps, the timer still fires on time.
  double firedAt = -1;
  rt.timers().performWithDelay(3 * 3600 * 1000.0, [&](const TimerEvent&) {
    firedAt = rt.getTimer();
    // The frame listener is added only when the timer fires, so nothing needs a frame before that
    // and the loop is free to jump.
    rt.addEnterFrameListener([&](const FrameEvent& e) { frames.push_back(e); });
  });
  // The extra 50 ms leaves room for frames after the timer.
  app.advance(3 * 3600 * 1000.0 + 50);
  EXPECT_EQ(firedAt, 3 * 3600 * 1000.0);
  ASSERT_FALSE(frames.empty());
  // The first frame after the jump reports one frame's delta, not three hours.
  EXPECT_NEAR(frames.front().deltaMs, 1000.0 / 60, 1e-6);
  EXPECT_NEAR(frames.front().time, 3 * 3600 * 1000.0, 1000.0 / 60);
  // Skipped frames are counted as if they had run: 10,800,050 ms at 60 a second is 648,003.
  EXPECT_EQ(rt.frameCount(), static_cast<std::uint64_t>((3 * 3600 * 1000.0 + 50) * 60 / 1000));
}

TEST(Runtime, WallClockFollowsVirtualTime) {
  HeadlessApp app;
  app.setWallClock(1767225600);
  // The clock is advanced in milliseconds, but the wall clock counts seconds: 2500 adds 2.5.
  app.advance(2500);
  EXPECT_DOUBLE_EQ(app.runtime().wallClock(), 1767225602.5);
  app.setWallClock(1000);
  app.advance(1000);
  // Setting the wall clock starts a new base at the current virtual time. The 2.5 seconds that
  // passed before it are not added again.
  EXPECT_DOUBLE_EQ(app.runtime().wallClock(), 1001);
}

TEST(Runtime, SystemEventsReachEveryListenerAndExitIsRequested) {
  HeadlessApp app;
  std::vector<std::string> seen;
  // System listeners are called in the order they were added and cannot stop one another, unlike
  // key listeners, where the newest comes first and may consume.
  app.runtime().addSystemListener([&](SystemEventType t) { seen.push_back(std::string("a:") + toString(t)); });
  app.runtime().addSystemListener([&](SystemEventType t) { seen.push_back(std::string("b:") + toString(t)); });
  app.system(SystemEventType::applicationSuspend);
  EXPECT_FALSE(app.runtime().exitRequested());
  app.system(SystemEventType::applicationExit);
  EXPECT_EQ(seen, (std::vector<std::string>{"a:applicationSuspend", "b:applicationSuspend", "a:applicationExit",
                                            "b:applicationExit"}));
  EXPECT_TRUE(app.runtime().exitRequested());
}

TEST(Runtime, WorkPostedFromAnotherThreadRunsOnTheLoop) {
  HeadlessApp app;
  std::vector<int> order;
  // The test's own thread is the loop's, because advance runs the posted work on the thread that
  // calls it.
  const auto loop = std::this_thread::get_id();
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) {
      // The counter is captured by copy, since it changes and ends on the worker before the work
      // runs.
      app.runtime().post([&, i] {
        EXPECT_EQ(std::this_thread::get_id(), loop);
        order.push_back(i);
      });
    }
  });
  // Joining first means all 100 items are queued, and the vector is then touched by this thread
  // alone.
  worker.join();
  EXPECT_TRUE(order.empty());  // nothing runs until the loop turns
  app.advance(1);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(Runtime, AnEscapingExceptionIsReportedAndTheLoopGoesOn) {
  std::vector<std::string> shown;
  HeadlessApp app({.showError = [&](const std::string& m) { shown.push_back(m); }});
  Runtime& rt = app.runtime();
  std::vector<std::string> reported;
  rt.addUnhandledErrorListener([&](const std::string& m) { reported.push_back(m); });

  int later = 0;
  rt.timers().performWithDelay(10, [](const TimerEvent&) { throw std::runtime_error("timer broke"); });
  // Due at the same moment as the timer that throws, to show that one failing callback does not
  // cost the others their turn.
  rt.timers().performWithDelay(10, [&](const TimerEvent&) { ++later; });
  auto r = rt.display().newRect(nullptr, 50, 50, 10, 10);
  // The return type is spelled out because a body that only throws would be deduced as void, which
  // does not fit a listener returning bool.
  r->onTouch = [](const TouchEvent&) -> bool { throw std::runtime_error("touch broke"); };
  auto box = rt.display().newRect(nullptr, 0, 0, 1, 1);
  // Throws an int, which has no message to read, so it is reported as "unknown exception".
  rt.transitions().to(box, {.time = 10, .x = 1, .onComplete = [] { throw 7; }});
  rt.post([] { throw std::logic_error("completion broke"); });
  int frames = 0;
  rt.addEnterFrameListener([&](const FrameEvent&) { ++frames; });

  app.advance(20);
  app.touch(TouchPhase::began, 50, 50);
  app.advance(20);

  // In order of occurrence: the posted work in the first pass, the timer at 10, the transition's
  // completion on the frame after that, and the touch sent at 20.
  const std::vector<std::string> expected{"completion broke", "timer broke", "unknown exception", "touch broke"};
  EXPECT_EQ(rt.errors(), expected);
  // The same messages must arrive in three places: the runtime's own list, the error listeners and
  // the app's showError hook.
  EXPECT_EQ(reported, expected);
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(later, 1);
  // 40 ms in all holds the frames at 16.67 and 33.33. The errors cost neither of them.
  EXPECT_EQ(frames, 2);
  // The end value is in place although the completion callback threw.
  EXPECT_EQ(box->x, 1);
}

TEST(Runtime, FailingErrorListenerDoesNotLoop) {
  HeadlessApp app({.showError = [](const std::string&) {}});
  Runtime& rt = app.runtime();
  rt.addUnhandledErrorListener([](const std::string&) { throw std::runtime_error("listener broke"); });
  rt.post([] { throw std::runtime_error("first"); });
  app.advance(1);
  // The listener's own failure is recorded but not handed back to the listeners, which would throw
  // again without end.
  EXPECT_EQ(rt.errors(), (std::vector<std::string>{"first", "listener broke"}));
}

// A cancel callback runs under the same guard as every other callback: cancelling from
// game code, cancelling every tween at once, and the runtime's own shutdown all go on
// past a callback that throws.
TEST(Runtime, AThrowingCancelCallbackIsReportedWhereverTheCancelComesFrom) {
  // Declared outside the block because the hook still writes to it while the app is being
  // destroyed.
  std::vector<std::string> shown;
  {
    HeadlessApp app({.showError = [&](const std::string& m) { shown.push_back(m); }});
    Runtime& rt = app.runtime();
    auto box = rt.display().newRect(nullptr, 0, 0, 1, 1);
    int cancelled = 0;
    auto h = rt.transitions().to(box, {.time = 100, .x = 5, .onCancel = [] { throw std::runtime_error("by handle"); }});
    rt.transitions().cancel(h);
    // Checked without advancing: the cancel callback runs, and its error is recorded, within the
    // cancel call.
    EXPECT_EQ(rt.errors(), (std::vector<std::string>{"by handle"}));

    rt.transitions().to(box, {.time = 100, .x = 5, .tag = "t", .onCancel = [] { throw std::runtime_error("first"); }});
    // Shares the tag with the tween above, whose callback throws. The count shows that cancelling
    // by tag went on to this one.
    rt.transitions().to(box, {.time = 100, .y = 5, .tag = "t", .onCancel = [&] { ++cancelled; }});
    rt.transitions().cancel("t");
    EXPECT_EQ(cancelled, 1) << "the second tween is cancelled although the first one's callback threw";

    // Left running on purpose, so that the end of the block cancels it. By then the runtime can't
    // be asked for its errors, and only the hook's list can show this one.
    rt.transitions().to(box, {.time = 100, .x = 5, .onCancel = [] { throw std::runtime_error("at shutdown"); }});
  }  // the runtime cancels what is left as it goes
  EXPECT_EQ(shown, (std::vector<std::string>{"by handle", "first", "at shutdown"}));
}

}  // namespace
}  // namespace dn7::platform

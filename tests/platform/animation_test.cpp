// Timers, transitions and easings on the headless virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/animation.h"
#include "platform/headless/headless_app.h"

namespace dn7::platform {
namespace {

using headless::HeadlessApp;

// --- Easings ---------------------------------------------------------------------------

TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOne) {
  // The curves are listed by hand, so a new one is covered only once it is added here.
  for (Easing e : {Easing::linear, Easing::inQuad, Easing::outQuad, Easing::inOutQuad, Easing::inSine,
                   Easing::outSine, Easing::inOutSine, Easing::outBack, Easing::outElastic, Easing::outExpo,
                   Easing::inExpo}) {
    SCOPED_TRACE(static_cast<int>(e));
    // The tolerance is wider than at the other end because an exponential curve need not reach 0
    // exactly: 2^(10 * (0 - 1)) is about 0.00098.
    EXPECT_NEAR(ease(e, 0), 0, 1e-3);
    EXPECT_NEAR(ease(e, 1), 1, 1e-12);
    // Progress outside [0, 1] is clamped.
    EXPECT_NEAR(ease(e, -0.5), ease(e, 0), 1e-12);
    EXPECT_NEAR(ease(e, 1.5), 1, 1e-12);
  }
}

TEST(Easing, CurveShapes) {
  // The expected values follow from the formulas. inOutQuad at 0.25 is 2 * 0.25^2 = 0.125, and its
  // second half mirrors the first, so 0.75 gives 1 - 0.125 = 0.875. outExpo at 0.5 is 1 - 2^-5 =
  // 0.96875.
  struct Case {
    Easing easing;
    double t, expected;
  } cases[] = {
      {Easing::linear, 0.25, 0.25},
      {Easing::inQuad, 0.5, 0.25},
      {Easing::outQuad, 0.5, 0.75},
      {Easing::inOutQuad, 0.25, 0.125},
      {Easing::inOutQuad, 0.75, 0.875},
      {Easing::outSine, 0.5, std::sin(M_PI / 4)},
      {Easing::inSine, 0.5, 1 - std::cos(M_PI / 4)},
      {Easing::inOutSine, 0.5, 0.5},
      {Easing::outExpo, 0.5, 1 - std::pow(2, -5)},
      {Easing::inExpo, 0.5, std::pow(2, -5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.easing));
    EXPECT_NEAR(ease(c.easing, c.t), c.expected, 1e-12);
  }
}

TEST(Easing, OutBackAndOutElasticOvershoot) {
  double maxBack = 0, maxElastic = 0;
  // Samples 1001 points, both ends included. Dividing by 1000.0 keeps the progress fractional; an
  // integer division would give 0 until the last step.
  for (int i = 0; i <= 1000; ++i) {
    maxBack = std::max(maxBack, ease(Easing::outBack, i / 1000.0));
    maxElastic = std::max(maxElastic, ease(Easing::outElastic, i / 1000.0));
  }
  EXPECT_NEAR(maxBack, 1.1, 0.01);  // the classic 10 % overshoot
  EXPECT_GT(maxElastic, 1.2);
}

// --- Timers ----------------------------------------------------------------------------

TEST(Timers, OneShotFiresExactlyAtItsDueTime) {
  // Steps just short of, onto and just past the due time, each on its own app so that the clock
  // starts at 0.
  struct Case {
    double advance;
    bool fired;
  } cases[] = {{52.999, false}, {53, true}, {53.001, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.advance);
    HeadlessApp app;
    std::vector<double> seen;
    app.runtime().timers().performWithDelay(53, [&](const TimerEvent& e) {
      seen.push_back(app.runtime().getTimer());
      EXPECT_EQ(e.time, 53);
      EXPECT_EQ(e.count, 1);
    });
    app.advance(c.advance);
    // Has to be an ASSERT, since the read of seen[0] below needs an element.
    ASSERT_EQ(seen.size(), c.fired ? 1u : 0u);
    if (c.fired) {
      EXPECT_EQ(seen[0], 53);  // the clock reads the due time inside the callback
    }
    // Serves both outcomes: a timer that had not fired at 52.999 ms does so now, and one that had
    // must not fire again. Either way the total is 1.
    app.advance(1000);
    EXPECT_EQ(seen.size(), 1u);  // one-shot
  }
}

TEST(Timers, RepeatingTimerDoesNotDriftAndStopsAfterItsIterations) {
  HeadlessApp app;
  std::vector<double> times;
  std::vector<int> counts;
  // The last argument is the number of firings. The steps below end at 10, 75, 78.5, 278.5, 279.5
  // and 779.5 ms, so the fourth step contains the firings at 140 and 210 and the last one those at
  // 280 and 350. Each due time follows from the previous due time, not from the end of a step.
  app.runtime().timers().performWithDelay(
      70,
      [&](const TimerEvent& e) {
        times.push_back(app.runtime().getTimer());
        counts.push_back(e.count);
      },
      5);
  // Uneven steps, some inside frames, some across several firings.
  for (double step : {10.0, 65.0, 3.5, 200.0, 1.0, 500.0}) app.advance(step);
  EXPECT_EQ(times, (std::vector<double>{70, 140, 210, 280, 350}));
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5}));
  // A timer that has used up its iterations is dropped without a cancel.
  EXPECT_EQ(app.runtime().timers().pendingCount(), 0u);
}

TEST(Timers, ForeverTimerKeepsItsScheduleOverHours) {
  HeadlessApp app;
  int fired = 0;
  double last = 0;
  // An iteration count of 0 means without end.
  app.runtime().timers().performWithDelay(
      1000,
      [&](const TimerEvent& e) {
        ++fired;
        last = e.time;
      },
      0);
  // Three hours are 10,800,000 ms, which gives 10,800 firings. The extra 500 ms end the run
  // between two firings, so the count does not hinge on the last instant. The exact comparison of
  // the last time would expose any rounding built up on the way.
  app.advance(3 * 3600 * 1000.0 + 500);
  EXPECT_EQ(fired, 3 * 3600);
  EXPECT_EQ(last, 3 * 3600 * 1000.0);
}

TEST(Timers, FireInDueOrderWithTiesInCreationOrder) {
  HeadlessApp app;
  std::vector<int> order;
  auto& t = app.runtime().timers();
  // Created first but due last, so the result shows sorting by due time. The two timers at 20 ms
  // then show that equal times keep the order of creation.
  t.performWithDelay(30, [&](const TimerEvent&) { order.push_back(3); });
  t.performWithDelay(10, [&](const TimerEvent&) { order.push_back(1); });
  t.performWithDelay(20, [&](const TimerEvent&) { order.push_back(2); });
  t.performWithDelay(20, [&](const TimerEvent&) { order.push_back(22); });
  app.advance(100);  // all inside one step
  EXPECT_EQ(order, (std::vector<int>{1, 2, 22, 3}));
}

TEST(Timers, CancelAndStaleHandles) {
  HeadlessApp app;
  auto& t = app.runtime().timers();
  int fired = 0;
  TimerHandle h = t.performWithDelay(10, [&](const TimerEvent&) { ++fired; });
  EXPECT_TRUE(t.isPending(h));
  EXPECT_TRUE(t.cancel(h));
  EXPECT_FALSE(t.cancel(h));  // stale: nothing happens
  // Pausing or resuming a cancelled timer must not bring it back; the advance below would show it.
  t.pause(h);
  t.resume(h);
  app.advance(50);
  EXPECT_EQ(fired, 0);
  // A default handle names no timer, so cancelling it reports false.
  EXPECT_FALSE(t.cancel(TimerHandle{}));
}

TEST(Timers, ListenerCanCancelItselfAndAnother) {
  HeadlessApp app;
  auto& t = app.runtime().timers();
  int a = 0, b = 0;
  // Both handles are declared ahead of the timers because the callback captures them by reference
  // and reads them when it runs, after they have been assigned.
  TimerHandle hb;
  TimerHandle ha;
  // Both timers fall due at 10 ms and this one was created first, so it runs first and cancels the
  // other although that is already due. It repeats without end, so a count of 1 shows that
  // cancelling itself from its own callback worked.
  ha = t.performWithDelay(
      10,
      [&](const TimerEvent&) {
        ++a;
        t.cancel(ha);
        t.cancel(hb);
      },
      0);
  hb = t.performWithDelay(10, [&](const TimerEvent&) { ++b; });
  app.advance(100);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
}

TEST(Timers, PauseKeepsTheRemainingTime) {
  HeadlessApp app;
  auto& t = app.runtime().timers();
  std::vector<double> times;
  TimerHandle h = t.performWithDelay(100, [&](const TimerEvent& e) { times.push_back(e.time); }, 2);
  app.advance(40);
  t.pause(h);
  // A paused timer no longer counts as upcoming, so a loop that asks for the next due time would
  // not wait for it.
  EXPECT_FALSE(t.nextDue().has_value());
  app.advance(1000);  // paused: nothing fires
  EXPECT_TRUE(times.empty());
  // Paused at 40 and resumed at 1040 ms, it is due at 1040 + 60 = 1100. The second firing comes a
  // full period later, at 1200.
  t.resume(h);  // 60 ms were left
  app.advance(59.5);
  EXPECT_TRUE(times.empty());
  app.advance(0.5);
  app.advance(100);
  EXPECT_EQ(times, (std::vector<double>{1100, 1200}));
}

TEST(Timers, TimerMadeInsideACallbackFiresWithinTheSameAdvance) {
  HeadlessApp app;
  auto& t = app.runtime().timers();
  std::vector<double> times;
  t.performWithDelay(10, [&](const TimerEvent&) {
    // Counted from the time of the callback, not from the end of the advance: 10 + 15 = 25.
    t.performWithDelay(15, [&](const TimerEvent& e) { times.push_back(e.time); });
    // A zero delay waits for the next advance instead of running inside this one.
    t.performWithDelay(0, [&](const TimerEvent&) { times.push_back(app.runtime().getTimer()); });
  });
  app.advance(100);
  // The zero delay timer fires first and fills index 0, although it was created second.
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[1], 25);
  EXPECT_GE(times[0], 10);
  EXPECT_LT(times[0], 25);
}

TEST(Timers, ZeroPeriodForeverTimerDoesNotHangTheLoop) {
  HeadlessApp app;
  int fired = 0;
  // Due again at once after each firing. It has to wait for the next step of the clock, otherwise
  // the advance would never return; 100 ms hold about six frames.
  app.runtime().timers().performWithDelay(0, [&](const TimerEvent&) { ++fired; }, 0);
  app.advance(100);
  EXPECT_GT(fired, 0);
  EXPECT_LT(fired, 100);  // about once per frame, not without end
}

// --- Transitions -------------------------------------------------------------------

struct TransitionFixture : ::testing::Test {
  HeadlessApp app;
  // The order of these members matters: rt refers to the app above it, and the box is created
  // through rt.
  Runtime& rt = app.runtime();
  std::shared_ptr<Rect> box = rt.display().newRect(nullptr, 0, 0, 10, 10);
};

TEST_F(TransitionFixture, LinearMoveAtFrameTimesAndExactEnd) {
  int completed = 0;
  rt.transitions().to(box, {.time = 1000, .x = 300, .onComplete = [&] { ++completed; }});
  // Positions follow the last frame time (frames every 1000/60 ms): 999 ms shows the
  // frame of 983.3 ms.
  double now = 0;
  for (double at : {250.0, 500.0, 999.0, 1000.0}) {
    SCOPED_TRACE(at);
    // The list holds absolute times, while advance takes the difference.
    app.advance(at - now);
    now = at;
    // Rounds down to the last frame. For 999 ms, 59.94 becomes frame 59 at 983.3 ms, so x is 295.
    // The small addend keeps a product that lands just under a whole number from losing a frame.
    const double frame = std::floor(at * 60 / 1000 + 1e-9) * 1000 / 60;
    EXPECT_NEAR(box->x, 300 * frame / 1000, 1e-9);
  }
  // Exact on purpose: the last frame has to set the target itself, not a rounded value near it.
  EXPECT_EQ(box->x, 300);
  EXPECT_EQ(completed, 1);
  app.advance(500);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(rt.transitions().runningCount(), 0u);
}

TEST_F(TransitionFixture, DelayEasingAndSeveralProperties) {
  box->alpha = 0;
  bool started = false;
  // Designated initialisers have to follow the order in which the fields are declared, so new ones
  // cannot be put just anywhere in this list.
  rt.transitions().to(box, {.time = 400,
                            .delay = 100,
                            .easing = Easing::outQuad,
                            .xScale = 2,
                            .alpha = 1,
                            .onStart = [&] { started = true; }});
  app.advance(50);
  EXPECT_FALSE(started);
  EXPECT_EQ(box->alpha, 0);
  app.advance(250);  // 300 ms: half-way through the tween after its delay
  EXPECT_TRUE(started);
  // 200 of 400 ms give a progress of 0.5 and outQuad turns that into 0.75, so alpha is 0.75 and
  // xScale, going from 1 to 2, is 1.75.
  EXPECT_NEAR(box->alpha, ease(Easing::outQuad, 0.5), 1e-9);
  EXPECT_NEAR(box->xScale, 1 + ease(Easing::outQuad, 0.5), 1e-9);
  app.advance(200);
  EXPECT_EQ(box->alpha, 1);
  EXPECT_EQ(box->xScale, 2);
}

TEST_F(TransitionFixture, StartValuesAreTakenWhenTheDelayEnds) {
  rt.transitions().to(box, {.time = 100, .delay = 100, .x = 100});
  app.advance(50);
  box->x = 50;  // moved while the tween waits
  app.advance(100);  // 150: half-way
  // From 50 to 100, half-way is 75. A start value taken when the tween was created would give 50
  // instead.
  EXPECT_NEAR(box->x, 75, 1e-9);
}

TEST_F(TransitionFixture, FromDeltaAndWidth) {
  box->x = 10;
  // With from, the given value is the start and the current one, 10, is the target.
  rt.transitions().from(box, {.time = 100, .x = 110});
  EXPECT_EQ(box->x, 110);  // set at once, then back
  // With delta the values are added to the current ones: y goes to 0 + 5 and width to 10 + 30 =
  // 40. It runs beside the tween of x on the same object, and neither disturbs the other.
  rt.transitions().to(box, {.time = 100, .y = 5, .width = 30, .delta = true});
  app.advance(100);
  EXPECT_EQ(box->x, 10);
  EXPECT_EQ(box->y, 5);
  EXPECT_EQ(box->width(), 40);
}

TEST_F(TransitionFixture, CancelByHandleObjectAndTag) {
  auto other = rt.display().newRect(nullptr, 0, 0, 10, 10);
  int cancels = 0, completes = 0;
  auto onCancel = [&] { ++cancels; };
  auto onComplete = [&] { ++completes; };
  // Four tweens, two per object, so that each way of cancelling can be seen to hit its own target
  // and leave the rest running.
  TransitionHandle h = rt.transitions().to(box, {.time = 100, .x = 100, .onComplete = onComplete, .onCancel = onCancel});
  rt.transitions().to(box, {.time = 100, .y = 100, .onComplete = onComplete, .onCancel = onCancel});
  rt.transitions().to(other, {.time = 100, .x = 100, .tag = "t", .onComplete = onComplete, .onCancel = onCancel});
  rt.transitions().to(other, {.time = 100, .y = 100, .tag = "u", .onComplete = onComplete, .onCancel = onCancel});
  EXPECT_EQ(rt.transitions().runningCount(), 4u);

  rt.transitions().cancel(h);
  EXPECT_FALSE(rt.transitions().isRunning(h));
  // The second cancel must not call onCancel again, so the count stays at 1.
  rt.transitions().cancel(h);  // stale
  EXPECT_EQ(cancels, 1);
  rt.transitions().cancel("t");
  EXPECT_EQ(cancels, 2);
  // The box's x tween is already cancelled, so this reaches just the one of y and adds a single
  // cancel.
  rt.transitions().cancel(box.get());
  EXPECT_EQ(cancels, 3);
  app.advance(200);
  EXPECT_EQ(completes, 1);  // only the "u" tween ran out
  // No frame has run before the cancels. The values stay where they were, as a cancelled tween
  // does not jump to its target.
  EXPECT_EQ(box->x, 0);
  EXPECT_EQ(box->y, 0);
  EXPECT_EQ(other->x, 0);
  EXPECT_EQ(other->y, 100);
}

TEST_F(TransitionFixture, PauseAndResumeByTag) {
  rt.transitions().to(box, {.time = 100, .x = 100, .tag = "reel"});
  app.advance(50);
  const double paused = box->x;
  rt.transitions().pause("reel");
  app.advance(500);
  EXPECT_EQ(box->x, paused);
  rt.transitions().resume("reel");
  // Half of the 100 ms had run before the pause, so another 50 finish the move; the 500 ms in
  // between do not count.
  app.advance(50);
  EXPECT_NEAR(box->x, 100, 1e-9);
}

TEST_F(TransitionFixture, RemovedObjectStopsWithoutCallbacks) {
  bool called = false;
  TransitionHandle h = rt.transitions().to(box, {.time = 100, .x = 100, .onComplete = [&] { called = true; }});
  app.advance(50);
  box->removeSelf();
  app.advance(100);
  EXPECT_FALSE(called);
  EXPECT_FALSE(rt.transitions().isRunning(h));
  // The fixture's pointer keeps the removed box readable. Its x stays where the last frame before
  // the removal left it.
  EXPECT_LT(box->x, 100);
  EXPECT_FALSE(rt.transitions().to(box, {.x = 5}));  // a removed object cannot start one
}

TEST_F(TransitionFixture, PausedTweenOfARemovedObjectLetsGoOfItsCallbacks) {
  // The callback captures a copy of this pointer. Once the test resets its own, the tween is the
  // sole owner, and watch expires when the tween lets go of its callback.
  auto held = std::make_shared<int>(0);  // stands for what a closed overlay's callback holds
  std::weak_ptr<int> watch = held;
  rt.transitions().to(box, {.time = 100, .x = 100, .tag = "reel", .onComplete = [held] { ++*held; }});
  held.reset();
  rt.transitions().pause("reel");
  box->removeSelf();
  auto other = rt.display().newRect(nullptr, 0, 0, 1, 1);
  rt.transitions().to(other, {.time = 100, .x = 1});  // keeps frames running
  app.advance(50);
  EXPECT_TRUE(watch.expired());
  // Nothing with this tag is left to resume, so x stays at 0, where it was when the tween was
  // paused.
  rt.transitions().resume("reel");
  app.advance(200);
  EXPECT_EQ(box->x, 0);
}

TEST_F(TransitionFixture, CompletionCanStartTheNextTween) {
  // Starts a transition while the finished one is still being handled. The way back begins at 100
  // ms, so at 150 ms the box is between the two ends and by 250 ms it is back at 0.
  rt.transitions().to(box, {.time = 100, .x = 100, .onComplete = [&] {
                              rt.transitions().to(box, {.time = 100, .x = 0});
                            }});
  app.advance(150);
  EXPECT_GT(box->x, 0);
  EXPECT_LT(box->x, 100);
  app.advance(100);
  EXPECT_EQ(box->x, 0);
}

}  // namespace
}  // namespace dn7::platform

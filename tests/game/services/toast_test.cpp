/*
 * Creates toasts on a headless app and follows them through their life: sliding in, resting,
 * sliding out and being tapped. newToast returns the group it put on the stage, and the tests read
 * its centre, its children and isRemoved while the clock advances. The slide in takes 250 ms and
 * the given display time counts from its end. Debug mode, printing and the leaderboard come in as
 * callbacks of ToastContext, which the fixture ties to its own fields; the reel state is read from
 * the app's session instead.
 */
#include "game/services/toast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/channels.h"
#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

using platform::Group;
using platform::Rect;
using platform::Text;
using platform::headless::HeadlessApp;

class ToastTest : public ::testing::Test {
 protected:
  ToastTest() {
    ToastContext c;
    c.runtime = &app.runtime();
    c.isDebug = [this] { return debug; };
    c.print = [this](const std::string& line) { printed.push_back(line); };
    c.showAllTimeLeaderboard = [this] { ++leaderboards; };
    // Built in the constructor body, once the context is filled in. As the last member it is also
    // destroyed first, while the fields its callbacks use still exist.
    toast = std::make_unique<Toast>(c);
  }
  static std::shared_ptr<Rect> background(const std::shared_ptr<Group>& t) {
    // Null when there is no child of that name or when it is not a rectangle.
    return std::dynamic_pointer_cast<Rect>(t->findByName("toastBackground"));
  }
  static std::shared_ptr<Text> text(const std::shared_ptr<Group>& t) {
    for (const auto& c : t->children()) {
      if (auto tx = std::dynamic_pointer_cast<Text>(c)) return tx;
    }
    return nullptr;
  }
  // A higher index means drawn later, so on top. For a toast that is not on the stage the result
  // equals the number of children.
  std::size_t indexOnStage(const std::shared_ptr<Group>& t) {
    const auto& kids = app.runtime().stage()->children();
    return static_cast<std::size_t>(std::find(kids.begin(), kids.end(), t) - kids.begin());
  }

  HeadlessApp app;
  bool debug = false;
  int leaderboards = 0;
  std::vector<std::string> printed;
  std::unique_ptr<Toast> toast;
};

TEST_F(ToastTest, TheBlockIsTheTextOnARectangleFortyUnitsWiderAndEighteenTaller) {
  auto t = toast->newToast("Submitting Score");
  ASSERT_TRUE(t);
  auto tx = text(t);
  auto bg = background(t);
  ASSERT_TRUE(tx && bg);
  EXPECT_DOUBLE_EQ(tx->fontSize(), 24);
  EXPECT_DOUBLE_EQ(tx->wrapWidth(), 240);
  EXPECT_DOUBLE_EQ(bg->width(), tx->width() + 40);
  EXPECT_DOUBLE_EQ(bg->height(), tx->height() + 18);
  EXPECT_DOUBLE_EQ(t->height(), bg->height());
  EXPECT_EQ(t->parent(), app.runtime().stage().get()) << "on no screen, above them all";

  auto rank = toast->newToast("You are ranked 12 of all time, tap to see the leaderboard", 0, "down", true);
  // A rank toast scales its font with the 480 wide screen: 480 * 0.07 = 33.6, against the fixed 24
  // of a plain one.
  EXPECT_DOUBLE_EQ(text(rank)->fontSize(), 480 * 0.07);
  EXPECT_LE(text(rank)->width(), 240) << "wrapped to half the width";
  EXPECT_EQ(toast->num(), 2);
}

// The size of a toast is known only after its text is laid out, so each expected centre is a
// function of it. The lambdas in the table capture nothing, which lets them convert to these plain
// pointers.
struct Slide {
  std::string direction;
  // Expected centres as functions of the toast's width w and height h.
  double (*startX)(double w), (*startY)(double h), (*restX)(double w), (*restY)(double h), (*outX)(double w),
      (*outY)(double h);
};

// The direction names the way a toast moves in, so "left" enters from the right edge. For w = 200
// its centre starts at 482 + 100 = 582, rests at 480 - 100 = 380 with its right edge on the
// screen's, and leaves to 580. Start and end differ by 2 units there, so they are listed
// separately.
const Slide kSlides[] = {
    {"down", [](double) { return 240.0; }, [](double h) { return -h; }, [](double) { return 240.0; },
     [](double h) { return -2 + h / 2; }, [](double) { return 240.0; }, [](double h) { return -h; }},
    {"left", [](double w) { return 482 + w / 2; }, [](double) { return 50.0; }, [](double w) { return 480 - w / 2; },
     [](double) { return 50.0; }, [](double w) { return 480 + w / 2; }, [](double) { return 50.0; }},
    {"right", [](double w) { return -2 - w / 2; }, [](double) { return 75.0; }, [](double w) { return w / 2; },
     [](double) { return 75.0; }, [](double w) { return -w / 2; }, [](double) { return 75.0; }},
    // Any other value means down.
    {"sideways", [](double) { return 240.0; }, [](double h) { return -h; }, [](double) { return 240.0; },
     [](double h) { return -2 + h / 2; }, [](double) { return 240.0; }, [](double h) { return -h; }},
};

TEST_F(ToastTest, SlidesInStaysAndSlidesOutTheWayItCame) {
  for (const Slide& s : kSlides) {
    SCOPED_TRACE(s.direction);
    // A new app for each row starts the clock at 0 and keeps one row's toast off the next one's
    // stage.
    HeadlessApp local;
    ToastContext c;
    // The other callbacks stay empty; creating and sliding a toast has to work without them.
    c.runtime = &local.runtime();
    Toast module(c);
    auto t = module.newToast("Error, please try again later", 1000, s.direction);
    ASSERT_TRUE(t);
    const double w = t->width(), h = t->height();
    EXPECT_DOUBLE_EQ(t->x, s.startX(w));
    EXPECT_DOUBLE_EQ(t->y, s.startY(h));

    local.advance(250);
    EXPECT_DOUBLE_EQ(t->x, s.restX(w));
    EXPECT_DOUBLE_EQ(t->y, s.restY(h));
    local.advance(999);  // 1249 ms: still resting
    EXPECT_DOUBLE_EQ(t->x, s.restX(w));
    EXPECT_DOUBLE_EQ(t->y, s.restY(h));
    EXPECT_FALSE(t->isRemoved());

    // Slightly more than one frame of 16.7 ms, so at least one frame has moved the toast since it
    // began to leave.
    local.advance(21);  // leaving since 1250 ms
    EXPECT_TRUE(t->x != s.restX(w) || t->y != s.restY(h));
    EXPECT_FALSE(t->isRemoved());
    local.advance(250);
    EXPECT_TRUE(t->isRemoved());
    // The local pointer keeps the removed group alive, so its final position can still be read.
    EXPECT_DOUBLE_EQ(t->x, s.outX(w));
    EXPECT_DOUBLE_EQ(t->y, s.outY(h));
  }
}

TEST_F(ToastTest, ARankToastFromTheRightStartsLeaving2750MsAfterItCame) {
  auto t = toast->newToast("Rank 3", 2500, "left", true);
  const double rest = 480 - t->width() / 2;
  app.advance(250);
  EXPECT_DOUBLE_EQ(t->x, rest);
  // At 2749 ms, one before 250 + 2500, the toast has to be at rest still.
  app.advance(2499);
  EXPECT_DOUBLE_EQ(t->x, rest);
  app.advance(20);
  EXPECT_GT(t->x, rest);
  app.advance(250);
  EXPECT_TRUE(t->isRemoved());
}

TEST_F(ToastTest, WithoutATimeAToastStaysUntilTappedAndATapRemovesItAtOnce) {
  int below = 0;
  // Made before the toast and lying across the place where it rests, so any touch let through
  // would be counted here.
  auto under = app.display().newRect(nullptr, 240, 20, 480, 100);
  under->onTouch = [&](const platform::TouchEvent&) {
    ++below;
    return true;
  };
  auto t = toast->newToast("Hello");
  app.advance(60000);
  EXPECT_FALSE(t->isRemoved());
  EXPECT_DOUBLE_EQ(t->y, -2 + t->height() / 2);
  app.tap(t->x, t->y);
  EXPECT_TRUE(t->isRemoved());
  EXPECT_EQ(below, 0) << "the touch never reaches what lies below";
  EXPECT_EQ(leaderboards, 0);
}

TEST_F(ToastTest, ATapDuringTheSlideInRemovesItAndItsTimerFindsItGone) {
  auto t = toast->newToast("Submitting Score", 500, "right");
  app.advance(200);
  app.tap(t->x, t->y);
  EXPECT_TRUE(t->isRemoved());
  // Runs past 250 + 500 = 750 ms, when the timer still tries to slide out the toast that was
  // tapped away at 200 ms.
  app.advance(2000);
  EXPECT_TRUE(app.runtime().errors().empty());
}

TEST_F(ToastTest, ARankToastOpensTheLeaderboardOnlyWhileTheReelsStandStill) {
  auto t = toast->newToast("Rank 3", 2500, "left", true);
  app.advance(250);
  app.tap(t->x, t->y);
  EXPECT_EQ(leaderboards, 1);
  EXPECT_FALSE(t->isRemoved()) << "the toast stays and leaves at its time";
  // Brings the clock to 3020 ms, past the start of the slide out at 2750 ms and its end.
  app.advance(2770);
  EXPECT_TRUE(t->isRemoved());

  // With the reels spinning, a tap on a rank toast acts as on a plain one: it removes the toast
  // and leaves the leaderboard count at 1.
  session::set(app.runtime().scenes(), session::isReelSpinning, true);
  auto spinning = toast->newToast("Rank 4", 2500, "left", true);
  app.advance(250);
  app.tap(spinning->x, spinning->y);
  EXPECT_TRUE(spinning->isRemoved());
  EXPECT_EQ(leaderboards, 1);
}

TEST_F(ToastTest, DebugToastsShowOnlyInDebugModeAndDebugModePrintsEveryToast) {
  const std::size_t before = app.runtime().stage()->numChildren();
  // The last argument marks a debug toast. Outside debug mode the result is null and nothing is
  // added to the stage, so callers have to expect a null toast.
  EXPECT_EQ(toast->newToast("debug only", 1000, "down", false, true), nullptr);
  EXPECT_EQ(app.runtime().stage()->numChildren(), before);
  EXPECT_TRUE(printed.empty());
  EXPECT_EQ(toast->num(), 1) << "a toast not shown is counted too";

  debug = true;
  EXPECT_TRUE(toast->newToast("debug only", 1000, "down", false, true));
  EXPECT_TRUE(toast->newToast("plain"));
  EXPECT_EQ(printed, (std::vector<std::string>{"~~~~~TOAST~~~~~ debug only", "~~~~~TOAST~~~~~ plain"}));
  EXPECT_EQ(toast->num(), 3);
}

TEST_F(ToastTest, ToastsDoNotStackTheNewerLiesOnTopAtTheSamePlace) {
  auto first = toast->newToast("one");
  auto second = toast->newToast("two");
  app.advance(300);
  EXPECT_DOUBLE_EQ(first->x, second->x);
  EXPECT_DOUBLE_EQ(first->y, second->y);
  EXPECT_GT(indexOnStage(second), indexOnStage(first));
}

TEST(ToastLifetime, AToastOutlivingTheModuleIsHarmless) {
  HeadlessApp app;
  std::shared_ptr<Group> t;
  {
    ToastContext c;
    c.runtime = &app.runtime();
    Toast module(c);
    t = module.newToast("Rank 3", 500, "down", true);
  }
  app.advance(300);
  // The module is gone, yet the group still receives the tap. Neither this nor the time at which
  // it would have left may reach back into the destroyed module.
  app.tap(t->x, t->y);
  app.advance(1000);
  EXPECT_TRUE(app.runtime().errors().empty());
  EXPECT_FALSE(t->isRemoved()) << "nobody is left to slide it out";
}

TEST_F(ToastTest, DestroyOfNothingOrOfAGoneToastDoesNothing) {
  toast->destroy(nullptr);
  auto t = toast->newToast("x");
  app.tap(t->x, t->y);
  ASSERT_TRUE(t->isRemoved());
  // Sliding out a removed toast must start no transition, as the running count confirms.
  toast->destroy(t, "left");
  app.advance(500);
  EXPECT_EQ(app.runtime().transitions().runningCount(), 0u);
  EXPECT_TRUE(app.runtime().errors().empty());
}

}  // namespace
}  // namespace dn7::game

/*
 * Checks the credits, bet and winnings displays of the text areas manager on a headless runtime
 * whose clock the tests move with app.advance. The fixture builds one manager and shows its
 * displays with 1000 credits; the tests then set or count values and read back the text and its
 * bounds. Counts run on runtime timers, so the new value appears only after the clock has been
 * advanced far enough.
 */
#include "game/machine/text_areas_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

using platform::headless::HeadlessApp;

class TextAreasTest : public ::testing::Test {
 protected:
  TextAreasTest() {
    TextAreasContext c;
    c.runtime = &app.runtime();
    // Reads the member when called, not when the context is built, and captures this, so the
    // manager must not outlive the fixture.
    c.storedBet = [this] { return storedBet; };
    manager = std::make_unique<TextAreasManager>(c);
    group = manager->initialize(1000);
  }
  // The texts a display shows at each 53 ms step of a count.
  std::vector<std::string> stepsOf(const std::shared_ptr<platform::Text>& t, int steps) {
    std::vector<std::string> out;
    for (int i = 0; i < steps; ++i) {
      // Advances before reading, so the first entry is the text after the first step, not the
      // count's starting value.
      app.advance(TextAreasManager::kStepMs);
      out.push_back(t->text());
    }
    return out;
  }
  // Declared before the manager, which holds a pointer into its runtime: members are destroyed in
  // reverse order, so the runtime goes last.
  HeadlessApp app;
  double storedBet = 3;
  std::unique_ptr<TextAreasManager> manager;
  std::shared_ptr<platform::Group> group;
};

TEST_F(TextAreasTest, InitializeShowsTheCreditsGivenTheStoredBetAndNoWinnings) {
  ASSERT_EQ(group->numChildren(), 3u);
  EXPECT_EQ(group->children()[0]->name, "credits");
  EXPECT_EQ(group->children()[1]->name, "bet");
  EXPECT_EQ(group->children()[2]->name, "winnings");
  EXPECT_EQ(manager->credits()->text(), "1000");
  EXPECT_EQ(manager->bet()->text(), "3");
  EXPECT_EQ(manager->winnings()->text(), "0");
  EXPECT_EQ(manager->credits()->font(), "DS-Digital");
  EXPECT_DOUBLE_EQ(manager->credits()->fontSize(), 38.4);

  // Without a stored bet the displays keep their first texts.
  HeadlessApp other;
  TextAreasContext c;
  c.runtime = &other.runtime();
  // Differs from the 250 passed to initialize, so the check below tells which of the two is
  // displayed.
  c.startingCredits = 1000;
  c.firstBetAmount = 1;
  TextAreasManager fresh(c);
  fresh.initialize(250);
  EXPECT_EQ(fresh.credits()->text(), "250");
  EXPECT_EQ(fresh.bet()->text(), "1");
}

TEST_F(TextAreasTest, NumbersAreWholeRightAlignedAndGrowToTheLeft) {
  struct Case {
    std::shared_ptr<platform::Text> text;
    double right, bottom;
  };
  // The bottom-right corners stand in the cabinet's display windows below the buttons.
  const Case cases[] = {{manager->credits(), 303.84, 818 - 45},
                        {manager->bet(), 428.64, 818 - 45},
                        {manager->winnings(), 128.64, 818 - 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text->name);
    // Comparing a short and a long number under the same right edge shows that the extra width
    // goes to the left.
    c.text->setText("1");
    const double narrow = c.text->contentBounds().width();
    c.text->setText("12345");
    const platform::Bounds b = c.text->contentBounds();
    EXPECT_NEAR(b.xMax, c.right, 1e-9);
    EXPECT_NEAR(b.yMax, c.bottom, 1e-9);
    EXPECT_GT(b.width(), narrow);
  }
  manager->setCreditsText(12345);
  EXPECT_EQ(manager->credits()->text(), "12345");
  // Rounding half to even would give 2 here.
  manager->setWinningsText(2.5);
  EXPECT_EQ(manager->winnings()->text(), "3") << "half up";
  manager->setBetText(1234567);
  EXPECT_EQ(manager->bet()->text(), "1234567") << "no separators";
}

// A number wider than its window (credits 148.8 units, bet 43.2, winnings 91.2) is
// scaled down to the window's width about its bottom-right corner, whether it is set
// or counted up to; a number that fits keeps its full size.
TEST_F(TextAreasTest, ANumberWiderThanItsWindowShrinksToFitAboutItsCorner) {
  struct Case {
    std::shared_ptr<platform::Text> text;
    double maxWidth;
    std::function<void(double)> set;
  };
  const Case cases[] = {
      {manager->credits(), 0.31 * 480, [this](double v) { manager->setCreditsText(v); }},
      {manager->bet(), 0.09 * 480, [this](double v) { manager->setBetText(v); }},
      {manager->winnings(), 0.19 * 480, [this](double v) { manager->setWinningsText(v); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text->name);
    // Taken while the short first text is at full size, as the reference for both the corner and
    // the unscaled height.
    const platform::Bounds before = c.text->contentBounds();
    c.set(123456789);
    platform::Bounds b = c.text->contentBounds();
    EXPECT_NEAR(b.width(), c.maxWidth, 1e-9);
    EXPECT_NEAR(b.xMax, before.xMax, 1e-9);
    EXPECT_NEAR(b.yMax, before.yMax, 1e-9);
    EXPECT_LT(b.height(), before.height());
    // A short number after a long one must bring the scale back to 1, so the shrinking may not
    // carry over.
    c.set(7);
    b = c.text->contentBounds();
    EXPECT_DOUBLE_EQ(c.text->xScale, 1);
    EXPECT_DOUBLE_EQ(b.height(), before.height());
  }
  // 250 ms makes five steps. The first shows about 246913, checked only against the upper limit;
  // four more reach the final number, which fills the window exactly.
  manager->animateWinnings(250, 0, 1234567);
  app.advance(53);
  EXPECT_LE(manager->winnings()->contentBounds().width(), 0.19 * 480 + 1e-9);
  app.advance(53 * 4);
  EXPECT_EQ(manager->winnings()->text(), "1234567");
  EXPECT_NEAR(manager->winnings()->contentBounds().width(), 0.19 * 480, 1e-9);
}

TEST(TextAreasSteps, StepCountsOfThePayoutTimes) {
  const struct {
    double time;
    int steps;
  } cases[] = {{250, 5}, {750, 14}, {1250, 24}, {1750, 33}, {4500, 85}, {5000, 94},
               {5250, 99}, {10, 1}, {0, 1}, {26.5, 1}, {79.5, 2}, {79.4, 1}};
  // The count is time / 53 rounded half up, but at least 1: 79.5 / 53 is 1.5 and gives 2, 79.4
  // gives 1, and 0 still takes one step.
  for (const auto& c : cases) EXPECT_EQ(TextAreasManager::stepsFor(c.time), c.steps) << c.time;
}

TEST_F(TextAreasTest, CountSequences) {
  // Each step shows from + (to - from) * step / steps, rounded. For 0 to 2 in five steps that is
  // 0.4, 0.8, 1.2, 1.6 and 2, shown as 0, 1, 1, 2, 2.
  const struct {
    double time, from, to;
    std::vector<std::string> shown;
  } cases[] = {
      {250, 0, 2, {"0", "1", "1", "2", "2"}},
      {250, 2, 0, {"2", "1", "1", "0", "0"}},  // counts down the same way
      {10, 5, 9, {"9"}},
      {265, 100, 105, {"101", "102", "103", "104", "105"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    manager->animateWinnings(c.time, c.from, c.to);
    // The list is as long as the count has steps, so each count has ended before the next one
    // starts on the same display.
    EXPECT_EQ(stepsOf(manager->winnings(), static_cast<int>(c.shown.size())), c.shown);
  }
}

TEST_F(TextAreasTest, CreditsCountStepsEvery53MsAndCallsBackOnceAtTheLastStep) {
  int calls = 0;
  manager->animateCredits(1750, 1000, 1100, [&] { ++calls; });
  app.advance(52);
  EXPECT_EQ(manager->credits()->text(), "1000");
  app.advance(1);
  EXPECT_EQ(manager->credits()->text(), "1003");  // 1000 + 100 / 33
  app.advance(53 * 31);  // 32 steps: 1748 + 1 ms
  EXPECT_EQ(manager->credits()->text(), "1097");
  EXPECT_EQ(calls, 0);
  app.advance(53);  // step 33 at 1749 ms
  EXPECT_EQ(manager->credits()->text(), "1100");
  EXPECT_EQ(calls, 1);
  app.advance(5000);
  EXPECT_EQ(calls, 1);
  // The finished count must leave no timer behind.
  EXPECT_EQ(app.runtime().timers().pendingCount(), 0u);
}

TEST_F(TextAreasTest, AValueSetDuringACountIsReplacedAtTheNextStep) {
  manager->animateWinnings(250, 0, 2);
  app.advance(53);
  manager->setWinningsText(777);
  EXPECT_EQ(manager->winnings()->text(), "777");
  // Step two of five is 0.8, shown as 1: the count works from its own start and end, not from the
  // displayed text.
  app.advance(53);
  EXPECT_EQ(manager->winnings()->text(), "1");
}

TEST_F(TextAreasTest, ARemovedDisplayIsLeftAloneAndItsCallbackNeverComes) {
  int calls = 0;
  manager->animateCredits(250, 0, 50, [&] { ++calls; });
  // Removed before the first step at 53 ms, which would have shown 10, so the text stays at the
  // 1000 from the fixture.
  group->removeSelf();
  app.advance(1000);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(manager->credits()->text(), "1000");
}

}  // namespace
}  // namespace dn7::game

/*
 * Checks where CoinExplode places its particle emitters and when it removes them, stepping a
 * headless clock to the millisecond around each deadline. A burst creates its emitters at once,
 * while a shower adds its second one by timer. Both keep their emitters in one group, which goes
 * when the time is up, on hide, or when another effect starts. Tests copy the group pointer before
 * such a moment, because the object lets go of it afterwards.
 */
#include "game/machine/coin_explode.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

using platform::headless::HeadlessApp;

// Keeps creation order, so a comparison checks the order of the emitters as well as their places.
std::vector<double> xs(const CoinExplode& c) {
  std::vector<double> out;
  for (const auto& e : c.emitters()) out.push_back(e->x);
  return out;
}

class CoinExplodeTest : public ::testing::Test {
 protected:
  HeadlessApp app;
  CoinExplode coins{app.runtime()};
};

TEST_F(CoinExplodeTest, BurstEmittersSpreadEvenlyBelowTheBottomEdge) {
  // The emitters divide a width of 480 into one more part than their number: three give 480 / 4 =
  // 120, so they stand at 120, 240 and 360. Each round replaces the burst of the round before.
  const struct {
    int emitters;
    std::vector<double> x;
  } cases[] = {{1, {240}}, {2, {160, 320}}, {3, {120, 240, 360}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.emitters);
    EXPECT_DOUBLE_EQ(coins.explode(c.emitters), 4000);
    EXPECT_EQ(xs(coins), c.x);
    for (const auto& e : coins.emitters()) {
      EXPECT_DOUBLE_EQ(e->y, 900);
      EXPECT_EQ(e->params().configName, "coins");
      EXPECT_EQ(e->params().maxParticles, 95);
      EXPECT_EQ(e->parent(), coins.group().get());
    }
  }
}

TEST_F(CoinExplodeTest, ABurstIsRemovedAfter4000Ms) {
  coins.explode(2);
  auto group = coins.group();
  auto first = coins.emitters().front();
  app.advance(3999);
  EXPECT_FALSE(group->isRemoved());
  EXPECT_FALSE(first->particles().empty()) << "coins are flying";
  app.advance(1);
  EXPECT_TRUE(group->isRemoved());
  EXPECT_TRUE(first->isRemoved());
  EXPECT_TRUE(coins.emitters().empty());
}

TEST_F(CoinExplodeTest, TheShowersSecondEmitterComesAfter2000Ms) {
  EXPECT_DOUBLE_EQ(coins.rain(2, 5000, 30), 5000);
  ASSERT_EQ(coins.emitters().size(), 1u);
  EXPECT_DOUBLE_EQ(coins.emitters()[0]->x, 160);
  EXPECT_DOUBLE_EQ(coins.emitters()[0]->y, -100);
  EXPECT_EQ(coins.emitters()[0]->params().maxParticles, 30);
  EXPECT_EQ(coins.emitters()[0]->params().configName, "coinRain");

  app.advance(1999);
  EXPECT_EQ(coins.emitters().size(), 1u);
  app.advance(1);
  ASSERT_EQ(coins.emitters().size(), 2u);
  EXPECT_DOUBLE_EQ(coins.emitters()[1]->x, 320);
  EXPECT_DOUBLE_EQ(coins.emitters()[1]->y, -100);
  EXPECT_EQ(coins.emitters()[1]->params().maxParticles, 30);

  auto group = coins.group();
  app.advance(2999);
  EXPECT_FALSE(group->isRemoved());
  app.advance(1);  // 5000 ms
  EXPECT_TRUE(group->isRemoved());
  EXPECT_TRUE(coins.emitters().empty());
}

// The shower ends at 1000 ms, before its second emitter is due at 2000 ms. Advancing to 3000 ms
// passes that moment and shows that the timer went with the shower.
TEST_F(CoinExplodeTest, AShortShowerNeverCreatesItsSecondEmitter) {
  coins.rain(2, 1000);
  auto group = coins.group();
  app.advance(1000);
  EXPECT_TRUE(group->isRemoved());
  app.advance(2000);
  EXPECT_TRUE(coins.emitters().empty());
  EXPECT_EQ(coins.group(), nullptr);
}

TEST_F(CoinExplodeTest, HideRemovesTheEffectAndItsParticlesAtOnce) {
  coins.hide();  // nothing running: nothing happens
  coins.rain(2, 5000, 70);
  app.advance(500);
  auto group = coins.group();
  auto first = coins.emitters().front();
  EXPECT_FALSE(first->particles().empty());
  coins.hide();
  EXPECT_TRUE(group->isRemoved());
  EXPECT_TRUE(first->isRemoved());
  app.advance(3000);
  EXPECT_TRUE(coins.emitters().empty()) << "the delayed emitter of a removed shower is not created";
  // At 3500 ms the shower's own end at 5000 ms would still be waiting, so zero shows that hide
  // cancelled that timer too.
  EXPECT_EQ(app.runtime().timers().pendingCount(), 0u);
}

TEST_F(CoinExplodeTest, ANewEffectReplacesTheRunningOneAndKeepsItsOwnTime) {
  coins.rain(2, 5000, 30);
  auto shower = coins.group();
  app.advance(1000);
  coins.explode(2);
  EXPECT_TRUE(shower->isRemoved()) << "starting a burst removes the shower at once";
  auto burst = coins.group();

  // The shower's timers went with it: no emitter joins the burst at 2000 ms.
  app.advance(1000);
  // The clock stands at 2000 ms, when the replaced shower would have added an emitter; the two
  // counted are the burst's own.
  EXPECT_EQ(coins.emitters().size(), 2u);
  // A shower started at 3000 ms runs to 8000 ms: neither the burst's end (5000 ms) nor
  // the first shower's (5000 ms) removes it.
  app.advance(1000);
  coins.rain(1, 5000);
  auto lateShower = coins.group();
  EXPECT_TRUE(burst->isRemoved());
  // This reaches 7999 ms, one short of the late shower's end.
  app.advance(4999);
  EXPECT_FALSE(lateShower->isRemoved());
  EXPECT_EQ(coins.emitters().size(), 1u);
  app.advance(1);
  EXPECT_TRUE(lateShower->isRemoved());
}

TEST_F(CoinExplodeTest, TheEffectLiesAboveEverythingShownWhenItStarts) {
  auto screen = app.display().newGroup(nullptr);
  coins.explode(1);
  const auto& kids = app.runtime().stage()->children();
  // The last child of the stage is drawn on top, so the effect's group has to come after the
  // screen that was added first.
  EXPECT_EQ(kids.back(), coins.group());
  EXPECT_NE(kids.back(), screen);
}

}  // namespace
}  // namespace dn7::game

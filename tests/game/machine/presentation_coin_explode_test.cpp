#include "game/machine/coin_explode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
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

// A coin's launch worked back from its state now: its age (its life is 3 s), the
// speed and direction it left with (degrees in screen terms: -90 is straight up) and
// where it left from, relative to its emitter. `gravity` pulls downwards.
struct Launch {
  double age, speed, angle, x0;
};
Launch launchOf(const platform::Particle& q, double gravity) {
  const double age = 3 - q.timeToLive;
  const double vy0 = q.vy - gravity * age;
  return {age, std::hypot(q.vx, vy0), std::atan2(vy0, q.vx) * 180 / std::numbers::pi, q.x - q.vx * age};
}

struct Range {
  double lo = 1e300, hi = -1e300;
  void add(double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
};

// A burst from one emitter (240, 900): coins leave upwards at 1600 +- 30 units a
// second within 5 degrees of straight up, from a 288-unit-wide strip, under a gravity
// of 1540. They climb to near the top of the screen about a second later and fall back.
// 95 coins at most, each living 3 s, are emitted evenly for 2 s: 63 in all. Each grows
// from 30 to 60 units and turns from -272 degrees to 0 over its life.
TEST_F(CoinExplodeTest, ABurstShootsCoinsToNearTheTopOfTheScreenAndTheyFallBack) {
  coins.explode(1);
  const auto emitter = coins.emitters().front();
  double highest = 1e300, firstPeak = 1e300, firstPeakAt = 0;  // screen y
  app.runtime().addEnterFrameListener([&](const platform::FrameEvent& e) {
    const auto& all = emitter->particles();
    for (const auto& q : all) highest = std::min(highest, emitter->y + q.y);
    // The first coin keeps its place in the list until coins start to die at 3 s.
    if (!all.empty() && e.time < 3000 && emitter->y + all[0].y < firstPeak) {
      firstPeak = emitter->y + all[0].y;
      firstPeakAt = e.time;
    }
  });
  app.advance(500);
  std::vector<double> vyAtHalfSecond;
  for (const auto& q : emitter->particles()) vyAtHalfSecond.push_back(q.vy);

  app.advance(500);
  const auto& coinsNow = emitter->particles();
  EXPECT_GE(coinsNow.size(), 31u);
  EXPECT_LE(coinsNow.size(), 32u);
  Range speed, angle, x0;
  for (std::size_t i = 0; i < coinsNow.size(); ++i) {
    const auto& q = coinsNow[i];
    const Launch l = launchOf(q, 1540);
    speed.add(l.speed);
    angle.add(l.angle);
    x0.add(l.x0);
    EXPECT_NEAR(q.size, 30 + 10 * l.age, 1e-6);
    EXPECT_NEAR(q.rotation, -272 + 272.0 / 3 * l.age, 1e-6);
    if (i < vyAtHalfSecond.size()) {
      EXPECT_NEAR(q.vy - vyAtHalfSecond[i], 1540 * 0.5, 1e-6) << "coin " << i;
    }
  }
  EXPECT_GE(speed.lo, 1570 - 1e-9);
  EXPECT_LE(speed.hi, 1630 + 1e-9);
  EXPECT_GT(speed.hi - speed.lo, 30) << "the speeds vary";
  EXPECT_GE(angle.lo, -95 - 1e-9);
  EXPECT_LE(angle.hi, -85 + 1e-9);
  EXPECT_GE(x0.lo, -144 - 1e-6);
  EXPECT_LE(x0.hi, 144 + 1e-6);
  EXPECT_GT(x0.hi - x0.lo, 220) << "the coins leave from across the strip";

  app.advance(1000);  // 2 s: the emission is over
  EXPECT_EQ(emitter->particles().size(), 63u);
  app.advance(999);
  EXPECT_EQ(emitter->particles().size(), 63u) << "none dies before 3 s";
  // The coins came within about 40 to 110 units of the top edge; the first one peaked
  // just after 1 s.
  EXPECT_GT(highest, 30);
  EXPECT_LT(highest, 110);
  EXPECT_LT(firstPeak, 110);
  EXPECT_GT(firstPeakAt, 1000);
  EXPECT_LT(firstPeakAt, 1100);

  app.advance(901);  // 3.9 s: the coins of the first 0.9 s have gone, the rest fall
  EXPECT_GE(emitter->particles().size(), 34u);
  EXPECT_LE(emitter->particles().size(), 36u);
  for (const auto& q : emitter->particles()) EXPECT_GT(emitter->y + q.y, 400) << "back below the middle";
}

// A jackpot's shower from one emitter (240, -100): coins start at under 100 units a
// second from a 768-unit-wide strip and fall under a gravity of 2000, turning; 70 at
// most, each living 3 s, so 46 in the 2 s of emission. They grow from 93 to 114 units.
TEST_F(CoinExplodeTest, AShowersCoinsFallThroughTheScreenInAboutASecond) {
  coins.rain(1, 4000, 70);
  const auto emitter = coins.emitters().front();
  app.advance(500);
  ASSERT_FALSE(emitter->particles().empty());
  for (const auto& q : emitter->particles()) {
    // Each coin has fallen about 1000 t^2 units in its t seconds, give or take its
    // starting speed.
    const double age = 3 - q.timeToLive;
    EXPECT_NEAR(q.y, 1000 * age * age, 100 * age + 20) << age << " s old";
  }
  // The first, about half a second old, is in the top third of the screen.
  EXPECT_GT(emitter->y + emitter->particles().front().y, 100);
  EXPECT_LT(emitter->y + emitter->particles().front().y, 800.0 / 3);

  app.advance(500);
  std::vector<double> vyAtOneSecond;
  for (const auto& q : emitter->particles()) vyAtOneSecond.push_back(q.vy);
  app.advance(1000);
  const auto& all = emitter->particles();
  const std::size_t born = all.size();
  EXPECT_GE(born, 46u);
  EXPECT_LE(born, 47u);
  Range speed, x0, turn, slant;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& q = all[i];
    const Launch l = launchOf(q, 2000);
    speed.add(l.speed);
    // Up or down (a speed below 0 turns a coin round): within 25 degrees of vertical.
    if (l.speed > 5) slant.add(std::abs(90 - std::abs(l.angle)));
    x0.add(l.x0);
    if (l.age > 0.1) turn.add((q.rotation + 272) / l.age);
    EXPECT_NEAR(q.size, 93 + 7 * l.age, 1e-6);
    if (i < vyAtOneSecond.size()) {
      EXPECT_NEAR(q.vy - vyAtOneSecond[i], 2000, 1e-6) << "coin " << i;
    }
    // A coin a second old is leaving the bottom of the screen.
    if (l.age > 0.95) {
      EXPECT_GT(emitter->y + q.y, 780) << l.age << " s old";
    }
  }
  EXPECT_LE(speed.hi, 100 + 1e-9);
  EXPECT_GT(speed.hi, 85) << "starting speeds reach up to 100";
  EXPECT_LE(slant.hi, 25 + 1e-6);
  EXPECT_GT(slant.hi, 21) << "the directions spread 25 degrees either side of vertical";
  EXPECT_GE(x0.lo, -384 - 1e-6);
  EXPECT_LE(x0.hi, 384 + 1e-6);
  EXPECT_GT(x0.hi - x0.lo, 0.85 * 768) << "the coins leave from across the strip";
  // Turning: 272 degrees over the life plus -100 +- 170 degrees a second of spin.
  EXPECT_GE(turn.lo, 272.0 / 3 - 270 - 1e-6);
  EXPECT_LE(turn.hi, 272.0 / 3 + 70 + 1e-6);
  EXPECT_GT(turn.hi - turn.lo, 0.8 * 340) << "each coin turns at its own rate";
  EXPECT_NEAR((turn.lo + turn.hi) / 2, 272.0 / 3 - 100, 15);

  app.advance(900);  // 2.9 s: no coin has come since 2 s, none has gone yet
  EXPECT_EQ(emitter->particles().size(), born);
}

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

#include "slot/random_source.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace dn7::slot {
namespace {

TEST(RandomSource, SeedFromClockIsTheClockMadeOdd) {
  const struct {
    std::int64_t seconds, seed;
  } cases[] = {{1767225600, 1767225601}, {1767225601, 1767225601}, {0, 1}, {-4, -3}};
  for (const auto& c : cases) EXPECT_EQ(seedFromClock(c.seconds), c.seed) << c.seconds;
}

TEST(RandomSource, XoshiroMatchesTheReferenceSequence) {
  // Published first outputs of xoshiro256** from the state {1, 2, 3, 4}.
  auto r = Xoshiro256Random::fromState({1, 2, 3, 4});
  const std::uint64_t expected[] = {11520, 0, 1509978240, 1215971899390074240ULL,
                                    1216172134540287360ULL, 607988272756665600ULL};
  for (std::uint64_t e : expected) EXPECT_EQ(r.next(), e);
}

TEST(RandomSource, WholeDrawsCoverTheRangeEvenly) {
  Xoshiro256Random r(12345);
  // Both ends reached, nothing outside, and a chi-square over 3 values well inside the
  // 0.1 % tail (13.8 for two degrees of freedom).
  std::array<int, 3> counts{};
  constexpr int kDraws = 90000;
  for (int i = 0; i < kDraws; ++i) {
    const int v = r.random(1, 3);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 3);
    ++counts[v - 1];
  }
  double chi2 = 0;
  for (int c : counts) chi2 += std::pow(c - kDraws / 3.0, 2) / (kDraws / 3.0);
  EXPECT_LT(chi2, 13.8);

  // Odd ranges and the extremes of int stay inside.
  for (int i = 0; i < 1000; ++i) {
    const int v = r.random(-5, 92);
    EXPECT_TRUE(v >= -5 && v <= 92) << v;
    const int w = r.random(INT32_MIN, INT32_MAX - 1);
    EXPECT_LT(w, INT32_MAX);
  }
  EXPECT_EQ(r.random(7, 7), 7);
}

TEST(RandomSource, RealDrawsLieInTheHalfOpenUnitInterval) {
  Xoshiro256Random r(99);
  double sum = 0, low = 1, high = 0;
  constexpr int kDraws = 100000;
  for (int i = 0; i < kDraws; ++i) {
    const double u = r.random();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    sum += u;
    low = std::min(low, u);
    high = std::max(high, u);
  }
  EXPECT_NEAR(sum / kDraws, 0.5, 0.005);
  EXPECT_LT(low, 0.001);
  EXPECT_GT(high, 0.999);
}

// randomBelow(thresholdOf(p)) must answer exactly as random() < p. The real draw is
// k * 2^-53, so the answer is checked for the draws k around each threshold, where an
// off-by-one would show, and along a stream of ordinary draws.
TEST(RandomSource, RandomBelowAnswersAsTheRealDraw) {
  const double ps[] = {0.0, 0.5, 0.18, 0.17, 0.26, 0.4, 0x1p-53, std::nextafter(0x1p-53, 1.0),
                       3 * 0x1p-54, 1e-300, std::nextafter(1.0, 0.0), 1.0, 2.0, -0.5,
                       std::nan("")};
  constexpr std::uint64_t kTop = std::uint64_t{1} << 53;
  for (double p : ps) {
    const std::uint64_t t = Xoshiro256Random::thresholdOf(p);
    ASSERT_LE(t, kTop) << p;
    for (std::uint64_t k : {t - 1, t, t + 1}) {
      if (k >= kTop) continue;  // no draw (t - 1 wraps when t is 0)
      EXPECT_EQ(k < t, static_cast<double>(k) * 0x1p-53 < p) << p << " k " << k;
    }
    Xoshiro256Random a(7), b(7);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.randomBelow(t), b.random() < p) << p << " " << i;
    EXPECT_EQ(a.next(), b.next()) << p;  // one draw each, no more
  }
  EXPECT_EQ(Xoshiro256Random::thresholdOf(0.5), kTop / 2);
  EXPECT_EQ(Xoshiro256Random::thresholdOf(std::nextafter(0x1p-53, 1.0)), 2u);
}

TEST(RandomSource, TheSeedDecidesTheStream) {
  Xoshiro256Random a(1), b(3), c(1);
  const std::uint64_t first = a.next();
  EXPECT_NE(first, b.next());
  EXPECT_EQ(first, c.next());
}

TEST(ScriptedRandom, FollowedScriptHasNoProblems) {
  ScriptedRandom s({Draw::realDraw(0.25), Draw::wholeDraw(1, 3, 2)});
  EXPECT_EQ(s.random(), 0.25);
  EXPECT_EQ(s.random(1, 3), 2);
  EXPECT_EQ(s.problems(), "");
}

TEST(ScriptedRandom, ReportsEveryWayOfLeavingTheScript) {
  {  // a draw of the other kind
    ScriptedRandom s({Draw::wholeDraw(1, 3, 2)});
    s.random();
    EXPECT_NE(s.problems().find("code asked random(), script has random(1, 3) = 2"), std::string::npos)
        << s.problems();
  }
  {  // the right kind with another range
    ScriptedRandom s({Draw::wholeDraw(0, 11, 4)});
    EXPECT_EQ(s.random(0, 10), 0);
    EXPECT_NE(s.problems().find("code asked random(0, 10)"), std::string::npos) << s.problems();
  }
  {  // one draw too many
    ScriptedRandom s({Draw::realDraw(0.5)});
    s.random();
    s.random(1, 3);
    EXPECT_NE(s.problems().find("draw 2: random(1, 3) past the end"), std::string::npos) << s.problems();
  }
  {  // draws left over
    ScriptedRandom s({Draw::realDraw(0.5), Draw::wholeDraw(1, 3, 1)});
    s.random();
    EXPECT_TRUE(s.failures().empty());
    EXPECT_NE(s.problems().find("1 scripted draws left unused, next: random(1, 3) = 1"),
              std::string::npos)
        << s.problems();
  }
  {  // a script that could never come from the real source
    ScriptedRandom s({Draw::realDraw(1.0), Draw::wholeDraw(1, 3, 4)});
    s.random();
    s.random(1, 3);
    EXPECT_EQ(s.failures().size(), 2u) << s.problems();
  }
}

}  // namespace
}  // namespace dn7::slot

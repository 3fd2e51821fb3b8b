#include "par_sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace dn7::slotmath {
namespace {

using namespace slot::symbols;

double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// The exact walk against figures worked out by hand from the generator's procedures.
TEST(ParSheet, ExactWalkMatchesClosedForms) {
  const slot::MachineData machine;
  const ExactPaylines exact = exactPaylines(machine);
  EXPECT_NEAR(sum(exact.random) + sum(exact.forced), 1.0, 1e-12);
  EXPECT_NEAR(exact.pForced, 0.18, 1e-15);
  EXPECT_NEAR(sum(exact.forced), 0.18, 1e-12);

  const int wilds = paylineIndex(lowWild, lowWild, lowWild);
  // Forced: the low-wild combination (8 of 93), then three wilds unless the 0.5 x 0.4 blank.
  EXPECT_NEAR(exact.forced[wilds], 0.18 * 8 / 93 * 0.8, 1e-12);
  // Random: a reel shows the low wild on its line when it is not displaced (1/2) and row 2
  // drew it: after a diamond in row 1 one of 8 ids is left, after another id one of 11.
  const double reel = 0.5 * (6.0 / 12 / 8 + 5.0 / 12 / 11);
  EXPECT_NEAR(exact.random[wilds], 0.82 * reel * reel * reel, 1e-12);
}

// The shipped machine's figures, exact. Any change to the pay table (at any bet), the
// generator's weights and chances or the forced-win procedures moves at least one of
// them; a change meant to happen updates them here on purpose.
TEST(ParSheet, ShippedMachineReturnAndHitFrequencyAtEachBet) {
  const ParSheet sheet = exactParSheet(slot::MachineData{}, PayoutRules{});
  ASSERT_EQ(sheet.bets.size(), 3u);
  const struct {
    std::int64_t bet;
    double rtp, hitFrequency, stddev;
  } golden[] = {
      {1, 20.54482953947994, 0.3835561462975934, 93.22764953278794},
      {2, 20.54482953947994, 0.3835561462975934, 93.22764953278794},
      {3, 48.024514661400936, 0.3835561462975934, 333.5115202103989},
  };
  for (std::size_t b = 0; b < 3; ++b) {
    const BetFigures& f = sheet.bets[b];
    SCOPED_TRACE(golden[b].bet);
    EXPECT_EQ(f.bet, golden[b].bet);
    EXPECT_NEAR(f.rtp, golden[b].rtp, 1e-10 * golden[b].rtp);
    EXPECT_NEAR(f.hitFrequency, golden[b].hitFrequency, 1e-12);
    EXPECT_NEAR(f.stddev, golden[b].stddev, 1e-10 * golden[b].stddev);
    EXPECT_EQ(f.pWheel, 0.0);
  }
  ASSERT_TRUE(sheet.pForced.has_value());
  EXPECT_NEAR(*sheet.pForced, 0.18, 1e-15);
}

TEST(ParSheet, ForcedSevenAlwaysPays) {
  // Only sevens forced: three sevens 83 %, two sevens and a wild 17 %, nothing else.
  slot::MachineData machine;
  machine.generatorSettings.combinationWeights = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  const ExactPaylines exact = exactPaylines(machine);
  const double three = exact.forced[paylineIndex(seven, seven, seven)] / exact.pForced;
  const double withWild = (exact.forced[paylineIndex(lowWild, seven, seven)] +
                           exact.forced[paylineIndex(seven, lowWild, seven)] +
                           exact.forced[paylineIndex(seven, seven, lowWild)]) /
                          exact.pForced;
  EXPECT_NEAR(three, 0.83, 1e-12);
  EXPECT_NEAR(withWild, 0.17, 1e-12);
}

TEST(ParSheet, TiersFollowThePayoutThresholds) {
  const PayoutRules rules;
  const struct {
    std::int64_t credits;
    Tier plain, doubled;
  } cases[] = {
      {0, Tier::none, Tier::none},         {160, Tier::none, Tier::none},
      {199, Tier::none, Tier::none},       {200, Tier::awesome, Tier::awesome},
      {240, Tier::awesome, Tier::awesome}, {270, Tier::awesome, Tier::none},
      {499, Tier::awesome, Tier::none},    {500, Tier::bigWin, Tier::bigWin},
      {1440, Tier::bigWin, Tier::bigWin},  {2500, Tier::jackpot, Tier::jackpot},
      {1250, Tier::bigWin, Tier::jackpot},  // doubled to exactly 2500
      {5000, Tier::jackpot, Tier::bigWin},  // doubled to 10000
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spinTier(c.credits, false, rules), c.plain) << c.credits;
    EXPECT_EQ(spinTier(c.credits, true, rules), c.doubled) << c.credits;
  }
}

// A seeded run of the real generator agrees with the exact sheet: the 99 % interval of
// the RTP holds the exact value, and the other figures lie within a few standard errors.
TEST(ParSheet, SimulationAgreesWithTheExactSheet) {
  const slot::MachineData machine;
  const PayoutRules rules;
  const ParSheet exact = exactParSheet(machine, rules);
  constexpr std::uint64_t kSpins = 400000;
  const ParSheet simulated = simulatedParSheet(machine, rules, 7, kSpins);
  ASSERT_EQ(exact.bets.size(), 3u);
  ASSERT_EQ(simulated.bets.size(), 3u);
  EXPECT_NEAR(sum(exact.paylines), 1.0, 1e-12);
  auto near = [](double sampled, double p) {
    return std::abs(sampled - p) <= 5 * std::sqrt(p * (1 - p) / kSpins) + 1e-12;
  };
  EXPECT_TRUE(near(simulated.pThreeLowWilds, exact.pThreeLowWilds));
  for (std::size_t b = 0; b < 3; ++b) {
    const BetFigures& e = exact.bets[b];
    const BetFigures& s = simulated.bets[b];
    ASSERT_TRUE(s.rtpInterval.has_value());
    EXPECT_LE((*s.rtpInterval)[0], e.rtp) << "bet " << e.bet;
    EXPECT_GE((*s.rtpInterval)[1], e.rtp) << "bet " << e.bet;
    EXPECT_TRUE(near(s.hitFrequency, e.hitFrequency)) << s.hitFrequency << " vs " << e.hitFrequency;
    for (int l = 0; l < slot::kPayLineCount; ++l)
      EXPECT_TRUE(near(s.lines[l].p, e.lines[l].p)) << slot::payLineName(static_cast<slot::PayLine>(l));
    for (int t = 0; t < kTierCount; ++t) {
      EXPECT_TRUE(near(s.tiers[t].p, e.tiers[t].p)) << tierName(static_cast<Tier>(t));
      EXPECT_TRUE(near(s.tiers[t].pDoubleCredits, e.tiers[t].pDoubleCredits));
    }
  }
  // Each pay-table line's share adds up to the RTP.
  double shares = 0;
  for (const auto& line : exact.bets[0].lines) shares += line.rtp;
  EXPECT_NEAR(shares, exact.bets[0].rtp, 1e-9);
}

}  // namespace
}  // namespace dn7::slotmath

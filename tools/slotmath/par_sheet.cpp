/*
 * Turns a slot machine's data into payline probabilities and prices them per bet, by exact
 * enumeration or by seeded simulation. The exact route runs the result generator on a TreeWalk in
 * place of a random source, splits spins into random and forced ones, and sums path probabilities
 * into one table per kind. The simulated route counts nudged spins instead. Both end in a vector
 * indexed by paylineIndex, which betFigures normalises and prices payline by payline. In the exact
 * route the forced chance must be known first, since it weights both tables.
 */
#include "par_sheet.h"

#include <cmath>
#include <unordered_map>
#include <utility>

#include "slot/nudge_rule.h"
#include "slot/result_generator.h"
#include "tree_walk.h"

namespace dn7::slotmath {

using slot::Column;
using slot::SpinResult;
using slot::SymbolId;
namespace symbols = slot::symbols;

namespace {

// Indexed by outcome, so the order must follow the symbol ids and there must be an entry for each
// id below kOutcomes; outcomeName checks only against kOutcomes.
constexpr const char* kSymbolNames[] = {
    "blank",     "diamond1Up", "diamond1Down", "diamond2Up", "diamond2Down",
    "diamond3Down", "diamond3Up", "bar2",      "bar3",       "seven",
    "bar1",      "cherry",     "lowWild",      "highWild",   "extraSeven",
};

// 99 % two-sided normal quantile.
constexpr double kZ99 = 2.5758293035489004;

// Without a nudge, a displaced reel ends as a blank and any other reel shows its payline row.
int reelOutcome(const Column& column, bool displaced) {
  const auto nudge = slot::nudgeFor(column, displaced);
  if (!nudge) return displaced ? kBlank : column[slot::kPaylineRow];
  return *nudge == slot::NudgeDirection::up ? column[slot::kBottomRow] : column[slot::kPaylineRow];
}

// Partial results as map keys: 4 bits per position (ids -1 to 14), 1 bit per flag.
std::uint64_t pack(const SpinResult& r) {
  // Adding 1 maps id -1 to 0, so each id fits one base-16 digit; an id above 14 would carry into
  // its neighbour and make different results share a key.
  std::uint64_t key = 0;
  for (const Column& c : r.reels)
    for (SymbolId id : c) key = key * 16 + static_cast<std::uint64_t>(id + 1);
  for (bool f : r.undisplacedReel) key = key * 2 + (f ? 1 : 0);
  return key;
}

SpinResult unpack(std::uint64_t key) {
  SpinResult r;
  // Reads the key from its low end, so flags come off before symbols and both in reverse order.
  // Any change to the layout in pack must be mirrored here.
  for (int i = slot::kReelCount - 1; i >= 0; --i) {
    r.undisplacedReel[i] = key & 1;
    key >>= 1;
  }
  for (int reel = slot::kReelCount - 1; reel >= 0; --reel)
    for (int row = slot::kRowCount - 1; row >= 0; --row) {
      r.reels[reel][row] = static_cast<SymbolId>(key % 16) - 1;
      key /= 16;
    }
  return r;
}

using Outcomes = std::array<double, kOutcomes>;
using StateMap = std::unordered_map<std::uint64_t, double>;

// The three reels are independent: the chance of a payline is the product of the reels'.
void addProduct(std::vector<double>& paylines, double weight, const Outcomes& a,
                const Outcomes& b, const Outcomes& c) {
  // Adds to the table rather than overwriting it, so many partial results can pile onto the same
  // payline. The zero checks only skip work: those products would add nothing.
  for (int i = 0; i < kOutcomes; ++i) {
    if (a[i] == 0) continue;
    for (int j = 0; j < kOutcomes; ++j) {
      if (b[j] == 0) continue;
      const double ab = weight * a[i] * b[j];
      for (int k = 0; k < kOutcomes; ++k)
        if (c[k] != 0) paylines[paylineIndex(i, j, k)] += ab * c[k];
    }
  }
}

// Every value the generator compares a real draw with has to be listed. TreeWalk answers with the
// lower end of an interval, so a missing threshold would leave two different branches merged into
// one and skew the probabilities. Order and duplicates don't matter, as TreeWalk sorts and removes
// repeats.
std::vector<double> machineThresholds(const slot::MachineData& machine) {
  const auto& g = machine.generatorSettings;
  return {g.forcedResultOdds, g.lowWildChancePerReel, g.highWildChancePerReel,
          slot::kLowWildBlankChance, slot::kCoinHeads};
}

}  // namespace

// Inverse of paylineIndex. With 15 outcomes, index 258 gives 258 / 225 = 1, then 17 % 15 = 2, then
// 258 % 15 = 3, and 1, 2, 3 packs back to 258.
std::array<int, 3> paylineOf(int index) {
  return {index / (kOutcomes * kOutcomes), (index / kOutcomes) % kOutcomes, index % kOutcomes};
}

// A set undisplacedReel flag means the reel counts as a blank, whatever symbol its payline row
// holds.
int paylineIndexOf(const SpinResult& nudged) {
  int o[3];
  for (int r = 0; r < 3; ++r)
    o[r] = nudged.undisplacedReel[r] ? kBlank : nudged.reels[r][slot::kPaylineRow];
  return paylineIndex(o[0], o[1], o[2]);
}

// Feeding the result to paylineIndexOf returns the same index. The rows off the payline are
// kEmpty, so pricing sees nothing but the payline.
SpinResult resultShowing(int index) {
  const auto o = paylineOf(index);
  SpinResult r;
  for (int i = 0; i < 3; ++i) {
    r.undisplacedReel[i] = o[i] == kBlank;
    r.reels[i] = {symbols::kEmpty, o[i] == kBlank ? symbols::kEmpty : o[i], symbols::kEmpty};
  }
  return r;
}

std::string outcomeName(int outcome) {
  return outcome >= 0 && outcome < kOutcomes ? kSymbolNames[outcome] : "?";
}

std::string paylineName(int index) {
  const auto o = paylineOf(index);
  return outcomeName(o[0]) + " " + outcomeName(o[1]) + " " + outcomeName(o[2]);
}

const char* tierName(Tier tier) {
  switch (tier) {
    case Tier::none: return "none";
    case Tier::awesome: return "awesome";
    case Tier::bigWin: return "bigWin";
    case Tier::jackpot: return "jackpot";
  }
  return "none";
}

Tier spinTier(std::int64_t credits, bool doubleCredits, const PayoutRules& rules) {
  if (credits <= 0) return Tier::none;
  const std::int64_t amount = doubleCredits ? 2 * credits : credits;
  const std::int64_t factor = doubleCredits ? 2 : 1;
  // The jackpot needs an exact match, tested on the amount after doubling. With the default 2500,
  // both 2500 credits plain and 2500 doubled to 5000 match, while 2600 plain falls through to the
  // big-win test.
  if (amount == rules.jackpotAmount || amount == 2 * rules.jackpotAmount) return Tier::jackpot;
  // Under double credits the thresholds double too, and an amount that passes the plain
  // big-win threshold but not the doubled one gets no tier at all.
  if (amount >= rules.bigwinAmount)
    return amount >= factor * rules.bigwinAmount ? Tier::bigWin : Tier::none;
  // With the default 200, 150 credits doubled make 300, which passes 200 but not 400, so the
  // result is none; 200 doubled make 400 and reach awesome.
  if (amount >= rules.awesomePayoutAmount)
    return amount >= factor * rules.awesomePayoutAmount ? Tier::awesome : Tier::none;
  return Tier::none;
}

ExactPaylines exactPaylines(const slot::MachineData& machine) {
  TreeWalk walk(machineThresholds(machine));
  // The generator draws from walk, so its drawing calls belong inside a forEachPath body. Walks
  // must not be nested, not even from a leaf, because they share one path and starting a new walk
  // clears it; that is why each step gathers its results in a map before the next begins.
  slot::BasicResultGenerator<TreeWalk> generator(machine, walk);
  ExactPaylines out;
  out.random.assign(kPaylines, 0.0);
  out.forced.assign(kPaylines, 0.0);

  // getResults: the first draw picks the kind of result.
  walk.forEachPath([&] { return generator.isForcedSpin(); },
                   [&](bool forced, double p) {
                     if (forced) out.pForced += p;
                   });

  // Random result: three independent columns, then three independent coins.
  double pDisplaced = 0;
  walk.forEachPath([&] { return generator.getRandomBool(); },
                   [&](bool heads, double p) {
                     if (heads) pDisplaced += p;
                   });
  // Each column's probability is split between displaced and not displaced, so every reel's
  // outcomes sum to 1.
  std::array<Outcomes, slot::kReelCount> randomReel{};
  for (int r = 0; r < slot::kReelCount; ++r) {
    walk.forEachPath([&] { return generator.getRandomColumn(r); },
                     [&](const Column& column, double p) {
                       randomReel[r][reelOutcome(column, true)] += p * pDisplaced;
                       randomReel[r][reelOutcome(column, false)] += p * (1 - pDisplaced);
                     });
  }
  // The weight makes this table sum to 1 - pForced; the forced table sums to pForced, so the two
  // can simply be added.
  addProduct(out.random, 1 - out.pForced, randomReel[0], randomReel[1], randomReel[2]);

  // Forced result, step by step as getForcedResult takes them, merging equal partial
  // results between steps: the combination, putSameValue, the combination's procedure.
  std::unordered_map<SymbolId, double> combinations;
  walk.forEachPath([&] { return generator.getForcedCombination(); },
                   [&](SymbolId c, double p) { combinations[c] += p; });

  const SpinResult empty = slot::ResultGenerator::emptyForcedResult();
  StateMap dressed;
  for (const auto& combination : combinations) {
    const SymbolId c = combination.first;
    const double pc = combination.second;
    StateMap same;
    walk.forEachPath(
        [&] {
          // The procedure changes its argument, so every path starts from a fresh copy. A leftover
          // from the previous path could alter the draws and break the replay.
          SpinResult r = empty;
          generator.putSameValue(r, c);
          return r;
        },
        [&](const SpinResult& r, double p) { same[pack(r)] += pc * p; });
    for (const auto& entry : same) {
      const SpinResult base = unpack(entry.first);
      const double ps = entry.second;
      walk.forEachPath(
          [&] {
            SpinResult r = base;
            generator.applyCombination(r, c);
            return r;
          },
          [&](const SpinResult& r, double p) { dressed[pack(r)] += ps * p; });
    }
  }

  // Completing the columns: each reel on its own, remembered by column and flag.
  std::unordered_map<std::uint64_t, Outcomes> completions;
  // Returns the outcome distribution of one partly filled column, walking it only the first time
  // that reel, flag and column are met. The returned reference stays valid while later calls
  // insert, since unordered_map never moves its elements.
  auto completion = [&](const Column& column, int reel, bool displaced) -> const Outcomes& {
    std::uint64_t key = static_cast<std::uint64_t>(reel) * 2 + (displaced ? 1 : 0);
    for (SymbolId id : column) key = key * 16 + static_cast<std::uint64_t>(id + 1);
    // A new entry starts with all outcomes at zero, ready for the leaf to add to.
    const auto emplaced = completions.try_emplace(key);
    const auto it = emplaced.first;
    if (emplaced.second) {
      walk.forEachPath(
          [&] {
            Column filled = column;
            generator.completeReel(filled, reel);
            return filled;
          },
          [&](const Column& filled, double p) { it->second[reelOutcome(filled, displaced)] += p; });
    }
    return it->second;
  };
  // Once the partial result is fixed, the reels are completed independently, so their
  // distributions can be multiplied instead of walking all three together.
  for (const auto& [key, p] : dressed) {
    const SpinResult r = unpack(key);
    const Outcomes& a = completion(r.reels[0], 0, r.undisplacedReel[0]);
    const Outcomes& b = completion(r.reels[1], 1, r.undisplacedReel[1]);
    const Outcomes& c = completion(r.reels[2], 2, r.undisplacedReel[2]);
    addProduct(out.forced, out.pForced * p, a, b, c);
  }
  out.pathsWalked = walk.pathsWalked();
  return out;
}

BetFigures betFigures(const std::vector<double>& paylines, std::int64_t bet,
                      const slot::MachineData& machine, const PayoutRules& rules,
                      std::optional<std::uint64_t> samples) {
  const slot::WinningsCalculator calculator(machine.winningCalculatorSettings);
  BetFigures f;
  f.bet = bet;
  double total = 0;
  for (double w : paylines) total += w;
  // An all-zero table, such as one from zero spins, returns figures with only the bet set and
  // avoids dividing by zero.
  if (total <= 0) return f;
  double second = 0;
  for (int i = 0; i < kPaylines; ++i) {
    if (paylines[i] == 0) continue;
    const double p = paylines[i] / total;
    const slot::PricedSpin priced = calculator.price(resultShowing(i), bet, rules.betAmounts);
    // Per credit bet: a payout of 30 credits on a bet of 3 counts as 10. A bet of zero is not
    // guarded against.
    const double x = static_cast<double>(priced.winnings.credits) / static_cast<double>(bet);
    f.rtp += p * x;
    second += p * x * x;
    // A wheel counts as a hit even when it pays no credits, but it adds nothing to the return
    // beyond the credits priced here.
    if (priced.winnings.credits > 0 || priced.winnings.wheel) f.hitFrequency += p;
    if (priced.winnings.wheel) f.pWheel += p;
    auto& line = f.lines[static_cast<int>(priced.line)];
    line.p += p;
    line.rtp += p * x;
    f.tiers[static_cast<int>(spinTier(priced.winnings.credits, false, rules))].p += p;
    f.tiers[static_cast<int>(spinTier(priced.winnings.credits, true, rules))].pDoubleCredits += p;
  }
  // Variance as the mean of the squares minus the square of the mean; rounding can push it
  // slightly below zero, which would make the root NaN.
  f.stddev = std::sqrt(std::max(0.0, second - f.rtp * f.rtp));
  if (samples && *samples > 1) {
    // The half width shrinks with the root of the spins: a deviation of 10 over 1,000,000 spins
    // gives about 2.576 * 10 / 1000 = 0.026.
    const double half = kZ99 * f.stddev / std::sqrt(static_cast<double>(*samples));
    f.rtpInterval = std::array<double, 2>{f.rtp - half, f.rtp + half};
  }
  return f;
}

namespace {

double threeLowWilds(const std::vector<double>& paylines) {
  const int i = paylineIndex(symbols::lowWild, symbols::lowWild, symbols::lowWild);
  double total = 0;
  for (double w : paylines) total += w;
  return total > 0 ? paylines[i] / total : 0;
}

}  // namespace

ParSheet exactParSheet(const slot::MachineData& machine, const PayoutRules& rules) {
  const ExactPaylines exact = exactPaylines(machine);
  ParSheet sheet;
  sheet.pForced = exact.pForced;
  sheet.paylines.resize(kPaylines);
  for (int i = 0; i < kPaylines; ++i) sheet.paylines[i] = exact.random[i] + exact.forced[i];
  sheet.pThreeLowWilds = threeLowWilds(sheet.paylines);
  // Already weighted by pForced, so this is a chance per spin, not per forced spin, and compares
  // directly with pThreeLowWilds.
  sheet.pThreeLowWildsForced =
      exact.forced[paylineIndex(symbols::lowWild, symbols::lowWild, symbols::lowWild)];
  for (std::int64_t bet : rules.betAmounts)
    sheet.bets.push_back(betFigures(sheet.paylines, bet, machine, rules));
  return sheet;
}

ParSheet simulatedParSheet(const slot::MachineData& machine, const PayoutRules& rules,
                           std::uint64_t seed, std::uint64_t spins) {
  // The seed alone drives the draws, so the same machine, rules, seed and spin count repeat the
  // same sheet.
  slot::Xoshiro256Random random(seed);
  slot::BasicResultGenerator<slot::Xoshiro256Random> generator(machine, random);
  std::vector<std::uint64_t> counts(kPaylines, 0);
  for (std::uint64_t i = 0; i < spins; ++i) {
    const SpinResult r = generator.getResults();
    // The nudge rule has to run before indexing, because paylineIndexOf reads the reels as they
    // stand.
    ++counts[paylineIndexOf(slot::applyNudgeRule(r).result)];
  }
  ParSheet sheet;
  sheet.spins = spins;
  sheet.paylines.resize(kPaylines);
  for (int i = 0; i < kPaylines; ++i)
    sheet.paylines[i] = spins ? static_cast<double>(counts[i]) / static_cast<double>(spins) : 0;
  sheet.pThreeLowWilds = threeLowWilds(sheet.paylines);
  // Passing spins adds the interval, from two spins upwards. pForced and pThreeLowWildsForced stay
  // unset, as the simulation doesn't track the kind of result.
  for (std::int64_t bet : rules.betAmounts)
    sheet.bets.push_back(betFigures(sheet.paylines, bet, machine, rules, spins));
  return sheet;
}

}  // namespace dn7::slotmath

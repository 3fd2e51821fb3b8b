// The par sheet of a machine: the probability of every payline after the nudges, of each
// line of the pay table and of each celebration tier, the hit frequency, the return per
// credit bet and its spread, at every bet. Exact figures come from walking every draw of
// the result generator's procedures; simulated ones from spins of the real generator.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "slot/machine_data.h"
#include "slot/spin_result.h"
#include "slot/winnings_calculator.h"

namespace dn7::slotmath {

// What a reel shows on the payline after the nudges: 0 for a blank (a reel left
// displaced), otherwise the payline id.
inline constexpr int kBlank = 0;
inline constexpr int kOutcomes = slot::symbols::kLastSymbol + 1;
inline constexpr int kPaylines = kOutcomes * kOutcomes * kOutcomes;

constexpr int paylineIndex(int a, int b, int c) { return (a * kOutcomes + b) * kOutcomes + c; }
std::array<int, 3> paylineOf(int index);
// The after-nudge payline of a (nudged or not) result.
int paylineIndexOf(const slot::SpinResult& nudged);
// A result that shows the payline, for pricing.
slot::SpinResult resultShowing(int index);
std::string paylineName(int index);
std::string outcomeName(int outcome);

// The values of the game configuration that the sheet needs. The sheet cannot read the
// game's configuration (the slot maths stand apart from the game), so these mirror its
// shipped values; the options of slotmath can change them.
struct PayoutRules {
  std::vector<std::int64_t> betAmounts{1, 2, 3};
  std::int64_t jackpotAmount = 2500;
  std::int64_t bigwinAmount = 500;
  std::int64_t awesomePayoutAmount = 200;
};

// Celebration of a spin's own payout (the first of its spin, from no bonus game).
enum class Tier { none, awesome, bigWin, jackpot };
inline constexpr int kTierCount = 4;
const char* tierName(Tier tier);
Tier spinTier(std::int64_t credits, bool doubleCredits, const PayoutRules& rules);

struct LineFigure {
  double p = 0;    // chance that this line decides a spin
  double rtp = 0;  // its share of the return per credit bet
};

struct TierFigure {
  double p = 0;              // chance per spin without double credits
  double pDoubleCredits = 0; // while double credits run (the payout is doubled)
};

struct BetFigures {
  std::int64_t bet = 1;
  double rtp = 0;           // credits paid per credit bet
  double stddev = 0;        // of the credits paid per credit bet, per spin
  double hitFrequency = 0;  // chance that a spin pays credits or the wheel
  double pWheel = 0;
  std::array<LineFigure, slot::kPayLineCount> lines{};
  std::array<TierFigure, kTierCount> tiers{};
  // Simulations only: the 99 % confidence interval of the RTP.
  std::optional<std::array<double, 2>> rtpInterval;
};

struct ParSheet {
  std::optional<double> pForced;         // exact sheets only
  double pThreeLowWilds = 0;             // three low wilds on the payline, any result
  std::optional<double> pThreeLowWildsForced;  // exact sheets: from forced results
  std::vector<double> paylines;          // chance of each payline index, sums to 1
  std::vector<BetFigures> bets;          // one per bet amount
  std::uint64_t spins = 0;               // simulations: how many spins
};

// Exact par sheet, by enumeration.
ParSheet exactParSheet(const slot::MachineData& machine, const PayoutRules& rules);

// Par sheet of `spins` spins of the real generator (getResults, the nudge rule, pricing)
// from the given seed.
ParSheet simulatedParSheet(const slot::MachineData& machine, const PayoutRules& rules,
                           std::uint64_t seed, std::uint64_t spins);

// The figures of one bet from a payline distribution (chances or counts). With `samples`
// (the number of spins behind counts) the 99 % interval of the RTP is added.
BetFigures betFigures(const std::vector<double>& paylines, std::int64_t bet,
                      const slot::MachineData& machine, const PayoutRules& rules,
                      std::optional<std::uint64_t> samples = std::nullopt);

// The exact distribution of paylines after the nudges, split by kind of result; each part
// already weighted by its kind's chance.
struct ExactPaylines {
  double pForced = 0;
  std::vector<double> random, forced;
  std::size_t pathsWalked = 0;
};
ExactPaylines exactPaylines(const slot::MachineData& machine);

}  // namespace dn7::slotmath

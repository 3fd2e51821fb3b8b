// Prices a stopped spin: from the payline after the nudges and the bet, the credits won,
// the wild multiplier and whether the wheel bonus is awarded. Only the payline pays.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "slot/machine_data.h"
#include "slot/spin_result.h"
#include "slot/symbols.h"

namespace dn7::slot {

struct Winnings {
  std::int64_t credits = 0;     // 0 when nothing is won
  std::int64_t multiplier = 1;  // product of the wild factors on the payline, set even on a loss
  bool jackpot = false;         // the wild-jackpot line decided
  bool wheel = false;           // the wheel bonus in place of credits

  friend bool operator==(const Winnings&, const Winnings&) = default;
};

// The line of the pay table that decided a spin, first that applies wins.
enum class PayLine {
  wildsJackpot,
  smallWilds,
  extraSevens,
  sevens,
  anySevens,
  barOne,
  barTwo,
  barThree,
  anyBar,
  tripleCherry,
  doubleCherry,
  singleCherry,
  none,
};
inline constexpr int kPayLineCount = static_cast<int>(PayLine::none) + 1;

const char* payLineName(PayLine line);

struct PricedSpin {
  Winnings winnings;
  PayLine line = PayLine::none;
};

namespace detail {

// The pricing only tells the ids on the line apart by what they count as, so a payline
// is one of 9 x 9 x 9 kinds: nothing (blank or unknown id), seven, extra seven, cherry,
// low wild, high wild, a bar of group 1, 2 or 3. Kind of each id; index 0 is the blank.
inline constexpr int kPaylineKindCount = 9;

constexpr std::array<std::uint8_t, symbols::kLastSymbol + 1> makePaylineKinds() {
  std::array<std::uint8_t, symbols::kLastSymbol + 1> k{};
  for (SymbolId id = 1; id <= symbols::kLastSymbol; ++id) {
    if (id == symbols::seven) k[id] = 1;
    else if (id == symbols::extraSeven) k[id] = 2;
    else if (id == symbols::cherry) k[id] = 3;
    else if (id == symbols::lowWild) k[id] = 4;
    else if (id == symbols::highWild) k[id] = 5;
    else if (barGroupOf(id) > 0) k[id] = static_cast<std::uint8_t>(5 + barGroupOf(id));
  }
  return k;
}
inline constexpr auto kPaylineKindOf = makePaylineKinds();

}  // namespace detail

// Prices by the rules of the pay table: count the payline (a displaced reel counts
// nothing), let wilds stand in, take the first line that applies, multiply by the wilds.
// Those rules only see what each payline id counts as, so they are worked out once per
// kind of payline when the calculator is built; a spin is then priced by lookup.
class WinningsCalculator {
 public:
  explicit WinningsCalculator(const WinningCalculatorSettings& payTable = {});

  // `bet` is the game's current bet; `betAmounts` the configured bet amounts, whose
  // count takes part in the pay-column rule.
  Winnings getWinnings(const SpinResult& result, std::int64_t bet,
                       std::span<const std::int64_t> betAmounts) const {
    return price(result, bet, betAmounts).winnings;
  }

  // getWinnings together with the line that decided. Inline, with the table built once:
  // out of line, the call and the copy of its answer cost as much as the lookup.
  PricedSpin price(const SpinResult& result, std::int64_t bet,
                   std::span<const std::int64_t> betAmounts) const {
    return priced_[payColumn(bet, betAmounts.size()) * kPaylineKinds + paylineKinds(result)];
  }

  // 0-based pay column: a bet of 1000 or more counts in thousands, exactly two bet amounts
  // shift the column by one. A column beyond the table (a bet the configuration does not
  // offer) is held to the nearest one, so no bet indexes outside the table.
  static int payColumn(std::int64_t bet, std::size_t betAmountCount) {
    std::int64_t column = bet;
    if (column >= 1000) column /= 1000;
    if (betAmountCount == 2) column += 1;
    return static_cast<int>(std::clamp<std::int64_t>(column, 1, 3)) - 1;
  }

 private:
  static constexpr int kKinds = detail::kPaylineKindCount;
  static constexpr int kPaylineKinds = kKinds * kKinds * kKinds;
  static constexpr int kPayColumns = 3;

  // The kind of a reel's payline. The index is computed, not branched on: whether a reel
  // is displaced is a coin toss per spin; a displaced reel or an unknown id is kind 0.
  static int kindOf(const SpinResult& result, int reel) {
    const auto id = static_cast<std::uint32_t>(result.reels[reel][kPaylineRow]);
    const bool counts =
        !result.undisplacedReel[reel] & (id <= static_cast<std::uint32_t>(symbols::kLastSymbol));
    return detail::kPaylineKindOf[id * counts];
  }
  static int paylineKinds(const SpinResult& result) {
    return (kindOf(result, 0) * kKinds + kindOf(result, 1)) * kKinds + kindOf(result, 2);
  }

  struct Decision {
    PayLine line = PayLine::none;
    bool multiplies = true;  // the multiplier applies to the credits of this line
    std::int64_t multiplier = 1;
  };
  Decision decide(const SpinResult& result) const;

  WinningCalculatorSettings payTable_;
  // Every kind of payline priced in every pay column, column by column, so pricing a spin
  // is one lookup (and a game that keeps its bet touches one third of the table).
  std::vector<PricedSpin> priced_;
};

}  // namespace dn7::slot

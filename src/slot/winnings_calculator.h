// Prices a stopped spin: from the payline after the nudges and the bet, the credits won,
// the wild multiplier and whether the wheel bonus is awarded. Only the payline pays.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "slot/machine_data.h"
#include "slot/spin_result.h"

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

  // getWinnings together with the line that decided.
  PricedSpin price(const SpinResult& result, std::int64_t bet,
                   std::span<const std::int64_t> betAmounts) const;

  // 0-based pay column: a bet of 1000 or more counts in thousands, exactly two bet amounts
  // shift the column by one. A column beyond the table (a bet the configuration does not
  // offer) is held to the nearest one, so no bet indexes outside the table.
  static int payColumn(std::int64_t bet, std::size_t betAmountCount);

 private:
  struct Decision {
    PayLine line = PayLine::none;
    bool multiplies = true;  // the multiplier applies to the credits of this line
    std::int64_t multiplier = 1;
  };
  Decision decide(const SpinResult& result) const;

  WinningCalculatorSettings payTable_;
  std::vector<Decision> decisions_;  // by kind of payline
  // Credits (or the wheel) of each line by pay column; lines without an entry pay 0.
  std::array<std::array<BarPay, 3>, kPayLineCount> lineCredits_{};
};

}  // namespace dn7::slot

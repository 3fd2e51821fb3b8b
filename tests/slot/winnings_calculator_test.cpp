/*
 * Builds three-reel results and checks what the calculator pays for them. The line() helper turns
 * three symbol ids into a spin result, the calculator prices it for a bet and a list of bet
 * amounts, and tables of cases compare credits, multiplier and pay line. The first test covers the
 * default pay table and the second the choice of column. The last two change a settings object
 * before building a calculator from it, to cover wheel and optional entries.
 */
#include "slot/winnings_calculator.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace dn7::slot {
namespace {

using namespace symbols;

// Marker rather than a symbol: line() treats an id of 0 as a displaced reel.
constexpr SymbolId kBlank = 0;
const std::vector<std::int64_t> kShippedBets{1, 2, 3};

// A result whose payline is the given ids; a blank is a displaced reel that still holds a
// paying seven in row 2, so only the flag can keep it off the line.
SpinResult line(SymbolId a, SymbolId b, SymbolId c) {
  SpinResult r;
  const SymbolId ids[] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    r.undisplacedReel[i] = ids[i] == kBlank;
    // The middle entry is the payline. The bar1 and cherry around it are fillers that match no
    // full line together, so reading a wrong row would change the priced result.
    r.reels[i] = {bar1, ids[i] == kBlank ? seven : ids[i], cherry};
  }
  return r;
}

// The expected credits are the final amount, with any multiplier already applied.
struct Case {
  SymbolId a, b, c;
  std::int64_t bet;
  std::int64_t credits, multiplier;
  PayLine line;
};

TEST(WinningsCalculator, ShippedPayTable) {
  // Each low wild contributes a factor of 3: seven, wild, seven at bet 1 pays 80 * 3 = 240, and
  // two wilds at bet 3 pay 240 * 9 = 2160. Three wilds report 27 but pay their table amount
  // unmultiplied, 800 or 9000. The multiplier is reported even when nothing is paid, as in the
  // single cherry and none rows.
  const Case cases[] = {
      {seven, seven, seven, 1, 80, 1, PayLine::sevens},
      {seven, lowWild, seven, 1, 240, 3, PayLine::sevens},
      {lowWild, lowWild, seven, 3, 2160, 9, PayLine::sevens},
      {lowWild, lowWild, lowWild, 3, 9000, 27, PayLine::smallWilds},
      {lowWild, lowWild, lowWild, 1, 800, 27, PayLine::smallWilds},
      {bar1, diamond2Up, bar3, 1, 5, 1, PayLine::anyBar},
      {bar1, lowWild, bar2, 1, 15, 3, PayLine::anyBar},
      {diamond1Down, bar1, lowWild, 1, 30, 3, PayLine::barOne},
      {diamond3Up, diamond3Down, bar3, 1, 40, 1, PayLine::barThree},
      {bar2, bar2, diamond2Up, 2, 50, 1, PayLine::barTwo},
      {lowWild, lowWild, bar3, 2, 720, 9, PayLine::barThree},
      {cherry, lowWild, lowWild, 1, 90, 9, PayLine::tripleCherry},
      {cherry, cherry, cherry, 3, 30, 1, PayLine::tripleCherry},
      {cherry, cherry, lowWild, 1, 30, 3, PayLine::tripleCherry},
      {cherry, cherry, bar2, 1, 5, 1, PayLine::doubleCherry},
      {cherry, cherry, kBlank, 1, 5, 1, PayLine::doubleCherry},
      {cherry, lowWild, kBlank, 1, 0, 3, PayLine::singleCherry},
      {cherry, seven, lowWild, 1, 0, 3, PayLine::singleCherry},
      {seven, bar1, lowWild, 1, 0, 3, PayLine::none},
      {lowWild, lowWild, kBlank, 1, 0, 9, PayLine::none},
      {seven, seven, kBlank, 1, 0, 1, PayLine::none},
      {kBlank, kBlank, kBlank, 1, 0, 1, PayLine::none},
  };
  const WinningsCalculator calculator;
  for (const Case& c : cases) {
    const PricedSpin p = calculator.price(line(c.a, c.b, c.c), c.bet, kShippedBets);
    const std::string what = std::to_string(c.a) + "," + std::to_string(c.b) + "," +
                             std::to_string(c.c) + " bet " + std::to_string(c.bet);
    EXPECT_EQ(p.winnings.credits, c.credits) << what;
    EXPECT_EQ(p.winnings.multiplier, c.multiplier) << what;
    EXPECT_EQ(p.line, c.line) << what;
    EXPECT_FALSE(p.winnings.jackpot || p.winnings.wheel) << what;
    // The short form must agree with the winnings part of price() for the same input.
    EXPECT_EQ(calculator.getWinnings(line(c.a, c.b, c.c), c.bet, kShippedBets), p.winnings);
  }
}

TEST(WinningsCalculator, PayColumn) {
  const struct {
    std::int64_t bet;
    std::size_t amounts;
    int column;  // 0-based
  } cases[] = {
      {1, 3, 0}, {2, 3, 1}, {3, 3, 2},
      {2000, 3, 1},       // thousands count as units
      {1, 2, 1},          // exactly two bet amounts shift by one
      {2, 2, 2}, {1000, 2, 1},
      {2500, 3, 1},       // a bet between thousands keeps its whole thousands
      {7, 3, 2}, {0, 3, 0}, {-3, 3, 0}, {3, 2, 2},  // held inside the table
  };
  for (const auto& c : cases)
    EXPECT_EQ(WinningsCalculator::payColumn(c.bet, c.amounts), c.column) << c.bet << "/" << c.amounts;

  const WinningsCalculator calculator;
  const std::vector<std::int64_t> two{1, 2};
  // Both calls land in column 1 by different routes, 2000 as two units and 1 through the
  // two-amount shift, so each pays 80 * 2 = 160.
  EXPECT_EQ(calculator.getWinnings(line(seven, seven, seven), 2000, kShippedBets).credits, 160);
  EXPECT_EQ(calculator.getWinnings(line(seven, seven, seven), 1, two).credits, 160);
}

TEST(WinningsCalculator, WheelEntryAwardsTheWheelInsteadOfCredits) {
  WinningCalculatorSettings table;
  // Only the first column changes. The wild still reports its factor of 3, although the wheel
  // replaces the credits.
  table.barTwo[0] = BarPay{.wheel = true};
  const WinningsCalculator calculator(table);
  const Winnings w = calculator.getWinnings(line(bar2, lowWild, diamond2Down), 1, kShippedBets);
  EXPECT_TRUE(w.wheel);
  EXPECT_EQ(w.credits, 0);
  EXPECT_EQ(w.multiplier, 3);
  // Other columns keep their credits.
  EXPECT_EQ(calculator.getWinnings(line(bar2, bar2, bar2), 2, kShippedBets),
            (Winnings{.credits = 50, .multiplier = 1}));
}

TEST(WinningsCalculator, OptionalEntriesForHighWildsAndExtraSevens) {
  WinningCalculatorSettings table;
  table.wildsJackpot = PayColumns{2500, 5000, 7500};
  table.extraSevens = PayColumns{100, 200, 300};
  table.anySevens = PayColumns{60, 120, 180};
  // The 5 is what a high wild contributes to the multiplier: low, high, low gives 3 * 5 * 3 = 45.
  // Without this entry a high wild still completes a seven line but adds no factor, so that line
  // pays 80 instead of 400.
  table.bigWilds = WildPayEntry{.pay = {1000, 2000, 3000}, .multiplier = 5};
  const WinningsCalculator with(table);
  const WinningsCalculator shipped;
  const struct {
    const char* what;
    SymbolId a, b, c;
    Winnings withEntries, withoutEntries;
  } cases[] = {
      {"wild jackpot, paid without the multiplier", lowWild, highWild, lowWild,
       {.credits = 2500, .multiplier = 45, .jackpot = true}, {.credits = 0, .multiplier = 9}},
      {"three extra sevens", extraSeven, extraSeven, extraSeven, {.credits = 100, .multiplier = 1},
       {.credits = 0, .multiplier = 1}},
      {"a wild joins the extra sevens when no seven is there", extraSeven, highWild, extraSeven,
       {.credits = 500, .multiplier = 5}, {.credits = 0, .multiplier = 1}},
      {"mixed sevens", seven, extraSeven, seven, {.credits = 60, .multiplier = 1},
       {.credits = 0, .multiplier = 1}},
      {"a high wild multiplies a seven line", seven, highWild, seven,
       {.credits = 400, .multiplier = 5}, {.credits = 80, .multiplier = 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with.getWinnings(line(c.a, c.b, c.c), 1, kShippedBets), c.withEntries) << c.what;
    EXPECT_EQ(shipped.getWinnings(line(c.a, c.b, c.c), 1, kShippedBets), c.withoutEntries) << c.what;
  }
}

}  // namespace
}  // namespace dn7::slot

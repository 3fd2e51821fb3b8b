/*
 * Checks which reels light up for a result and a given n, from a table of lines. line() builds
 * each result by filling the payline row and marking blanks as displaced, and the calculator's
 * answer is compared with the three expected flags. A second test goes through the ids to check
 * the bar and seven families.
 */
#include "slot/highlight_calculator.h"

#include <gtest/gtest.h>

namespace dn7::slot {
namespace {

using namespace symbols;

constexpr SymbolId kBlank = 0;

// A blank is a displaced reel holding a low wild in row 2, so only its flag keeps it dark.
SpinResult line(SymbolId a, SymbolId b, SymbolId c) {
  SpinResult r;
  const SymbolId ids[] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    // Despite its name, the flag is true for a displaced reel.
    r.undisplacedReel[i] = ids[i] == kBlank;
    r.reels[i] = {seven, ids[i] == kBlank ? lowWild : ids[i], seven};
  }
  return r;
}

// Without a uniform line, cherries and wilds light alone: bar2, bar2, cherry lights only reel 3,
// while seven, bar1, bar1 lights nothing.
TEST(HighlightCalculator, LightsByFamily) {
  const struct {
    int n;
    SymbolId a, b, c;
    Highlights lit;
  } cases[] = {
      {1, seven, kBlank, kBlank, {true, false, false}},
      {1, kBlank, seven, seven, {false, false, false}},
      {2, kBlank, lowWild, seven, {false, true, false}},
      {3, lowWild, kBlank, lowWild, {true, false, true}},
      {3, cherry, bar1, kBlank, {true, false, false}},
      {3, cherry, lowWild, bar2, {true, true, false}},
      {3, bar1, diamond2Up, bar3, {true, true, true}},
      {3, seven, lowWild, seven, {true, true, true}},
      {3, seven, bar1, bar1, {false, false, false}},
      {3, kBlank, kBlank, kBlank, {false, false, false}},
      // A wild seen first keeps the line uniform; reels beyond n stay dark.
      {2, lowWild, bar2, cherry, {true, true, false}},
      {3, lowWild, lowWild, lowWild, {true, true, true}},
      {3, bar2, bar2, cherry, {false, false, true}},
      {2, cherry, cherry, seven, {true, true, false}},
      {3, seven, extraSeven, highWild, {true, true, true}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HighlightCalculator::getHighlights(line(c.a, c.b, c.c), c.n), c.lit)
        << "n " << c.n << ": " << c.a << "," << c.b << "," << c.c;
}

TEST(HighlightCalculator, Families) {
  for (SymbolId id = 1; id <= kLastSymbol; ++id) {
    // Id 9 is the seven, which is why bar1 at 10 is named apart from the run 1 to 8.
    const bool bar = id <= 8 || id == bar1;
    EXPECT_EQ(HighlightCalculator::isBar(id), bar && id != seven) << id;
    EXPECT_EQ(HighlightCalculator::isSeven(id), id == seven || id == extraSeven) << id;
  }
}

}  // namespace
}  // namespace dn7::slot

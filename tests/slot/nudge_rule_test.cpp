/*
 * Runs the nudge rule on a table of spin results and compares the nudges, the payline and the
 * displaced flags with what is expected. A reel qualifies only when its flag is set: an Up diamond
 * in row 1 is nudged up onto the payline, and a Down diamond already stored in row 2 is nudged
 * down. Any other displaced reel keeps its flag and its symbols.
 */
#include "slot/nudge_rule.h"

#include <gtest/gtest.h>

#include <vector>

namespace dn7::slot {
namespace {

using namespace symbols;

TEST(NudgeRule, DisplacedReelsWithADiamondNextToTheLine) {
  const Column plain{seven, cherry, bar2};
  const struct {
    const char* what;
    SpinResult in;
    std::vector<Nudge> nudges;
    // An up nudge writes the row 1 diamond over row 2, as seven becomes diamond3Up; a down nudge
    // leaves the stored symbol and only clears the flag.
    std::array<SymbolId, 3> payline;  // after the nudges
    std::array<bool, 3> displaced;    // after the nudges
  } cases[] = {
      {"nothing displaced, diamonds in place", {{{{diamond1Up, cherry, bar1}, {bar1, diamond2Down, seven}, plain}}, {false, false, false}},
       {}, {cherry, diamond2Down, cherry}, {false, false, false}},
      {"reel 2 down", {{{plain, {seven, diamond2Down, cherry}, plain}}, {false, true, false}},
       {{1, NudgeDirection::down}}, {cherry, diamond2Down, cherry}, {false, false, false}},
      {"reel 1 up, reel 3 down",
       {{{{diamond3Up, seven, cherry}, plain, {bar1, diamond1Down, seven}}}, {true, false, true}},
       {{0, NudgeDirection::up}, {2, NudgeDirection::down}}, {diamond3Up, cherry, diamond1Down},
       {false, false, false}},
      {"Up diamond only in row 3 stays a blank", {{{plain, {seven, cherry, diamond2Up}, plain}}, {false, true, false}},
       {}, {cherry, cherry, cherry}, {false, true, false}},
      {"wrong diamonds for their rows", {{{{diamond1Down, seven, cherry}, {seven, diamond1Up, cherry}, plain}}, {true, true, false}},
       {}, {seven, diamond1Up, cherry}, {true, true, false}},
      {"Up and Down both qualify: up is taken",
       {{{plain, plain, {diamond2Up, diamond3Down, seven}}}, {false, false, true}},
       {{2, NudgeDirection::up}}, {cherry, cherry, diamond2Up}, {false, false, false}},
  };
  for (const auto& c : cases) {
    const NudgeOutcome out = applyNudgeRule(c.in);
    // Vector equality also fixes the order, which runs from the left reel to the right.
    EXPECT_EQ(std::vector<Nudge>(out.nudges().begin(), out.nudges().end()), c.nudges) << c.what;
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(out.result.reels[r][kPaylineRow], c.payline[r]) << c.what << " reel " << r;
      EXPECT_EQ(out.result.undisplacedReel[r], c.displaced[r]) << c.what << " reel " << r;
      // Rows 1 and 3 never change.
      EXPECT_EQ(out.result.reels[r][kBottomRow], c.in.reels[r][kBottomRow]) << c.what;
      // After an up nudge the diamond stands in rows 1 and 2, since it is copied and not moved.
      EXPECT_EQ(out.result.reels[r][kTopRow], c.in.reels[r][kTopRow]) << c.what;
    }
  }
}

}  // namespace
}  // namespace dn7::slot

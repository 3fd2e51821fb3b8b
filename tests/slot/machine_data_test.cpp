#include "slot/machine_data.h"

#include <gtest/gtest.h>

#include <numeric>

namespace dn7::slot {
namespace {

using namespace symbols;

TEST(MachineData, ReelTimingAndGeometry) {
  const MachineData m;
  const auto& reels = m.reelDefinition.reelData;
  const double stops[] = {1.3, 1.7, 2.1};
  for (int r = 0; r < 3; ++r) {
    EXPECT_DOUBLE_EQ(stopRequestTime(m.reelDefinition.spinAnimation, reels[r]), stops[r]) << r;
    EXPECT_DOUBLE_EQ(rowHeight(reels[r]), 97);
    EXPECT_DOUBLE_EQ(paylineY(reels[r]), 458);
    EXPECT_EQ(reels[r].items.itemsNumber, 12);
  }
  // The three windows sit side by side without overlapping.
  EXPECT_LT(reels[0].graphics.reelXPosition + reels[0].graphics.reelWidth, reels[1].graphics.reelXPosition);
  EXPECT_LT(reels[1].graphics.reelXPosition + reels[1].graphics.reelWidth, reels[2].graphics.reelXPosition);
}

TEST(MachineData, ForcedCombinationsAndGroups) {
  const GeneratorSettings g;
  EXPECT_EQ(std::accumulate(g.combinationWeights.begin(), g.combinationWeights.end(), 0), 93);
  // Never a forced 1-bar or high wild; only plain bars, sevens, cherries and low wilds.
  for (SymbolId id = 1; id <= 13; ++id) {
    const bool forced = id == bar2 || id == bar3 || id == seven || id == cherry || id == lowWild;
    EXPECT_EQ(g.combinationWeights[id - 1] > 0, forced) << id;
  }
  // Each group holds one Up diamond, one Down diamond and its plain bar.
  const std::pair<BarGroup, SymbolId> groups[] = {{bar1s, bar1}, {bar2s, bar2}, {bar3s, bar3}};
  for (const auto& [group, plain] : groups) {
    EXPECT_TRUE(isUpDiamond(upDiamondOf(group)));
    EXPECT_TRUE(isDownDiamond(downDiamondOf(group)));
    EXPECT_EQ(group[2], plain);
    for (SymbolId id : group) EXPECT_EQ(barGroupOf(id), barGroupOf(plain));
  }
  EXPECT_EQ(itemFrameName(7, false), "item7");
  EXPECT_EQ(itemFrameName(12, true), "item12lit");
}

}  // namespace
}  // namespace dn7::slot

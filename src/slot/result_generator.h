// Decides where the reels of a spin stop, before they move. A spin is either a random
// result, drawn reel by reel, or (with forcedResultOdds) a forced result built around a
// winning combination and dressed with near misses and wilds. Every procedure makes its
// draws in a fixed order; tests pin that order with ScriptedRandom, and the par sheet
// enumerates the same procedures step by step.
//
// Reels and rows are 0-based here (reelIndex 0 is the left reel); the draws that pick a
// reel, random(1, 3), give reel numbers 1 to 3 and are mapped to indices on use.
//
// Templated on the random source so a simulation can inline a concrete generator;
// ResultGenerator, on the RandomSource interface, is what the game uses.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "slot/machine_data.h"
#include "slot/random_source.h"
#include "slot/spin_result.h"
#include "slot/symbols.h"

namespace dn7::slot {

enum class WildKind { low, high };

// A forced low-wild result blanks one reel when this draw falls below it.
inline constexpr double kLowWildBlankChance = 0.4;
// getRandomBool: heads below this.
inline constexpr double kCoinHeads = 0.5;

namespace detail {
// A chance that a real draw is compared with. Every real draw of the generator is only
// compared with one, so on the xoshiro source the comparison is made on the integer draw
// (the same draw and the same answer, without the conversion to double).
struct Chance {
  double p = 0;
  std::uint64_t threshold = 0;  // Xoshiro256Random::thresholdOf(p)
  constexpr explicit Chance(double chance)
      : p(chance), threshold(Xoshiro256Random::thresholdOf(chance)) {}
};
}  // namespace detail

template <class Random>
class BasicResultGenerator {
 public:
  BasicResultGenerator(const MachineData& machine, Random& random);

  // One spin: draw u; u < forcedResultOdds gives a forced result, otherwise a random one.
  SpinResult getResults() { return isForcedSpin() ? getForcedResult() : getRandomResult(); }

  // The first draw of getResults.
  bool isForcedSpin() { return drawBelow(forcedOdds_); }

  // Three columns (reel 1, 2, 3), then three coins for the displaced flags.
  SpinResult getRandomResult();
  // One column of a random result: three different ids, never an Up with a Down diamond.
  Column getRandomColumn(int reelIndex) {
    Column column;
    drawRandomColumn(column, reelIndex);
    return column;
  }
  bool getRandomBool() { return drawBelow(kCoin); }

  SpinResult getForcedResult();
  // The combination of a forced result, before any other of its draws.
  // Same draw and same id as pickIndexByWeight(combinationWeights, maxItemsNumber_).
  SymbolId getForcedCombination();
  // A forced result's first state: every position empty, no reel displaced.
  static SpinResult emptyForcedResult();
  // After putSameValue: the procedure that belongs to the combination c.
  void applyCombination(SpinResult& result, SymbolId c);

  // Weighted pick over the first `count` weights (index 0 is id 1); returns an id.
  // The sum of those weights must be positive.
  SymbolId pickIndexByWeight(std::span<const int> weights, int count) {
    const int sum = weightSum(weights, count);
    assert(sum > 0);
    return idForDraw(weights, count, random_.random(0, sum - 1));
  }
  // The same pick when every weight is 0 or 1, the weights given as a set of ids (bit
  // id - 1): it draws random(0, S - 1) over the S ids in the set and returns the drawn
  // one in id order, exactly as pickIndexByWeight would. completeReel uses this form.
  SymbolId pickIndexFromSet(std::uint32_t ids);

  // Payline of every reel := id, then one low-wild and one high-wild attempt.
  void putSameValue(SpinResult& result, SymbolId id);
  void changeBar1(SpinResult& result) { changeBar(result, symbols::bar1s); }
  void changeBar2(SpinResult& result) { changeBar(result, symbols::bar2s); }
  void changeBar3(SpinResult& result) { changeBar(result, symbols::bar3s); }
  void changeLowWild(SpinResult& result);
  // One wild attempt: draws u, then k = random(1, 3), whatever the kind.
  void shouldShowWild(SpinResult& result, WildKind kind);
  // Fills the empty positions of a forced result's column, bottom to top.
  void completeReel(Column& column, int reelIndex);

  bool canShowLowWild(int reelIndex) const { return canShowLowWild_[reelIndex]; }
  bool canShowHighWild(int reelIndex) const { return canShowHighWild_[reelIndex]; }

 private:
  // The concrete xoshiro source, whose draws inline (the simulation's generator).
  static constexpr bool kInlineDraws = std::is_same_v<Random, Xoshiro256Random>;

  using Chance = detail::Chance;
  static constexpr Chance kCoin{kCoinHeads};
  static constexpr Chance kLowWildBlank{kLowWildBlankChance};
  // random() < chance.p.
  bool drawBelow(const Chance& chance) {
    if constexpr (kInlineDraws)
      return random_.randomBelow(chance.threshold);
    else
      return random_.random() < chance.p;
  }

  void changeBar(SpinResult& result, const symbols::BarGroup& group);
  int itemsNumber(int reelIndex) const { return itemsNumber_[reelIndex]; }
  // getRandomColumn written straight into its place: a column built in a temporary and
  // copied out is three narrow stores read back by one wide load, which stalls.
  void drawRandomColumn(Column& column, int reelIndex);
  static int weightSum(std::span<const int> weights, int count);
  // The id that the walk of pickIndexByWeight gives for the draw v.
  static SymbolId idForDraw(std::span<const int> weights, int count, int v);

  // Every way a random column can be drawn, as a tree: a node's children are the ids
  // still available for the next row, in id order. Walking it makes the same draws and
  // the same picks as weighing the ids afresh for every row, in a fraction of the time.
  struct ColumnNode {
    std::uint16_t first = 0;  // index of the first child
    std::uint8_t count = 0;   // number of children: the S of random(0, S - 1)
    std::uint8_t id = 0;      // the id this node puts on its row
  };
  // The trees of all reels in one array (a node's `first` indexes it); reels with the
  // same items share one tree, so the walk touches a third of the memory.
  using ColumnTree = std::vector<ColumnNode>;
  // Appends the tree of a reel with these items; returns the index of its root.
  static std::uint16_t buildColumnTree(int itemsNumber, ColumnTree& tree);

  Random& random_;
  GeneratorSettings settings_;
  Chance forcedOdds_{settings_.forcedResultOdds};
  Chance lowWildChance_{settings_.lowWildChancePerReel};
  Chance highWildChance_{settings_.highWildChancePerReel};
  std::array<int, kReelCount> itemsNumber_{};
  ColumnTree columnTree_;
  std::array<std::uint16_t, kReelCount> columnRoot_{};
  int maxItemsNumber_ = 0;
  // The forced combination of every value of its draw, worked out by the walk of
  // pickIndexByWeight when the generator is built: a lookup per forced spin instead of a
  // walk whose exit, on random data, is mispredicted. Empty when the weights sum to more
  // than kMaxCombinationTable; getForcedCombination then walks.
  static constexpr int kMaxCombinationTable = 4096;
  std::vector<std::uint8_t> combinationOfDraw_;
  // Which wilds each reel can show: a wild id beyond the reel's items is not on its strip.
  std::array<bool, kReelCount> canShowLowWild_{};
  std::array<bool, kReelCount> canShowHighWild_{};
};

using ResultGenerator = BasicResultGenerator<RandomSource>;

// ---------------------------------------------------------------------------------------

template <class Random>
BasicResultGenerator<Random>::BasicResultGenerator(const MachineData& machine, Random& random)
    : random_(random), settings_(machine.generatorSettings) {
  for (int r = 0; r < kReelCount; ++r) {
    const int items = machine.reelDefinition.reelData[r].items.itemsNumber;
    // A column needs three distinct ids even after one diamond has excluded the three
    // opposite ones, and no id beyond the last symbol exists.
    assert(items >= 7 && items <= symbols::kLastSymbol);
    itemsNumber_[r] = std::clamp(items, 7, static_cast<int>(symbols::kLastSymbol));
    maxItemsNumber_ = std::max(maxItemsNumber_, itemsNumber_[r]);
    canShowLowWild_[r] = symbols::lowWild <= itemsNumber_[r];
    canShowHighWild_[r] = symbols::highWild <= itemsNumber_[r];
    columnRoot_[r] = r > 0 && itemsNumber_[r] == itemsNumber_[r - 1]
                         ? columnRoot_[r - 1]
                         : buildColumnTree(itemsNumber_[r], columnTree_);
  }
  maxItemsNumber_ = std::min(maxItemsNumber_, static_cast<int>(settings_.combinationWeights.size()));
  const int sum = weightSum(settings_.combinationWeights, maxItemsNumber_);
  if (sum > 0 && sum <= kMaxCombinationTable) {
    combinationOfDraw_.resize(static_cast<std::size_t>(sum));
    for (int v = 0; v < sum; ++v)
      combinationOfDraw_[v] =
          static_cast<std::uint8_t>(idForDraw(settings_.combinationWeights, maxItemsNumber_, v));
  }
}

template <class Random>
int BasicResultGenerator<Random>::weightSum(std::span<const int> weights, int count) {
  assert(count >= 1 && static_cast<std::size_t>(count) <= weights.size());
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += weights[i];
  return sum;
}

template <class Random>
SymbolId BasicResultGenerator<Random>::idForDraw(std::span<const int> weights, int count, int v) {
  int index = 0;
  // v < sum, so the walk stops within the first `count` weights.
  while (index < count - 1 && weights[index] <= v) {
    v -= weights[index];
    ++index;
  }
  return index + 1;
}

template <class Random>
SymbolId BasicResultGenerator<Random>::getForcedCombination() {
  if (combinationOfDraw_.empty())
    return pickIndexByWeight(settings_.combinationWeights, maxItemsNumber_);
  return combinationOfDraw_[random_.random(0, static_cast<int>(combinationOfDraw_.size()) - 1)];
}

namespace detail {

constexpr std::uint32_t idBit(SymbolId id) { return 1u << (id - 1); }
constexpr std::uint32_t kUpDiamondSet = idBit(symbols::diamond1Up) | idBit(symbols::diamond2Up) |
                                        idBit(symbols::diamond3Up);
constexpr std::uint32_t kDownDiamondSet = idBit(symbols::diamond1Down) |
                                          idBit(symbols::diamond2Down) |
                                          idBit(symbols::diamond3Down);

// The ids 1 to count, each with weight 1.
constexpr std::uint32_t allIds(int count) { return (1u << count) - 1; }

// The ids that an id on a column takes out of the later draws: itself, and for a diamond
// the three diamonds of the other direction. Index 0 (an empty position) takes nothing.
constexpr std::array<std::uint32_t, symbols::kLastSymbol + 1> makeExclusions() {
  std::array<std::uint32_t, symbols::kLastSymbol + 1> out{};
  for (SymbolId id = 1; id <= symbols::kLastSymbol; ++id)
    out[id] = idBit(id) | (isUpDiamond(id) ? kDownDiamondSet : 0) |
              (isDownDiamond(id) ? kUpDiamondSet : 0);
  return out;
}
inline constexpr auto kExclusions = makeExclusions();

// Bit counts and bit positions of every byte, so a pick from a set of ids is two table
// reads instead of a walk (the walk's unpredictable exit is what a spin spends most on).
struct ByteTables {
  std::array<std::uint8_t, 256> count{};
  std::array<std::array<std::uint8_t, 8>, 256> nth{};  // position of the k-th set bit
};

constexpr ByteTables makeByteTables() {
  ByteTables t;
  for (int b = 0; b < 256; ++b) {
    int k = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (b & (1 << bit)) t.nth[b][k++] = static_cast<std::uint8_t>(bit);
    t.count[b] = static_cast<std::uint8_t>(k);
  }
  return t;
}

inline constexpr ByteTables kByteTables = makeByteTables();

constexpr int countIds(std::uint32_t set) {
  return kByteTables.count[set & 0xff] + kByteTables.count[(set >> 8) & 0xff];
}

// Position (0-based) of the v-th set bit of a set of at most 16 ids.
// Computed without a branch: whether v lies in the high byte is a coin toss per pick,
// and a mispredicted branch would cost more than the rest of the pick.
constexpr int nthSetBit(std::uint32_t set, int v) {
  const int inLow = kByteTables.count[set & 0xff];
  const int high = static_cast<int>(static_cast<std::uint32_t>(inLow - v - 1) >> 31);  // v >= inLow
  const std::uint32_t byte = (set >> (8 * high)) & 0xff;
  return 8 * high + kByteTables.nth[byte][(v - inLow * high) & 7];
}

}  // namespace detail

template <class Random>
SymbolId BasicResultGenerator<Random>::pickIndexFromSet(std::uint32_t ids) {
  const int sum = detail::countIds(ids);
  assert(sum > 0);
  return detail::nthSetBit(ids, random_.random(0, sum - 1)) + 1;
}

template <class Random>
std::uint16_t BasicResultGenerator<Random>::buildColumnTree(int itemsNumber, ColumnTree& tree) {
  const std::size_t root = tree.size();
  tree.emplace_back();
  // Breadth first: the nodes of one row, each with the ids it leaves for the next.
  std::vector<std::pair<std::size_t, std::uint32_t>> level{{root, detail::allIds(itemsNumber)}};
  for (int row = 0; row < kRowCount; ++row) {
    std::vector<std::pair<std::size_t, std::uint32_t>> next;
    for (const auto& [node, ids] : level) {
      const int count = detail::countIds(ids);
      assert(count > 0 && tree.size() + count < 65536);
      tree[node].first = static_cast<std::uint16_t>(tree.size());
      tree[node].count = static_cast<std::uint8_t>(count);
      for (int k = 0; k < count; ++k) {
        const SymbolId id = detail::nthSetBit(ids, k) + 1;
        next.emplace_back(tree.size(), ids & ~detail::kExclusions[id]);
        tree.push_back(ColumnNode{.id = static_cast<std::uint8_t>(id)});
      }
    }
    level = std::move(next);
  }
  return static_cast<std::uint16_t>(root);
}

// Declared inline, as shouldShowWild, so that the three calls of a random result inline
// (without the keyword they stay calls once the rows are written out).
template <class Random>
inline void BasicResultGenerator<Random>::drawRandomColumn(Column& column, int reelIndex) {
  // Each row: pick among the ids left, take out the id and, for a diamond, the diamonds
  // of the other direction (the tree holds what is left after each pick).
  const ColumnNode* tree = columnTree_.data();
  const ColumnNode* node = tree + columnRoot_[reelIndex];
  auto drawRow = [&](int row) {
    node = tree + node->first + random_.random(0, node->count - 1);
    column[row] = node->id;
  };
  // With inlined draws the rows are written out: the loop is not unrolled at -O2, and its
  // counter and exit are a good part of the work of a row. Through the interface each
  // draw is a call that the compiler guesses and inlines at every site, and there the
  // written-out form is the slower one.
  static_assert(kRowCount == 3);
  if constexpr (kInlineDraws) {
    drawRow(0);
    drawRow(1);
    drawRow(2);
  } else {
    for (int row = 0; row < kRowCount; ++row) drawRow(row);
  }
}

template <class Random>
SpinResult BasicResultGenerator<Random>::getRandomResult() {
  // Written out, or not, like the rows of a column.
  SpinResult result;
  static_assert(kReelCount == 3);
  if constexpr (kInlineDraws) {
    drawRandomColumn(result.reels[0], 0);
    drawRandomColumn(result.reels[1], 1);
    drawRandomColumn(result.reels[2], 2);
    result.undisplacedReel[0] = getRandomBool();
    result.undisplacedReel[1] = getRandomBool();
    result.undisplacedReel[2] = getRandomBool();
  } else {
    for (int r = 0; r < kReelCount; ++r) drawRandomColumn(result.reels[r], r);
    for (int r = 0; r < kReelCount; ++r) result.undisplacedReel[r] = getRandomBool();
  }
  return result;
}

template <class Random>
SpinResult BasicResultGenerator<Random>::emptyForcedResult() {
  SpinResult result;
  for (auto& column : result.reels) column.fill(symbols::kEmpty);
  result.undisplacedReel.fill(false);
  return result;
}

template <class Random>
SpinResult BasicResultGenerator<Random>::getForcedResult() {
  SpinResult result = emptyForcedResult();
  const SymbolId c = getForcedCombination();
  putSameValue(result, c);
  applyCombination(result, c);
  static_assert(kReelCount == 3);
  completeReel(result.reels[0], 0);
  completeReel(result.reels[1], 1);
  completeReel(result.reels[2], 2);
  return result;
}

template <class Random>
void BasicResultGenerator<Random>::putSameValue(SpinResult& result, SymbolId id) {
  for (auto& column : result.reels) column[kPaylineRow] = id;
  shouldShowWild(result, WildKind::low);
  shouldShowWild(result, WildKind::high);
}

template <class Random>
void BasicResultGenerator<Random>::applyCombination(SpinResult& result, SymbolId c) {
  switch (c) {
    case symbols::bar1:
      changeBar1(result);
      break;
    case symbols::bar2:
      changeBar2(result);
      break;
    case symbols::bar3:
      changeBar3(result);
      break;
    case symbols::lowWild:
      // Heads keeps three low wilds: reel 1's last item is the low wild's id.
      if (getRandomBool())
        result.reels[2][kPaylineRow] = itemsNumber(0);
      else
        changeLowWild(result);
      break;
    case symbols::highWild:
      // A reel that cannot show the high wild shows its last item instead.
      for (int r = 0; r < kReelCount; ++r)
        if (itemsNumber(r) < symbols::highWild) result.reels[r][kPaylineRow] = itemsNumber(r);
      break;
    default:
      // Sets every payline back to c, undoing a wild of the first attempt, and tries again.
      putSameValue(result, c);
      break;
  }
}

// Declared inline so the compiler inlines it at its four to six calls per forced spin
// (without the keyword it keeps the calls, and the draws' state goes through memory).
template <class Random>
inline void BasicResultGenerator<Random>::shouldShowWild(SpinResult& result, WildKind kind) {
  // The draw u is compared at once: its only use is u < the chance of the kind.
  const bool below = drawBelow(kind == WildKind::low ? lowWildChance_ : highWildChance_);
  const int k = random_.random(1, 3) - 1;
  if (kind == WildKind::low) {
    // Selected rather than branched on: u is a fresh random number every attempt.
    const bool place = canShowLowWild_[k] & below;
    SymbolId& payline = result.reels[k][kPaylineRow];
    payline = place ? symbols::lowWild : payline;
    return;
  }
  // The high attempt asks reel 3 and places on the leftmost reel able to show it; k only
  // keeps the draws in step.
  if (canShowHighWild_[kReelCount - 1] && below) {
    for (int r = 0; r < kReelCount; ++r)
      if (canShowHighWild_[r]) {
        result.reels[r][kPaylineRow] = symbols::highWild;
        break;
      }
  }
}

template <class Random>
void BasicResultGenerator<Random>::changeBar(SpinResult& result, const symbols::BarGroup& group) {
  for (auto& column : result.reels) column[kPaylineRow] = group[random_.random(1, 3) - 1];
  const int p = random_.random(1, 3) - 1;
  if (getRandomBool()) {
    result.undisplacedReel[p] = true;
    if (getRandomBool()) {
      // Down variant: the Down diamond waits in row 2, just above the payline.
      result.reels[p][kPaylineRow] = downDiamondOf(group);
    } else {
      // Up variant: the Up diamond waits in row 1, just below; row 2 is drawn later.
      result.reels[p][kBottomRow] = upDiamondOf(group);
      result.reels[p][kPaylineRow] = symbols::kEmpty;
    }
  }
  shouldShowWild(result, WildKind::low);
  shouldShowWild(result, WildKind::high);
}

template <class Random>
void BasicResultGenerator<Random>::changeLowWild(SpinResult& result) {
  for (auto& column : result.reels) column[kPaylineRow] = symbols::lowWild;
  if (drawBelow(kLowWildBlank)) {
    const int p = random_.random(1, 3) - 1;
    result.reels[p][kPaylineRow] = symbols::kEmpty;
    result.undisplacedReel[p] = true;
  }
}

template <class Random>
inline void BasicResultGenerator<Random>::completeReel(Column& column, int reelIndex) {
  std::uint32_t ids = detail::allIds(itemsNumber(reelIndex));
  // An empty position (or an id outside the table) excludes nothing, entry 0. The index
  // is computed, not selected: the compiler branches on a select, and which positions a
  // forced result leaves empty changes from spin to spin.
  for (SymbolId id : column) {
    const auto u = static_cast<std::uint32_t>(id);
    const bool known = u <= static_cast<std::uint32_t>(symbols::kLastSymbol);
    ids &= ~detail::kExclusions[u * known];
  }
  // Drawn ids exclude only themselves, not the opposite diamonds.
  for (SymbolId& id : column) {
    if (id != symbols::kEmpty) continue;
    id = pickIndexFromSet(ids);
    ids &= ~detail::idBit(id);
  }
}

extern template class BasicResultGenerator<RandomSource>;

}  // namespace dn7::slot

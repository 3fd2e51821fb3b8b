// Decides where the reels of a spin stop, before they move. A spin is either a random
// result, drawn reel by reel, or (with forcedResultOdds) a forced result built around a
// winning combination and dressed with near misses and wilds. Every procedure makes its
// draws in a fixed order; tests pin that order with ScriptedRandom, and the par sheet
// enumerates the same procedures step by step.
//
// Reels and rows are 0-based here (reelIndex 0 is the left reel); the draws that pick a
// reel, random(1, 3), keep the 1-based numbers of the design and are mapped on use.
//
// Templated on the random source so a simulation can inline a concrete generator;
// ResultGenerator, on the RandomSource interface, is what the game uses.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <span>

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

template <class Random>
class BasicResultGenerator {
 public:
  // Weights by id: index 0 is id 1. Room for every id a reel could carry.
  using Weights = std::array<int, symbols::kLastSymbol>;

  BasicResultGenerator(const MachineData& machine, Random& random);

  // One spin: draw u; u < forcedResultOdds gives a forced result, otherwise a random one.
  SpinResult getResults() { return isForcedSpin() ? getForcedResult() : getRandomResult(); }

  // The first draw of getResults.
  bool isForcedSpin() { return random_.random() < settings_.forcedResultOdds; }

  // Three columns (reel 1, 2, 3), then three coins for the displaced flags.
  SpinResult getRandomResult();
  // One column of a random result: three different ids, never an Up with a Down diamond.
  Column getRandomColumn(int reelIndex);
  bool getRandomBool() { return random_.random() < kCoinHeads; }

  SpinResult getForcedResult();
  // The combination of a forced result, before any other of its draws.
  SymbolId getForcedCombination() {
    return pickIndexByWeight(settings_.combinationWeights, maxItemsNumber_);
  }
  // A forced result's first state: every position empty, no reel displaced.
  static SpinResult emptyForcedResult();
  // After putSameValue: the procedure that belongs to the combination c.
  void applyCombination(SpinResult& result, SymbolId c);

  // Weighted pick over the first `count` weights (index 0 is id 1); returns an id.
  // The sum of those weights must be positive.
  SymbolId pickIndexByWeight(std::span<const int> weights, int count);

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
  void changeBar(SpinResult& result, const symbols::BarGroup& group);
  int itemsNumber(int reelIndex) const { return itemsNumber_[reelIndex]; }

  Random& random_;
  GeneratorSettings settings_;
  std::array<int, kReelCount> itemsNumber_{};
  int maxItemsNumber_ = 0;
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
  }
  maxItemsNumber_ = std::min(maxItemsNumber_, static_cast<int>(settings_.combinationWeights.size()));
}

template <class Random>
SymbolId BasicResultGenerator<Random>::pickIndexByWeight(std::span<const int> weights, int count) {
  assert(count >= 1 && static_cast<std::size_t>(count) <= weights.size());
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += weights[i];
  assert(sum > 0);
  int v = random_.random(0, sum - 1);
  int index = 0;
  // v < sum, so the walk stops within the first `count` weights.
  while (index < count - 1 && weights[index] <= v) {
    v -= weights[index];
    ++index;
  }
  return index + 1;
}

template <class Random>
Column BasicResultGenerator<Random>::getRandomColumn(int reelIndex) {
  const int count = itemsNumber(reelIndex);
  Weights weights{};
  std::fill_n(weights.begin(), count, 1);
  Column column{};
  for (int row = 0; row < kRowCount; ++row) {
    const SymbolId id = pickIndexByWeight(weights, count);
    column[row] = id;
    weights[id - 1] = 0;
    if (isUpDiamond(id))
      for (SymbolId d : symbols::downDiamonds) weights[d - 1] = 0;
    else if (isDownDiamond(id))
      for (SymbolId u : symbols::upDiamonds) weights[u - 1] = 0;
  }
  return column;
}

template <class Random>
SpinResult BasicResultGenerator<Random>::getRandomResult() {
  SpinResult result;
  for (int r = 0; r < kReelCount; ++r) result.reels[r] = getRandomColumn(r);
  for (int r = 0; r < kReelCount; ++r) result.undisplacedReel[r] = getRandomBool();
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
  for (int r = 0; r < kReelCount; ++r) completeReel(result.reels[r], r);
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

template <class Random>
void BasicResultGenerator<Random>::shouldShowWild(SpinResult& result, WildKind kind) {
  const double u = random_.random();
  const int k = random_.random(1, 3) - 1;
  if (kind == WildKind::low) {
    if (canShowLowWild_[k] && u < settings_.lowWildChancePerReel)
      result.reels[k][kPaylineRow] = symbols::lowWild;
    return;
  }
  // The high attempt asks reel 3 and places on the leftmost reel able to show it; k only
  // keeps the draws in step.
  if (canShowHighWild_[kReelCount - 1] && u < settings_.highWildChancePerReel) {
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
  if (random_.random() < kLowWildBlankChance) {
    const int p = random_.random(1, 3) - 1;
    result.reels[p][kPaylineRow] = symbols::kEmpty;
    result.undisplacedReel[p] = true;
  }
}

template <class Random>
void BasicResultGenerator<Random>::completeReel(Column& column, int reelIndex) {
  const int count = itemsNumber(reelIndex);
  Weights weights{};
  std::fill_n(weights.begin(), count, 1);
  for (SymbolId id : column) {
    if (id == symbols::kEmpty) continue;
    if (isUpDiamond(id))
      for (SymbolId d : symbols::downDiamonds) weights[d - 1] = 0;
    else if (isDownDiamond(id))
      for (SymbolId u : symbols::upDiamonds) weights[u - 1] = 0;
    if (id >= 1 && id <= count) weights[id - 1] = 0;
  }
  // Drawn ids exclude only themselves, not the opposite diamonds.
  for (SymbolId& id : column) {
    if (id != symbols::kEmpty) continue;
    id = pickIndexByWeight(weights, count);
    weights[id - 1] = 0;
  }
}

extern template class BasicResultGenerator<RandomSource>;

}  // namespace dn7::slot

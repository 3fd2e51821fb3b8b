/*
 * Sorts the payline symbols of the first n reels into families while checking whether they form
 * one line, then picks which of those reels to light. The first matching rule wins, from a uniform
 * line down to mixed bars.
 */
#include "slot/highlight_calculator.h"

#include <algorithm>

namespace dn7::slot {

Highlights HighlightCalculator::getHighlights(const SpinResult& result, int n) {
  n = std::clamp(n, 0, kReelCount);
  bool uniform = true;
  SymbolId seen = symbols::kEmpty;
  int blanks = 0, wilds = 0, cherries = 0, sevens = 0, bars = 0;

  for (int r = 0; r < n; ++r) {
    if (result.undisplacedReel[r]) {
      ++blanks;
      uniform = false;
      continue;
    }
    const SymbolId id = result.reels[r][kPaylineRow];
    if (isWild(id)) {
      ++wilds;
      if (seen == symbols::kEmpty) seen = id;
      continue;
    }
    // A wild seen first does not break the line; a different non-wild id does.
    if (uniform && seen != symbols::kEmpty && !isWild(seen) && seen != id) uniform = false;
    // Seven, wild, cherry: the wild leaves seen at seven, so the cherry breaks the line and only
    // wild and cherry light up.
    seen = id;
    if (id == symbols::cherry)
      ++cherries;
    else if (isSeven(id))
      ++sevens;
    else if (isBar(id))
      ++bars;
  }

  Highlights lit{};
  auto lightAll = [&] { std::fill_n(lit.begin(), n, true); };
  auto lightWhere = [&](auto shows) {
    for (int r = 0; r < n; ++r)
      lit[r] = !result.undisplacedReel[r] && shows(result.reels[r][kPaylineRow]);
  };

  if (uniform) {
    lightAll();
  } else if (wilds > 0 && blanks + wilds == n) {
    lightWhere([](SymbolId id) { return isWild(id); });
  } else if (sevens + wilds == n) {
    // A blank is in neither count, so it keeps the sum below n.
    lightAll();
  } else if (cherries > 0) {
    lightWhere([](SymbolId id) { return id == symbols::cherry || isWild(id); });
  } else if (bars + wilds == n) {
    lightAll();
  }
  return lit;
}

}  // namespace dn7::slot

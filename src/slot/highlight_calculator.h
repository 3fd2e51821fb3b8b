// Which reels' payline symbols light up: asked as each reel lands (for the reels stopped
// so far), after the nudges and for the payout blink. Lights by symbol family, not by
// pay, so a lone cherry is lit although it pays nothing.
#pragma once

#include <array>

#include "slot/spin_result.h"

namespace dn7::slot {

using Highlights = std::array<bool, kReelCount>;

class HighlightCalculator {
 public:
  // Looks at reels 1 to n only (n from 1 to 3); reels beyond n are never lit.
  static Highlights getHighlights(const SpinResult& result, int n);

  // Any id of the three bar groups, diamonds included.
  static constexpr bool isBar(SymbolId id) { return barGroupOf(id) != 0; }
  static constexpr bool isSeven(SymbolId id) {
    return id == symbols::seven || id == symbols::extraSeven;
  }
  static constexpr bool isWild(SymbolId id) {
    return id == symbols::lowWild || id == symbols::highWild;
  }
};

}  // namespace dn7::slot

// The spin result: where the three reels stop. Made by the result generator, changed
// once by the nudges, then read by the winnings and highlight calculators.
#pragma once

#include <array>

#include "slot/machine_data.h"
#include "slot/symbols.h"

namespace dn7::slot {

// Row indices of a column. Row 1 (index 0) is the bottom row, row 2 (index 1) the
// payline, row 3 (index 2) the top row.
inline constexpr int kBottomRow = 0;
inline constexpr int kPaylineRow = 1;
inline constexpr int kTopRow = 2;

using Column = std::array<SymbolId, kRowCount>;

struct SpinResult {
  // reels[0] is the left reel; reels[r][kPaylineRow] its payline id.
  std::array<Column, kReelCount> reels{};
  // True: the reel stops half a row short, row 2 just above the payline and row 1 just
  // below it, nothing on the payline (a displaced reel). False: row 2 is on the payline.
  std::array<bool, kReelCount> undisplacedReel{};

  friend bool operator==(const SpinResult&, const SpinResult&) = default;
};

}  // namespace dn7::slot

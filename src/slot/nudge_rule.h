// The nudge rule: which displaced reels a diamond pulls onto the payline once the reels
// have stopped, and the result after those nudges. Pure; the reels manager plays the
// nudges out and hands the nudged result on.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "slot/spin_result.h"

namespace dn7::slot {

enum class NudgeDirection { up, down };

struct Nudge {
  int reelIndex = 0;  // 0 is the left reel
  NudgeDirection direction = NudgeDirection::up;

  friend bool operator==(const Nudge&, const Nudge&) = default;
};

// A displaced reel whose row 1 (just below the payline) holds an Up diamond is pushed up.
constexpr bool checkForUpNudge(const Column& column, bool displaced) {
  return displaced && isUpDiamond(column[kBottomRow]);
}

// A displaced reel whose row 2 (just above the payline) holds a Down diamond drops down.
constexpr bool checkForDownNudge(const Column& column, bool displaced) {
  return displaced && isDownDiamond(column[kPaylineRow]);
}

// The nudge of one reel, if any; Up is tested first.
constexpr std::optional<NudgeDirection> nudgeFor(const Column& column, bool displaced) {
  if (checkForUpNudge(column, displaced)) return NudgeDirection::up;
  if (checkForDownNudge(column, displaced)) return NudgeDirection::down;
  return std::nullopt;
}

struct NudgeOutcome {
  std::array<Nudge, kReelCount> slots{};
  std::size_t count = 0;
  // The result after the nudges: an Up-nudged reel has its row 1 id in row 2, and every
  // nudged reel counts as landed on its rows. A displaced reel without a qualifying
  // diamond stays displaced: a blank on the payline.
  SpinResult result;

  // The nudges in reel order.
  std::span<const Nudge> nudges() const { return {slots.data(), count}; }
};

// Written without branches on the symbols (bitwise, not short-circuit, tests): it runs
// once per spin on random data, where every branch would be a coin toss. The result is
// built id by id rather than copied whole and patched, since a fresh result was just
// written id by id and reading it back in wide pieces stalls; and the three reels are
// written out rather than looped, since a loop this short is not unrolled at -O2 and its
// indexing keeps the whole outcome in memory.
constexpr NudgeOutcome applyNudgeRule(const SpinResult& result) {
  NudgeOutcome out;
  auto nudgeReel = [&](int r) {
    const Column& column = result.reels[r];
    const bool displaced = result.undisplacedReel[r];
    const bool up = displaced & isUpDiamond(column[kBottomRow]);
    const bool down = displaced & !up & isDownDiamond(column[kPaylineRow]);
    const bool nudged = up | down;
    // Up: the row 1 id moves onto the payline.
    const SymbolId payline = up ? column[kBottomRow] : column[kPaylineRow];
    out.result.reels[r] = {column[kBottomRow], payline, column[kTopRow]};
    out.result.undisplacedReel[r] = displaced & !nudged;
    out.slots[out.count] =
        Nudge{.reelIndex = r, .direction = up ? NudgeDirection::up : NudgeDirection::down};
    out.count += nudged;
  };
  static_assert(kReelCount == 3);
  nudgeReel(0);
  nudgeReel(1);
  nudgeReel(2);
  return out;
}

}  // namespace dn7::slot

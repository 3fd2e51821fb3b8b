// What the machine is made of: reel geometry and spin timing, the odds of the result
// generator, the pay table and the cabinet picture, as typed records holding the shipped
// values. Nothing changes them at run time; tests build variants with designated
// initialisers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "slot/symbols.h"

namespace dn7::slot {

inline constexpr int kReelCount = 3;
inline constexpr int kRowCount = 3;

enum class Easing { outSine };

// Shared by the three reels. Speed in content units per second (downwards), duration in
// seconds, bounceDistance in content units, bounceTime in milliseconds per half bounce.
struct SpinAnimation {
  double speed = 1400;
  double duration = 1;
  double bounceDistance = 20;
  double bounceTime = 75;
  Easing easingBegan = Easing::outSine;
  Easing easingEnded = Easing::outSine;
};

// The reel's window: left edge, top and size in content units.
struct ReelGraphics {
  double reelXPosition = 0;
  double reelYPosition = 0;
  double reelWidth = 0;
  double reelHeight = 0;
};

struct ReelItems {
  int itemsNumber = 12;   // the strip holds the ids 1 to itemsNumber, each once
  int itemsPerReel = 3;   // visible rows; the middle one is the payline
};

// Seconds after the spin starts at which the reel begins to move (delay); its stop is
// requested at duration + delay + finalDelay.
struct ReelAnimation {
  double delay = 0;
  double finalDelay = 0;
};

struct ReelData {
  ReelGraphics graphics;
  ReelItems items;
  ReelAnimation animation;
};

struct ReelDefinition {
  SpinAnimation spinAnimation;
  std::array<ReelData, kReelCount> reelData{{
      {.graphics = {.reelXPosition = 11, .reelYPosition = 361, .reelWidth = 150, .reelHeight = 194},
       .items = {.itemsNumber = 12, .itemsPerReel = 3},
       .animation = {.delay = 0.3, .finalDelay = 0}},
      {.graphics = {.reelXPosition = 167, .reelYPosition = 361, .reelWidth = 150, .reelHeight = 194},
       .items = {.itemsNumber = 12, .itemsPerReel = 3},
       .animation = {.delay = 0.4, .finalDelay = 0.3}},
      {.graphics = {.reelXPosition = 323, .reelYPosition = 361, .reelWidth = 150, .reelHeight = 194},
       .items = {.itemsNumber = 12, .itemsPerReel = 3},
       .animation = {.delay = 0.5, .finalDelay = 0.6}},
  }};
};

// Height of one row: the window shows two full rows between the centres of its top and
// bottom items, so 194 / 2 = 97 and the payline lies one row below the window's top.
constexpr double rowHeight(const ReelData& reel) {
  return reel.graphics.reelHeight / (reel.items.itemsPerReel - 1);
}

constexpr double paylineY(const ReelData& reel) {
  return reel.graphics.reelYPosition + rowHeight(reel);
}

// Seconds after the spin starts at which the reel is asked to stop.
constexpr double stopRequestTime(const SpinAnimation& spin, const ReelData& reel) {
  return spin.duration + reel.animation.delay + reel.animation.finalDelay;
}

struct GeneratorSettings {
  // Weight of each id 1 to 13 as the combination of a forced result (index 0 is id 1).
  std::array<int, 13> combinationWeights{0, 0, 0, 0, 0, 0, 30, 20, 10, 0, 25, 8, 0};
  double lowWildChancePerReel = 0.17;
  double highWildChancePerReel = 0.26;
  double forcedResultOdds = 0.18;
};

// One amount per pay column (bet 1, 2, 3).
using PayColumns = std::array<std::int64_t, 3>;

// A pay amount of a bar line: credits, or the wheel bonus in place of credits.
struct BarPay {
  std::int64_t credits = 0;
  bool wheel = false;
};
using BarPayColumns = std::array<BarPay, 3>;

// A wild line: its amounts and the factor by which each such wild on the payline
// multiplies a win.
struct WildPayEntry {
  PayColumns pay{};
  std::int64_t multiplier = 1;
};

constexpr BarPayColumns barCredits(std::int64_t bet1, std::int64_t bet2, std::int64_t bet3) {
  return {BarPay{.credits = bet1}, BarPay{.credits = bet2}, BarPay{.credits = bet3}};
}

// The pay table. The optional entries serve lines that need highWild or extraSeven on the
// payline; the shipped table has none of them, and a line whose entry is absent never
// decides a spin (the next line that applies does). An absent bigWilds gives the high
// wild a factor of 1.
struct WinningCalculatorSettings {
  PayColumns singleCherry{0, 0, 0};
  PayColumns doubleCherry{5, 10, 15};
  PayColumns tripleCherry{10, 20, 30};
  PayColumns anyBar{5, 10, 15};
  BarPayColumns barOne = barCredits(10, 20, 30);
  BarPayColumns barTwo = barCredits(25, 50, 75);
  BarPayColumns barThree = barCredits(40, 80, 120);
  PayColumns sevens{80, 160, 240};
  WildPayEntry smallWilds{.pay = {800, 1600, 9000}, .multiplier = 3};
  std::optional<PayColumns> wildsJackpot;
  std::optional<PayColumns> extraSevens;
  std::optional<PayColumns> anySevens;
  std::optional<WildPayEntry> bigWilds;
};

struct MachinePicture {
  std::string_view image = "images/background.png";
};

struct MachineDefinition {
  MachinePicture machine;
};

// The whole machine; a default-built record holds the shipped values.
struct MachineData {
  ReelDefinition reelDefinition;
  GeneratorSettings generatorSettings;
  WinningCalculatorSettings winningCalculatorSettings;
  MachineDefinition machineDefinition;
};

}  // namespace dn7::slot

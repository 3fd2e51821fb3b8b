// The automatic-player soak: the real game on the headless runtime, on the virtual
// clock, switched to the automatic player through the debug panel's player tab, then
// left to play for a number of spins while every frame is checked: the balance never
// below 0 and refilled at each spin, the spin counter following its rules, nothing of
// the automatic play uploaded to the game server (no user data, no rank asked), no
// unhandled error and no analytics "Error" event, no overlay left open
// and no stall, "gameData.json" never written, and the display tree, the runtime's
// timers and the process's resident size flat between the first thousand spins and
// the end. It tells what the player reached: the overlays it opened, the payouts by
// source and tier, the free-spin series, the double-credit grants.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>

namespace dn7::platform::headless {
class HeadlessApp;
}
namespace dn7::game {
class GameApp;
}

namespace dn7::soak {

// What a test may touch at each spin start, to plant a fault the soak must find.
struct PlaySoakHooks {
  platform::headless::HeadlessApp& app;
  game::GameApp& game;
  std::uint64_t spin;  // 1 for the automatic player's first spin
};

struct PlaySoakOptions {
  std::uint64_t spins = 100000;
  std::uint64_t seed = 1;
  std::string resources;  // the generated assets, with the shipped settings.json
  // The bet the player left on the machine before switching the automatic player on
  // (it never changes the bet itself).
  std::int64_t bet = 1;
  // The memory baseline is taken over the spins after this many, the final figure over
  // the last spins of the run; each is the least seen at a spin start over a window,
  // so passing objects (a toast, a celebration) do not count.
  std::uint64_t baselineSpins = 1000;
  std::uint64_t memoryWindow = 100;
  double memoryTolerance = 0.05;  // the end against the baseline, as a fraction
  // Virtual seconds: no spin started for this long is a stall, an overlay open this
  // long has no way out.
  double stallSeconds = 120;
  // Spins between two moments (drawn from the seed) at which the developer taps the
  // player tab twice, off and on again: the machine closes whatever is open and spins
  // (0: never).
  std::uint64_t retapEvery = 0;
  // Spins between two changes of the ad service's fill (rewarded videos and
  // interstitials ready or not, drawn from the seed).
  std::uint64_t adFillPeriod = 500;
  // A line every this many spins (0: none) to `progress`.
  std::uint64_t progressEvery = 0;
  std::ostream* progress = nullptr;
  // Called at each spin start, after the checks of that moment.
  std::function<void(PlaySoakHooks&)> atSpin;
};

struct MemoryFigures {
  std::uint64_t displayObjects = 0;
  std::uint64_t timers = 0;       // pending
  std::uint64_t transitions = 0;  // running
  std::uint64_t residentKb = 0;
};

struct PlaySoakReport {
  bool ok = true;
  std::uint64_t failedAtSpin = 0;
  std::string failure;

  std::uint64_t spins = 0, freeSpins = 0, freeSpinSeries = 0, doubleCreditGrants = 0;
  std::uint64_t rankRequests = 0, analyticsUploads = 0, analyticsEvents = 0, retaps = 0;
  std::map<std::string, std::uint64_t> retapClosed;      // what a retap closed
  std::map<std::string, std::uint64_t> overlays;         // openings by screen name
  std::map<std::string, std::uint64_t> tiers;            // payouts by tier ("none" too)
  std::map<std::string, std::uint64_t> sources;          // payouts by source (spin, gamble, gift, wheel)
  std::map<std::string, std::uint64_t> fileWrites;       // by file, once the player is on
  double longestOverlaySeconds = 0;
  std::string longestOverlay;

  double virtualSeconds = 0, realSeconds = 0;
  MemoryFigures baseline, final;
};

PlaySoakReport runPlaySoak(const PlaySoakOptions& options);
void printPlaySoakReport(const PlaySoakOptions& options, const PlaySoakReport& report, std::ostream& out);

}  // namespace dn7::soak

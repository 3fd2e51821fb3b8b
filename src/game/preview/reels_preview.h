// A small working machine for the real window: the cabinet picture over the three
// reels, the machine buttons and the displays. A touch on the spin button bets, draws a
// result, spins, lands, nudges, pays (count-up, blink, coins, sounds) and enables the
// buttons again. The program's `--preview reels` mode starts it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "slot/spin_result.h"

namespace dn7::game {

struct ReelsPreviewOptions {
  // Results spun first, in order, before the result generator takes over (a test
  // chooses the spin it photographs).
  std::vector<slot::SpinResult> scriptedResults;
  // Spin by itself this many milliseconds after the start, as if the spin button had
  // been touched (a screenshot run has nobody to touch it).
  std::optional<double> autoSpinAfterMs;
  // Seed of the result generator and the strips; 0 takes the wall clock.
  std::uint64_t seed = 0;
};

// Builds the machine on the runtime's stage. Everything it creates lives as long as
// the runtime. `resourceDir` holds images/ and sounds/.
void startReelsPreview(platform::Runtime& runtime, const std::string& resourceDir);
void startReelsPreview(platform::Runtime& runtime, const std::string& resourceDir,
                       const ReelsPreviewOptions& options);

}  // namespace dn7::game

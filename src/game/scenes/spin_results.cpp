/*
 * Serves queued spins first in, first out, and calls the generator only when none are left.
 */
#include "game/scenes/spin_results.h"

#include "game/core/game.h"

namespace dn7::game {

// Members initialise in declaration order, so machine_ and random_ must stay declared before
// generator_.
SpinResults::SpinResults(Game& game) : random_(game.randomSource()), generator_(machine_, random_) {}

slot::SpinResult SpinResults::getResults() {
  if (scripted_.empty()) return generator_.getResults();
  slot::SpinResult r = scripted_.front();
  scripted_.pop_front();
  return r;
}

void SpinResults::script(std::vector<slot::SpinResult> results) {
  for (auto& r : results) scripted_.push_back(r);
}

}  // namespace dn7::game

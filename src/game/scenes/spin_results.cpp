#include "game/scenes/spin_results.h"

#include "game/core/game.h"

namespace dn7::game {

double GameRandomSource::random() {
  // The top 53 bits of one draw: uniform in [0, 1).
  return static_cast<double>(game_.rng() >> 11) * 0x1.0p-53;
}

int GameRandomSource::random(int a, int b) { return static_cast<int>(game_.random(a, b)); }

SpinResults::SpinResults(Game& game) : random_(game), generator_(machine_, random_) {}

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

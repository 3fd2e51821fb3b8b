// Where the machine's spin results come from: the result generator over the Game's one
// random source (Game::randomSource), with a queue of chosen results in front of it (a test or a screenshot
// run picks the spin it needs; the generator takes over once the queue is empty). The
// reel strips' hidden icons draw from the same source.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "slot/machine_data.h"
#include "slot/random_source.h"
#include "slot/result_generator.h"
#include "slot/spin_result.h"

namespace dn7::game {

class Game;

class SpinResults {
 public:
  explicit SpinResults(Game& game);
  SpinResults(const SpinResults&) = delete;
  SpinResults& operator=(const SpinResults&) = delete;

  // The next result: the oldest scripted one, else a drawn one.
  slot::SpinResult getResults();
  // Results to hand out before drawing again, in order (added behind any left).
  void script(std::vector<slot::SpinResult> results);
  std::size_t scriptedLeft() const { return scripted_.size(); }

  const slot::MachineData& machine() const { return machine_; }
  slot::RandomSource& random() { return random_; }

 private:
  slot::MachineData machine_;
  slot::RandomSource& random_;
  slot::ResultGenerator generator_;
  std::deque<slot::SpinResult> scripted_;
};

}  // namespace dn7::game

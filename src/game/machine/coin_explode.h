// The flying coins of the win celebrations: a burst shot up from below the screen
// (`explode`) and a shower falling from above (`rain`), both on the engine's particle
// emitters. One effect at a time; starting one removes the one before.
#pragma once

#include <memory>
#include <vector>

#include "game/machine/coin_explode_configs.h"
#include "platform/animation.h"
#include "platform/display.h"

namespace dn7::platform {
class Runtime;
}

namespace dn7::game {

class CoinExplode {
 public:
  static constexpr double kExplodeTime = 4000;     // ms
  static constexpr double kEmitterOffset = 100;    // units beyond the bottom / top edge
  static constexpr double kRainEmitterDelay = 1000;  // ms per emitter number

  explicit CoinExplode(platform::Runtime& runtime);
  ~CoinExplode();
  CoinExplode(const CoinExplode&) = delete;
  CoinExplode& operator=(const CoinExplode&) = delete;

  // Starts a burst of `numberOfEmitters` emitters spread across the width; returns its
  // run time.
  double explode(int numberOfEmitters);
  // Starts a shower; emitter i (from 2) comes i seconds after the first. `timeToRun` ms,
  // `particles` live particles per emitter at most. Returns `timeToRun`.
  double rain(int numberOfEmitters, double timeToRun = 4000, int particles = 50);
  // Removes the current effect and its particles at once.
  void hide();

  const std::vector<std::shared_ptr<platform::Emitter>>& emitters() const { return emitters_; }
  const std::shared_ptr<platform::Group>& group() const { return group_; }

 private:
  void start();
  void after(double ms, std::function<void()> fn);

  platform::Runtime& runtime_;
  CoinExplodeConfigs configs_;
  std::vector<std::shared_ptr<platform::Emitter>> emitters_;
  std::shared_ptr<platform::Group> group_;
  // The current effect's own timers (its removal and its delayed emitters): cancelled
  // with it, so an old effect's removal never cuts the next one short.
  std::vector<platform::TimerHandle> timers_;
};

}  // namespace dn7::game

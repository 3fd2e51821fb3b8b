// Cost of one 60 fps frame of the machine while it is busiest: the three reel strips
// spinning and a jackpot coin rain (2 emitters, 70 particles each at most) falling, on
// the headless runtime (display tree, transitions, timers and emitters; no drawing).
// Target: 0.2 ms (200 us) median per frame. Run: build/bin/reels_bench
// (the *_median rows are the figure; the particles counter shows the rain was full).
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "game/machine/coin_explode.h"
#include "game/machine/reels_manager.h"
#include "platform/headless/headless_app.h"
#include "slot/random_source.h"

namespace {

using namespace dn7;
constexpr double kFrame = 1000.0 / 60;

// An items sheet of the shipped frame sizes, without the PNG (nothing is drawn).
game::ReelPictures itemPictures(platform::Display& display) {
  platform::SheetOptions options;
  for (int id = 1; id <= 12; ++id) {
    for (int lit = 0; lit < 2; ++lit) {
      platform::SheetFrame f;
      f.width = id == 11 ? 100 : 150;
      f.height = id == 11 ? 100 : 75;
      options.frames.push_back(f);
    }
  }
  game::ReelPictures pictures;
  pictures.sheet = display.newImageSheet("images/items/items.png", options);
  pictures.frameIndex = [](const std::string& name) -> std::optional<int> {
    for (int id = 1; id <= 12; ++id) {
      if (name == "item" + std::to_string(id)) return 2 * id - 1;
      if (name == "item" + std::to_string(id) + "lit") return 2 * id;
    }
    return std::nullopt;
  };
  return pictures;
}

struct Machine {
  platform::headless::HeadlessApp app;
  slot::ReelDefinition definition;
  slot::Xoshiro256Random random{12345};
  slot::SpinResult next;
  game::ReelsManager reels{app.runtime(), definition, itemPictures(app.display()), random,
                           [this] { return next; }, game::ReelsSounds{}};
  game::CoinExplode coins{app.runtime()};
  double rainStarted = 0;

  Machine() {
    next.reels = {slot::Column{1, 9, 3}, slot::Column{2, 9, 4}, slot::Column{5, 9, 6}};
    app.runtime().stage()->insert(reels.initialize());
  }
  void startRain() {
    coins.rain(2, 5250, 70);
    rainStarted = app.now();
    app.advance(2500);  // both emitters running (the second starts a second later), rain filled
  }
  // Keeps the rain in its steady middle part; restarting is not measured.
  void keepRaining(benchmark::State& state) {
    if (app.now() - rainStarted < 5000) return;
    state.PauseTiming();
    startRain();
    state.ResumeTiming();
  }
  std::size_t particles() const {
    std::size_t n = 0;
    for (const auto& e : coins.emitters()) n += e->particles().size();
    return n;
  }
};

// The three strips spin without a stop request: every frame moves them and feeds icons in.
void BM_ThreeSpinningReelsWithJackpotRain(benchmark::State& state) {
  Machine m;
  slot::Column column{1, 9, 3};
  for (int r = 1; r <= 3; ++r) m.reels.reel(r).startColumnSpin(column, false);
  m.app.runtime().addEnterFrameListener([&m](const platform::FrameEvent& e) {
    for (int r = 1; r <= 3; ++r) m.reels.reel(r).updatePosition(e.deltaMs / 1000, m.definition.spinAnimation.speed);
  });
  m.startRain();
  std::size_t particles = 0, frames = 0, framesRun = 0;
  for (auto _ : state) {
    const std::uint64_t before = m.app.runtime().frameCount();
    m.app.advance(kFrame);
    framesRun += m.app.runtime().frameCount() - before;
    particles += m.particles();
    ++frames;
    m.keepRaining(state);
  }
  state.counters["particles"] = frames ? static_cast<double>(particles) / static_cast<double>(frames) : 0;
  state.counters["framesPerIteration"] =
      frames ? static_cast<double>(framesRun) / static_cast<double>(frames) : 0;
}
BENCHMARK(BM_ThreeSpinningReelsWithJackpotRain)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);

// Whole spins through the reels manager, one after another (starts, landings, nudge
// check, completion), under the same rain.
void BM_ReelsManagerSpinsWithJackpotRain(benchmark::State& state) {
  Machine m;
  std::function<void()> spin = [&] {
    game::SpinListenerParams p;
    p.onComplete = [&](const slot::SpinResult&) { spin(); };
    m.reels.spinListener(p);
  };
  m.app.runtime().addEnterFrameListener([&m](const platform::FrameEvent& e) { m.reels.updateHandler(e.deltaMs / 1000); });
  spin();
  m.startRain();
  for (auto _ : state) {
    m.app.advance(kFrame);
    m.keepRaining(state);
  }
}
BENCHMARK(BM_ReelsManagerSpinsWithJackpotRain)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

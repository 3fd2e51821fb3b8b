// Cost of one 60 fps frame of each bonus game while it is busiest, on the headless
// runtime over the generated sheets (display tree, transitions, timers and the
// wheel's per-frame handler; no drawing):
// - the match game from its last box on: the winners growing and moving to their rows,
//   the covers and the other tiles turning away, then the lines, the pulsing spins
//   total and the credits counting up;
// - the wheel's two seconds of spin and three of result;
// - the gamble's card turning over and its texts changing.
// Target: 0.2 ms (200 us) median per frame. Run: build/bin/bonus_bench
// (the *_median rows are the figure).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game/bonus/gamble/gamble_scene.h"
#include "game/bonus/match_scene.h"
#include "game/bonus/wheel_scene.h"
#include "game/core/game.h"
#include "game/core/overlays.h"
#include "platform/headless/headless_app.h"

namespace {

using namespace dn7;
constexpr double kFrame = 1000.0 / 60;

struct Bench {
  platform::headless::HeadlessApp app{platform::headless::HeadlessOptions{.resourceDir = DN7_ASSETS_DIR}};
  game::Game game{app.runtime(), game::Settings{}, game::GameOptions{.seed = 3}};
  std::vector<std::int64_t> script;
  std::size_t next = 0;

  Bench() {
    game.audioClass.loadStream("matchBackground", "sounds/mBackground.ogg");
    game.audioClass.loadSound("matchBoxTouch", "sounds/mBoxTouch.ogg");
    game.audioClass.loadSound("matchWin", "sounds/matchWin.ogg");
    app.runtime().scenes().registerScene("machineScene", [] { return std::make_unique<platform::Scene>(); });
    app.runtime().scenes().gotoScene("machineScene");
  }
  // The scripted draws, round and round.
  std::function<std::int64_t(std::int64_t, std::int64_t)> source() {
    return [this](std::int64_t, std::int64_t) { return script[next++ % script.size()]; };
  }
  platform::SceneManager& scenes() { return app.runtime().scenes(); }

  // One frame, with what it ran counted: frames (one per iteration) and the tweens
  // that were running (the effects).
  std::uint64_t iterations = 0, frames = 0, tweens = 0;
  void frame() {
    const std::uint64_t before = app.runtime().frameCount();
    tweens += app.runtime().transitions().runningCount();
    app.advance(kFrame);
    frames += app.runtime().frameCount() - before;
    ++iterations;
  }
  void report(benchmark::State& state) const {
    const double n = iterations ? static_cast<double>(iterations) : 1;
    state.counters["framesPerIteration"] = static_cast<double>(frames) / n;
    state.counters["tweens"] = static_cast<double>(tweens) / n;
  }
};

void BM_MatchEndOfGame(benchmark::State& state) {
  Bench b;
  // 3 free spins, 1000, 3 free spins, 1000, then a 2x wild: two prizes won at once.
  b.script = {1, 10, 3, 10, 1, 10, 3, 10, 2, 1, 65};
  auto sheet = std::make_shared<game::BonusSheet>("images/match/match");
  b.scenes().registerScene(std::string(game::scenes::matchScene),
                           [&b, sheet] { return std::make_unique<game::MatchScene>(b.game, sheet, b.source()); });
  double ended = 0;
  const auto replay = [&] {
    b.next = 0;
    if (b.scenes().isOverlayOpen()) b.app.key("back");
    b.scenes().showOverlay(std::string(game::scenes::matchScene));
    auto* s = dynamic_cast<game::MatchScene*>(b.scenes().overlay());
    for (int box = 1; box <= 5; ++box) {
      s->squareTouched(box);
      b.app.advance(500);
    }
    ended = b.app.now();
  };
  replay();
  for (auto _ : state) {
    b.frame();
    if (b.app.now() - ended > 4500) {  // the results have counted up
      state.PauseTiming();
      replay();
      state.ResumeTiming();
    }
  }
  b.report(state);
}
BENCHMARK(BM_MatchEndOfGame)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);

void BM_WheelSpinAndResult(benchmark::State& state) {
  Bench b;
  game::registerWheelScene(b.game);
  const auto replay = [&] {
    b.scenes().showOverlay(std::string(game::scenes::wheelScene), {.params = game::scenes::WheelSceneParams{}});
    platform::Ref button = b.scenes().overlay()->view()->findByName("startButton");
    b.app.touch(platform::TouchPhase::began, button->x, button->y, 7);
    b.app.touch(platform::TouchPhase::ended, button->x, button->y, 7);
  };
  replay();
  for (auto _ : state) {
    b.frame();
    if (!b.scenes().isOverlayOpen()) {
      state.PauseTiming();
      replay();
      state.ResumeTiming();
    }
  }
  b.report(state);
}
BENCHMARK(BM_WheelSpinAndResult)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);

void BM_GambleCardTurn(benchmark::State& state) {
  Bench b;
  game::registerGambleScene(b.game);
  const auto replay = [&] {
    game::scenes::GambleSceneParams params;
    params.credits = 40;
    params.onComplete = [](double, bool) {};
    b.scenes().showOverlay(std::string(game::scenes::gambleScene), {.params = params});
    platform::Ref red = b.scenes().overlay()->view()->findByName("red");
    b.app.tap(red->x, red->y);
  };
  replay();
  for (auto _ : state) {
    b.frame();
    if (!b.scenes().isOverlayOpen()) {
      state.PauseTiming();
      replay();
      state.ResumeTiming();
    }
  }
  b.report(state);
}
BENCHMARK(BM_GambleCardTurn)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

// One frame's update (transitions, enter-frame listeners, emitters; no rendering) on a
// busy screen: 1000 display objects, 200 running transitions and 2 emitters holding
// 95 particles each. Target: 0.5 ms or less per frame. The median of the repetitions
// is the figure to read. Also: the cost of advancing three hours of virtual time.
#include <benchmark/benchmark.h>

#include "game/machine/coin_explode_configs.h"
#include "platform/headless/headless_app.h"

namespace {

using namespace dn7::platform;

// The coin burst of the win celebrations, emitting for ever so it stays full.
EmitterParams coinBurst() {
  EmitterParams p = dn7::game::coinExplodeConfigs().explode;
  p.duration = -1;
  return p;
}

void BM_FrameUpdate(benchmark::State& state) {
  headless::HeadlessApp app;
  Runtime& rt = app.runtime();
  Display& d = rt.display();
  app.images().setSize("images/items/items.png", 1024, 1024);
  SheetOptions sheet;
  sheet.frames.push_back(SheetFrame{0, 0, 150, 75});
  auto items = d.newImageSheet("images/items/items.png", sheet);

  // 1000 objects: 40 groups of 24 (rects, sheet images, texts) plus the groups.
  std::vector<Ref> movable;
  int made = 0;
  for (int g = 0; g < 40 && made < 1000; ++g) {
    auto group = d.newGroup();
    ++made;
    for (int i = 0; i < 24 && made < 1000; ++i, ++made) {
      Ref o;
      switch (i % 3) {
        case 0: o = d.newRect(group.get(), i * 10.0, g * 10.0, 20, 20); break;
        case 1: o = d.newSheetImage(group.get(), items, 1); break;
        default: o = d.newText(group.get(), {.text = "12345", .fontSize = 20}); break;
      }
      movable.push_back(o);
    }
  }
  while (made < 1000) {
    movable.push_back(d.newRect(nullptr, 0, 0, 5, 5));
    ++made;
  }
  for (int i = 0; i < 200; ++i) {
    rt.transitions().to(movable[static_cast<std::size_t>(i * 4)],
                        {.time = 1e12, .easing = Easing::inOutSine, .x = 400, .alpha = 0.5});
  }
  for (double x : {160.0, 320.0}) {
    auto e = d.newEmitter(nullptr, coinBurst());
    e->x = x;
    e->y = 900;
  }
  int frames = 0;
  rt.addEnterFrameListener([&frames](const FrameEvent&) { ++frames; });

  double now = 0;
  const double frame = rt.frameMs();
  for (int i = 0; i < 300; ++i) rt.advanceTo(now += frame);  // 5 s: emitters full
  std::size_t particles = 0;
  for (auto& w : d.emitters()) particles += w.lock()->particles().size();
  // A full emitter sits at its maximum or one below it between births.
  if (particles < 186 || rt.transitions().runningCount() != 200) {
    state.SkipWithError(("scene not as intended: " + std::to_string(particles) + " particles, " +
                         std::to_string(rt.transitions().runningCount()) + " transitions")
                            .c_str());
    return;
  }

  for (auto _ : state) {
    rt.advanceTo(now += frame);
  }
  particles = 0;
  for (auto& w : d.emitters()) particles += w.lock()->particles().size();
  state.counters["particles"] = static_cast<double>(particles);
  state.counters["transitions"] = static_cast<double>(rt.transitions().runningCount());
  benchmark::DoNotOptimize(frames);
}
BENCHMARK(BM_FrameUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);

// Three hours of virtual time on the headless clock, as the gift-timer tests advance
// it: with nothing animating (the clock jumps from timer to timer), and with one
// enter-frame listener that keeps every one of the 648 000 frames running.
void BM_ThreeHoursOfVirtualTime(benchmark::State& state) {
  const bool frameListener = state.range(0) != 0;
  for (auto _ : state) {
    headless::HeadlessApp app;
    int fired = 0;
    app.runtime().timers().performWithDelay(1000, [&fired](const TimerEvent&) { ++fired; }, 0);
    if (frameListener) app.runtime().addEnterFrameListener([](const FrameEvent&) {});
    app.advance(3 * 3600 * 1000.0);
    if (fired != 3 * 3600) state.SkipWithError("timer count wrong");
    benchmark::DoNotOptimize(fired);
  }
}
BENCHMARK(BM_ThreeHoursOfVirtualTime)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

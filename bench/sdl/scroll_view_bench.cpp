// Drawing the on-screen log's view in a real window (run it under xvfb-run): a scroll
// view of 440 x 700 holding 2000 captured lines of 16-unit text, scrolled to its end,
// and the same while it scrolls. The renderer is the one the window picks. At its end,
// each iteration draws the stage into the back buffer; while scrolling, each is a
// whole frame (advance, draw, present). Target: well under a 16.7 ms frame, however
// many lines the log holds.
//
//   xvfb-run -a -s "-screen 0 1024x1024x24" build/bin/scroll_view_bench
#include <benchmark/benchmark.h>

#include <string>

#include "platform/sdl/window_app.h"
#include "platform/widgets/scroll_view.h"

namespace {

using namespace dn7::platform;

std::unique_ptr<sdl::WindowApp> openWindow() {
  sdl::WindowOptions options;
  options.audio = false;
  options.fontAliases = {{"Arial", {"Liberation Sans", false}}};
  return sdl::WindowApp::open(options, {});
}

// The log's view: black panel, a dark grey scroll area, `lines` lines of green text.
std::shared_ptr<ScrollView> logView(Runtime& rt, int lines) {
  Display& d = rt.display();
  d.newRect(nullptr, 240, 400, 480, 800)->fill = Paint::solid({0, 0, 0, 1});
  auto view = ScrollView::create(rt, nullptr,
                                 {.left = 20, .top = 60, .width = 440, .height = 700,
                                  .background = Paint::solid({0.2f, 0.2f, 0.2f, 1})});
  double y = 5;
  for (int i = 0; i < lines; ++i) {
    auto t = d.newText(view.get(), {.text = "10:42:" + std::to_string(10 + i % 50) + " : spin " + std::to_string(i) +
                                            " credits 1000 bet 3",
                                    .font = "Arial", .fontSize = 16, .width = 430});
    t->anchorX = t->anchorY = 0;
    t->x = 5;
    t->y = y;
    t->fill = Paint::solid({0, 1, 0, 1});
    y += t->height() + 5;
  }
  view->setScrollHeight(y + 32);
  view->scrollTo(ScrollEdge::bottom);
  return view;
}

void BM_LogViewAtItsEnd(benchmark::State& state) {
  auto app = openWindow();
  if (!app) {
    state.SkipWithError("no window");
    return;
  }
  auto view = logView(app->runtime(), static_cast<int>(state.range(0)));
  app->frame(16);  // first frame: textures made
  for (auto _ : state) app->render();
  state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_LogViewAtItsEnd)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_LogViewScrolling(benchmark::State& state) {
  auto app = openWindow();
  if (!app) {
    state.SkipWithError("no window");
    return;
  }
  auto view = logView(app->runtime(), 2000);
  double now = 16;
  app->frame(now);
  bool down = false;
  for (auto _ : state) {
    // Back and forth over the last 300 lines, 300 ms each way, a frame at a time.
    if (!view->isMoving()) {
      view->scrollToPosition(view->minContentY() + (down ? 0 : 300 * 24), 300);
      down = !down;
    }
    now += 1000.0 / 60;
    app->frame(now);
  }
}
BENCHMARK(BM_LogViewScrolling)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();

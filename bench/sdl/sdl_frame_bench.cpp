// Frame time of the engine demo plus two coin bursts of 95 particles each, in a real
// window (run it under xvfb-run; the software renderer unless SDL_RENDER_DRIVER says
// otherwise). The renderer's own cost on a busy screen; the game's path (its renderer
// choice, its machine, only changed frames drawn) is game_frame_bench's. Frames run back
// to back on the frame clock; each is timed from the
// runtime's advance to the end of the present. Prints the median, 99th percentile and
// worst frame, the process's peak resident memory and the time from start to the
// first presented frame.
//
//   SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1024x1024x24" build/bin/sdl_frame_bench [--frames N]
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <iterator>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "app/demo_scene.h"
#include "game/core/settings.h"
#include "game/machine/coin_explode_configs.h"
#include "platform/sdl/window_app.h"
#include "support/window_bench.h"

namespace {

using dn7::bench::msBetween;
using dn7::bench::percentile;

// The awesome-win burst: coins shot up from below the screen, falling back. Emitting
// for ever here, so all 95 particles are alive through the whole measurement.
dn7::platform::EmitterParams burst() {
  dn7::platform::EmitterParams p = dn7::game::coinExplodeConfigs().explode;
  p.duration = -1;
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = dn7::bench::Clock::now();
  // The first 60 frames are warm-up; at least 10 are measured after them.
  constexpr int kWarmUp = 60;
  int frames = 1200;
  bool help = false, bad = false;
  for (int i = 1; i < argc && !help && !bad; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--frames" && i + 1 < argc) {
      const std::string n = argv[++i];
      bad = n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos;
      if (!bad) frames = std::max(kWarmUp + 10, std::atoi(n.c_str()));
    } else {
      bad = true;
    }
  }
  if (help || bad) {
    std::fputs("usage: sdl_frame_bench [--frames N]\n"
               "  The engine demo with two coin bursts in a real window on SDL's software renderer\n"
               "  (under xvfb-run without a display): N frames (default 1200, at least 70; the first\n"
               "  60 warm up), then the median, 99th percentile and worst frame, peak memory and\n"
               "  time to first frame.\n",
               help ? stdout : stderr);
    return help ? 0 : 2;
  }
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);

  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  dn7::platform::sdl::WindowOptions options;
  options.resourceDir = (exe.parent_path() / ".." / "assets").lexically_normal().string();
  options.audio = false;
  // The game's faces, as the program draws them.
  options.fontAliases =
      dn7::game::loadSettingsFiles(options.resourceDir + "/settings.json", std::nullopt).settings.fontAliases;

  auto app = dn7::platform::sdl::WindowApp::open(options, {});
  if (!app) return 1;
  auto& rt = app->runtime();
  dn7::app::registerDemoScene(rt);
  rt.scenes().gotoScene(dn7::app::kDemoSceneName);
  for (int i = 1; i <= 2; ++i) {
    auto e = rt.display().newEmitter(nullptr, burst());
    e->x = 480.0 / 3 * i;
    e->y = 900;
  }
  rt.queueSystem(dn7::platform::SystemEventType::applicationStart);

  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(frames));
  double firstFrameMs = 0, firstFrameSinceExecMs = 0;
  std::size_t liveParticles = 0;
  for (int k = 1; k <= frames; ++k) {
    app->pumpEvents();
    const auto t0 = dn7::bench::Clock::now();
    app->frame(k * rt.frameMs());
    const auto t1 = dn7::bench::Clock::now();
    if (k == 1) {
      firstFrameMs = msBetween(start, t1);
      firstFrameSinceExecMs = dn7::bench::msSinceExec();
    }
    // The first second fills the emitters up; it is start-up, not the steady state.
    if (k > kWarmUp) times.push_back(msBetween(t0, t1));
    if (k == frames) {
      for (const auto& w : rt.display().emitters()) {
        if (auto e = w.lock()) liveParticles += e->particles().size();
      }
    }
  }

  SDL_RendererInfo info{};
  SDL_GetRendererInfo(app->renderer(), &info);
  double sum = 0;
  for (double t : times) sum += t;
  std::printf("renderer:            %s\n", info.name ? info.name : "?");
  std::printf("frames measured:     %zu (after %d warm-up frames), %zu live particles at the end\n", times.size(),
              kWarmUp, liveParticles);
  std::printf("frame time median:   %.3f ms (target <= 4)\n", percentile(times, 0.5));
  std::printf("frame time p99:      %.3f ms (target <= 16.7)\n", percentile(times, 0.99));
  std::printf("frame time worst:    %.3f ms, mean %.3f ms\n", *std::max_element(times.begin(), times.end()),
              sum / static_cast<double>(times.size()));
  std::printf("peak memory (VmHWM): %ld kB\n", dn7::bench::statusKb("VmHWM"));
  std::printf("start to first presented frame: %.1f ms from main, %.0f ms from exec (target <= 150)\n",
              firstFrameMs, firstFrameSinceExecMs);
  return 0;
}

// The whole game in a real window, frame by frame on the frame clock (run it under
// xvfb-run; the renderer is the one the program picks unless SDL_RENDER_DRIVER says
// otherwise). The session: the splash, the machine, a spin that ends in a big win
// (two wilds and a seven at bet 2: 1440, coin rain, 5 s count-up), a jackpot
// celebration (the development payout: 70-particle rain for 5.25 s), then plain spins
// until the end. The state files are real files in a temporary documents folder, written
// atomically (and synced) on the event thread as the game does.
//
// Prints, per frame: the update (timers, the game, transitions, emitters) and the
// render (draw and present) medians, the 99th percentile and the worst frame, with the
// frames that wrote a state file; the longest single write; the time from start to the
// first presented frame of the splash; and the peak resident memory of the session.
//
//   SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x1024x24" build/bin/game_frame_bench [seconds]
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/app/game_app.h"
#include "game/scenes/machine_scene.h"
#include "platform/files/documents_folder.h"
#include "platform/sdl/window_app.h"
#include "slot/symbols.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace sym = dn7::slot::symbols;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

long peakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Milliseconds since the kernel started this process (exec and loading included).
double msSinceExec() {
  std::ifstream stat("/proc/self/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && rest >> field; ++i) {
  }
  unsigned long long startTicks = 0;
  if (!(rest >> startTicks)) return -1;
  std::ifstream up("/proc/uptime");
  double uptime = 0;
  if (!(up >> uptime)) return -1;
  return uptime * 1000.0 - 1000.0 * static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::min<double>(static_cast<double>(v.size() - 1), q * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

// The real documents folder, timing every write.
class TimedFiles : public dn7::platform::Files {
 public:
  explicit TimedFiles(std::string folder) : folder_(std::move(folder)) {}
  std::optional<std::string> read(const std::string& n) override { return folder_.read(n); }
  dn7::platform::FileResult writeAtomic(const std::string& n, const std::string& d) override {
    const auto t0 = Clock::now();
    dn7::platform::FileResult ok = folder_.writeAtomic(n, d);
    const double ms = msBetween(t0, Clock::now());
    writesThisFrame += 1;
    longestWrite = std::max(longestWrite, ms);
    ++writes;
    return ok;
  }
  bool remove(const std::string& n) override { return folder_.remove(n); }
  bool exists(const std::string& n) override { return folder_.exists(n); }
  dn7::platform::FileResult rename(const std::string& a, const std::string& b) override { return folder_.rename(a, b); }
  std::optional<std::uint64_t> size(const std::string& n) override { return folder_.size(n); }
  std::string pathOf(const std::string& n) override { return folder_.pathOf(n); }

  int writesThisFrame = 0, writes = 0;
  double longestWrite = 0;

 private:
  dn7::platform::DocumentsFolder folder_;
};

struct Stats {
  std::vector<double> update, render, total;
  double worst = 0, worstAt = 0;
  double worstWithWrite = 0;
  int framesWithWrites = 0;
};

void printStats(const char* what, const Stats& s) {
  std::printf("%s: %zu frames\n", what, s.total.size());
  std::printf("  update median %.3f ms, p99 %.3f ms, worst %.3f ms\n", percentile(s.update, 0.5), percentile(s.update, 0.99),
              s.update.empty() ? 0 : *std::max_element(s.update.begin(), s.update.end()));
  std::printf("  render median %.3f ms, p99 %.3f ms, worst %.3f ms\n", percentile(s.render, 0.5), percentile(s.render, 0.99),
              s.render.empty() ? 0 : *std::max_element(s.render.begin(), s.render.end()));
  std::printf("  frame  median %.3f ms, p99 %.3f ms, worst %.3f ms at %.0f ms (target: none over 16.7)\n",
              percentile(s.total, 0.5), percentile(s.total, 0.99), s.worst, s.worstAt);
  std::printf("  %d frames wrote state files; the worst of them %.3f ms\n", s.framesWithWrites, s.worstWithWrite);
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  const double seconds = argc > 1 ? std::max(20.0, std::atof(argv[1])) : 40;

  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto docs = std::filesystem::temp_directory_path() / ("dn7-game-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(docs, ec);
  TimedFiles files(docs.string());
  // A returning player: the gift and the ad popup are not due, nothing opens over the
  // machine.
  {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    std::ofstream(docs / "gameData.json") << "{\"bonusTime\": " << now + 3600 << ", \"videoTime\": " << now + 3600
                                          << ", \"timesPlayed\": 5}";
  }

  dn7::platform::sdl::WindowOptions options;
  options.resourceDir = (exe.parent_path() / ".." / "assets").lexically_normal().string();
  const auto settings =
      dn7::game::loadSettingsFiles(options.resourceDir + "/settings.json", std::nullopt).settings;
  options.fontAliases = settings.fontAliases;  // the game's faces, as the program sets them
  dn7::platform::Services services;
  services.files = &files;
  auto app = dn7::platform::sdl::WindowApp::open(options, services);
  if (!app) return 1;
  auto& rt = app->runtime();
  auto game = std::make_unique<dn7::game::GameApp>(rt, settings);
  dn7::slot::SpinResult bigWin;
  bigWin.reels = {dn7::slot::Column{11, sym::lowWild, 8}, dn7::slot::Column{11, sym::lowWild, 8},
                  dn7::slot::Column{11, sym::seven, 8}};
  game->spinResults().script({bigWin});
  const auto beforeStart = Clock::now();
  game->start();
  if (std::getenv("DN7_BENCH_SLOW")) std::printf("window open %.1f ms, start() %.1f ms\n", msBetween(start, beforeStart), msBetween(beforeStart, Clock::now()));
  rt.queueSystem(dn7::platform::SystemEventType::applicationStart);

  constexpr double kSpinAt = 3500, kJackpotAt = 12000;
  Stats splash, session, celebration;
  double firstFrameMs = 0, firstFrameSinceExecMs = 0;
  bool bigWinSpun = false, jackpot = false;
  double jackpotEnds = 0, bigWinEnds = 0;
  for (int k = 1; k * rt.frameMs() <= seconds * 1000; ++k) {
    const double t = k * rt.frameMs();
    app->pumpEvents();
    files.writesThisFrame = 0;
    const auto t0 = Clock::now();
    rt.advanceTo(t);
    const auto t1 = Clock::now();
    app->render();
    SDL_RenderPresent(app->renderer());
    const auto t2 = Clock::now();
    if (k == 1) {
      firstFrameMs = msBetween(start, t2);
      firstFrameSinceExecMs = msSinceExec();
    }
    dn7::game::MachineScene* machine = game->machineScene();
    // The game's own steps for the next frame, taken between frames as touches are.
    if (machine && !bigWinSpun && t >= kSpinAt) {
      dn7::game::GameApp& g = *game;
      g.game().stateManager.set(dn7::game::gameKeys::bet, std::int64_t{2});
      bigWinSpun = machine->spin();
      bigWinEnds = t + 2500 + 5300;
    }
    if (machine && !jackpot && t >= kJackpotAt && !machine->isSpinning()) {
      dn7::game::PayoutRequest r;
      r.credits = 2500;
      r.fromGamble = r.fromDebug = true;
      machine->runPayout(r);
      jackpot = true;
      jackpotEnds = t + 5600;
    }
    if (machine && jackpot && t > jackpotEnds && !machine->isSpinning() && machine->buttons().areButtonsEnabled()) {
      machine->spin();
    }

    Stats& s = !machine ? splash : ((bigWinSpun && t <= bigWinEnds) || (jackpot && t <= jackpotEnds)) ? celebration : session;
    const double total = msBetween(t0, t2);
    s.update.push_back(msBetween(t0, t1));
    s.render.push_back(msBetween(t1, t2));
    s.total.push_back(total);
    if (total > s.worst) {
      s.worst = total;
      s.worstAt = t;
    }
    if (std::getenv("DN7_BENCH_SLOW") && total > 8) {
      std::printf("slow frame at %.0f ms: update %.3f render %.3f, %d writes\n", t, msBetween(t0, t1), msBetween(t1, t2),
                  files.writesThisFrame);
    }
    if (files.writesThisFrame > 0) {
      ++s.framesWithWrites;
      s.worstWithWrite = std::max(s.worstWithWrite, total);
    }
  }
  const int spins = game->machineScene() ? game->machineScene()->spinsStarted() : 0;
  game.reset();

  SDL_RendererInfo info{};
  SDL_GetRendererInfo(app->renderer(), &info);
  std::printf("renderer: %s; %.0f s of frames, %d spins\n", info.name ? info.name : "?", seconds, spins);
  printStats("splash", splash);
  printStats("big win and jackpot celebrations", celebration);
  printStats("plain play", session);
  std::printf("state files: %d writes, the longest %.3f ms (in %s)\n", files.writes, files.longestWrite,
              docs.string().c_str());
  std::printf("start to first presented frame of the splash: %.1f ms from main, %.0f ms from exec (target <= 150)\n",
              firstFrameMs, firstFrameSinceExecMs);
  std::printf("peak resident memory (VmHWM): %ld kB (target <= 80 MB)\n", peakResidentKb());
  std::filesystem::remove_all(docs, ec);
  return 0;
}

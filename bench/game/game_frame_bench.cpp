// The whole game in a real window on the renderer the game itself chooses (its
// "renderer" setting, auto by default), frame by frame on the frame clock (run it
// under xvfb-run). The session: the splash, the machine, a spin that ends in a big win
// (two wilds and a seven at bet 2: 1440, coin rain, 5 s count-up), a jackpot
// celebration (the development payout: 70-particle rain for 5.25 s), then plain spins
// until the end. Frames go through the window's own path: a frame whose stage shows
// nothing new is not drawn. The state files are real files in a temporary documents
// folder, written atomically (and synced) on the event thread as the game does.
//
// Prints, per phase: the update and the render (digest, draw and present) medians,
// 99th percentiles and worst, in wall time and in CPU time of the whole process (every
// thread), with how many frames were drawn; the state writes; start to the first
// presented frame and the session's resident memory. Then the real program
// (diamondnudge beside this benchmark): a `--screenshot --frames 1` run as a whole
// process (wall time, peak memory), and a session left idle in the machine scene
// (CPU over a span of seconds, resident memory). The in-process session ends with 10 s
// in which no spin starts: the frames drawn there are what the still machine draws.
//
//   SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x1024x24" taskset -c 0,1
//       build/bin/game_frame_bench [--frames N] [--runs N] [--idle-seconds S] [--no-program]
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

#include <csignal>
#include <cstring>
#include <optional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/app/game_app.h"
#include "game/scenes/machine_scene.h"
#include "platform/files/documents_folder.h"
#include "platform/sdl/window_app.h"
#include "slot/symbols.h"
#include "support/window_bench.h"

namespace {

using dn7::bench::Clock;
using dn7::bench::msBetween;
using dn7::bench::percentile;
namespace sym = dn7::slot::symbols;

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
  std::vector<double> update, render, total;       // wall ms; render only of drawn frames
  std::vector<double> updateCpu, renderCpu, totalCpu;  // process CPU ms, every thread
  int frames = 0, drawn = 0;
  double worst = 0, worstAt = 0;
  double worstWithWrite = 0;
  int framesWithWrites = 0;
};

double worstOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void printRow(const char* what, const std::vector<double>& wall, const std::vector<double>& cpu) {
  std::printf("  %-6s wall median %6.3f  p99 %6.3f  worst %6.3f ms | CPU median %6.3f  p99 %6.3f  worst %6.3f ms\n",
              what, percentile(wall, 0.5), percentile(wall, 0.99), worstOf(wall), percentile(cpu, 0.5),
              percentile(cpu, 0.99), worstOf(cpu));
}

void printStats(const char* what, const Stats& s) {
  std::printf("%s: %d frames, %d drawn (the others showed nothing new)\n", what, s.frames, s.drawn);
  if (s.frames == 0) return;
  printRow("update", s.update, s.updateCpu);
  printRow("render", s.render, s.renderCpu);
  printRow("frame", s.total, s.totalCpu);
  std::printf("  worst frame %.3f ms at %.0f ms (target: none over 16.7); %d frames wrote state files, the worst "
              "of them %.3f ms\n",
              s.worst, s.worstAt, s.framesWithWrites, s.worstWithWrite);
}

struct Options {
  int frames = 2400;       // 40 s on the frame clock
  int runs = 5;            // of the whole-process screenshot
  double idleSeconds = 10;
  bool program = true;
};

const char* kUsage =
    "usage: game_frame_bench [--frames N] [--runs N] [--idle-seconds S] [--no-program] [--help]\n"
    "  --frames N        frames of the in-process session on the frame clock (default 2400, 40 s;\n"
    "                    the big win comes at 3.5 s, the jackpot at 12 s)\n"
    "  --runs N          whole-process `diamondnudge --screenshot --frames 1` runs (default 5)\n"
    "  --idle-seconds S  how long the real program is watched idle in the machine scene (default 10)\n"
    "  --no-program      only the in-process session, not the real program\n"
    "Run it under a display: SDL_AUDIODRIVER=dummy xvfb-run -a -s \"-screen 0 1024x1024x24\" taskset -c 0,1 ...\n";

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto number = [&](double low, double high) -> std::optional<double> {
      if (i + 1 >= argc) return std::nullopt;
      char* end = nullptr;
      const double v = std::strtod(argv[++i], &end);
      if (!end || *end || v < low || v > high) return std::nullopt;
      return v;
    };
    std::optional<double> v;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (a == "--no-program") {
      o.program = false;
      continue;
    } else if (a == "--frames") {
      if ((v = number(1, 1e6))) o.frames = static_cast<int>(*v);
    } else if (a == "--runs") {
      if ((v = number(0, 1000))) o.runs = static_cast<int>(*v);
    } else if (a == "--idle-seconds") {
      if ((v = number(0, 3600))) o.idleSeconds = *v;
    }
    if (!v) {
      std::fprintf(stderr, "game_frame_bench: bad argument \"%s\"\n%s", a.c_str(), kUsage);
      return std::nullopt;
    }
  }
  return o;
}

// A returning player: the gift and the ad popup are not due, nothing opens over the
// machine.
void seedDocuments(const std::filesystem::path& docs) {
  std::error_code ec;
  std::filesystem::create_directories(docs, ec);
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  std::ofstream(docs / "gameData.json") << "{\"bonusTime\": " << now + 3600 << ", \"videoTime\": " << now + 3600
                                        << ", \"timesPlayed\": 5}";
}

// Starts `args` (args[0] the program) with its output dropped; the child's pid, or -1.
pid_t spawn(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (std::FILE* null = std::fopen("/dev/null", "w")) {
    dup2(fileno(null), 1);
    dup2(fileno(null), 2);
  }
  execv(argv[0], argv.data());
  _exit(127);
}

// The real program, as a whole process: `--frames 1` screenshots (start, first frame,
// capture, exit), then a session left idle.
void measureProgram(const Options& o, const std::filesystem::path& program, const std::filesystem::path& work) {
  std::error_code ec;
  if (!std::filesystem::exists(program, ec)) {
    std::printf("real program: %s is missing; not measured\n", program.string().c_str());
    return;
  }
  const auto docs = work / "program-docs";
  seedDocuments(docs);
  const std::string shot = (work / "shot.png").string();
  std::vector<double> walls;
  long peakKb = 0;
  for (int r = 0; r < o.runs; ++r) {
    const auto t0 = Clock::now();
    const pid_t pid = spawn({program.string(), "--documents", docs.string(), "--screenshot", shot, "--frames", "1"});
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("real program: the screenshot run failed (status %d)\n", status);
      return;
    }
    walls.push_back(msBetween(t0, Clock::now()));
    peakKb = std::max(peakKb, usage.ru_maxrss);
  }
  if (!walls.empty()) {
    std::printf("real program, --screenshot --frames 1 as a whole process (%d runs): median %.1f ms, best %.1f ms, "
                "worst %.1f ms (target <= 150); peak resident %ld kB\n",
                o.runs, percentile(walls, 0.5), *std::min_element(walls.begin(), walls.end()), worstOf(walls),
                peakKb);
  }
  if (o.idleSeconds <= 0) return;
  // A session: the splash goes after 2.5 s; the machine then waits for a touch.
  const pid_t pid = spawn({program.string(), "--documents", docs.string()});
  if (pid < 0) return;
  const std::string p = std::to_string(pid);
  usleep(5'000'000);
  const double cpu0 = dn7::bench::cpuMsOf(p);
  const auto t0 = Clock::now();
  usleep(static_cast<useconds_t>(o.idleSeconds * 1e6));
  const double cpu1 = dn7::bench::cpuMsOf(p);
  const double wall = msBetween(t0, Clock::now());
  const long rss = dn7::bench::statusKb("VmRSS", p), hwm = dn7::bench::statusKb("VmHWM", p);
  kill(pid, SIGTERM);  // the window's quit: the game saves and exits
  int status = 0;
  for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(100'000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (cpu0 < 0 || cpu1 < 0) {
    std::printf("real program: the idle session ended early\n");
    return;
  }
  std::printf("real program, idle in the machine scene: %.0f ms CPU in %.1f s = %.2f %% of a core (target < 2); "
              "resident %ld kB, peak %ld kB (target < 80 MB)\n",
              cpu1 - cpu0, wall / 1000, 100 * (cpu1 - cpu0) / wall, rss, hwm);
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  const auto options = parse(argc, argv);
  if (!options) return 2;

  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto work = std::filesystem::temp_directory_path() / ("dn7-game-bench-" + std::to_string(::getpid()));
  const auto docs = work / "docs";
  seedDocuments(docs);
  TimedFiles files(docs.string());

  dn7::platform::sdl::WindowOptions windowOptions;
  windowOptions.resourceDir = (exe.parent_path() / ".." / "assets").lexically_normal().string();
  const auto settings =
      dn7::game::loadSettingsFiles(windowOptions.resourceDir + "/settings.json", std::nullopt).settings;
  windowOptions.fontAliases = settings.fontAliases;  // the game's faces, as the program sets them
  windowOptions.renderer = settings.renderer;        // and its renderer
  dn7::platform::Services services;
  services.files = &files;
  auto app = dn7::platform::sdl::WindowApp::open(windowOptions, services);
  if (!app) return 1;
  auto& rt = app->runtime();
  auto game = std::make_unique<dn7::game::GameApp>(rt, settings);
  dn7::slot::SpinResult bigWin;
  bigWin.reels = {dn7::slot::Column{11, sym::lowWild, 8}, dn7::slot::Column{11, sym::lowWild, 8},
                  dn7::slot::Column{11, sym::seven, 8}};
  game->spinResults().script({bigWin});
  game->start();
  rt.queueSystem(dn7::platform::SystemEventType::applicationStart);

  constexpr double kSpinAt = 3500, kJackpotAt = 12000;
  Stats splash, session, celebration, idle;
  // The last 10 s: no new spin, so once the one under way lands the machine stands still.
  const double idleFrom = std::max(kJackpotAt + 8000, options->frames * rt.frameMs() - 10000);
  double firstFrameMs = 0, firstFrameSinceExecMs = 0;
  bool bigWinSpun = false, jackpot = false;
  double jackpotEnds = 0, bigWinEnds = 0;
  for (int k = 1; k <= options->frames; ++k) {
    const double t = k * rt.frameMs();
    app->pumpEvents();
    files.writesThisFrame = 0;
    const auto t0 = Clock::now();
    const double c0 = dn7::bench::processCpuMs();
    rt.advanceTo(t);
    const auto t1 = Clock::now();
    const double c1 = dn7::bench::processCpuMs();
    const bool drawn = app->drawIfChanged();
    const auto t2 = Clock::now();
    const double c2 = dn7::bench::processCpuMs();
    if (k == 1) {
      firstFrameMs = msBetween(start, t2);
      firstFrameSinceExecMs = dn7::bench::msSinceExec();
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
    if (machine && jackpot && t > jackpotEnds && t < idleFrom && !machine->isSpinning() &&
        machine->buttons().areButtonsEnabled()) {
      machine->spin();
    }

    Stats& s = !machine                                                                        ? splash
               : ((bigWinSpun && t <= bigWinEnds) || (jackpot && t <= jackpotEnds))              ? celebration
               : t >= idleFrom                                                                   ? idle
                                                                                                 : session;
    const double total = msBetween(t0, t2);
    ++s.frames;
    s.update.push_back(msBetween(t0, t1));
    s.updateCpu.push_back(c1 - c0);
    if (drawn) {
      ++s.drawn;
      s.render.push_back(msBetween(t1, t2));
      s.renderCpu.push_back(c2 - c1);
    }
    s.total.push_back(total);
    s.totalCpu.push_back(c2 - c0);
    if (total > s.worst) {
      s.worst = total;
      s.worstAt = t;
    }
    if (files.writesThisFrame > 0) {
      ++s.framesWithWrites;
      s.worstWithWrite = std::max(s.worstWithWrite, total);
    }
  }
  const int spins = game->machineScene() ? game->machineScene()->spinsStarted() : 0;
  const long sessionRss = dn7::bench::statusKb("VmRSS"), sessionHwm = dn7::bench::statusKb("VmHWM");
  game.reset();

  SDL_RendererInfo info{};
  SDL_GetRendererInfo(app->renderer(), &info);
  std::printf("renderer: %s; %d frames (%.1f s) on the frame clock, %d spins\n", info.name ? info.name : "?",
              options->frames, options->frames * rt.frameMs() / 1000, spins);
  printStats("splash", splash);
  printStats("big win and jackpot celebrations", celebration);
  printStats("plain play", session);
  printStats("the last 10 s, no spin started", idle);
  std::vector<double> drawnRender;
  for (const Stats* s : {&splash, &celebration, &session, &idle}) drawnRender.insert(drawnRender.end(), s->render.begin(), s->render.end());
  std::printf("render of every drawn frame: median %.3f ms, p99 %.3f ms (targets <= 4 and <= 16.7)\n",
              percentile(drawnRender, 0.5), percentile(drawnRender, 0.99));
  std::printf("state files: %d writes, the longest %.3f ms\n", files.writes, files.longestWrite);
  std::printf("start to first presented frame of the splash: %.1f ms from main, %.0f ms from exec\n", firstFrameMs,
              firstFrameSinceExecMs);
  std::printf("session resident memory: %ld kB now, peak (VmHWM) %ld kB (target < 80 MB)\n", sessionRss, sessionHwm);
  app.reset();
  if (options->program) measureProgram(*options, exe.parent_path() / "diamondnudge", work);
  std::filesystem::remove_all(work, ec);
  return 0;
}

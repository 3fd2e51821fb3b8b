/*
 * Plays random sessions of the game in a child process, kills it at a planned moment and checks
 * that the documents folder agrees with the changes the program announced. An in-memory probe
 * first finds where to tap; each round then writes a script, reads the folder, runs and kills the
 * program, and reads the folder again. The folder and the virtual clock carry over from round to
 * round, so each run starts from what the previous one left. The game state found after one round
 * is also held against the first game state a later run saves. The first failure ends the soak and
 * goes into the report.
 */
#include "kill_soak.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "folder_model.h"
#include "game/analytics/countly_client.h"
#include "game/app/game_app.h"
#include "game/core/game.h"
#include "game/scenes/machine_scene.h"
#include "game/scenes/splash_scene.h"
#include "platform/files/documents_folder.h"
#include "platform/headless/headless_app.h"
#include "platform/widgets/button.h"
#include "soak_common.h"

namespace dn7::soak {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// 2026-01-01 12:00:00 UTC: the wall clock of the first run.
constexpr double kStartClock = 1767268800;
// Between two runs: the player was away this long (s), so gifts and offers fall due.
constexpr double kAwaySeconds = 20 * 60;

// The files the game must be able to load after any kill.
const char* const kStateFiles[] = {game::StateManager::kFileName, game::DeviceStateManager::kFileName,
                                   game::Game::kDeviceTableFile, game::Game::kStoreTableFile,
                                   game::CountlyClient::kCacheFile};

// --- where a player taps ---------------------------------------------------------------

struct Point {
  double x = 0, y = 0;
};

// Tap targets in the coordinates the script uses. The machine's buttons are looked up by id; from
// the other lists a random entry is drawn, so those must not be empty.
struct Layout {
  std::map<std::string, Point> machine;  // the machine's buttons by id
  std::vector<Point> gifts, gamble, match, adPopup;
};

// The midpoint of the bounds: xMin 100 and xMax 180 give x 140.
Point centreOf(const platform::DisplayObject& o) {
  const platform::Bounds b = o.contentBounds();
  return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

// Searches the tree depth first. The button test comes before the group test and returns, so
// nothing inside a button is listed as a target of its own.
void collectButtons(const platform::DisplayObject& o, std::vector<Point>& out) {
  if (auto* button = dynamic_cast<const platform::Button*>(&o)) {
    out.push_back(centreOf(*button));
    return;
  }
  if (o.kind() == platform::ObjectKind::group)
    for (const auto& c : static_cast<const platform::Group&>(o).children())
      if (c) collectButtons(*c, out);
}

// Builds the game in memory once and notes where its buttons are: the machine's, the
// gift popup's prizes, the gamble game's buttons, the match game's boxes and the ad
// popup's three choices.
std::optional<Layout> probeLayout(const std::string& resources, std::string& error) {
  const game::SettingsLoad load = game::loadSettingsFiles(resources + "/settings.json", std::nullopt);
  platform::headless::HeadlessOptions ho;
  ho.resourceDir = resources;
  ho.wallClock = kStartClock;
  ho.showError = [](const std::string&) {};
  platform::headless::HeadlessApp app(ho);
  // Written before the game starts so that it loads this state. Both times lie an hour after the
  // probe's own clock.
  app.files().writeAtomic(game::StateManager::kFileName,
                          json{{"bonusTime", kStartClock + 3600}, {"videoTime", kStartClock + 3600}}.dump());
  game::GameAppOptions go;
  go.game.seed = 1;
  go.problem = [](const std::string&) {};
  // Declared outside the block below because the game object ends with that block, while the
  // points found must outlive it.
  Layout layout;
  {
    game::GameApp game(app.runtime(), load.settings, go);
    game.start();
    // Virtual time, not real waiting: the splash must have run out before a machine scene can be
    // asked for.
    app.advance(game::SplashScene::kSplashTime + 500);
    game::MachineScene* machine = game.machineScene();
    if (!machine) {
      error = "the machine scene did not come after the splash";
      return std::nullopt;
    }
    for (const char* id : {"spinButton", "betButton", "maxBetButton", "gambleButton", "optionsButton"}) {
      auto b = machine->buttons().button(id);
      if (!b) {
        error = std::string("the machine has no ") + id;
        return std::nullopt;
      }
      layout.machine[id] = centreOf(*b);
    }
    platform::SceneManager& scenes = app.runtime().scenes();
    machine->showGiftPopup();
    app.advance(1000);
    // Names without an object are skipped, so fewer than eight prizes are fine; having none is
    // refused at the end.
    for (int i = 0; i < 8; ++i)
      if (auto prize = app.findByName("prize" + std::to_string(i))) layout.gifts.push_back(centreOf(*prize));
    scenes.hideOverlay();
    app.advance(100);
    game::scenes::GambleSceneParams gamble;
    gamble.credits = 10;
    // An empty callback, since the probe only looks at the buttons and never plays the gamble.
    gamble.onComplete = [](double, bool) {};
    scenes.showOverlay(std::string(game::scenes::gambleScene), {.params = gamble});
    app.advance(500);
    if (scenes.overlay()) collectButtons(*scenes.overlay()->view(), layout.gamble);
    scenes.hideOverlay();
    app.advance(100);
    scenes.showOverlay(std::string(game::scenes::matchScene));
    app.advance(500);
    for (int i = 1; i <= 30; ++i)
      if (auto cover = app.findByName("cover" + std::to_string(i))) layout.match.push_back(centreOf(*cover));
    scenes.hideOverlay();
    app.advance(100);
    const game::AdPopupConfig& ad = game.game().gameConfigs.adPopup;
    // These points come from the configured tap areas, not from a popup on screen: the middle of
    // each area for double credits, free spins and no thanks, in that order.
    layout.adPopup = {{(ad.doubleCreditsLowX + ad.doubleCreditsHighX) / 2, (ad.doubleCreditsLowY + ad.doubleCreditsHighY) / 2},
                      {(ad.freeSpinsLowX + ad.freeSpinsHighX) / 2, (ad.freeSpinsLowY + ad.freeSpinsHighY) / 2},
                      {(ad.noThanksLowX + ad.noThanksHighX) / 2, (ad.noThanksLowY + ad.noThanksHighY) / 2}};
  }
  // pick() in sessionScript draws an index up to size() - 1, which would wrap to a huge number for
  // an empty list. Refusing here keeps that precondition.
  if (layout.gifts.empty() || layout.gamble.empty() || layout.match.empty()) {
    error = "the gift popup, the gamble game or the match game showed nothing to tap";
    return std::nullopt;
  }
  return layout;
}

// --- the session -----------------------------------------------------------------------

// A player's session: mostly spins, with bets, gambles, the gift, the ad popup and the
// match game tapped as they come, the back key, the options menu, pauses in the
// background and idle stretches. Long enough that the kill comes first.
std::string sessionScript(const Layout& layout, std::mt19937_64& rng) {
  // The whole script is made before the program starts, so a tap cannot depend on what is on
  // screen: a gift tap, for instance, is sent whether or not the gift popup is open. All the
  // choices come from the caller's generator, which makes the script repeatable for a seed.
  std::ostringstream s;
  auto line = [&s](const json& j) { s << j.dump() << '\n'; };
  auto uniform = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto pick = [&rng](const std::vector<Point>& points) {
    return points[std::uniform_int_distribution<std::size_t>(0, points.size() - 1)(rng)];
  };
  auto tap = [&line](Point p) { line({{"tap", {std::round(p.x), std::round(p.y)}}}); };
  auto wait = [&line](double ms) { line({{"advance", std::round(ms)}}); };
  wait(game::SplashScene::kSplashTime + 200);
  for (int step = 0; step < 4000; ++step) {
    // One number from 0 to 100 picks the action, and the width of each band is its share: below 50
    // a plain spin, 50 to 58 a spin with a gamble, and so on. A draw of 63.5 passes the first
    // three tests and taps the maximum bet.
    const double r = uniform(0, 100);
    if (r < 50) {
      tap(layout.machine.at("spinButton"));
      wait(uniform(2300, 4200));
    } else if (r < 58) {
      tap(layout.machine.at("spinButton"));
      wait(3500);
      tap(layout.machine.at("gambleButton"));
      wait(600);
      tap(pick(layout.gamble));
      wait(uniform(1500, 3000));
    } else if (r < 62) {
      tap(layout.machine.at("betButton"));
      wait(200);
    } else if (r < 65) {
      tap(layout.machine.at("maxBetButton"));
      wait(3500);
    } else if (r < 72) {
      line({{"key", "back"}});
      wait(400);
    } else if (r < 77) {
      tap(pick(layout.gifts));
      wait(1500);
    } else if (r < 82) {
      tap(pick(layout.adPopup));
      wait(800);
    } else if (r < 88) {
      // Several taps in one step, with a pause after each, because a single tap would hardly get
      // anywhere among the boxes. The same box may be drawn twice.
      for (int i = 0; i < 4; ++i) {
        tap(pick(layout.match));
        wait(1100);
      }
    } else if (r < 91) {
      tap(layout.machine.at("optionsButton"));
      wait(500);
      line({{"key", "back"}});
      wait(300);
    } else if (r < 95) {
      line({{"system", "suspend"}});
      // Up to two virtual minutes pass between suspend and resume, so timers can fall due while
      // the game is in the background.
      wait(uniform(1000, 120000));
      line({{"system", "resume"}});
      wait(500);
    } else {
      wait(uniform(5000, 90000));
    }
  }
  return s.str();
}

// --- one run of the program --------------------------------------------------------------

struct Run {
  std::vector<json> lines;
  std::string error;  // the program's standard error
  bool killed = false, exited = false;
  int exitCode = -1;
  bool aimedAtWrite = false;
  std::set<int> pids;
  int pid = 0;
};

// Reads every file's bytes and hashes them. The lock file is left out, and temporary files go only
// into the separate list, because the program's lines are not matched against either. A folder
// that cannot be opened gives an empty map.
std::map<std::string, FileState> readFolder(const fs::path& folder, std::vector<std::string>* temporary) {
  std::map<std::string, FileState> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name == platform::DocumentsFolder::kLockFile) continue;
    if (platform::DocumentsFolder::isTemporaryName(name)) {
      if (temporary) temporary->push_back(name);
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out[name] = stateOf(bytes);
  }
  return out;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts the program, kills it as planned (or lets it finish) and collects its lines.
// `killAfterWrite`: kill just after that many "file" lines; else after `killAfterMs`.
Run runOnce(const KillSoakOptions& o, const fs::path& work, const fs::path& folder, double clock,
            std::optional<int> killAfterWrite, double killAfterMs, int delayUs) {
  Run run;
  // Tells the report which of the two plans this run followed, even if the program ends before the
  // plan takes effect.
  run.aimedAtWrite = killAfterWrite.has_value();
  int out[2];
  if (::pipe(out) != 0) {
    run.error = "no pipe";
    return run;
  }
  const std::string script = (work / "script.jsonl").string();
  const std::string errors = (work / "stderr.txt").string();
  const std::string clockText = std::to_string(static_cast<long long>(clock));
  // The argument strings are built before the fork, and the child's argv only points into them, so
  // they have to stay alive until exec replaces the process.
  std::vector<std::string> args = {o.program,   "--headless", "--script",  script,        "--documents",
                                   folder.string(), "--resources", o.resources, "--clock", clockText,
                                   "--file-events"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the soak
    ::dup2(out[1], 1);
    // Truncated at each start, so the text read back at the end belongs to this run alone.
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) ::dup2(err, 2);
    // With standard input on the null device, the program cannot wait for or consume the
    // terminal's input.
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    ::close(out[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // exec finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    ::execv(o.program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // Kept because temporary file names carry the process id, by which check() tells this run's
  // leftovers from older ones.
  run.pid = child;
  const auto start = Clock::now();
  std::string pending;
  int fileLines = 0;
  bool killSent = false;
  // Takes the finished lines out of the buffer. A read may end in the middle of a line; the rest
  // stays in pending and is completed by the next read.
  auto takeLines = [&](bool final) {
    std::size_t at;
    while ((at = pending.find('\n')) != std::string::npos) {
      // Parsed without exceptions: text that is not JSON comes back discarded and is skipped,
      // while its bytes are already gone from the buffer.
      json j = json::parse(pending.substr(0, at), nullptr, false);
      pending.erase(0, at + 1);
      if (j.is_discarded()) continue;
      if (j.value("event", "") == "file") ++fileLines;
      run.lines.push_back(std::move(j));
    }
    // A line cut by the kill was never finished, so the change after it never began.
    if (final) pending.clear();
  };
  // Sends the signal at most once. The delay of some microseconds moves the kill into the work
  // that follows the announcement, so different rounds hit different points of a write.
  auto sendKill = [&] {
    if (killSent) return;
    if (delayUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    ::kill(child, SIGKILL);
    killSent = true;
  };
  char buf[65536];
  for (;;) {
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Two plans meet here. A timed kill is due at killAfterMs; a kill aimed at a file line is
    // normally sent further down, and falls back to longestRunMs if too few such lines come.
    if (!killSent && (!killAfterWrite ? elapsed >= killAfterMs : elapsed >= o.longestRunMs)) sendKill();
    pollfd p{out[0], POLLIN, 0};
    // Rounded up and at least 1 ms, so the loop does not spin just before the kill: with a kill
    // due at 120.4 ms and 100.1 ms gone, it waits 21 ms.
    const int wait = killSent ? 1000 : std::max(1, static_cast<int>(std::ceil(killAfterMs - elapsed)));
    // A run aimed at a line wakes every 5 ms, so that its fallback time is noticed even when the
    // program prints nothing.
    const int ready = ::poll(&p, 1, killAfterWrite && !killSent ? 5 : wait);
    if (ready < 0) continue;
    if (ready == 0) continue;
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    // Zero means that every writing end is closed, which is why the parent closed its own copy
    // after the fork. Bytes already in the pipe at the kill are still delivered first, so no
    // announced change is lost.
    if (n <= 0) break;  // the program is gone and its output read
    pending.append(buf, static_cast<std::size_t>(n));
    takeLines(false);
    // One read can bring several lines, so the count may jump past its target, say from 4 to 7
    // with a target of 5; hence the comparison is not for equality.
    if (killAfterWrite && !killSent && fileLines >= *killAfterWrite) sendKill();
  }
  // Must follow the last read: only now is it certain that the rest of an unfinished line will not
  // come.
  takeLines(true);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Judged by how the process really ended, not by whether a kill was sent. If the program
  // finished just before the signal, the run counts as a normal exit.
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.exited = WIFEXITED(status);
  run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
  run.error = readText(errors);
  return run;
}

// Holds what must last over all rounds: the random generator, the report and the last game state
// seen. Rounds run strictly one after another, since each compares the folder with what the one
// before left there.
class KillSoak {
 public:
  // Multiplying by an unsigned 64-bit number wraps on overflow, which is well defined. The seed
  // fixes the scripts and the kill plans, but not the exact instant of a kill, which depends on
  // real time.
  explicit KillSoak(const KillSoakOptions& o) : o_(o), rng_(o.seed * 0x9E3779B97F4A7C15ull + 3) {}

  KillSoakReport run() {
    const auto started = Clock::now();
    std::string error;
    const auto layout = probeLayout(o_.resources, error);
    if (!layout) return failed(0, "the layout probe: " + error);
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/dn7-kill-soak-XXXXXX";
    if (!::mkdtemp(pattern)) return failed(0, "no work folder");
    work_ = pattern;
    folder_ = o_.folder.empty() ? work_ / "documents" : fs::path(o_.folder);
    std::error_code ec;
    fs::create_directories(folder_, ec);

    double clock = kStartClock;
    std::optional<json> loadedBefore;  // gameData as the next run must load it
    for (int round = 1; r_.ok && r_.kills < o_.kills; ++round) {
      // Runs that end by themselves do not count as kills, so the loop needs a bound of its own:
      // for 100 kills it gives up at round 311.
      if (round > 3 * o_.kills + 10) {
        failed(round, "the runs keep ending their script before the kill");
        break;
      }
      // The temporary stream is closed at the end of this statement, so the script is complete on
      // disk before the program starts.
      std::ofstream(work_ / "script.jsonl") << sessionScript(*layout, rng_);
      std::vector<std::string> temporaryBefore;
      // Taken before the start: it is the first state in every file's history, and the list of
      // temporary files shows which ones this run inherited.
      const auto before = readFolder(folder_, &temporaryBefore);
      std::optional<int> afterWrite;
      double afterMs = std::uniform_real_distribution<double>(0, o_.longestRunMs)(rng_);
      int delayUs = 0;
      // Odd rounds are killed at a random time, even rounds just after the 1st to 120th file line.
      // For even rounds afterMs is still drawn and passed, but does not decide the kill.
      if (round % 2 == 0) {
        afterWrite = std::uniform_int_distribution<int>(1, 120)(rng_);
        delayUs = std::uniform_int_distribution<int>(0, 400)(rng_);
      }
      const Run run = runOnce(o_, work_, folder_, clock, afterWrite, afterMs, delayUs);
      check(round, run, before, temporaryBefore, loadedBefore);
      // The lines carry virtual milliseconds: a last line at 45000 moves the clock on by 45 s, and
      // the time away then adds 1200 s. The next run therefore starts later than this one stopped.
      if (!run.lines.empty()) clock += run.lines.back().value("time", 0.0) / 1000.0;
      clock += kAwaySeconds;
    }
    r_.realSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    // The work folder holds the script and the error stream, and the documents unless
    // a folder of the caller's was given.
    fs::remove_all(work_, ec);
    return r_;
  }

 private:
  // Keeps the first failure only, so a later one cannot hide the cause. Clearing ok is also what
  // stops the loop in run().
  KillSoakReport failed(int round, const std::string& what) {
    if (r_.ok) {
      r_.ok = false;
      r_.failedAtKill = round;
      r_.failure = what;
    }
    return r_;
  }

  // Judges one finished run in a fixed order: how it ended, what it said, then what is on disk.
  // Every failure returns at once, so later steps may rely on the earlier ones. On success it
  // leaves the found game state in loadedBefore for the following runs.
  void check(int round, const Run& run, const std::map<std::string, FileState>& before,
             const std::vector<std::string>& temporaryBefore, std::optional<json>& loadedBefore) {
    if (run.killed) {
      ++r_.kills;
      if (run.aimedAtWrite) ++r_.killsAfterAnnouncedWrite;
    } else if (run.exited && run.exitCode == 0) {
      ++r_.cleanExits;
    } else {
      std::string why = run.exited ? "exited with " + std::to_string(run.exitCode) : "died another way";
      if (run.error.find("lock") != std::string::npos || run.error.find("in use") != std::string::npos)
        why += " (the folder was still locked after the kill)";
      failed(round, "the program " + why + ": " + run.error.substr(0, 400));
      return;
    }
    // Output on the error stream fails the run even when it was killed as planned.
    if (!run.error.empty()) {
      failed(round, "the program said on its error stream: " + run.error.substr(0, 400));
      return;
    }

    // The folder as the lines say it must be.
    FolderModel model(before);
    bool firstGameDataWrite = true;  // the first save of the game state is the loaded record
    for (const json& line : run.lines) {
      const std::string event = line.value("event", "");
      if (event == "error") {
        failed(round, "an unhandled error in the game: " + line.dump());
        return;
      }
      if (event != "file") continue;
      std::string error;
      const auto l = parseFileLine(line, error);
      if (!l) {
        failed(round, error);
        return;
      }
      // The model can follow a rename, but in this soak one means that a state file was rejected,
      // so it fails the round before the model sees it.
      if (l->kind == FileLine::Kind::rename) {
        failed(round, "a file was put aside (a state file did not load): " + line.dump());
        return;
      }
      if (const std::string wrong = model.apply(*l); !wrong.empty()) {
        failed(round, wrong);
        return;
      }
      // Counts each line the model accepted, so removals and failed lines are in the number too.
      ++r_.writesSeen;
      if (l->kind == FileLine::Kind::write) noteReached(*l);
      // The run loaded what the kill left: its first save of the game state is that record.
      if (l->kind == FileLine::Kind::write && l->name == game::StateManager::kFileName && firstGameDataWrite) {
        firstGameDataWrite = false;
        // Unset in the first round. A run killed before its first save leaves it set, so the
        // comparison passes on to a later run.
        if (loadedBefore) {
          const auto saved = l->written.content ? decodeStateFile(*l->written.content) : std::nullopt;
          // Compares the decoded records, not the file bytes, so a different layout of the same
          // values is no difference.
          if (!saved || *saved != *loadedBefore) {
            failed(round, "the restarted game did not load the game state the kill left: it saved " +
                              (saved ? saved->dump() : std::string("nothing readable")) + " over " + loadedBefore->dump());
            return;
          }
          loadedBefore.reset();
        }
      }
    }
    std::vector<std::string> temporary;
    const auto after = readFolder(folder_, &temporary);
    const FolderModel::Verdict v = model.check(after);
    if (!v.failure.empty()) {
      failed(round, v.failure);
      return;
    }
    if (!v.last.empty()) {
      ++r_.lastWriteFile[v.last.front()];
      if (v.lastLanded) ++r_.lastWriteLanded;
      else if (!v.lastUndecided) ++r_.lastWriteLost;
    }
    // A run that got as far as its first change held the folder's lock, and taking it
    // clears what killed runs left: only this run's own temporary file may be there.
    if (!temporary.empty()) ++r_.tempFilesLeft;
    // A line said is the proof used here: without one, the run may have been killed before it had
    // the lock and cleared older temporary files.
    const bool tookTheFolder = model.linesTaken() > 0;
    if (tookTheFolder) ++r_.tookTheFolder;
    for (const std::string& t : temporary) {
      // The dots on both sides matter: process 47 looks for ".tmp.47." and so does not claim a
      // file of process 4711.
      const bool own = t.find(".tmp." + std::to_string(run.pid) + ".") != std::string::npos;
      const bool earlier = std::find(temporaryBefore.begin(), temporaryBefore.end(), t) != temporaryBefore.end();
      // After a run that said a change, only its own temporary files are allowed. After one that
      // said none, those that were there before may remain as well.
      if (!own && (tookTheFolder || !earlier)) {
        failed(round, "a temporary file of an earlier run stayed behind: " + t);
        return;
      }
    }

    // Every state file loads, and the balance is that of a write the run said.
    for (const char* name : kStateFiles) {
      auto it = after.find(name);
      // A file that does not exist yet is no failure; the model has already checked that its
      // absence agrees with the lines.
      if (it == after.end()) continue;
      // The content is set for every file here, because readFolder builds each state from the full
      // bytes.
      if (!decodeStateFile(*it->second.content)) {
        failed(round, std::string(name) + " does not load after the kill");
        return;
      }
    }
    auto game = after.find(game::StateManager::kFileName);
    if (game != after.end()) {
      const auto last = std::find(v.last.begin(), v.last.end(), game::StateManager::kFileName);
      // If the last write repeated the old bytes, it counts as the last write, since both states
      // hold the same balance.
      if (last != v.last.end() && !v.lastLanded && !v.lastUndecided) ++r_.creditsOfWriteBefore;
      else ++r_.creditsOfLastWrite;
      // Both dereferences rely on the loop above, which has already decoded this same file.
      const json record = *decodeStateFile(*game->second.content);
      // A record without credits reads as -1 and fails the next test; a balance of 0 is allowed.
      const double credits = record.value("credits", -1.0);
      if (!(credits >= 0)) {
        failed(round, "gameData.json holds no balance after the kill: " + record.dump());
        return;
      }
      if (round == 1) r_.firstCredits = credits;
      if (credits != r_.lastCredits) ++r_.creditChanges;
      r_.lastCredits = credits;
      // Whichever of the two permitted states the kill left, this is what a restarted game has to
      // load and save first.
      loadedBefore = record;
    }
    if (o_.log) {
      *o_.log << "kill " << r_.kills << (run.killed ? "" : " (the script ended first)") << ": "
              << (run.aimedAtWrite ? "after a file line" : "at a random time") << ", "
              << model.linesTaken() << " changes said, ";
      if (v.last.empty()) *o_.log << "none pending";
      else *o_.log << v.last.front() << (v.lastLanded ? " landed" : v.lastUndecided ? " unchanged" : " not yet written");
      *o_.log << (temporary.empty() ? "" : ", a temporary file left") << "; credits " << std::fixed
              << std::setprecision(0) << r_.lastCredits << "\n";
    }
  }

  // What a write of the game state or the device state shows the session reached.
  void noteReached(const FileLine& l) {
    if (!l.written.content) return;
    const auto record = decodeStateFile(*l.written.content);
    if (!record || !record->is_object()) return;
    if (l.name == game::DeviceStateManager::kFileName) {
      const json owed = record->value("adGiftOwed", json(false));
      if (owed.is_string()) ++r_.reached["ad reward chosen"];
      return;
    }
    if (l.name != game::StateManager::kFileName) return;
    // A missing key counts as 0, so records that lack one can still be compared.
    auto number = [&](const json& r, const char* key) { return r.value(key, 0.0); };
    // The very first record has nothing to be compared with and is only remembered.
    if (lastGameData_) {
      const json& was = *lastGameData_;
      if (number(*record, "bonusTime") > number(was, "bonusTime")) ++r_.reached["gift opened"];
      // The spin count starting again at 1 after 30 or more is taken as the sign of a match game;
      // from 12 back to 1 would not count.
      if (number(*record, "spinNumber") == 1 && number(was, "spinNumber") >= 30) ++r_.reached["match game"];
      if (number(*record, "doubleTime") > number(was, "doubleTime") + 60) ++r_.reached["double credits"];
      // A drop of more than 3 in one step is taken as a stake: from 100 to 95 counts, from 100 to
      // 97 does not.
      if (number(*record, "credits") < number(was, "credits") - 3) ++r_.reached["gamble stake"];
      if (number(*record, "bet") != number(was, "bet")) ++r_.reached["bet changed"];
    }
    // Kept across runs as well, so the first save of a new run is compared with the last one seen
    // before the kill.
    lastGameData_ = *record;
  }

  // A reference, so the caller's options must outlive this object; runKillSoak keeps to that by
  // finishing the run within one expression.
  const KillSoakOptions& o_;
  std::optional<json> lastGameData_;
  // Shared by the scripts and the kill plans: an added or removed draw changes everything that
  // follows for the same seed.
  std::mt19937_64 rng_;
  KillSoakReport r_;
  fs::path work_, folder_;
};

}  // namespace

KillSoakReport runKillSoak(const KillSoakOptions& options) { return KillSoak(options).run(); }

// Prints the same figures after success and failure, then ends with one line that gives the
// verdict.
void printKillSoakReport(const KillSoakOptions& o, const KillSoakReport& r, std::ostream& out) {
  out << "soak kill: seed " << o.seed << ", " << r.kills << " of " << o.kills << " kills (" << r.cleanExits
      << " runs ended their script first)\n";
  out << "  " << r.killsAfterAnnouncedWrite << " kills aimed just after a file line; " << r.writesSeen
      << " file changes said over all runs; " << r.tookTheFolder
      << " runs took the folder's lock and wrote, each right after the kill of the run before (the\n"
         "  others were killed before they got so far)\n";
  out << "  the change said last: written " << r.lastWriteLanded << " times, not yet written " << r.lastWriteLost
      << " times; a temporary file left " << r.tempFilesLeft << " times\n";
  out << "  the file said last:";
  for (const auto& [name, n] : r.lastWriteFile) out << " " << name << " " << n;
  out << "\n  gameData.json held the balance of the last write said " << r.creditsOfLastWrite
      << " times, of the write before it " << r.creditsOfWriteBefore << " times\n";
  // Fixed notation and precision stay set on the stream, so the seconds below set their own
  // precision again.
  out << std::fixed << std::setprecision(0) << "  credits " << r.firstCredits << " after the first run, " << r.lastCredits
      << " after the last, changed by " << r.creditChanges << " runs\n";
  out << "  the sessions reached (from the state written):";
  for (const auto& [what, n] : r.reached) out << " " << what << " " << n << ";";
  out << "\n";
  out << "  " << std::fixed << std::setprecision(1) << r.realSeconds << " s\n";
  if (r.ok) {
    out << "soak kill: ok\n";
  } else {
    // The run number counts every round, also those that ended their script: a failure in run 12
    // after 3 such rounds is reported with 9 kills. Run 0 means that no round had begun.
    out << "soak kill: FAILED at run " << r.failedAtKill << " (after " << r.kills << " kills): " << r.failure << "\n";
  }
}

}  // namespace dn7::soak

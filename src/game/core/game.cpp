/*
 * Builds the app-wide state of a run and wires its parts together through contexts of small
 * functions that call back into the Game. Construction order matters: the seed, the random source
 * and the print and report hooks exist before the stores, whose loading may already call them.
 * System events then keep the exiting flag current. Console output is gated and formatted here,
 * records included, while reports bypass the gate.
 */
#include "game/core/game.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>

#include "game/core/analytics_listener.h"
#include "game/core/channels.h"

namespace dn7::game {
namespace {

// Without a device service the answer is no, so only the settings can then switch the simulator
// on.
bool platformSaysSimulator(platform::Runtime& runtime) {
  platform::Device* device = runtime.services().device;
  return device && device->facts().isSimulator;
}

// Stands in for a runtime without sound (some tests): loads nothing, plays nothing.
class SilentAudio : public platform::Audio {
 public:
  // Every load and play answers 0 and no channel ever counts as playing or paused. Only the master
  // volume is remembered, so a caller reads back what it set.
  platform::SoundId loadSound(const std::string&) override { return 0; }
  platform::SoundId loadStream(const std::string&) override { return 0; }
  void dispose(platform::SoundId) override {}
  int play(platform::SoundId, const platform::PlayOptions&) override { return 0; }
  bool isChannelPlaying(int) override { return false; }
  bool isChannelPaused(int) override { return false; }
  void stop(int) override {}
  void pause(int) override {}
  void resume(int) override {}
  void setVolume(int, double) override {}
  double getVolume(int) override { return 0; }
  void seek(int, double) override {}
  void fadeOut(int, double) override {}
  void setMasterVolume(double v) override { master_ = v; }
  double masterVolume() override { return master_; }

 private:
  double master_ = 1;
};

}  // namespace

std::uint64_t Game::startSeed(double wallClockSeconds) {
  // A clock before zero counts as 0, and so does a NaN, since std::max keeps its first argument
  // when the comparison fails. 1000.9 becomes 1000 before the odd-seed rule is applied.
  const auto seconds = static_cast<std::int64_t>(std::max(0.0, std::floor(wallClockSeconds)));
  return static_cast<std::uint64_t>(slot::seedFromClock(seconds));  // the one odd-seed rule
}

Game::Game(platform::Runtime& runtime_, Settings settings_, GameOptions options)
    : runtime(runtime_),
      settings(std::move(settings_)),
      gameConfigs(makeGameConfigs(settings)),
      isSimulator(settings.developmentSimulator || platformSaysSimulator(runtime_)),
      seed(options.seed.value_or(startSeed(runtime_.wallClock()))),
      random_(seed),
      reportSink(std::move(options.report)),
      utility(utilityContext()),
      stateManager(storeContext(), gameConfigs),
      deviceStateManager(storeContext()),
      audioClass(
          audioService(), runtime_.timers(), [this] { return stateManager.get(gameKeys::soundOn); },
          [this](bool on) {
            // The machine applies the stored switch every time it shows: storing the
            // same value again would only rewrite the file.
            if (stateManager.get(gameKeys::soundOn) != on) stateManager.set(gameKeys::soundOn, on);
          },
          [this](const std::string& l) { print(l); }),
      toast(toastContext()) {
  // On a device the screen must not dim during play and the status bar stays hidden;
  // the development simulator keeps both as the platform set them.
  if (platform::Device* device = runtime.services().device; device && !isSimulator) {
    device->keepScreenAwake(true);
    device->setStatusBarHidden(true);
  }
  // The particles of the effects draw from a source of their own, seeded from the run's:
  // drawing them from the game's would make the spins depend on the frame rate.
  runtime.seedEffects(seed ^ 0x9e3779b97f4a7c15ull);
  utility.installAppEffects();
  // Registered last, so an event can only reach a Game whose members are all built.
  systemListener_ = runtime.addSystemListener([this](platform::SystemEventType type) { onSystemEvent(type); });
}

Game::~Game() {
  // The listener captures `this`, so it must be gone before the members it uses are destroyed.
  runtime.removeListener(systemListener_);
  utility.removeAppEffects();
}

void Game::onSystemEvent(platform::SystemEventType type) {
  using T = platform::SystemEventType;
  // Start and open only print: they leave `isExiting` as it was, so after a suspend it is the
  // resume that clears it.
  switch (type) {
    case T::applicationExit:
      isExiting = true;
      print("APP EXIT");
      break;
    case T::applicationStart:
      print("APP START");
      break;
    case T::applicationOpen:
      print("APP OPEN");
      break;
    case T::applicationResume:
      isExiting = false;
      print("APP RESUME");
      break;
    case T::applicationSuspend:
      isExiting = true;
      print("APP SUSPEND");
      break;
  }
}

std::int64_t Game::random(std::int64_t a, std::int64_t b) {
  assert(a <= b);
  // Equal bounds return without consuming a draw, so such a call does not shift the later results
  // of a seeded run. With assertions off, reversed bounds give `a`.
  if (a >= b) return a;
  // Ranges of an int take the slot engine's own draw, so the game and the engine agree
  // on what a draw from a range gives.
  constexpr std::int64_t kIntMin = std::numeric_limits<int>::min(), kIntMax = std::numeric_limits<int>::max();
  if (a >= kIntMin && b <= kIntMax) return random_.random(static_cast<int>(a), static_cast<int>(b));
  // Wider ranges: a 64-bit draw, rejecting the few values that would favour the low end.
  const std::uint64_t range = static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a) + 1;  // 0: all 2^64
  std::uint64_t x = random_.next();
  if (range != 0) {
    // Dropping the first 2^64 mod range values leaves a count that divides evenly by the range.
    // For a = 3000000000 and b = 3000000009 the range is 10 and `reject` is 6: draws 0 to 5 are
    // redrawn, and a draw of 27 gives 7, so 3000000007. The arithmetic is unsigned because b - a
    // can overflow a signed 64-bit value.
    const std::uint64_t reject = (0 - range) % range;  // 2^64 mod range
    while (x < reject) x = random_.next();
    x %= range;
  }
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + x);
}

namespace {
// A console line as it is shown and captured: every tab four spaces.
std::string tabsAsSpaces(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    if (c == '\t') out += "    ";
    else out += c;
  }
  return out;
}
}  // namespace

void Game::print(const std::string& line) {
  // Both flags are read at each call, so output begins as soon as `isDebug` is set. `report` does
  // not pass through this test.
  if (!isDebug && !isSimulator) return;
  const std::string out = tabsAsSpaces(line);
  if (printCapture) {
    printCapture(out);
  } else {
    std::fprintf(stderr, "%s\n", out.c_str());
  }
}

void Game::printValues(std::initializer_list<PrintValue> values) {
  if (!isDebug && !isSimulator) return;
  if (values.size() == 0) return;
  // Only the first value is expanded as a record; a later one contributes just its identity to the
  // joined line.
  if (const nlohmann::json* record = values.begin()->record()) {
    for (const std::string& line : print_r(*record)) print(line);
    return;
  }
  std::string line;
  bool first = true;
  for (const PrintValue& v : values) {
    std::optional<std::string> text = v.text();
    // Skipped values leave no separator behind, even in first place: ("a", false, "b") gives "a
    // b". If all are skipped, an empty line is still printed.
    if (!text) continue;
    if (!first) line += "    ";
    line += *text;
    first = false;
  }
  print(line);
}

// --- printing values and records ----------------------------------------------------------

namespace {

// The identity is the address of this very json object, so a copy of a record shows a different
// one. A record passed to `print` is copied into its PrintValue and shows the address of that
// copy.
std::string identity(const nlohmann::json& value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "table: %p", static_cast<const void*>(&value));
  return buf;
}

std::string memberText(const nlohmann::json& v) {
  // The quotes are added around the raw text; characters inside it are not escaped. Flags and null
  // fall through to dump().
  if (v.is_string()) return "\"" + v.get<std::string>() + "\"";
  if (v.is_number()) return numberText(v.get<double>());
  return v.dump();
}

void printMembers(const nlohmann::json& record, const std::string& indent, std::vector<std::string>& out) {
  auto member = [&](const std::string& key, const nlohmann::json& value) {
    if (value.is_structured()) {
      out.push_back(indent + "[" + key + "] => " + identity(value) + " {");
      // "[key] => " is the key's length + 6 wide, so the closing brace lines up under the nested
      // record's "table:" and its members sit two columns further in. For key "abc" at indent 2,
      // the members start after 13 spaces and the brace after 11.
      printMembers(value, indent + std::string(key.size() + 8, ' '), out);
      out.push_back(indent + std::string(key.size() + 6, ' ') + "}");
    } else {
      out.push_back(indent + "[" + key + "] => " + memberText(value));
    }
  };
  if (record.is_array()) {
    for (std::size_t i = 0; i < record.size(); ++i) member(std::to_string(i + 1), record[i]);
  } else {
    for (const auto& [key, value] : record.items()) member(key, value);
  }
}

}  // namespace

PrintValue::PrintValue(const nlohmann::json& value) {
  // The JSON kind is tested first, so each get matches the stored type and cannot throw. Null
  // matches no branch and leaves the value as nothing.
  if (value.is_structured()) value_.emplace<nlohmann::json>(value);
  else if (value.is_string()) value_.emplace<std::string>(value.get<std::string>());
  else if (value.is_boolean()) value_.emplace<bool>(value.get<bool>());
  else if (value.is_number()) value_.emplace<double>(value.get<double>());
}

std::optional<std::string> PrintValue::text() const {
  if (const auto* s = std::get_if<std::string>(&value_)) return *s;
  if (const auto* n = std::get_if<double>(&value_)) return numberText(*n);
  if (const auto* b = std::get_if<bool>(&value_)) return *b ? std::optional<std::string>("true") : std::nullopt;
  if (const auto* r = std::get_if<nlohmann::json>(&value_)) return identity(*r);
  return std::nullopt;
}

std::vector<std::string> print_r(const nlohmann::json& value) {
  std::vector<std::string> out;
  if (!value.is_structured()) {
    // A lone text is printed without the quotes it would get as a member.
    out.push_back("  " + (value.is_string() ? value.get<std::string>() : memberText(value)));
    return out;
  }
  out.push_back(identity(value) + " {");
  printMembers(value, "  ", out);
  out.push_back("}");
  return out;
}

void Game::report(const std::string& line) {
  if (reportSink) {
    reportSink(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  // The capture is an addition here, while in `print` it replaces stderr. The sink gets the line
  // with its tabs unchanged.
  if (printCapture) printCapture(tabsAsSpaces(line));
}

platform::Audio& Game::audioService() {
  if (platform::Audio* audio = runtime.services().audio) return *audio;
  // `silentAudio_` is declared before `audioClass`, so it exists when this runs during
  // construction and is destroyed after it. Call this once only: a second call would destroy the
  // silent object already handed to the sound manager.
  silentAudio_ = std::make_unique<SilentAudio>();
  return *silentAudio_;
}

ToastContext Game::toastContext() {
  ToastContext c;
  c.runtime = &runtime;
  c.isDebug = [this] { return isDebug; };
  c.print = [this](const std::string& line) { print(line); };
  c.showAllTimeLeaderboard = [this] {
    // The pointer is read when the function is called, not when the context is built, so a client
    // loaded later is found; until then the call does nothing.
    if (networkCalls) networkCalls->showLeaderboards(std::string("alltime"), false);
  };
  return c;
}

StoreContext Game::storeContext() {
  // Called once for each store. The functions capture `this`, which holds because a Game cannot be
  // copied or moved, and they may run while later members are still unbuilt: they must use only
  // what is declared before the stores.
  StoreContext c;
  c.files = runtime.services().files;
  c.wallClock = [this] { return runtime.wallClock(); };
  c.random = [this](std::int64_t a, std::int64_t b) { return random(a, b); };
  c.isFakePlayerActive = [this] { return session::isOn(runtime.scenes(), session::fakePlayerActive); };
  c.showDebugger = [this] { channels::send(runtime.dispatcher(), channels::debugger::Show{}); };
  c.logEvent = [this](const std::string& name, const channels::Segmentation& params) {
    logEvent(runtime.dispatcher(), name, params);
  };
  c.debugToast = [this](const std::string& text) {
    // Outside debug mode the toast is dropped, even in the simulator, where `print` alone would
    // have shown it.
    if (!isDebug) return;
    if (debugToast) debugToast(text);
    else print(text);
  };
  c.print = [this](const std::string& line) { print(line); };
  c.report = [this](const std::string& line) { report(line); };
  c.debugUserName = settings.debugUserName;
  return c;
}

UtilityContext Game::utilityContext() {
  UtilityContext c;
  c.files = runtime.services().files;
  c.wallClock = [this] { return runtime.wallClock(); };
  platform::Device* device = runtime.services().device;
  // Without a device the model keeps its default and `networkStatus` stays an empty function,
  // which must be tested before it is called.
  if (device) {
    c.deviceModel = device->facts().model;
    c.networkStatus = [device] { return device->networkStatus(); };
  }
  // Copied as a value, which works because `isSimulator` is initialised before `utility` and is
  // const.
  c.isSimulator = isSimulator;
  c.runtime = &runtime;
  c.hideDebugger = [this] { channels::send(runtime.dispatcher(), channels::debugger::Hide{}); };
  c.report = [this](const std::string& line) { report(line); };
  c.logEvent = [this](const std::string& name, const channels::Segmentation& params) {
    logEvent(runtime.dispatcher(), name, params);
  };
  return c;
}

}  // namespace dn7::game

/*
 * Runs the game on a headless runtime under a virtual clock, switches its automatic player on by a
 * tap on the debug tab, and watches play until the asked number of spins has started or a rule is
 * broken. The main loop only advances the clock and now and then disturbs the game; the checks run
 * from callbacks, one on each frame and others on file changes, requests and ads. They compare the
 * game with figures recorded just before that tap, so those must be taken first. Failures go
 * through one function that keeps the first, and the callbacks go quiet after it. A run without
 * failure ends with a look at the files left behind and at memory growth, then a printed report.
 */
#include "play_soak.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>

#include "game/analytics/countly_client.h"
#include "game/app/game_app.h"
#include "game/core/channels.h"
#include "game/core/overlays.h"
#include "game/scenes/machine_scene.h"
#include "game/scenes/splash_scene.h"
#include "platform/headless/headless_app.h"
#include "soak_common.h"

namespace dn7::soak {
namespace {

using nlohmann::json;
using platform::headless::FakeHttp;
using platform::headless::FileChange;
using platform::headless::HeadlessApp;

// 2026-01-01 12:00:00 UTC: the wall clock when the soak starts.
constexpr double kStartClock = 1767268800;
// Longer than an overlay that pauses double credits stays open with the automatic player.
constexpr std::int64_t kLongestPauseSeconds = 60;
// A spin this soon after an overlay closed may take its payment; the reels' start, which
// decides whether a spin counts, comes this long after the spin (ms, a frame's margin).
constexpr double kJustClosedMs = 100;
constexpr double kReelStartMs = 300 + 20;

// The files the game keeps its state in, and what of each may change while the
// automatic player runs: the game state nothing, the device state its owed ad reward
// (the rule does not apply to that store), the store table the rank the game server
// answers, the device table nothing. Other files (the analytics cache) are free.
struct StateFileRule {
  const char* name;
  const char* mayChange;  // the one field that may change, or nullptr for none at all
};
constexpr StateFileRule kStateFiles[] = {
    {game::StateManager::kFileName, nullptr},
    {game::DeviceStateManager::kFileName, "adGiftOwed"},
    {game::Game::kStoreTableFile, "currentRank"},
    {game::Game::kDeviceTableFile, nullptr},
};

// Uses the stream's default of six significant digits, so 1234567 reads as 1.23457e+06; good
// enough for a failure line, not for comparing balances.
std::string num(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// The order of the tests decides when more than one flag is set: a gamble is named before a wheel,
// a wheel before a gift. "spin" is what remains when none is set.
std::string sourceOf(const game::PayoutRequest& r) {
  if (r.fromGamble) return "gamble";
  if (r.fromWheel) return "wheel";
  if (r.fromGift) return "gift";
  if (r.fromDebug) return "debug";
  return "spin";
}

// Its callbacks capture this and o_ is a reference, so the object must stay where it was built,
// and the options must outlive it.
class PlaySoak {
 public:
  // fill_ is a generator apart from the game's, which gets the plain seed in boot(). Ad
  // availability and tap times can thus be drawn without using up the game's random numbers, and
  // the same seed repeats both.
  explicit PlaySoak(const PlaySoakOptions& options) : o_(options), fill_(options.seed * 2654435761u + 17) {}

  PlaySoakReport run() {
    if (!boot()) return r_;
    const auto realStart = std::chrono::steady_clock::now();
    std::uint64_t nextFill = o_.adFillPeriod;
    std::uint64_t nextRetap = o_.retapEvery;
    while (r_.ok && r_.spins < o_.spins) {
      // Half a second of virtual time covers many frames, and onFrame() does its checks inside
      // this call. The loop sees a failure or the last spin only afterwards, which is why
      // onFrame() also tests for both itself.
      app_->advance(500);
      if (o_.retapEvery && r_.spins >= nextRetap) {
        // The threshold moves by one period, not to the current count. With a period of 100 the
        // taps fall due at 100, 200 and 300 spins; if play has run past two thresholds, the next
        // pass of the loop taps again.
        nextRetap += o_.retapEvery;
        // Up to 30 s of random delay lets the taps land anywhere: in a spin, under an overlay or
        // between the two.
        app_->advance(std::uniform_real_distribution<double>(0, 30000)(fill_));
        retap();
      }
      if (o_.adFillPeriod && r_.spins >= nextFill) {
        nextFill += o_.adFillPeriod;
        app_->ads().setAvailable("rewardedVideo", fill_() % 2 == 0);
        app_->ads().setAvailable("interstitial", fill_() % 2 == 0);
      }
    }
    r_.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    r_.virtualSeconds = (app_->now() - armedAt_) / 1000.0;
    if (r_.ok) finish();
    // The game goes before the runtime it lives in.
    app_->runtime().removeListener(frameListener_);
    // The callbacks are cleared before the game is destroyed, so that nothing it writes or
    // requests while closing is judged as play.
    app_->onFileChange = nullptr;
    app_->http().onRequest = nullptr;
    app_->ads().onRequest = nullptr;
    game_.reset();
    return r_;
  }

 private:
  // --- start -------------------------------------------------------------------------
  bool boot() {
    const game::SettingsLoad load = game::loadSettingsFiles(o_.resources + "/settings.json", std::nullopt);
    if (!load.problems.empty()) return fail("settings: " + load.problems.front());
    const game::Settings& settings = load.settings;

    platform::headless::HeadlessOptions ho;
    ho.resourceDir = o_.resources;
    ho.wallClock = kStartClock;
    ho.showError = [](const std::string&) {};  // seen through Runtime::errors()
    ho.historyLimit = 64;  // the soak watches as things happen: no need to keep them
    // The order from here matters: the state file must exist and the answers and callbacks must be
    // set before the game is built and started, or it would start as a new user or send requests
    // nobody watches.
    app_ = std::make_unique<HeadlessApp>(ho);
    // A debug user who has played before; the gift is due, so the popup is open when
    // the player is switched on.
    app_->files().writeAtomic(game::StateManager::kFileName,
                              json{{"username", settings.debugUserName}, {"timesPlayed", 5}, {"bet", o_.bet}}.dump());
    // A player on line: the analytics server takes everything, the game server answers
    // uploads and ranks; anything else fails at once as with no connection.
    analyticsUrl_ = settings.analyticsServerBaseUrl + "/i";
    app_->http().answer(analyticsUrl_, FakeHttp::ok(game::CountlyClient::kSuccessBody), 40);
    app_->http().answer("event=currentrank", FakeHttp::ok(R"({"rank": 4321})"), 60);
    app_->http().answer("event=userdata", FakeHttp::ok("{}"), 60, 0, "POST");
    app_->http().onRequest = [this](const FakeHttp::Logged& l) { onRequest(l); };
    app_->onFileChange = [this](const FileChange& c) { onFileChange(c); };
    // The automatic player is never shown a full-screen ad: its requests complete at once.
    app_->ads().onRequest = [this](const platform::headless::FakeAds::Request& q) {
      if (armed_ && q.call == "show" && q.type != "banner") fail("a full-screen ad (" + q.type + ") was shown to the automatic player");
    };

    game::GameAppOptions go;
    go.game.seed = o_.seed;
    // A fixed offset of zero keeps local dates in the game independent of the time zone of the
    // computer running the soak.
    go.localUtcOffset = [](std::int64_t) { return std::int64_t{0}; };
    // Problem lines count from the start, even before armed_ is set. While machine_ is still null,
    // fail() leaves out the description of the situation.
    go.problem = [this](const std::string& line) { fail("the game reported: " + line); };
    game_ = std::make_unique<game::GameApp>(app_->runtime(), settings, go);
    game_->start();
    app_->system(platform::SystemEventType::applicationStart);
    app_->advance(game::SplashScene::kSplashTime + game::MachineScene::kStartDelay + 500);
    machine_ = game_->machineScene();
    if (!machine_) return fail("the machine scene did not come after the splash");
    // A callback may have failed the run during the start without boot() noticing, so the flag is
    // tested before going on.
    if (!r_.ok) return false;

    // The player tab of the debug panel, as the developer taps it.
    auto tab = app_->findByName("debugPlayerTab");
    if (!tab || !tab->isShown()) return fail("the debug panel's player tab is not there for the debug user");
    const platform::Bounds b = tab->contentBounds();
    // From here to armed_ the starting figures are recorded. They must come before the tap, since
    // play can change the counters from then on and the checks would take a changed value as the
    // starting one.
    lastStarted_ = machine_->spinsStarted();
    lastPayouts_ = machine_->payoutCount();
    // The clock must not advance between this registration and the tap: a frame in that gap would
    // find fakePlayerActive off and fail the run.
    frameListener_ = app_->runtime().addEnterFrameListener([this](const platform::FrameEvent&) { onFrame(); });
    // A file that does not exist is kept as an empty optional, so its later appearance also counts
    // as a change.
    for (const StateFileRule& rule : kStateFiles) snapshot_[rule.name] = app_->files().read(rule.name);
    bet_ = state().get(game::gameKeys::bet);
    timesPlayed_ = state().get(game::gameKeys::timesPlayed);
    adPopupsShown_ = state().get(game::gameKeys::adPopupsShown);
    expectedSpinNumber_ = state().get(game::gameKeys::spinNumber);
    // Set before the tap, so that what the tap itself causes in files, requests and ads is already
    // held to the rules.
    armed_ = true;
    armedAt_ = app_->now();
    app_->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    if (!session(game::session::fakePlayerActive)) return fail("the player tab did not switch the automatic player on");
    return r_.ok;
  }

  // The player tab tapped twice at once: off, then on again.
  void retap() {
    if (!r_.ok) return;
    auto tab = app_->findByName("debugPlayerTab");
    if (!tab) {
      fail("the player tab is gone");
      return;
    }
    platform::SceneManager& scenes = app_->runtime().scenes();
    // Counted before the taps, because they may close the very overlay or spin being named. An
    // open overlay takes precedence over a running spin.
    ++r_.retapClosed[scenes.isOverlayOpen() ? scenes.overlayName() : machine_->isSpinning() ? "(a spin)" : "(nothing)"];
    ++r_.retaps;
    const platform::Bounds b = tab->contentBounds();
    // Both taps come with no advance of the clock between them. A frame in between would show the
    // automatic player off, which onFrame() takes as a failure.
    app_->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    app_->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }

  // --- checks ------------------------------------------------------------------------
  game::StateManager& state() { return game_->game().stateManager; }
  bool session(const game::session::Variable<bool>& v) { return game::session::isOn(app_->runtime().scenes(), v); }

  // What the game was doing, for a failure line.
  std::string situation() {
    std::ostringstream s;
    platform::SceneManager& scenes = app_->runtime().scenes();
    s << "overlay " << (scenes.isOverlayOpen() ? scenes.overlayName() : std::string("none"));
    if (scenes.isOverlayOpen()) s << " (open " << (app_->now() - overlayOpenedAt_) / 1000.0 << " s)";
    s << ", spinning " << (machine_->isSpinning() ? "yes" : "no") << ", buttons "
      << (machine_->buttons().areButtonsEnabled() ? "enabled" : "disabled") << ", free spins " << machine_->freeSpins()
      << ", credits " << state().credits() << ", spinNumber " << state().get(game::gameKeys::spinNumber)
      << ", timers pending " << app_->runtime().timers().pendingCount() << ", virtual time "
      << (app_->now() - armedAt_) / 1000.0 << " s";
    return s.str();
  }

  // Returns false in both branches so that boot() can end with "return fail(...)". Later failures
  // are often consequences of the first and are dropped. failedAtSpin is 0 when the run breaks
  // before its first spin.
  bool fail(const std::string& what) {
    if (!r_.ok) return false;  // the first failure is the one told
    r_.ok = false;
    r_.failedAtSpin = r_.spins;
    // situation() reads the machine and the game, so it is called only when both exist; failures
    // early in boot() give the bare text.
    r_.failure = machine_ && game_ ? what + " [" + situation() + "]" : what;
    return false;
  }

  // Runs once a frame and stops at the first broken rule. The simple invariants come first, then
  // overlays, payouts and spins. Overlays must come before spins, because spinStarted() needs the
  // closing time that watchOverlay() has just noted.
  void onFrame() {
    if (!r_.ok || r_.spins >= o_.spins) return;  // the run is over at its last spin's start
    const double now = app_->now();
    platform::Runtime& rt = app_->runtime();
    // errorsSeen_ stays 0, so an error raised during the start is also reported, on the first
    // frame after the listener is added.
    if (rt.errors().size() > errorsSeen_) {
      fail("unhandled error: " + rt.errors()[errorsSeen_]);
      return;
    }
    if (!session(game::session::fakePlayerActive)) {
      fail("the automatic player is no longer on");
      return;
    }
    const double credits = state().credits();
    // The test for finite values is needed beside the sign test: NaN < 0 is false, so NaN would
    // otherwise pass.
    if (!std::isfinite(credits) || credits < 0) {
      fail("the balance is " + num(credits));
      return;
    }
    if (machine_->freeSpins() < 0) {
      fail("the free-spin counter is " + std::to_string(machine_->freeSpins()));
      return;
    }
    if (state().get(game::gameKeys::bet) != bet_) {
      fail("the bet changed to " + std::to_string(state().get(game::gameKeys::bet)));
      return;
    }
    if (state().get(game::gameKeys::timesPlayed) != timesPlayed_) {
      fail("timesPlayed changed during play");
      return;
    }
    const bool spinning = machine_->isSpinning();
    // The session flag and the machine tell the same thing in two places. They must agree at each
    // frame, while paying as well as while the reels turn.
    if (session(game::session::isReelSpinning) != spinning) {
      fail(std::string("isReelSpinning is ") + (spinning ? "false" : "true") + " while the machine is " +
           (spinning ? "spinning or paying" : "not spinning"));
      return;
    }
    watchOverlay(now);
    if (!r_.ok) return;
    watchPayouts();
    watchDoubleCredits();

    // Spins: one at a time, each at a full balance, the counter by its rules.
    const int started = machine_->spinsStarted();
    // The usual close, on the first frame where the machine has stopped. It comes before the test
    // for a new spin, so that expectedSpinNumber_ is current by then.
    if (openSpin_ && !spinning) closeSpin(now);
    if (started != lastStarted_) {
      if (started != lastStarted_ + 1) {
        fail(std::to_string(started - lastStarted_) + " spins started in one frame");
        return;
      }
      lastStarted_ = started;
      // Reached with a spin still open when one ended and the next began between two frames, so
      // that the machine was never seen at rest. The old spin is settled before its record is
      // replaced.
      if (openSpin_) closeSpin(now);
      if (!r_.ok) return;
      spinStarted(now);
      return;
    }
    // Between spins spinNumber must hold what closeSpin() last accepted, including the 1 left by a
    // reset.
    if (!openSpin_ && state().get(game::gameKeys::spinNumber) != expectedSpinNumber_) {
      fail("spinNumber changed between spins, from " + std::to_string(expectedSpinNumber_) + " to " +
           std::to_string(state().get(game::gameKeys::spinNumber)));
      return;
    }
    if (openSpin_) {
      // Free spins granted or used up before the reels start: either way is right.
      if (machine_->freeSpins() != openSpin_->freeAtStart && now - openSpin_->startedAt <= kReelStartMs)
        openSpin_->undecided = true;
      // During a spin the number may stay or go up by one. A counted spin begun at 7 may show 7 or
      // 8; a free one must show 7 unless it is undecided. A reset to 1 from a higher number is
      // accepted only in closeSpin(), once the machine has stopped.
      const std::int64_t n = state().get(game::gameKeys::spinNumber);
      if (n != openSpin_->startN && !((openSpin_->counted || openSpin_->undecided) && n == openSpin_->startN + 1)) {
        fail("spinNumber went from " + std::to_string(openSpin_->startN) + " to " + std::to_string(n) +
             " during a " + (openSpin_->counted ? "counted" : "free") + " spin");
        return;
      }
    }
    // openedOverlay() clears the deadline when the match game comes, so a deadline that has passed
    // means that it did not.
    if (matchDueBy_ && now > *matchDueBy_) {
      fail("spinNumber was reset to 1 but the match game did not open");
      return;
    }
    // Time without a spin counts even when overlays keep coming and going; watchOverlay() times a
    // single overlay.
    if (now - lastSpinAt_ > o_.stallSeconds * 1000) {
      const std::string open = app_->runtime().scenes().overlayName();
      fail(open.empty() ? "stall: no spin for " + std::to_string(static_cast<int>((now - lastSpinAt_) / 1000)) + " s"
                        : "overlay " + open + " has stayed open with no way out");
      return;
    }
  }

  // Called once for each new spin, on the frame that first sees it. Figures read here are those at
  // that frame, which may be slightly after the spin itself began.
  void spinStarted(double now) {
    ++r_.spins;
    lastSpinAt_ = now;
    const double credits = state().credits();
    const auto starting = static_cast<double>(game_->game().gameConfigs.startingCredits);
    // An overlay closed just before (by the player tab) may pay into the new spin: the
    // match game's credits come 10 ms after its report.
    const bool paidIn = now - overlayClosedAt_ <= kJustClosedMs && credits > starting;
    // Exact comparison is meant: the balance is refilled to the configured figure before each
    // spin, so any other value is an error unless a payment from a closing overlay has raised it.
    if (credits != starting && !paidIn) {
      fail("a spin started at a balance of " + num(credits) + ", not the refilled " + num(starting));
      return;
    }
    if (app_->runtime().scenes().isOverlayOpen()) {
      fail("a spin started under " + app_->runtime().scenes().overlayName());
      return;
    }
    // The last spin of a free series already has the counter at 0, so isFreeSpinning() is needed
    // to recognise it.
    const bool free = machine_->freeSpins() > 0 || machine_->isFreeSpinning();
    if (free) ++r_.freeSpins;
    // A series is counted at its first spin with free spins still to come. With the counter at 2,
    // 1 and 0 on three successive spins, the first adds one series, the second adds none and the
    // third ends it.
    if (machine_->freeSpins() > 0 && !inFreeSeries_) ++r_.freeSpinSeries;
    inFreeSeries_ = machine_->freeSpins() > 0;
    // The last spin of a free series counts; the ones before it do not. The reels'
    // start decides, a moment later: the counter may move meanwhile (a match game
    // closed by the player tab grants free spins; a spin started by the tab during a
    // free series takes the place of the one due).
    openSpin_ = OpenSpin{state().get(game::gameKeys::spinNumber), machine_->freeSpins() == 0, false, 0, now,
                         machine_->freeSpins()};
    sampleMemory();
    if (r_.spins == 1 || (o_.progressEvery && r_.spins % o_.progressEvery == 0)) progress();
    // The hook comes last, when the spin's own record is complete, so whatever it does to the game
    // is judged against that record.
    if (o_.atSpin) {
      PlaySoakHooks hooks{*app_, *game_, r_.spins};
      o_.atSpin(hooks);
    }
  }

  // Settles the finished spin: spinNumber must have gone up by one if it counted, stayed if it was
  // free, or been reset to 1 for the match game. The record is copied first because openSpin_ is
  // emptied at once.
  void closeSpin(double now) {
    const OpenSpin spin = *openSpin_;
    openSpin_.reset();
    // A counted spin begun at 12 should end at 13, a free one at 12.
    std::int64_t expected = spin.startN + (spin.counted ? 1 : 0);
    const std::int64_t n = state().get(game::gameKeys::spinNumber);
    // For an undecided spin either result is right, so the value found becomes the expected one.
    if (spin.undecided && (n == spin.startN || n == spin.startN + 1)) expected = n;
    const std::int64_t matchAt = game_->game().gameConfigs.machineManager.matchSpinNumber;
    // If matchSpinNumber were 50, a counted spin begun at 49 would expect 50, and finding 1 means
    // the match game is due. Excluding an expected 1 keeps a plain step from 0 to 1 from being
    // taken for a reset.
    if (n == 1 && expected != 1 && expected >= matchAt) {
      matchDueBy_ = now + game::MachineScene::kFollowUpDelay + 100;  // the match game opens 550 ms later
    } else if (n != expected) {
      fail("spinNumber is " + std::to_string(n) + " after a " + (spin.counted ? "counted" : "free") +
           " spin that began at " + std::to_string(spin.startN));
      return;
    }
    expectedSpinNumber_ = n;
  }

  // Detects openings and closings by comparing with the frame before. The stored pointer is only
  // compared, never read through, since its scene may be gone.
  void watchOverlay(double now) {
    platform::SceneManager& scenes = app_->runtime().scenes();
    platform::Scene* open = scenes.overlay();
    const std::string name = open ? scenes.overlayName() : std::string();
    // The name is compared as well as the address, because a new overlay can be allocated where
    // the old one was.
    if (open != overlay_ || name != overlayName_) {
      // When one overlay replaces another between frames, the old one is closed first, while
      // overlayName_ and overlayOpenedAt_ still describe it.
      if (overlay_) closedOverlay(now);
      overlay_ = open;
      overlayName_ = name;
      overlayOpenedAt_ = now;
      if (open) openedOverlay(name);
    }
    if (overlay_ && now - overlayOpenedAt_ > o_.stallSeconds * 1000)
      fail("overlay " + overlayName_ + " has stayed open with no way out");
  }

  void openedOverlay(const std::string& name) {
    ++r_.overlays[name];
    // Only the wheel opens inside a spin (which stays in progress until it pays).
    if (machine_->isSpinning() && name != game::scenes::wheelScene) {
      fail(name + " opened over a running spin");
      return;
    }
    if (name == game::scenes::matchScene) {
      // closeSpin() has set the deadline on an earlier frame, as the game leaves a delay between
      // the end of the spin and the match game. Clearing it stops onFrame() from reporting the
      // game as missing.
      if (!matchDueBy_) {
        fail("the match game opened without spinNumber reset to 1");
        return;
      }
      matchDueBy_.reset();
    }
    if (name == game::scenes::adPopup) {
      // This is the soak's own count. It is compared with the stored one only when the popup
      // closes, so the game may save its count at any moment while the popup is open.
      ++adPopupsShown_;
    }
  }

  void closedOverlay(double now) {
    // Kept for spinStarted(), which allows a raised balance only shortly after this time.
    overlayClosedAt_ = now;
    const double seconds = (now - overlayOpenedAt_) / 1000.0;
    if (seconds > r_.longestOverlaySeconds) {
      r_.longestOverlaySeconds = seconds;
      r_.longestOverlay = overlayName_;
    }
    if (overlayName_ == game::scenes::adPopup && state().get(game::gameKeys::adPopupsShown) != adPopupsShown_)
      fail("adPopupsShown is " + std::to_string(state().get(game::gameKeys::adPopupsShown)) + " after " +
           std::to_string(adPopupsShown_) + " openings");
  }

  void watchPayouts() {
    const std::uint64_t count = machine_->payoutCount();
    if (count == lastPayouts_) return;
    const auto& records = machine_->payouts();
    // The newest records are at the end of the list. With 10 seen, a count of 13 and 64 records
    // kept, indexes 61 to 63 are new. The minimum guards the index when more payouts came than the
    // list holds.
    const std::uint64_t fresh = std::min<std::uint64_t>(count - lastPayouts_, records.size());
    for (std::size_t i = records.size() - fresh; i < records.size(); ++i) {
      const game::PayoutRecord& p = records[i];
      ++r_.tiers[p.tier ? game::toString(*p.tier) : "none"];
      ++r_.sources[sourceOf(p.request)];
      // Written as a negation so that NaN fails too.
      if (!(p.credits > 0)) fail("a payout of " + num(p.credits) + " credits");
    }
    lastPayouts_ = count;
  }

  void watchDoubleCredits() {
    // An end moved from 1000 to 1045 is a resume after a pause and is not counted; one moved to
    // 1061 is more than 60 s later and counts as a grant.
    const std::int64_t end = state().get(game::gameKeys::doubleTime);
    // A grant moves the end minutes later; a resume after the match game or the gift
    // popup moves it by the seconds they were open.
    if (end > doubleTime_ + kLongestPauseSeconds) ++r_.doubleCreditGrants;
    doubleTime_ = end;
  }

  // --- memory ------------------------------------------------------------------------
  void sampleMemory() {
    platform::Runtime& rt = app_->runtime();
    MemoryFigures m;
    m.displayObjects = countObjects(*rt.stage());
    m.timers = rt.timers().pendingCount();
    m.transitions = rt.transitions().runningCount();
    const std::uint64_t window = std::max<std::uint64_t>(o_.memoryWindow, 1);
    // With 3000 spins, baselineSpins 500 and a window of 100, the baseline covers spins 501 to 600
    // and the final figures spins 2901 to 3000. In a short run the early window begins after a
    // third of the spins.
    const std::uint64_t baselineFrom = std::min(o_.baselineSpins, o_.spins / 3);
    // The first sample of a window replaces what was there; otherwise the initial zeros would win
    // every minimum. The figures are lowered one by one, so they may come from different spins.
    auto least = [](MemoryFigures& into, const MemoryFigures& m, bool first) {
      if (first) {
        into = m;
        return;
      }
      into.displayObjects = std::min(into.displayObjects, m.displayObjects);
      into.timers = std::min(into.timers, m.timers);
      into.transitions = std::min(into.transitions, m.transitions);
    };
    if (r_.spins > baselineFrom && r_.spins <= baselineFrom + window) {
      least(r_.baseline, m, r_.spins == baselineFrom + 1);
      if (r_.spins == baselineFrom + window) r_.baseline.residentKb = residentKb();
    }
    // The first test keeps the unsigned subtraction from wrapping when the run is shorter than the
    // window.
    if (o_.spins >= window && r_.spins > o_.spins - window) least(r_.final, m, r_.spins == o_.spins - window + 1);
  }

  // Asks for three windows after the baseline's start, so that at least one full window lies
  // between the two being compared. The minimum here must stay the same as baselineFrom in
  // sampleMemory().
  bool memoryChecked() const {
    const std::uint64_t window = std::max<std::uint64_t>(o_.memoryWindow, 1);
    return o_.spins >= std::min(o_.baselineSpins, o_.spins / 3) + 3 * window;
  }

  void finish() {
    // The last analytics events, still in the cache.
    if (auto cache = app_->files().read(game::CountlyClient::kCacheFile)) {
      const auto decoded = decodeStateFile(*cache);
      if (!decoded) {
        fail("the analytics cache does not load");
        return;
      }
      if (decoded->contains("requests") && (*decoded)["requests"].is_object()) {
        // Cached requests are lists grouped by id. Their events were not uploaded, so they are
        // searched for errors but not counted.
        for (const auto& [id, list] : (*decoded)["requests"].items())
          for (const auto& request : list) checkEvents(eventsOf(request), false);
      }
    }
    for (const StateFileRule& rule : kStateFiles) {
      // Files with a field that may change are skipped, as onFileChange() has judged their writes
      // one by one. The others must match the snapshot byte for byte.
      if (!rule.mayChange && app_->files().read(rule.name) != snapshot_[rule.name])
        fail(std::string(rule.name) + " is not as it was when the automatic player was switched on");
    }
    r_.final.residentKb = residentKb();
    if (!memoryChecked() || !r_.ok) return;
    auto grew = [this](const char* what, double from, double to) {
      // The half lets rounding pass at the limit. From 100 with a tolerance of 0.1 the limit is
      // 110.5, so 110 passes and 111 fails; from 0 even one object is growth.
      if (to > from * (1 + o_.memoryTolerance) + 0.5) {
        std::ostringstream s;
        s << what << " grew from " << from << " after the first spins to " << to << " at the end";
        fail(s.str());
      }
    };
    grew("the display tree", static_cast<double>(r_.baseline.displayObjects), static_cast<double>(r_.final.displayObjects));
    grew("the pending timers", static_cast<double>(r_.baseline.timers), static_cast<double>(r_.final.timers));
    grew("the running transitions", static_cast<double>(r_.baseline.transitions),
         static_cast<double>(r_.final.transitions));
    grew("the resident size (KiB)", static_cast<double>(r_.baseline.residentKb),
         static_cast<double>(r_.final.residentKb));
  }

  void progress() {
    if (!o_.progress) return;
    *o_.progress << "soak play: spin " << r_.spins << ", virtual " << std::fixed << std::setprecision(0)
                 << (app_->now() - armedAt_) / 1000.0 << " s, display objects " << countObjects(*app_->runtime().stage())
                 << ", resident " << residentKb() << " KiB" << std::endl;
  }

  // --- what the game sends out -------------------------------------------------------
  void onFileChange(const FileChange& c) {
    if (!armed_ || !r_.ok) return;
    ++r_.fileWrites[c.name];
    for (const StateFileRule& rule : kStateFiles) {
      // The target of a rename is compared too, so replacing a state file by moving another onto
      // it is caught as well.
      if (c.name != rule.name && c.to != rule.name) continue;
      if (c.kind != FileChange::Kind::write || !rule.mayChange) {
        fail(std::string(rule.name) + " was " + (c.kind == FileChange::Kind::write ? "written" : "removed or renamed") +
             " while the automatic player runs");
        return;
      }
      // Compared with the snapshot from the start, not with the last write, so small changes
      // cannot add up unseen. A file that did not exist then fails at its first write.
      const auto before = snapshot_[rule.name] ? decodeStateFile(*snapshot_[rule.name]) : std::nullopt;
      auto after = decodeStateFile(*c.data);
      if (!before || !after || !after->is_object()) {
        fail(std::string(rule.name) + " was written with a record that does not load");
        return;
      }
      // The allowed field is removed from copies of both records and the rest must be equal, so an
      // added or missing field fails just like a changed value.
      json a = *after, b = *before;
      a.erase(rule.mayChange);
      b.erase(rule.mayChange);
      if (a != b) fail(std::string(rule.name) + " was written with more changed than " + rule.mayChange + ": " + a.dump());
    }
  }

  void onRequest(const FakeHttp::Logged& l) {
    if (!r_.ok) return;
    const std::string& url = l.request.url;
    // The automatic player's play is its own: nothing of it is uploaded and no rank is
    // asked for while it runs.
    if (armed_ && (url.find("event=currentrank") != std::string::npos ||
                   (l.request.method == "POST" && url.find("event=userdata") != std::string::npos))) {
      ++r_.rankRequests;
      fail("the automatic player's play reached the game server: " + url);
    }
    // rfind with position 0 tests for a prefix. Uploads are checked even before armed_ is set, so
    // an error event sent during the start fails the run too.
    if (url.rfind(analyticsUrl_ + "/bulk", 0) == 0) {
      ++r_.analyticsUploads;
      const auto events = bulkEvents(l.request.body);
      if (!events) {
        fail("an analytics upload whose body does not decode");
        return;
      }
      checkEvents(*events, true);
    }
  }

  void checkEvents(const std::vector<json>& events, bool uploaded) {
    for (const json& e : events) {
      if (uploaded) ++r_.analyticsEvents;
      if (e.value("key", "") == "Error") {
        fail("the analytics event \"Error\": " + e.dump());
        return;
      }
    }
  }

  // What is known of the spin in progress, from spinStarted() until closeSpin() settles it.
  struct OpenSpin {
    std::int64_t startN = 0;
    bool counted = true;     // no free spins to come when it started
    bool undecided = false;  // the free-spin counter moved before the reels started
    int rankRequests = 0;
    double startedAt = 0;
    int freeAtStart = 0;
  };

  const PlaySoakOptions& o_;
  std::mt19937_64 fill_;
  PlaySoakReport r_;
  std::unique_ptr<HeadlessApp> app_;
  // Declared after app_ so that it is destroyed before it when run() leaves early because boot()
  // failed.
  std::unique_ptr<game::GameApp> game_;
  game::MachineScene* machine_ = nullptr;
  platform::ListenerId frameListener_ = 0;
  std::string analyticsUrl_;
  std::map<std::string, std::optional<std::string>> snapshot_;
  bool armed_ = false;
  double armedAt_ = 0, lastSpinAt_ = 0;
  std::size_t errorsSeen_ = 0;
  int lastStarted_ = 0;
  std::uint64_t lastPayouts_ = 0;
  std::int64_t bet_ = 0, timesPlayed_ = 0, adPopupsShown_ = 0, expectedSpinNumber_ = 0, doubleTime_ = 0;
  std::optional<OpenSpin> openSpin_;
  std::optional<double> matchDueBy_;
  bool inFreeSeries_ = false;
  platform::Scene* overlay_ = nullptr;
  std::string overlayName_;
  // The closing time starts far in the past, so that a first spin is not taken for one that
  // follows an overlay.
  double overlayOpenedAt_ = 0, overlayClosedAt_ = -1e9;
};

// Converts to double before subtracting, since the unsigned difference would wrap on a decrease:
// 200 to 190 gives " (-5.0 %)". A start of 0 gives no text, as there is nothing to divide by.
std::string percent(std::uint64_t from, std::uint64_t to) {
  if (from == 0) return "";
  std::ostringstream s;
  s << " (" << std::showpos << std::fixed << std::setprecision(1)
    << 100.0 * (static_cast<double>(to) - static_cast<double>(from)) / static_cast<double>(from) << " %)";
  return s.str();
}

}  // namespace

// The temporary object lives until run() has returned its report by value.
PlaySoakReport runPlaySoak(const PlaySoakOptions& options) { return PlaySoak(options).run(); }

void printPlaySoakReport(const PlaySoakOptions& o, const PlaySoakReport& r, std::ostream& out) {
  out << "soak play: seed " << o.seed << ", " << r.spins << " of " << o.spins << " spins at bet " << o.bet
      << " with the automatic player\n";
  out << "  spins: " << r.spins << ", free " << r.freeSpins << " in " << r.freeSpinSeries << " series; double credits granted "
      << r.doubleCreditGrants << " times\n";
  out << "  overlays opened:";
  // A fixed list of names shows overlays that never opened as 0; a name outside the list would not
  // be printed.
  for (const char* name : {"adPopup", "matchScene", "giftPopup", "gambleScene", "wheelScene", "leaderboard", "menu",
                           "profile", "firstTimeTerms"}) {
    const auto it = r.overlays.find(name);
    out << " " << name << " " << (it == r.overlays.end() ? 0 : it->second);
  }
  out << "\n  (the wheel only opens on a pay line that awards it, and the shipped pay table has none;\n"
         "   the automatic player never opens the menu, the leaderboard or the profile)\n";
  out << "  longest overlay: " << (r.longestOverlay.empty() ? "none" : r.longestOverlay) << " " << std::fixed
      << std::setprecision(1) << r.longestOverlaySeconds << " s\n";
  out << "  payouts by tier:";
  for (const char* tier : {"none", "awesome", "doubleAwesome", "bigWin", "jackpot"}) {
    const auto it = r.tiers.find(tier);
    out << " " << tier << " " << (it == r.tiers.end() ? 0 : it->second);
  }
  out << "\n  payouts by source:";
  for (const auto& [source, n] : r.sources) out << " " << source << " " << n;
  if (r.retaps) {
    out << "\n  player tab tapped off and on " << r.retaps << " times, over:";
    for (const auto& [what, n] : r.retapClosed) out << " " << what << " " << n;
  }
  out << "\n  game server uploads or rank requests " << r.rankRequests << ", analytics uploads " << r.analyticsUploads << " with "
      << r.analyticsEvents << " events\n";
  out << "  file changes while the player ran:";
  if (r.fileWrites.empty()) out << " none";
  for (const auto& [name, n] : r.fileWrites) out << " " << name << " " << n;
  out << "\n";
  // Notation and precision stay set on the stream, so each figure here sets its own: 7200 virtual
  // seconds print as 2.0 h. The ratios print 0 when no real time was measured, as after a failed
  // start.
  out << std::setprecision(1) << "  virtual time " << r.virtualSeconds / 3600 << " h in " << std::setprecision(2)
      << r.realSeconds << " s real: " << std::setprecision(0)
      << (r.realSeconds > 0 ? static_cast<double>(r.spins) / r.realSeconds : 0) << " spins per second ("
      << (r.realSeconds > 0 ? r.virtualSeconds / r.realSeconds : 0) << " x the virtual clock)\n";
  // Both sets of figures remain 0 if the run stopped before reaching their windows, and percent()
  // then adds nothing.
  out << "  after the first spins / at the end: display objects " << r.baseline.displayObjects << " / "
      << r.final.displayObjects << percent(r.baseline.displayObjects, r.final.displayObjects) << ", pending timers "
      << r.baseline.timers << " / " << r.final.timers << ", running transitions " << r.baseline.transitions << " / "
      << r.final.transitions << ", resident " << r.baseline.residentKb << " / " << r.final.residentKb << " KiB"
      << percent(r.baseline.residentKb, r.final.residentKb) << "\n";
  if (r.ok) {
    out << "soak play: ok\n";
  } else {
    out << "soak play: FAILED at spin " << r.failedAtSpin << ": " << r.failure << "\n";
  }
}

}  // namespace dn7::soak

// The automatic-player soak on the real game: a clean run passes and reaches the
// overlays, a seed repeats its session, and every fault planted into a running game is
// found, with the spin it was found at.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "game/app/game_app.h"
#include "game/core/analytics_listener.h"
#include "game/core/channels.h"
#include "game/scenes/machine_scene.h"
#include "platform/headless/headless_app.h"
#include "play_soak.h"

namespace dn7::soak {
namespace {

// Base options for every soak in these tests. The seed is fixed by default, so a failure comes
// back on the next run with the same spins.
PlaySoakOptions small(std::uint64_t spins, std::uint64_t seed = 3) {
  PlaySoakOptions o;
  o.resources = DN7_TEST_ASSETS_DIR;
  o.spins = spins;
  o.seed = seed;
  o.stallSeconds = 30;
  return o;
}

TEST(PlaySoak, CleanRunPassesAndReachesTheBonusGames) {
  const PlaySoakOptions o = small(250);
  const PlaySoakReport r = runPlaySoak(o);
  ASSERT_TRUE(r.ok) << r.failure;
  EXPECT_EQ(r.spins, 250u);
  // The count() guard turns an overlay that never opened into 0, which fails the check with its
  // numbers; at() alone would throw on the missing key.
  EXPECT_GE(r.overlays.count("matchScene") ? r.overlays.at("matchScene") : 0, 1u);
  EXPECT_GE(r.overlays.count("gambleScene") ? r.overlays.at("gambleScene") : 0, 1u);
  EXPECT_GE(r.overlays.count("adPopup") ? r.overlays.at("adPopup") : 0, 1u);
  EXPECT_GT(r.sources.count("spin") ? r.sources.at("spin") : 0, 0u);
  EXPECT_EQ(r.rankRequests, 0u) << "nothing of the automatic play goes to the game server";
  EXPECT_GT(r.analyticsEvents, 0u);
  // The automatic play must leave the saved game alone, so the file may not appear among the
  // writes at all. The first planted fault below breaks this same rule.
  EXPECT_EQ(r.fileWrites.count("gameData.json"), 0u);
  EXPECT_GT(r.virtualSeconds, 250 * 2.1);  // every spin took at least its reels' time
}

TEST(PlaySoak, ASeedRepeatsItsSession) {
  const PlaySoakReport a = runPlaySoak(small(120, 5));
  const PlaySoakReport b = runPlaySoak(small(120, 5));
  // The third run differs only in its seed. It guards against a seed that is ignored, which would
  // let the two equal runs pass on their own.
  const PlaySoakReport c = runPlaySoak(small(120, 6));
  ASSERT_TRUE(a.ok && b.ok && c.ok) << a.failure << b.failure << c.failure;
  EXPECT_EQ(a.overlays, b.overlays);
  EXPECT_EQ(a.tiers, b.tiers);
  EXPECT_EQ(a.sources, b.sources);
  // Compared exactly, with no tolerance: one differing delay anywhere in the session would show up
  // in this sum.
  EXPECT_EQ(a.virtualSeconds, b.virtualSeconds);
  EXPECT_NE(a.virtualSeconds, c.virtualSeconds);
}

TEST(PlaySoak, PlantedFaultsAreFound) {
  using Hook = std::function<void(PlaySoakHooks&)>;
  // Limits a fault to a single spin, so it is planted once and not again at each later call of the
  // hook. Both values are captured by copy because the returned hook outlives this call.
  auto at = [](std::uint64_t spin, Hook plant) -> Hook {
    return [spin, plant](PlaySoakHooks& h) {
      if (h.spin == spin) plant(h);
    };
  };
  // The return type is spelled out to keep the reference. A deduced type would drop it, and a
  // fault would no longer be written to the running game's own state.
  auto state = [](PlaySoakHooks& h) -> game::StateManager& { return h.game.game().stateManager; };
  struct Case {
    const char* what;
    Hook plant;
    const char* found;  // in the failure line
    // With most faults planted at spin 10, this leaves about 50 spins for the soak to notice.
    // Faults that need a certain event or a slow growth ask for more.
    std::uint64_t spins = 60;
  } cases[] = {
      {"the game state written", at(10, [](PlaySoakHooks& h) { h.app.runtime().services().files->writeAtomic("gameData.json", "{}"); }),
       "gameData.json was written"},
      {"the device table written", at(10, [](PlaySoakHooks& h) { h.game.game().saveDeviceTable(); }),
       "devicestore.json was written"},
      {"the store table written with more than the rank",
       at(10, [](PlaySoakHooks& h) {
         // The added key makes the saved table differ in more than the rank, the one change the
         // soak accepts in it.
         h.game.game().storeTable["scores"] = nlohmann::json::object();
         h.game.game().saveStoreTable();
       }),
       "more changed than currentRank"},
      {"a negative balance", at(10, [&](PlaySoakHooks& h) { state(h).restoreCredits(-5); }), "the balance is -5"},
      {"the spin counter moved", at(10, [&](PlaySoakHooks& h) { state(h).set(game::gameKeys::spinNumber, std::int64_t{500}); }),
       "spinNumber"},
      {"the bet changed", at(10, [&](PlaySoakHooks& h) { state(h).set(game::gameKeys::bet, std::int64_t{2}); }),
       "the bet changed"},
      {"the spin flag not mirrored",
       at(10, [](PlaySoakHooks& h) { game::session::set(h.app.runtime().scenes(), game::session::isReelSpinning, false); }),
       "isReelSpinning"},
      {"an unhandled error",
       at(10, [](PlaySoakHooks& h) {
         // Thrown from a timer callback and not from the hook itself, so the error rises out of
         // the game's own running.
         h.app.runtime().timers().performWithDelay(5, [](const platform::TimerEvent&) { throw std::runtime_error("planted"); });
       }),
       "unhandled error"},
      {"an analytics Error event",
       at(10, [](PlaySoakHooks& h) { game::logEvent(h.app.runtime().dispatcher(), "Error", {{{"error", "planted"}}}); }),
       "the analytics event \"Error\""},
      {"a spin under an overlay",
       at(10, [](PlaySoakHooks& h) {
         h.app.runtime().scenes().registerScene("stuck", [] { return std::make_unique<platform::Scene>(); });
         h.app.runtime().scenes().showOverlay("stuck");
       }),
       "stuck opened over a running spin"},
      // A match game that forgets the automatic player: it never closes.
      {"an overlay with no way out",
       at(10, [](PlaySoakHooks& h) {
         // An empty scene takes the name of the match game. The fault shows only once a spin opens
         // that overlay, hence the 150 spins.
         h.app.runtime().scenes().registerScene("matchScene", [] { return std::make_unique<platform::Scene>(); });
       }),
       "overlay matchScene has stayed open with no way out", 150},
      // The count-up of a paying spin is cut off: the spin never ends.
      {"a payout that never ends",
       [](PlaySoakHooks& h) {
         // Not wrapped in at(): it is armed again at every spin from 10 on, because spin 10 itself
         // may pay nothing.
         if (h.spin < 10) return;
         game::MachineScene* machine = h.game.machineScene();
         // Taken before the delay, so that a higher count inside the callback shows that a payout
         // began in the meantime. Together with isSpinning() this picks a spin that is still
         // paying, and spins without a win go on untouched.
         const std::uint64_t payouts = machine->payoutCount();
         // The app is captured by its own reference, not through `h`, so the callback does not
         // depend on the hooks object still existing when the timer fires.
         h.app.runtime().timers().performWithDelay(2600, [&h = h.app, machine, payouts](const platform::TimerEvent&) {
           if (machine->isSpinning() && machine->payoutCount() > payouts) h.runtime().timers().cancelAll();
         });
       },
       "stall: no spin"},
      {"a full-screen ad shown",
       at(10, [](PlaySoakHooks& h) { h.app.runtime().services().ads->show("interstitial", {}); }),
       "a full-screen ad (interstitial) was shown"},
      {"the automatic player switched off",
       at(10, [](PlaySoakHooks& h) { game::session::set(h.app.runtime().scenes(), game::session::fakePlayerActive, false); }),
       "no longer on"},
      {"a display object left behind at every spin",
       [](PlaySoakHooks& h) { h.app.runtime().display().newRect(nullptr, 0, 0, 1, 1); }, "the display tree grew", 300},
      {"a timer left behind at every spin",
       [](PlaySoakHooks& h) { h.app.runtime().timers().performWithDelay(1e9, [](const platform::TimerEvent&) {}); },
       "the pending timers grew", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlaySoakOptions o = small(c.spins);
    // Baseline and window are both 30 spins, which fits the 300 spins of the growth cases and goes
    // with the bound of 60 checked for them below.
    o.baselineSpins = 30;
    o.memoryWindow = 30;
    o.atSpin = c.plant;
    const PlaySoakReport r = runPlaySoak(o);
    // A run that passes has no failure text to search, so the test ends here, and the cases after
    // this one are not run.
    ASSERT_FALSE(r.ok) << "not found";
    // Only a part of the message is compared, which leaves it free to carry further details.
    EXPECT_NE(r.failure.find(c.found), std::string::npos) << r.failure;
    // A report before the fault was planted would be a false alarm, so spin 10 is the lower bound.
    // The 300-spin cases add one leftover per spin, and growth may not be reported before spin 60.
    // How late a fault is found is not limited, except by the length of the run.
    EXPECT_GE(r.failedAtSpin, c.spins < 300 ? 10u : 60u) << r.failure;
  }
}

}  // namespace
}  // namespace dn7::soak

// The reels manager on the headless runtime with results chosen by the test: the
// start and stop times of the three reels, the 150 ms waits, the nudges on their
// 400 ms timer, the alternating nudge sounds, the wild drop sound, the icons lit as
// the reels land and the payout blink.
#include "game/machine/reels_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "reel_fixture.h"
#include "slot/highlight_calculator.h"
#include "slot/nudge_rule.h"
#include "slot/symbols.h"

namespace dn7::game {
namespace {

using namespace dn7::game::testing;
using slot::SpinResult;
namespace sym = slot::symbols;
constexpr double kFrame = 1000.0 / 60;

SpinResult makeResult(slot::Column reel1, slot::Column reel2, slot::Column reel3, std::array<bool, 3> displaced = {}) {
  SpinResult r;
  r.reels = {reel1, reel2, reel3};
  r.undisplacedReel = displaced;
  return r;
}

struct Event {
  double time;
  std::string what;
};

class ReelsManagerTest : public ::testing::Test {
 protected:
  platform::headless::HeadlessApp app;
  slot::ReelDefinition definition;
  slot::Xoshiro256Random stripRandom{11};
  SpinResult next = makeResult({1, 9, 3}, {2, 9, 4}, {5, 9, 6});
  std::vector<Event> events;  // callbacks and sounds with their runtime ms
  std::vector<SpinResult> completed;
  std::array<double, 3> started{-1, -1, -1}, landed{-1, -1, -1};
  ReelsManager manager{app.runtime(),
                       definition,
                       fakeItemPictures(app.display()),
                       stripRandom,
                       [this] { return next; },
                       ReelsSounds{[this](const std::string& id) { log("play " + id); },
                                   [this](const std::string& id) { log("stop " + id); }}};

  void SetUp() override {
    app.runtime().stage()->insert(manager.initialize());
    app.runtime().addEnterFrameListener([this](const platform::FrameEvent& e) {
      manager.updateHandler(e.deltaMs / 1000);
      for (int i = 0; i < 3; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (started[k] < 0 && manager.reel(i + 1).spinning()) started[k] = e.time;
        if (started[k] >= 0 && landed[k] < 0 && manager.reelCumulTime()[k] == -1) landed[k] = e.time;
      }
    });
  }

  void log(const std::string& what) { events.push_back({app.runtime().getTimer(), what}); }

  void spin() {
    started = landed = {-1, -1, -1};
    manager.spinListener(SpinListenerParams{
        .onStart = [this] { log("onStart"); },
        .onReelStop = [this] { log("onReelStop"); },
        .onPreStop = [this] { log("onPreStop"); },
        .onComplete =
            [this](const SpinResult& r) {
              log("onComplete");
              completed.push_back(r);
            },
    });
  }
  // Runs until the spin completes (at most 4 s of virtual time).
  void spinToEnd() {
    const std::size_t before = completed.size();
    spin();
    for (int i = 0; i < 240 && completed.size() == before; ++i) app.advance(kFrame);
    ASSERT_EQ(completed.size(), before + 1) << "the spin never completed";
  }

  std::vector<double> timesOf(const std::string& what) const {
    std::vector<double> t;
    for (const Event& e : events) {
      if (e.what == what) t.push_back(e.time);
    }
    return t;
  }
  std::vector<std::string> sounds() const {
    std::vector<std::string> s;
    for (const Event& e : events) {
      if (e.what.rfind("play ", 0) == 0 || e.what.rfind("stop ", 0) == 0) s.push_back(e.what);
    }
    return s;
  }
  // Which reels show their lit payline picture right now.
  std::array<bool, 3> litNow() {
    std::array<bool, 3> lit{};
    for (int i = 0; i < 3; ++i) {
      const auto pic = manager.reel(i + 1).litItem(manager.result().reels[static_cast<std::size_t>(i)][1]);
      lit[static_cast<std::size_t>(i)] = pic && pic->isVisible;
    }
    return lit;
  }
};

TEST_F(ReelsManagerTest, ReelsStartLandAndCompleteOnTheirOwnClocksWithoutNudges) {
  spinToEnd();
  const double delays[3] = {300, 400, 500};
  const double stopRequests[3] = {1300, 1700, 2100};
  const std::vector<double> reelStops = timesOf("onReelStop");
  ASSERT_EQ(reelStops.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_GE(started[i], delays[i] - 1e-6) << "reel " << i + 1;
    EXPECT_LE(started[i], delays[i] + kFrame + 1e-6) << "reel " << i + 1;
    // Three result icons enter after the stop request, then the strip lands.
    EXPECT_GE(landed[i], stopRequests[i] + 100) << "reel " << i + 1;
    EXPECT_LE(landed[i], stopRequests[i] + 200 + kFrame) << "reel " << i + 1;
    EXPECT_NEAR(reelStops[i], landed[i] + 150, 1e-6) << "reel " << i + 1;
  }
  ASSERT_EQ(timesOf("onStart").size(), 1u);
  EXPECT_DOUBLE_EQ(timesOf("onStart")[0], started[0]);
  // Reel 3's wait is the last thing: the spin is over about 2.4 s after the request.
  ASSERT_EQ(timesOf("onPreStop").size(), 1u);
  EXPECT_DOUBLE_EQ(timesOf("onPreStop")[0], reelStops[2]);
  EXPECT_DOUBLE_EQ(timesOf("onComplete")[0], reelStops[2]);
  EXPECT_GE(timesOf("onComplete")[0], 2350);
  EXPECT_LE(timesOf("onComplete")[0], 2470);
  EXPECT_EQ(events.back().what, "onComplete");
  EXPECT_EQ(completed[0], next);
  EXPECT_FALSE(manager.spinning());
  for (int i = 1; i <= 3; ++i) {
    const auto& shown = manager.reel(i).currentItems();
    EXPECT_EQ(shown[1], manager.reel(i).item(9)) << "reel " << i;
    EXPECT_DOUBLE_EQ(shown[1]->y, kPayline);
  }
  EXPECT_TRUE(sounds().empty());
}

// Where each strip stands, frame by frame at 60 frames a second from the spin request:
// the frame each reel starts (0.3, 0.4, 0.5 s; the summed sixtieths of a second fall
// just short of those on frames 18, 24 and 30, so 19, 25 and 31), how far its icons move
// each frame (1400 units a second: 23.3 units), where an entry puts them (the top icon
// half an icon above the top row's centre, 361 - 37.5, then one row step apart), how
// many icons enter, and the frame it lands (its stop requested at 1.3, 1.7 and 2.1 s;
// the three result icons enter 4 frames apart from the strip's phase at that moment).
// It comes to rest in its own column (centres 86, 242, 398) on the rows (361, 458, 555).
TEST_F(ReelsManagerTest, EachStripStartsMovesAndLandsOnItsOwnFrames) {
  const double columnX[3] = {86, 242, 398};
  const double dy = 1400.0 / 60;
  struct Track {
    int startFrame = -1, landFrame = -1, entries = 0;
    double previousTop = NAN;
    std::shared_ptr<platform::Image> previousTopIcon;
  };
  std::array<Track, 3> tracks;
  std::uint64_t requestFrame = 0;
  // After the manager's own frame handler (the fixture's listener runs first).
  app.runtime().addEnterFrameListener([&](const platform::FrameEvent& e) {
    const int frame = static_cast<int>(e.frame - requestFrame);
    for (int r = 0; r < 3; ++r) {
      Reel& reel = manager.reel(r + 1);
      Track& t = tracks[static_cast<std::size_t>(r)];
      const auto& shown = reel.currentItems();
      for (const auto& icon : shown) EXPECT_DOUBLE_EQ(icon->x, columnX[r]) << "reel " << r + 1;
      if (t.startFrame < 0 && reel.spinning()) t.startFrame = frame;
      if (t.startFrame >= 0 && t.landFrame < 0) {
        if (!reel.spinning()) {
          t.landFrame = frame;
        } else if (shown[0] != t.previousTopIcon) {
          ++t.entries;
          EXPECT_NEAR(shown[0]->y, kTopRow - 37.5 + dy, 1e-9) << "reel " << r + 1 << " frame " << frame;
          EXPECT_NEAR(shown[1]->y - shown[0]->y, kRowStep, 1e-9);
          EXPECT_NEAR(shown[2]->y - shown[1]->y, kRowStep, 1e-9);
        } else if (frame > t.startFrame) {
          EXPECT_NEAR(shown[0]->y - t.previousTop, dy, 1e-9) << "reel " << r + 1 << " frame " << frame;
        }
      }
      t.previousTop = shown[0]->y;
      t.previousTopIcon = shown[0];
    }
  });
  app.advance(kFrame / 2);  // between two frames
  requestFrame = app.runtime().frameCount();
  spinToEnd();
  std::array<int, 3> starts{}, lands{}, entries{};
  for (std::size_t r = 0; r < 3; ++r) {
    starts[r] = tracks[r].startFrame;
    lands[r] = tracks[r].landFrame;
    entries[r] = tracks[r].entries;
  }
  EXPECT_EQ(starts, (std::array<int, 3>{19, 25, 31}));
  EXPECT_EQ(lands, (std::array<int, 3>{90, 112, 138}));
  EXPECT_EQ(entries, (std::array<int, 3>{18, 22, 27}));
  for (int r = 1; r <= 3; ++r) {
    const auto& shown = manager.reel(r).currentItems();
    EXPECT_EQ(shown[0]->y, kTopRow);
    EXPECT_EQ(shown[1]->y, kPayline);
    EXPECT_EQ(shown[2]->y, kBottomRow);
  }
}

TEST(ReelsManagerBounceTime, BounceTimeThatIsNotANumberBouncesAndWaitsLikeTheShipped75Ms) {
  platform::headless::HeadlessApp app;
  slot::ReelDefinition definition;
  definition.spinAnimation.bounceTime = std::nan("");
  slot::Xoshiro256Random random{5};
  ReelsManager manager{app.runtime(), definition, fakeItemPictures(app.display()), random,
                       [] { return makeResult({1, 9, 3}, {2, 9, 4}, {5, 9, 6}); }, ReelsSounds{}};
  app.runtime().stage()->insert(manager.initialize());
  double landed = -1, deepest = 0;
  std::vector<double> reelStops;
  app.runtime().addEnterFrameListener([&](const platform::FrameEvent& e) {
    manager.updateHandler(e.deltaMs / 1000);
    if (landed < 0 && manager.reel(1).calledStop() && manager.reelCumulTime()[0] == -1) landed = e.time;
    if (landed >= 0 && e.time < landed + 150) deepest = std::max(deepest, manager.reel(1).currentItems()[1]->y - kPayline);
  });
  SpinListenerParams params;
  params.onReelStop = [&] { reelStops.push_back(app.runtime().getTimer()); };
  manager.spinListener(params);
  app.advance(3000);
  ASSERT_EQ(reelStops.size(), 3u);
  EXPECT_NEAR(reelStops[0], landed + 150, 1e-6);
  EXPECT_GT(deepest, 15) << "the landing did not bounce";
  for (int r = 1; r <= 3; ++r) EXPECT_DOUBLE_EQ(manager.reel(r).currentItems()[1]->y, kPayline) << r;
}

struct NudgeCase {
  const char* name;
  SpinResult result;
  std::vector<std::pair<double, int>> nudgeStarts;  // ms after the nudge check, reel number
  std::vector<std::string> sounds;
  SpinResult expected;
  bool lastUp = false;  // the last nudge goes up (0.26 s) rather than down (0.19 s)
};

class ReelsManagerNudgeTest : public ReelsManagerTest, public ::testing::WithParamInterface<NudgeCase> {};

TEST_P(ReelsManagerNudgeTest, NudgesRunOnTheTimerAndTheResultIsHandedOverAfterTheLast) {
  const NudgeCase& c = GetParam();
  next = c.result;
  std::vector<std::pair<double, int>> nudgeStarts;
  std::vector<SpinResult> resultAtNudgeStart;
  // A nudge shows as its sound; note which reel started nudging at that moment.
  spin();
  double check = -1;
  for (int i = 0; i < 4000 && completed.empty(); ++i) {
    const std::size_t before = sounds().size();
    app.advance(1);
    if (check < 0 && !timesOf("onPreStop").empty()) check = timesOf("onPreStop")[0];
    if (sounds().size() > before && sounds().back().rfind("play randomNudge", 0) == 0) {
      for (int r = 1; r <= 3; ++r) {
        if (manager.reel(r).isNudge()) nudgeStarts.push_back({events.back().time - check, r});
      }
      resultAtNudgeStart.push_back(manager.result());
    }
  }
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(nudgeStarts, c.nudgeStarts);
  EXPECT_EQ(sounds(), c.sounds);
  EXPECT_EQ(completed[0], c.expected);
  // The payline symbol of an up nudge is in the result before the first nudge starts.
  for (const SpinResult& r : resultAtNudgeStart) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(r.reels[k], c.expected.reels[k]);
  }
  const double done = timesOf("onComplete")[0] - check;
  if (c.nudgeStarts.empty()) {
    EXPECT_DOUBLE_EQ(done, 0);
  } else {
    // The last nudge moves 48.5 units at 187.5 (up: 16 frames) or 250 (down: 12
    // frames) units per second; it starts between two frames.
    const double took = done - c.nudgeStarts.back().first;
    const double frames = c.lastUp ? 16 : 12;
    EXPECT_GE(took, (frames - 1) * kFrame - 1e-6) << took;
    EXPECT_LE(took, frames * kFrame + 1e-6) << took;
  }
  // Nudged reels sit on the rows with the nudged payline symbol in the middle.
  for (int r = 1; r <= 3; ++r) {
    const auto k = static_cast<std::size_t>(r - 1);
    if (c.expected.undisplacedReel[k]) continue;
    const auto& shown = manager.reel(r).currentItems();
    EXPECT_EQ(shown[1], manager.reel(r).item(c.expected.reels[k][1])) << "reel " << r;
    EXPECT_DOUBLE_EQ(shown[0]->y, kTopRow) << "reel " << r;
    EXPECT_DOUBLE_EQ(shown[1]->y, kPayline) << "reel " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Results, ReelsManagerNudgeTest,
    ::testing::Values(
        NudgeCase{"reel2Down",
                  makeResult({10, 9, 11}, {sym::bar2, sym::diamond1Down, 8}, {3, 9, 4}, {false, true, false}),
                  {{400, 2}},
                  {"play randomNudge2"},
                  makeResult({10, 9, 11}, {sym::bar2, sym::diamond1Down, 8}, {3, 9, 4})},
        NudgeCase{"reel1UpReel3Down",
                  makeResult({sym::diamond1Up, 9, 11}, {7, 8, 10}, {9, sym::diamond3Down, 12}, {true, false, true}),
                  {{400, 1}, {800, 3}},
                  {"play randomNudge2", "play randomNudge1"},
                  makeResult({sym::diamond1Up, sym::diamond1Up, 11}, {7, 8, 10}, {9, sym::diamond3Down, 12})},
        NudgeCase{"reel2Up",
                  makeResult({10, 9, 11}, {sym::diamond3Up, 7, 8}, {3, 9, 4}, {false, true, false}),
                  {{400, 2}},
                  {"play randomNudge2"},
                  makeResult({10, 9, 11}, {sym::diamond3Up, sym::diamond3Up, 8}, {3, 9, 4}),
                  true},
        NudgeCase{"upDiamondOnlyInRow3StaysBlank",
                  makeResult({10, 9, 11}, {9, sym::bar1, sym::diamond2Up}, {3, 9, 4}, {false, true, false}),
                  {},
                  {},
                  makeResult({10, 9, 11}, {9, sym::bar1, sym::diamond2Up}, {3, 9, 4}, {false, true, false})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReelsManagerTest, NudgeSoundsAlternateAcrossSpins) {
  next = makeResult({10, 9, 11}, {7, sym::diamond1Down, 8}, {3, 9, 4}, {false, true, false});
  spinToEnd();
  next = makeResult({sym::diamond1Up, 9, 11}, {7, 8, 10}, {9, sym::diamond3Down, 12}, {true, false, true});
  spinToEnd();
  EXPECT_EQ(sounds(), (std::vector<std::string>{"play randomNudge2", "play randomNudge1", "play randomNudge2"}));
  EXPECT_EQ(manager.nudgeCounter(), 3u);
}

struct WildCase {
  const char* name;
  std::array<bool, 3> displaced;
  bool sound;
};

class ReelsManagerWildTest : public ReelsManagerTest, public ::testing::WithParamInterface<WildCase> {};

TEST_P(ReelsManagerWildTest, WildDropSoundOnlyForAWildThatLandedOnTheRows) {
  const WildCase& c = GetParam();
  next = makeResult({10, 9, 11}, {7, sym::lowWild, 8}, {3, 9, 4}, c.displaced);
  spinToEnd();
  const std::vector<double> reelStops = timesOf("onReelStop");
  if (c.sound) {
    EXPECT_EQ(sounds(), (std::vector<std::string>{"stop wildDropSound", "play wildDropSound"}));
    EXPECT_EQ(timesOf("play wildDropSound"), (std::vector<double>{reelStops[1]}));
    EXPECT_NEAR(timesOf("play wildDropSound")[0], landed[1] + 150, 1e-6);
  } else {
    EXPECT_TRUE(sounds().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Reels, ReelsManagerWildTest,
                         ::testing::Values(WildCase{"onRows", {false, false, false}, true},
                                           WildCase{"halfRowShort", {false, true, false}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReelsManagerTest, IconsLightAsTheReelsLandAndGoDarkWhenTheLineBreaks) {
  next = makeResult({1, sym::seven, 3}, {2, sym::seven, 4}, {5, sym::bar1, 6});  // seven, seven, bar1
  std::vector<std::array<bool, 3>> seen;
  SpinListenerParams params;
  params.onReelStop = [&] { seen.push_back(litNow()); };  // before this landing's lights
  params.onComplete = [&](const SpinResult&) { seen.push_back(litNow()); };
  manager.spinListener(params);
  app.advance(3000);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], (std::array<bool, 3>{false, false, false}));
  EXPECT_EQ(seen[1], (std::array<bool, 3>{true, false, false}));
  EXPECT_EQ(seen[2], (std::array<bool, 3>{true, true, false}));
  EXPECT_EQ(seen[3], (std::array<bool, 3>{false, false, false}));
  for (int r = 1; r <= 3; ++r) EXPECT_TRUE(manager.reel(r).currentItems()[1]->isVisible);
}

TEST_F(ReelsManagerTest, PayoutBlinksOnlyTheHighlightedReelsAndEndsLit) {
  next = makeResult({1, sym::seven, 3}, {2, sym::seven, 4}, {5, sym::cherry, 6});  // only the cherry lights
  spinToEnd();
  manager.blink(true, 1750);
  EXPECT_TRUE(manager.blinking());
  EXPECT_FALSE(manager.reel(1).blinking());
  EXPECT_FALSE(manager.reel(2).blinking());
  EXPECT_TRUE(manager.reel(3).blinking());
  const auto cherryLit = manager.reel(3).litItem(sym::cherry);
  const auto sevenPlain = manager.reel(1).currentItems()[1];
  std::vector<bool> cherryShown;
  for (int i = 0; i < 40; ++i) {  // frames drive the blink once the spin is over
    app.advance(kFrame);
    cherryShown.push_back(cherryLit->isVisible);
    EXPECT_TRUE(sevenPlain->isVisible);
  }
  int toggles = 0;
  for (std::size_t i = 1; i < cherryShown.size(); ++i) toggles += cherryShown[i] != cherryShown[i - 1];
  EXPECT_GE(toggles, 5);  // about every 0.1 s over 0.67 s
  EXPECT_LE(toggles, 7);

  manager.blink(false);
  EXPECT_FALSE(manager.blinking());
  EXPECT_TRUE(cherryLit->isVisible);
  EXPECT_FALSE(manager.reel(3).blinking());
  app.advance(500);
  EXPECT_TRUE(cherryLit->isVisible);  // no more blinking frames

  manager.blink(true);  // without a length the last one stays
  EXPECT_DOUBLE_EQ(manager.totalTime(), 1750);
  manager.blink(true, 500);
  EXPECT_DOUBLE_EQ(manager.totalTime(), 500);
}

TEST_F(ReelsManagerTest, NudgedWinIsLitForThePayoutBlink) {
  // bar1, bar2 on the rows; reel 3 half a row short with a Down diamond above the line:
  // nothing lights at the landing, the nudge makes three bars.
  next = makeResult({3, sym::bar1, 4}, {1, sym::bar2, 2}, {9, sym::diamond3Down, 12}, {false, false, true});
  spinToEnd();
  EXPECT_EQ(completed[0].undisplacedReel, (std::array<bool, 3>{false, false, false}));
  EXPECT_EQ(slot::HighlightCalculator::getHighlights(completed[0], 3), (slot::Highlights{true, true, true}));
  // After the nudge the highlighted icons show plain; the blink lights them in turn.
  EXPECT_EQ(litNow(), (std::array<bool, 3>{false, false, false}));
  manager.blink(true, 1750);
  for (int r = 1; r <= 3; ++r) EXPECT_TRUE(manager.reel(r).blinking()) << r;
  app.advance(7 * kFrame);
  EXPECT_EQ(litNow(), (std::array<bool, 3>{true, true, true}));
}

// Uneven frames (5 to 150 ms) over many spins of random columns, half of them displaced
// and rich in diamonds: every spin completes with the nudged result, and every reel
// stands on its rows (or half a row short when it was not nudged) showing that result.
TEST(ReelsManagerUnevenFrames, EverySpinEndsShowingItsNudgedResult) {
  platform::headless::HeadlessApp app;
  slot::ReelDefinition definition;
  slot::Xoshiro256Random stripRandom{3}, draw{99};
  SpinResult next;
  ReelsManager manager{app.runtime(), definition, fakeItemPictures(app.display()), stripRandom,
                       [&] { return next; }, ReelsSounds{}};
  app.runtime().stage()->insert(manager.initialize());
  const int ups[] = {sym::diamond1Up, sym::diamond2Up, sym::diamond3Up};
  const int downs[] = {sym::diamond1Down, sym::diamond2Down, sym::diamond3Down};
  int nudges = 0;
  for (int spin = 0; spin < 150; ++spin) {
    SCOPED_TRACE(spin);
    for (std::size_t r = 0; r < 3; ++r) {
      std::vector<int> ids;
      while (ids.size() < 3) {
        int id = draw.random(1, 12);
        if (draw.random() < 0.2) id = ups[draw.random(1, 3) - 1];
        if (draw.random() < 0.2) id = downs[draw.random(1, 3) - 1];
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      }
      next.reels[r] = {ids[0], ids[1], ids[2]};
      next.undisplacedReel[r] = draw.random() < 0.5;
    }
    const SpinResult asked = next;
    const slot::NudgeOutcome expected = slot::applyNudgeRule(asked);
    nudges += static_cast<int>(expected.count);
    std::vector<SpinResult> done;
    SpinListenerParams params;
    params.onComplete = [&](const SpinResult& r) { done.push_back(r); };
    manager.spinListener(params);
    for (int i = 0; i < 2000 && done.empty(); ++i) {
      const double ms = draw.random() < 0.1 ? draw.random(50, 150) : draw.random(5, 40);
      app.advance(ms);
      manager.updateHandler(ms / 1000);
    }
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], expected.result);
    app.advance(100);  // the frame that ends reel 3's bounce may still be due

    std::map<std::size_t, slot::NudgeDirection> nudged;
    for (const slot::Nudge& n : expected.nudges()) nudged[static_cast<std::size_t>(n.reelIndex)] = n.direction;
    for (std::size_t k = 0; k < 3; ++k) {
      const slot::Column& c = asked.reels[k];
      // Top to bottom: an up nudge wraps row 3 round below row 1.
      const bool up = nudged.count(k) && nudged[k] == slot::NudgeDirection::up;
      const std::array<int, 3> ids = up ? std::array<int, 3>{c[1], c[0], c[2]} : std::array<int, 3>{c[2], c[1], c[0]};
      const double top = done[0].undisplacedReel[k] ? kTopRow - kRowStep / 2 : kTopRow;
      Reel& reel = manager.reel(static_cast<int>(k) + 1);
      for (std::size_t s = 0; s < 3; ++s) {
        ASSERT_TRUE(reel.currentItems()[s]);
        EXPECT_EQ(reel.currentItems()[s], reel.item(ids[s])) << "reel " << k + 1 << " slot " << s;
        EXPECT_DOUBLE_EQ(reel.currentItems()[s]->y, top + kRowStep * static_cast<double>(s))
            << "reel " << k + 1 << " slot " << s;
      }
    }
  }
  EXPECT_GT(nudges, 50) << "the draws should exercise the nudges";
  EXPECT_TRUE(app.runtime().errors().empty());
}

}  // namespace
}  // namespace dn7::game

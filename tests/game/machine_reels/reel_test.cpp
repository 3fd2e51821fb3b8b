// The reel strip on the headless runtime: landings on the rows and half a row short
// with their exact positions and bounce, nudges, the entry rule on slow frames and on
// a stop requested at once, the lit payline picture and the blink with the wild's flip.
#include "game/machine/reel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "reel_fixture.h"
#include "slot/result_generator.h"

namespace dn7::game {
namespace {

using namespace dn7::game::testing;
constexpr double kFrame = 1000.0 / 60;

class ReelStripTest : public ::testing::Test {
 protected:
  platform::headless::HeadlessApp app;
  slot::ReelDefinition definition;
  slot::Xoshiro256Random random{7};
  Reel reel{app.runtime(), definition.reelData[0], definition.spinAnimation, fakeItemPictures(app.display()), random};
  ReelColumn column{5, 9, 11};  // rows 1 (bottom), 2 (payline), 3 (top)
  std::vector<double> landings;  // runtime ms of each stop-listener call
  std::vector<int> landedIndex;

  void SetUp() override {
    app.runtime().stage()->insert(reel.initialize());
    reel.setStopEventListener([this](int index) {
      landings.push_back(app.runtime().getTimer());
      landedIndex.push_back(index);
    });
  }

  // Drives the strip from the engine's frame event, as the reels manager does.
  void driveFromFrames() {
    app.runtime().addEnterFrameListener([this](const platform::FrameEvent& e) {
      if (reel.spinning()) reel.updatePosition(e.deltaMs / 1000, 1400);
      if (reel.isNudge()) reel.nudge(e.deltaMs / 1000, 7500);
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) app.advance(kFrame + 1e-6);
  }

  // Symbol id shown in a display slot (0 top), 0 when it is no icon of the strip.
  int idInSlot(int slot) const {
    const auto& img = reel.currentItems()[static_cast<std::size_t>(slot)];
    for (int id = 1; id <= 12; ++id) {
      if (img && reel.item(id) == img) return id;
    }
    return 0;
  }
  std::vector<int> idsTopToBottom() const { return {idInSlot(0), idInSlot(1), idInSlot(2)}; }
  std::vector<double> ysTopToBottom() const {
    std::vector<double> ys;
    for (const auto& img : reel.currentItems()) ys.push_back(img ? img->y : NAN);
    return ys;
  }

  // Spins for a while, requests the stop and runs frames until the reel lands.
  void spinAndLand(bool undisplaced) {
    driveFromFrames();
    reel.startColumnSpin(column, undisplaced);
    frames(20);
    reel.stopSpin(2);
    for (int i = 0; i < 30 && landings.empty(); ++i) frames(1);
    ASSERT_EQ(landings.size(), 1u);
  }
};

struct LandingCase {
  bool undisplaced;
  std::vector<double> rowsTopToBottom;
};

class ReelStripLandingTest : public ReelStripTest, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(ReelStripLandingTest, LandsOnItsColumnAndBouncesTwentyUnitsFor150Ms) {
  const LandingCase& c = GetParam();
  spinAndLand(c.undisplaced);
  const double landedAt = landings.front();
  EXPECT_EQ(landedIndex.front(), 2);
  EXPECT_FALSE(reel.spinning());
  EXPECT_EQ(idsTopToBottom(), (std::vector<int>{11, 9, 5}));

  // Through the bounce: down (never up), at most the bounce distance.
  double deepest = 0;
  while (app.runtime().getTimer() < landedAt + 150 - 1) {
    frames(1);
    const std::vector<double> ys = ysTopToBottom();
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_GE(ys[k], c.rowsTopToBottom[k] - 1e-9);
      EXPECT_LE(ys[k], c.rowsTopToBottom[k] + 20 + 1e-9);
    }
    deepest = std::max(deepest, ys[1] - c.rowsTopToBottom[1]);
  }
  EXPECT_GT(deepest, 19.0);
  frames(1);  // the frame 150 ms after the landing
  const std::vector<double> ys = ysTopToBottom();
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(ys[k], c.rowsTopToBottom[k]) << "slot " << k;
    EXPECT_DOUBLE_EQ(reel.currentItems()[k]->x, 86);
    EXPECT_TRUE(reel.currentItems()[k]->isVisible);
  }
  // The pool holds every other icon, all hidden.
  EXPECT_EQ(reel.hiddenCount(), 9u);
  for (int id = 1; id <= 12; ++id) {
    if (id == 5 || id == 9 || id == 11) continue;
    ASSERT_TRUE(reel.item(id));
    EXPECT_FALSE(reel.item(id)->isVisible) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ReelStripLandingTest,
                         ::testing::Values(LandingCase{false, {kTopRow, kPayline, kBottomRow}},
                                           LandingCase{true, {kTopRow - kRowStep / 2, kPayline - kRowStep / 2,
                                                              kBottomRow - kRowStep / 2}}),
                         [](const auto& info) { return std::string(info.param.undisplaced ? "halfRowShort" : "onRows"); });

struct NudgeCase {
  const char* name;
  bool up;
  std::vector<int> idsTopToBottom;
  int framesToEnd;  // 48.5 units at 187.5 (up) or 250 (down) units per second
};

class ReelStripNudgeTest : public ReelStripTest, public ::testing::WithParamInterface<NudgeCase> {};

TEST_P(ReelStripNudgeTest, MovesHalfARowOntoTheRowsAndCallsBackOnce) {
  const NudgeCase& c = GetParam();
  spinAndLand(true);
  frames(10);  // past the bounce
  int calls = 0;
  auto done = [&] { ++calls; };
  if (c.up) reel.nudgeUp(done);
  else reel.nudgeDown(done);
  EXPECT_TRUE(reel.isNudge());
  frames(c.framesToEnd - 1);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(reel.isNudge());
  frames(1);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(reel.isNudge());
  EXPECT_EQ(idsTopToBottom(), c.idsTopToBottom);
  EXPECT_EQ(ysTopToBottom(), (std::vector<double>{kTopRow, kPayline, kBottomRow}));
  frames(30);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ysTopToBottom(), (std::vector<double>{kTopRow, kPayline, kBottomRow}));
}

INSTANTIATE_TEST_SUITE_P(Directions, ReelStripNudgeTest,
                         ::testing::Values(NudgeCase{"up", true, {9, 5, 11}, 16},
                                           NudgeCase{"down", false, {11, 9, 5}, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReelStripTest, NudgeWithoutCallbackStartsNothing) {
  spinAndLand(true);
  frames(10);
  const std::vector<double> before = ysTopToBottom();
  reel.nudgeUp(nullptr);
  EXPECT_FALSE(reel.isNudge());
  reel.nudgeDown(nullptr);
  EXPECT_FALSE(reel.isNudge());
  frames(20);
  EXPECT_EQ(ysTopToBottom(), before);
  EXPECT_EQ(idsTopToBottom(), (std::vector<int>{11, 9, 5}));
}

TEST_F(ReelStripTest, StopOnTheFirstFrameStillLetsTheThreeResultIconsEnterInOrder) {
  driveFromFrames();
  reel.startColumnSpin(column, false);
  reel.stopSpin(1);
  std::vector<int> entered;  // top icon after each entry
  int top = idInSlot(0);
  const double start = app.runtime().getTimer();
  while (landings.empty() && app.runtime().getTimer() < start + 1000) {
    frames(1);
    if (idInSlot(0) != top) {
      top = idInSlot(0);
      entered.push_back(top);
    }
  }
  ASSERT_EQ(landings.size(), 1u);
  EXPECT_EQ(entered, (std::vector<int>{5, 9, 11}));
  EXPECT_EQ(landedIndex.front(), 1);
  // Three entries of 75 units and the last 37.5 at 1400 units per second.
  EXPECT_GE(landings.front() - start, 100.0);
  EXPECT_LE(landings.front() - start, 200.0 + kFrame);
}

TEST_F(ReelStripTest, SlowFramesEnterOneIconPerFrameAndMayLandWithTheLastEntry) {
  reel.startColumnSpin(column, false);
  reel.updatePosition(0.1, 1400);  // the first display starts above the entry line
  // Before the stop: a new icon on every 100 ms frame, never more than one.
  for (int i = 0; i < 5; ++i) {
    const auto before = reel.currentItems();
    reel.updatePosition(0.1, 1400);
    EXPECT_EQ(reel.currentItems()[1], before[0]) << "frame " << i;
    EXPECT_EQ(reel.currentItems()[2], before[1]) << "frame " << i;
  }
  reel.stopSpin(3);
  reel.updatePosition(0.1, 1400);
  EXPECT_EQ(idInSlot(0), 5);
  reel.updatePosition(0.1, 1400);
  EXPECT_EQ(idInSlot(0), 9);
  EXPECT_TRUE(landings.empty());
  reel.updatePosition(0.1, 1400);  // 11 enters and the strip lands in the same frame
  EXPECT_EQ(landings.size(), 1u);
  EXPECT_FALSE(reel.spinning());
  EXPECT_EQ(idsTopToBottom(), (std::vector<int>{11, 9, 5}));
  EXPECT_EQ(ysTopToBottom(), (std::vector<double>{kTopRow, kPayline, kBottomRow}));
  reel.updatePosition(0.1, 1400);  // a landed reel no longer moves
  EXPECT_EQ(landings.size(), 1u);
}

// Many spins of the real generator's columns at 60 frames a second, each stop requested
// on the frame of an entry. Every display slot holds its own picture throughout (a
// result picture already on display, entering again, would sit in two slots, move
// twice a frame and land the strip early), and every landing comes as many frames after
// the request as the geometry gives: the result icons enter 4 frames apart (75 units at
// 23.3 a frame), the third on frame 12; a reel on the rows lands on frame 13, when its
// middle icon passes the payline, a half-row-short one on frame 12, its middle icon
// already past the line half a row up.
TEST_F(ReelStripTest, SeededSpinsKeepThreeDistinctPicturesAndLandOnAFixedFrame) {
  const slot::MachineData machine;
  slot::Xoshiro256Random resultRandom{2024};
  slot::ResultGenerator generator{machine, resultRandom};
  constexpr double kDt = 1.0 / 60;
  std::map<bool, std::map<int, int>> spinsByFrames;  // undisplaced -> frames to land -> spins
  int sharedSlots = 0;
  const auto step = [&] {
    reel.updatePosition(kDt, 1400);
    const auto& shown = reel.currentItems();
    if (shown[0] == shown[1] || shown[1] == shown[2] || shown[0] == shown[2]) ++sharedSlots;
  };
  for (int spin = 0; spin < 1200; ++spin) {
    const slot::SpinResult r = generator.getResults();
    column = r.reels[0];
    const bool undisplaced = r.undisplacedReel[0];
    reel.startColumnSpin(column, undisplaced);
    for (int f = 0; f < 8 + spin % 7; ++f) step();
    for (auto top = reel.currentItems()[0]; reel.currentItems()[0] == top;) step();  // up to an entry
    reel.stopSpin(1);
    int frames = 0;
    while (reel.spinning() && frames < 60) {
      step();
      ++frames;
    }
    ++spinsByFrames[undisplaced][frames];
    ASSERT_EQ(idsTopToBottom(), (std::vector<int>{column[2], column[1], column[0]})) << "spin " << spin;
    app.advance(200);  // the bounce
    const double shift = undisplaced ? kRowStep / 2 : 0;
    ASSERT_EQ(ysTopToBottom(), (std::vector<double>{kTopRow - shift, kPayline - shift, kBottomRow - shift}))
        << "spin " << spin;
  }
  EXPECT_EQ(sharedSlots, 0) << "frames with one picture in two slots";
  const auto landingFrames = [&](bool undisplaced) {
    std::set<int> frames;
    for (const auto& [f, spins] : spinsByFrames[undisplaced]) frames.insert(f);
    return frames;
  };
  EXPECT_EQ(landingFrames(false), std::set<int>{13});
  EXPECT_EQ(landingFrames(true), std::set<int>{12});
  EXPECT_GT(spinsByFrames[false][13] + spinsByFrames[true][12], 1100);
}

TEST_F(ReelStripTest, EveryPictureIsCreatedAtInitialisationAndReusedBySpins) {
  ASSERT_TRUE(reel.groupView());
  // 12 icons, their 12 spares and 12 lit pictures (one more icon per id repeated in
  // the first display).
  const std::size_t created = reel.groupView()->numChildren();
  EXPECT_GE(created, 36u);
  // The first display sits one unit above the top and bottom rows.
  EXPECT_EQ(ysTopToBottom(), (std::vector<double>{360, 458, 554}));
  driveFromFrames();
  for (const ReelColumn& next : {ReelColumn{1, 2, 3}, ReelColumn{12, 4, 7}, ReelColumn{11, 10, 6}}) {
    column = next;
    reel.startColumnSpin(column, false);
    frames(7);
    reel.stopSpin(1);
    frames(30);
    ASSERT_FALSE(reel.spinning());
    EXPECT_EQ(idsTopToBottom(), (std::vector<int>{next[2], next[1], next[0]}));
  }
  EXPECT_EQ(reel.groupView()->numChildren(), created);
  EXPECT_EQ(landings.size(), 3u);
  // Lit pictures lie above the icons in the group.
  const auto& children = reel.groupView()->children();
  const auto pos = [&](const platform::Ref& r) { return std::find(children.begin(), children.end(), r) - children.begin(); };
  for (int id = 1; id <= 12; ++id) EXPECT_GT(pos(reel.litItem(id)), pos(reel.item(id))) << id;
}

TEST_F(ReelStripTest, MissingPictureIsLeftOutAndTheReelStillLands) {
  slot::Xoshiro256Random otherRandom{3};
  Reel sparse{app.runtime(), definition.reelData[0], definition.spinAnimation,
              fakeItemPictures(app.display(), {"item7", "item9lit"}), otherRandom};
  app.runtime().stage()->insert(sparse.initialize());
  int stops = 0;
  sparse.setStopEventListener([&](int) { ++stops; });
  ReelColumn withMissing{7, 9, 11};
  sparse.startColumnSpin(withMissing, false);
  sparse.stopSpin(1);
  for (int i = 0; i < 10 && stops == 0; ++i) sparse.updatePosition(0.1, 1400);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(sparse.currentItems()[0], sparse.item(11));
  EXPECT_EQ(sparse.currentItems()[1], sparse.item(9));
  EXPECT_EQ(sparse.currentItems()[2], nullptr);
  EXPECT_DOUBLE_EQ(sparse.currentItems()[1]->y, kPayline);
  sparse.flashIcon(true);  // no lit picture for 9: the plain icon goes, nothing breaks
  EXPECT_FALSE(sparse.currentItems()[1]->isVisible);
  EXPECT_FALSE(sparse.groupView()->findByName("item7"));
  EXPECT_FALSE(sparse.groupView()->findByName("item9lit"));
  EXPECT_TRUE(sparse.groupView()->findByName("item9"));
}

TEST_F(ReelStripTest, FlashIconShowsTheLitPaylinePictureOnThePaylineAndANewSpinClearsIt) {
  spinAndLand(true);  // half a row short: the lit picture still goes on the payline
  reel.flashIcon(true);
  const auto lit = reel.litItem(9);
  EXPECT_TRUE(lit->isVisible);
  EXPECT_DOUBLE_EQ(lit->x, 86);
  EXPECT_DOUBLE_EQ(lit->y, kPayline);
  EXPECT_FALSE(reel.currentItems()[1]->isVisible);
  reel.flashIcon(false);
  EXPECT_FALSE(lit->isVisible);
  EXPECT_TRUE(reel.currentItems()[1]->isVisible);

  reel.flashIcon(true);
  reel.startColumnSpin(column, false);
  for (int id = 1; id <= 12; ++id) EXPECT_FALSE(reel.litItem(id)->isVisible) << id;
  EXPECT_TRUE(reel.currentItems()[1]->isVisible);
}

TEST_F(ReelStripTest, BlinkAlternatesPlainAndLitAboutEveryTenthOfASecondAndEndsLit) {
  spinAndLand(false);
  frames(10);
  reel.flashIcon(true);
  const auto middle = reel.currentItems()[1];
  const auto lit = reel.litItem(9);

  // Ending a blink that never started changes nothing.
  reel.blink(false);
  EXPECT_FALSE(middle->isVisible);
  EXPECT_TRUE(lit->isVisible);

  reel.blink(true);
  EXPECT_TRUE(reel.blinking());
  std::vector<bool> litShown;
  for (int i = 0; i < 8; ++i) {
    reel.updateBlink(0.0625, 1750);  // toggles on every second step (0.125 s >= 0.1 s)
    EXPECT_NE(middle->isVisible, lit->isVisible) << "step " << i;
    EXPECT_DOUBLE_EQ(middle->xScale, 1);  // not a wild: no flip
    litShown.push_back(lit->isVisible);
  }
  EXPECT_EQ(litShown, (std::vector<bool>{true, false, false, true, true, false, false, true}));

  reel.updateBlink(0.0625, 1750);
  reel.updateBlink(0.0625, 1750);  // plain icon showing now
  ASSERT_TRUE(middle->isVisible);
  reel.blink(false);
  EXPECT_FALSE(reel.blinking());
  EXPECT_TRUE(lit->isVisible);
  EXPECT_FALSE(middle->isVisible);
  reel.updateBlink(0.5, 1750);  // no longer blinking: nothing moves
  EXPECT_TRUE(lit->isVisible);
}

TEST_F(ReelStripTest, WildOnThePaylineFlipsOnceOverThePayoutMirroredBetween437And1312Ms) {
  column = {5, 12, 11};  // lowWild on the payline
  spinAndLand(false);
  reel.flashIcon(true);
  reel.blink(true);
  const auto middle = reel.currentItems()[1];
  const auto lit = reel.litItem(12);
  constexpr double kStep = 1.0 / 128;  // exact in binary: the phase edges fall on steps
  struct Point {
    int step;
    double scale;
  };
  // 437.5 ms is step 56, 875 ms step 112, 1312.5 ms step 168, 1750 ms step 224; the
  // exact quarter points show full width.
  const std::vector<Point> points = {{28, 0.5},   {56, 1},   {84, -0.5}, {112, 1}, {140, -0.5},
                                     {168, 1},    {196, 0.5}, {224, 1},  {300, 1}};
  std::size_t next = 0;
  for (int step = 1; step <= 300; ++step) {
    reel.updateBlink(kStep, 1750);
    const double ms = step * kStep * 1000;
    const bool mirrored = middle->xScale < 0;
    const bool inMirroredPhase = ms > 437.5 && ms < 1312.5 && ms != 875;
    EXPECT_EQ(mirrored, inMirroredPhase) << ms << " ms";
    EXPECT_DOUBLE_EQ(lit->xScale, middle->xScale);
    if (next < points.size() && points[next].step == step) {
      EXPECT_NEAR(middle->xScale, points[next].scale, 1e-12) << ms << " ms";
      ++next;
    }
  }
  EXPECT_EQ(next, points.size());
  reel.blink(false);
  EXPECT_DOUBLE_EQ(middle->xScale, 1);
  EXPECT_DOUBLE_EQ(lit->xScale, 1);
}

}  // namespace
}  // namespace dn7::game

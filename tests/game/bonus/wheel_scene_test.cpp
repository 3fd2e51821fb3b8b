// The wheel bonus: the trail's motion and its sector-to-prize mapping, and the scene on
// the virtual clock (start on the first touch, two seconds of spin, three of result,
// the back key, the automatic player's start).
#include "game/bonus/wheel_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "bonus_fixture.h"

namespace dn7::game {
namespace {

using testing::BonusTest;
using testing::ScriptedRandom;

TEST(WheelSpin, TheLeadingBulbSelectsTheSector) {
  struct Case {
    int position;
    int slot, sector;
  };
  // Positions 31 to 35 and 0 lead into slots 0 to 4: six of the 36 positions give
  // sector 1, five every other.
  const Case cases[] = {{31, 0, 1}, {35, 4, 1}, {0, 4, 1}, {1, 5, 2}, {5, 9, 2}, {6, 10, 3},
                        {25, 29, 6}, {26, 30, 7}, {30, 34, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ((c.position + 4) % WheelSpin::kSlots, c.slot) << c.position;
    EXPECT_EQ(WheelSpin::sectorOf(c.slot), c.sector) << c.position;
  }
  // Sectors count from 1, so element 0 stays unused. Positions 35 and 0 both lead into slot 4,
  // since 39 and 4 leave the same remainder by 35; that shared slot gives sector 1 its sixth
  // position.
  int perSector[8] = {};
  for (int p = 0; p < WheelSpin::kPositions; ++p) ++perSector[WheelSpin::sectorOf((p + 4) % WheelSpin::kSlots)];
  EXPECT_EQ(perSector[1], 6);
  for (int s = 2; s <= 7; ++s) EXPECT_EQ(perSector[s], 5) << s;
}

// The same drawn top speed moves the trail less as the spin ages: 2.2 gives three positions at the
// first step and one after about 1.8 seconds. The cases at 2.1 and 2.0 sit on the two sides of the
// change from three positions to two.
TEST(WheelSpin, StepsByTheSlowingSpeedAndWrapsAt36) {
  struct Case {
    const char* name;
    std::int64_t start;
    double before;  // seconds run at a top speed of 1.5 before the step looked at
    std::int64_t topSpeed;  // tenths, drawn for the step
    int advance;
  };
  const Case cases[] = {
      {"early at 2.2", 10, 0, 22, 3}, {"early at 2.1", 10, 0, 21, 3}, {"early at 2.0", 10, 0, 20, 2},
      {"early at 1.5", 10, 0, 15, 2}, {"late at 2.2", 10, 1.8, 22, 1}, {"wraps past 35", 33, 0, 22, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRandom r;
    r.script = {c.start};
    WheelSpin spin(r.source());
    spin.start();
    r.fallback = [](std::int64_t, std::int64_t) { return 15; };
    // Frames of 20 ms: a step falls on every third frame.
    int stepsBefore = 0;
    while (spin.total() + 0.06 < c.before) stepsBefore += spin.advance(0.02) == WheelSpin::Event::stepped;
    while (spin.sinceStep() + 0.02 <= 0.05) ASSERT_EQ(spin.advance(0.02), WheelSpin::Event::none);
    // The loop above runs until one more 20 ms frame takes the time since the last step past 0.05
    // s, so the next advance must step. The position is read just before it.
    const int from = spin.position();
    r.fallback = nullptr;
    r.script = {c.topSpeed};
    ASSERT_EQ(spin.advance(0.02), WheelSpin::Event::stepped);
    // Adding 36 keeps the difference from going negative after a wrap: from 33 the trail moves
    // three on to 0, and (0 - 33 + 36) % 36 = 3.
    EXPECT_EQ((spin.position() - from + 36) % 36, c.advance);
    EXPECT_LT(spin.position(), 36);
    EXPECT_GE(spin.position(), 0);
  }
}

TEST(WheelSpin, StopsAtTwoSecondsAndEndsThreeSecondsLater) {
  ScriptedRandom r;
  r.script = {12};
  r.fallback = [](std::int64_t, std::int64_t) { return 18; };
  WheelSpin spin(r.source());
  EXPECT_EQ(spin.advance(1), WheelSpin::Event::none) << "nothing moves before the start";
  spin.start();
  EXPECT_EQ(r.ranges.front(), (std::pair<std::int64_t, std::int64_t>{1, 34}));
  // Frames of 1/64 s add up exactly.
  const double frame = 1.0 / 64;
  double t = 0;
  WheelSpin::Event e = WheelSpin::Event::none;
  while (e != WheelSpin::Event::stopped) {
    e = spin.advance(frame);
    t += frame;
  }
  EXPECT_EQ(t, 2.0) << "stops on the frame that reaches two seconds";
  EXPECT_EQ(spin.index(), WheelSpin::sectorOf(spin.leadingSlot()));
  const int stopped = spin.position();
  // 32 frames are exactly half a second and do not yet count, so the first blink comes on frame
  // 33. The gathered time then starts from zero again, which gives multiples of 33; a sixth blink
  // at frame 198 would lie past the end at 193.
  std::vector<double> blinks;
  t = 0;
  while (e != WheelSpin::Event::finished) {
    e = spin.advance(frame);
    t += frame;
    if (e == WheelSpin::Event::blink) blinks.push_back(t);
  }
  EXPECT_EQ(t, 3 + frame) << "ends on the first frame past three seconds";
  // Every time more than half a second has gathered.
  EXPECT_EQ(blinks, (std::vector<double>{33 * frame, 66 * frame, 99 * frame, 132 * frame, 165 * frame}));
  EXPECT_EQ(spin.position(), stopped) << "the trail stands still while the result shows";
  EXPECT_EQ(spin.advance(5), WheelSpin::Event::none);
}

// Opens the wheel as an overlay and collects what it pays. Each call of onComplete adds an entry
// to prizes, so the size tells how often the scene reported and the value what was won, 0 after
// the back key.
class WheelSceneTest : public BonusTest {
 protected:
  void open(bool scripted = true) {
    auto sheet = std::make_shared<BonusSheet>("images/wheel/wheel");
    if (scripted) {
      scenes().registerScene(std::string(scenes::wheelScene),
                             [this, sheet] { return std::make_unique<WheelScene>(game(), sheet, random_.source()); });
    } else {
      registerWheelScene(game());
    }
    scenes::WheelSceneParams params;
    params.onComplete = [this](double prize) { prizes.push_back(prize); };
    ASSERT_TRUE(scenes().showOverlay(std::string(scenes::wheelScene), {.params = params}));
  }
  WheelScene& scene() { return *dynamic_cast<WheelScene*>(scenes().overlay()); }
  void pressStart() {
    auto [x, y] = centreOf("startButton");
    app().touch(platform::TouchPhase::began, x, y, 9);
  }
  // The expected centre of a slot on a circle of radius 128.5 around (309.5, 409.5). Slot 0 lies
  // at 1.8 degrees and the others follow in steps of 360 / 35. The remainder lets callers count on
  // past slot 34, and inset moves the point toward the centre, as the arrow needs.
  std::pair<double, double> slot(int v, double inset = 0) {
    const double a = std::numbers::pi / 100 + (v % 35) * 2 * std::numbers::pi / 35;
    return {309.5 + (128.5 - inset) * std::cos(a), 409.5 + (128.5 - inset) * std::sin(a)};
  }
  std::vector<double> prizes;
};

TEST_F(WheelSceneTest, SetsUpTheRingTheButtonAndTheLabel) {
  open();
  EXPECT_EQ(textOf("wheelLabel"), "PRESS THE\nBUTTON\n\n\n\nTO START\nBONUS WHEEL");
  EXPECT_EQ(centreOf("startButton"), (std::pair<double, double>{110, 407}));
  for (int v : {0, 9, 34}) {
    auto [x, y] = centreOf("slot" + std::to_string(v));
    EXPECT_NEAR(x, slot(v).first, 1e-9) << v;
    EXPECT_NEAR(y, slot(v).second, 1e-9) << v;
  }
  for (int k = 1; k <= 5; ++k) EXPECT_FALSE(shown("litBulb" + std::to_string(k)));
  EXPECT_TRUE(game().audioClass.isRegistered("wheelSpinSound"));
  EXPECT_TRUE(game().audioClass.isRegistered("wheelSound"));
  EXPECT_EQ(random_.calls, 0) << "nothing is drawn before the start";
}

TEST_F(WheelSceneTest, StartsOnTheTouchThatBeginsOnTheButton) {
  open();
  // The script can be filled after open because the scene draws nothing before its start. The 17
  // becomes the slot of the first lit bulb, so the five bulbs cover slots 17 to 21.
  random_.script = {17};
  random_.fallback = [](std::int64_t, std::int64_t) { return 18; };
  pressStart();
  EXPECT_EQ(random_.ranges.front(), (std::pair<std::int64_t, std::int64_t>{1, 34}));
  EXPECT_EQ(scene().spin().phase(), WheelSpin::Phase::spinning);
  EXPECT_FALSE(shown("startButton"));
  EXPECT_FALSE(shown("wheelLabel"));
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    auto [x, y] = centreOf("litBulb" + std::to_string(k));
    EXPECT_NEAR(x, slot(17 + k - 1).first, 1e-9);
    EXPECT_NEAR(y, slot(17 + k - 1).second, 1e-9);
  }
  // The arrow belongs to the leading bulb in slot 21, set 30 inward. Its rotation is the slot's
  // angle plus a quarter turn: 1.8 + 21 * 360 / 35 + 90 = 307.8 degrees.
  auto arrow = app().findByName("arrow");
  EXPECT_NEAR(arrow->x, slot(21, 30).first, 1e-9);
  EXPECT_NEAR(arrow->y, slot(21, 30).second, 1e-9);
  EXPECT_NEAR(arrow->rotation, (std::numbers::pi / 100 + 21 * 2 * std::numbers::pi / 35) * 180 / std::numbers::pi + 90,
              1e-9);
  EXPECT_EQ(playsOf("sounds/wheelSpin.ogg"), 1);
  // The button has gone: a second touch there starts nothing.
  const int calls = random_.calls;
  pressStart();
  app().touch(platform::TouchPhase::ended, 110, 407, 9);
  EXPECT_EQ(random_.ranges.size(), static_cast<std::size_t>(calls));
}

TEST_F(WheelSceneTest, SpinsTwoSecondsShowsThePrizeThreeAndPaysIt) {
  open();
  random_.script = {3};
  random_.fallback = [](std::int64_t, std::int64_t) { return 20; };
  pressStart();
  // The clock is read at 1990 and 2020 ms, either side of the two-second stop, and later at 4980
  // and 5020 ms, either side of the end of the result.
  app().advance(1990);
  EXPECT_EQ(scene().spin().phase(), WheelSpin::Phase::spinning);
  app().advance(30);
  ASSERT_EQ(scene().spin().phase(), WheelSpin::Phase::ended);
  EXPECT_FALSE(channelOf("wheelSpinSound")) << "the spin sound stops with the trail";
  // The leading slot is worked out from the position instead of asking leadingSlot(). Sectors
  // count from 1 and prizes from 0, hence the minus one below.
  const int sector = WheelSpin::sectorOf((scene().spin().position() + 4) % 35);
  const std::int64_t prize = game().gameConfigs.wheelScene.prizes[sector - 1];
  EXPECT_EQ(textOf("wheelLabel"), "YOU\nHAVE\nWON\n" + std::to_string(prize) + "\nCREDITS!");
  EXPECT_TRUE(shown("wheelLabel"));
  for (int k = 1; k <= 4; ++k) EXPECT_FALSE(shown("litBulb" + std::to_string(k)));
  EXPECT_TRUE(shown("litBulb5"));
  EXPECT_TRUE(shown("arrow"));
  EXPECT_EQ(playsOf("sounds/wheelSound.ogg"), 0);
  app().advance(500);
  EXPECT_EQ(playsOf("sounds/wheelSound.ogg"), 1);
  EXPECT_FALSE(shown("litBulb5")) << "the leading bulb blinks";
  app().advance(2460);
  EXPECT_TRUE(prizes.empty());
  EXPECT_TRUE(overlayOpen());
  app().advance(40);
  EXPECT_EQ(prizes, std::vector<double>{static_cast<double>(prize)});
  EXPECT_FALSE(overlayOpen());
  EXPECT_FALSE(game().audioClass.isRegistered("wheelSpinSound"));
  EXPECT_FALSE(game().audioClass.isRegistered("wheelSound"));
  app().advance(10000);
  EXPECT_EQ(prizes.size(), 1u);
}

TEST_F(WheelSceneTest, EveryStartLandsOnASectorAndPaysThatSectorsPrize) {
  std::set<int> sectors;
  for (std::int64_t start = 1; start <= 34; ++start) {
    SCOPED_TRACE(start);
    // Gives each start a fresh fixture inside one test. prizes belongs to this class and the
    // inherited SetUp does not empty it, so it is cleared by hand.
    TearDown();
    SetUp();
    prizes.clear();
    open();
    random_.script = {start};
    random_.fallback = [](std::int64_t, std::int64_t) { return 17; };
    pressStart();
    app().advance(2100);
    const int sector = WheelSpin::sectorOf(scene().spin().leadingSlot());
    sectors.insert(sector);
    const std::int64_t prize = game().gameConfigs.wheelScene.prizes[sector - 1];
    EXPECT_EQ(textOf("wheelLabel"), "YOU\nHAVE\nWON\n" + std::to_string(prize) + "\nCREDITS!");
    app().advance(3100);
    EXPECT_EQ(prizes, std::vector<double>{static_cast<double>(prize)});
  }
  EXPECT_EQ(sectors.size(), 7u) << "the starts reach every sector, the sixth's 300 among them";
}

// Leaving by the back key reports 0 exactly once, even when the prize is already on the label:
// 3500 ms is a second and a half into the result. Being replaced by another overlay is treated
// differently, as the last test shows.
TEST_F(WheelSceneTest, TheBackKeyPaysNothingAtAnyMoment) {
  struct Case {
    const char* name;
    bool start;
    double waitMs;
  };
  for (const Case& c : {Case{"before the start", false, 0}, Case{"during the spin", true, 1000},
                        Case{"during the result", true, 3500}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    prizes.clear();
    open();
    random_.script = {20};
    random_.fallback = [](std::int64_t, std::int64_t) { return 15; };
    if (c.start) pressStart();
    app().advance(c.waitMs);
    app().key("back");
    EXPECT_EQ(prizes, std::vector<double>{0});
    EXPECT_FALSE(overlayOpen());
    EXPECT_FALSE(game().audioClass.isRegistered("wheelSpinSound"));
    app().advance(6000);
    EXPECT_EQ(prizes.size(), 1u);
  }
}

// The player flag is set before open, because the scene acts on it as it appears: it plays the
// spin sound at once and starts 500 ms later without a touch.
TEST_F(WheelSceneTest, TheAutomaticPlayerStartsHalfASecondAfterAppearing) {
  setFakePlayer(true);
  open();
  random_.script = {8};
  random_.fallback = [](std::int64_t, std::int64_t) { return 19; };
  EXPECT_EQ(playsOf("sounds/wheelSpin.ogg"), 1) << "the sound starts as the wheel appears";
  app().advance(499);
  EXPECT_EQ(scene().spin().phase(), WheelSpin::Phase::waiting);
  app().advance(1);
  EXPECT_EQ(scene().spin().phase(), WheelSpin::Phase::spinning);
  EXPECT_EQ(playsOf("sounds/wheelSpin.ogg"), 1) << "no second sound";
  app().advance(4950);
  EXPECT_TRUE(prizes.empty());
  app().advance(100);
  ASSERT_EQ(prizes.size(), 1u);
  EXPECT_GT(prizes[0], 0);
}

TEST_F(WheelSceneTest, ClosedBeforeTheAutomaticStartDrawsNothing) {
  setFakePlayer(true);
  open();
  // Closing at 200 ms comes before the start due at 500. The further second passes that time, and
  // a count of zero draws shows that the pending start went away with the scene.
  app().advance(200);
  app().key("back");
  app().advance(1000);
  EXPECT_EQ(random_.calls, 0);
  EXPECT_EQ(prizes, std::vector<double>{0});
}

TEST_F(WheelSceneTest, ClosedByAnotherOverlayItPaysAShownPrizeOnce) {
  open(false);
  pressStart();
  app().advance(2500);
  // At 2500 ms the prize is on the label. Putting another overlay in its place pays that prize
  // immediately, and the five seconds that follow cover the rest of the result, which must not pay
  // again.
  scenes().registerScene("other", [] { return std::make_unique<platform::Scene>(); });
  scenes().showOverlay("other");
  ASSERT_EQ(prizes.size(), 1u);
  EXPECT_GT(prizes[0], 0);
  app().advance(5000);
  EXPECT_EQ(prizes.size(), 1u);
}

}  // namespace
}  // namespace dn7::game

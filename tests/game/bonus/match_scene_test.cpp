// The match game on the virtual clock, with its draws scripted: the reveal and its
// lock, the end of the game (three of a kind, pairs and a wild, every prize at once),
// the results and the credits count-up, the speed-up, the automatic player, the debug
// forced wild and what reaches the machine on every way out.
#include "game/bonus/match_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bonus_fixture.h"
#include "platform/widgets/button.h"

namespace dn7::game {
namespace {

using testing::BonusTest;
using testing::MachineRecord;

// A box's draws for a prize shown (shipped prize list): the pick, then, while no wild
// has shown, the one-in-ten draw (10: no wild; 1: a wild, whose kind follows).
const std::vector<std::string> kShipped = {"3fs", "5fs", "1000", "2000", "5000", "10000"};

// `wild` tells whether a wild has shown already, and is kept up to date.
void match_test_script(testing::ScriptedRandom& r, const std::vector<std::string>& prizes,
            const std::vector<std::string>& list, bool& wild) {
  // Numbers are appended in the order the scene draws them. For {"WILD2x", "5fs"} and the shipped
  // list the script grows by 1, 1, 65 and then 2: the pick under a wild is drawn but has no
  // effect, and after the wild a box takes its pick alone.
  for (const std::string& p : prizes) {
    if (p.starts_with("WILD")) {
      r.script.insert(r.script.end(), {1, 1, p == "WILD1x" ? 25 : p == "WILD2x" ? 65 : 90});
      wild = true;
      continue;
    }
    const auto it = std::find(list.begin(), list.end(), p);
    ASSERT_NE(it, list.end()) << p;
    // Picks count from 1: "1000" stands at index 2 of the shipped list, so its pick is 3.
    r.script.push_back(it - list.begin() + 1);
    if (!wild) r.script.push_back(10);
  }
}

// Centre of box i (1 to 20): columns of four, top to bottom.
std::pair<double, double> box(int i) { return {60 + 90.0 * ((i - 1) / 4), 265 + 90.0 * ((i - 1) % 4)}; }

// Drives a match game box by box. The next box and whether a wild has been scripted are kept
// between calls of play(), so a game can be played in several parts and the script stays in step
// with the scene.
class MatchSceneTest : public BonusTest {
 protected:
  void open() {
    auto sheet = std::make_shared<BonusSheet>("images/match/match");
    // The scene is registered here with the scripted source, so its draws come from random_ and
    // not from the game.
    scenes().registerScene(std::string(scenes::matchScene),
                           [this, sheet] { return std::make_unique<MatchScene>(game(), sheet, random_.source()); });
    ASSERT_TRUE(scenes().showOverlay(std::string(scenes::matchScene)));
  }
  // Valid only while the match scene is the overlay: once it is closed or replaced there is no
  // MatchScene to dereference.
  MatchScene& scene() { return *dynamic_cast<MatchScene*>(scenes().overlay()); }
  void tapBox(int i) {
    auto [x, y] = box(i);
    app().tap(x, y);
  }
  void script(const std::vector<std::string>& prizes, const std::vector<std::string>& list = kShipped) {
    match_test_script(random_, prizes, list, wildScripted_);
  }
  // Opens the next boxes (1, 2, ...) one after another, each revealed in full.
  void play(const std::vector<std::string>& prizes, const std::vector<std::string>& list = kShipped) {
    // All draws are queued before the first tap, in the order of the boxes. The list has to be the
    // one the game was configured with, since picks are positions in it.
    script(prizes, list);
    for (std::size_t i = 0; i < prizes.size(); ++i) {
      // Numbering goes on from the previous call: after play() with two prizes, the next call
      // starts at box 3.
      tapBox(nextBox_++);
      app().advance(500);
    }
  }
  // Some tests call TearDown() and SetUp() themselves to start another game in the same body. Both
  // counters have to go back with it, or the next script would leave out the one-in-ten draws and
  // the taps would start at a later box.
  void TearDown() override {
    BonusTest::TearDown();
    wildScripted_ = false;
    nextBox_ = 1;
  }
  bool wildScripted_ = false;
  int nextBox_ = 1;
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    // Lines are numbered from 1 without gaps, so the first missing name ends the list; before the
    // results the list is empty.
    for (int k = 1; app().findByName("winLine" + std::to_string(k)); ++k) out.push_back(textOf("winLine" + std::to_string(k)));
    return out;
  }
  bool collectShown() { return shown("collectButton"); }
  // The point lies 35 below the centre of box 9 at (240, 265), so it is meant for a finished game,
  // where a touch on the board speeds things up.
  void tapBoard() { app().tap(240, 300); }
};

TEST_F(MatchSceneTest, SetsUpTheBoardAndTellsTheMachineOnceItHasAppeared) {
  open();
  EXPECT_EQ(textOf("matchHeading"), "30 SPIN BONUS MINIGAME");
  EXPECT_EQ(textOf("matchSubHeading"), "Earn a free minigame every 30 spins!");
  EXPECT_FALSE(app().findByName("doubleCreditsText"));
  // Boxes 1 and 4 are the ends of the first column, 5 starts the second and 20 is the last, at
  // (420, 535); together they fix both the spacing and the column-first order.
  for (int i : {1, 4, 5, 20}) {
    SCOPED_TRACE(i);
    auto [x, y] = centreOf("cover" + std::to_string(i));
    EXPECT_NEAR(x, box(i).first, 1e-9);
    EXPECT_NEAR(y, box(i).second, 1e-9);
  }
  EXPECT_NEAR(centreOf("board").second, 370, 1e-9);
  EXPECT_EQ(machine_.intents, std::vector<std::string>{"pauseTimer"});
  EXPECT_TRUE(channelOf("matchBackground"));
  EXPECT_EQ(app().audio().plays().back().loops, -1);
}

TEST_F(MatchSceneTest, ABoxOpensOnTheReleaseAndLocksTheOthersForItsReveal) {
  open();
  script({"1000", "2000"});
  auto [x, y] = box(1);
  app().touch(platform::TouchPhase::began, x, y, 5);
  EXPECT_TRUE(app().findByName("cover1")) << "a touch acts only when it is lifted";
  app().touch(platform::TouchPhase::ended, x, y, 5);
  EXPECT_FALSE(app().findByName("cover1"));
  ASSERT_EQ(scene().tiles().size(), 1u);
  EXPECT_EQ(scene().tiles()[0].prize.value(), "1000");
  EXPECT_EQ(textOf("tileText"), "1000");
  EXPECT_EQ(playsOf("sounds/mBoxTouch.ogg"), 1);

  struct Step {
    double advanceMs;
    bool box2Opens;
  };
  // The waits add up to 0, 499 and 500 ms after the release, so the lock has to hold until the
  // last millisecond of the reveal and be gone at its end.
  for (const Step& step : {Step{0, false}, Step{499, false}, Step{1, true}}) {
    SCOPED_TRACE(step.advanceMs);
    app().advance(step.advanceMs);
    tapBox(2);
    EXPECT_EQ(!app().findByName("cover2"), step.box2Opens);
  }
  EXPECT_EQ(scene().tiles().size(), 2u);
  // Box 2 was tapped three times, but the two refused taps made no sound.
  EXPECT_EQ(playsOf("sounds/mBoxTouch.ogg"), 2);
}

TEST_F(MatchSceneTest, TileFacesByPrize) {
  struct Case {
    std::string prize;
    std::string main, caption;
    platform::Color color;
  };
  const Case cases[] = {
      {"3fs", "3", "FREE SPINS", {1, 1, 0, 1}},      {"1000", "1000", "CREDITS", {1, 1, 1, 1}},
      {"5000", "5000", "CREDITS", {1, 1, 1, 1}},     {"10000", "10K", "CREDITS", {1, 0.15f, 0.15f, 1}},
      {"WILD1x", "WILD", "", {1, 1, 0, 1}},          {"WILD3x", "3x", "WILD", {1, 1, 0, 1}},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prize);
    // The four plain prizes all differ, so they can share one game without completing anything.
    if (c.prize.starts_with("WILD")) {
      // One wild a game: each wild face in a game of its own.
      TearDown();
      SetUp();
      open();
    }
    play({c.prize});
    // Texts have the same names in each tile, so they are looked up inside the newest tile's group
    // and not in the whole scene.
    const auto& tile = scene().tiles().back().group;
    auto main = std::dynamic_pointer_cast<platform::Text>(tile->findByName("tileText"));
    ASSERT_TRUE(main);
    EXPECT_EQ(main->text(), c.main);
    // Red is 1 in all the cases, so green and blue are enough to tell yellow, white and red apart.
    EXPECT_EQ(main->fill.color.g, c.color.g);
    EXPECT_EQ(main->fill.color.b, c.color.b);
    auto caption = std::dynamic_pointer_cast<platform::Text>(tile->findByName("tileCaption"));
    // A tile without a caption object passes as an empty caption.
    EXPECT_EQ(caption ? caption->text() : "", c.caption);
    EXPECT_NEAR(tile->xScale, 0.9, 1e-9);
  }
}

struct EndCase;
// Declared before the struct is defined, so that GoogleTest finds it by the argument's type
// wherever it prints a case.
void PrintTo(const EndCase& c, std::ostream* os);
struct EndCase {
  const char* name;
  std::vector<std::string> prizes;  // boxes 1, 2, ... in order
  std::vector<std::string> won;
  // Credits and spins are sums before the multiplier, while the lines carry it. In
  // SixPairsThenWild the credits are 1000 + 2000 + 5000 + 10000 = 18000 and the spins 3 + 5 = 8,
  // yet with the multiplier 2 the lines read 2000 to 20000 credits and 6 and 10 spins.
  std::int64_t credits, spins, multiplier;
  std::vector<std::string> lines;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class MatchEndTest : public MatchSceneTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(MatchEndTest, EndsOnTheBoxThatCompletesAPrizeAndWinsEveryPrizeCompleted) {
  const EndCase& c = GetParam();
  open();
  // The last prize is held back so that the game can be seen running just before it and over just
  // after.
  std::vector<std::string> before(c.prizes.begin(), c.prizes.end() - 1);
  play(before);
  EXPECT_FALSE(scene().isGameOver()) << "over before the last box";
  play({c.prizes.back()});
  ASSERT_TRUE(scene().isGameOver());
  std::vector<std::string> won;
  for (const auto& p : scene().wonList()) won.push_back(p.label());
  EXPECT_EQ(won, c.won);
  EXPECT_EQ(scene().creditsWon(), c.credits);
  EXPECT_EQ(scene().freeSpinsWon(), c.spins);
  EXPECT_EQ(scene().multiplier(), c.multiplier);
  // No further box opens (a tap there would be a touch on the board: the speed-up).
  const std::size_t tiles = scene().tiles().size();
  scene().squareTouched(20);
  EXPECT_EQ(scene().tiles().size(), tiles);

  // play() has already let the 500 ms reveal pass, so this counts from the end of the last reveal:
  // the results come exactly 1500 ms after it.
  app().advance(1499);
  EXPECT_TRUE(lines().empty());
  app().advance(1);
  EXPECT_EQ(lines(), c.lines);
  // Half a second more brings the tiles to rest in their rows; positions are checked only after
  // that.
  app().advance(500);
  // The winning tiles stand in their rows, in the order they were opened; the wild's
  // copies beside them.
  const double firstRow = c.won.size() > 3 ? 120 : 170;
  for (std::size_t i = 0; i < c.won.size(); ++i) {
    // Counts the tiles of this prize found so far, which gives the places 55, 105 and 155 from
    // left to right.
    int k = 0;
    for (const auto& t : scene().tiles()) {
      if (t.prize.value() != c.won[i]) continue;
      EXPECT_TRUE(t.isWinner);
      EXPECT_NEAR(t.group->x, 55 + 50 * k, 1e-6) << c.won[i];
      EXPECT_NEAR(t.group->y, firstRow + 85 * (i + 1.0), 1e-6) << c.won[i];
      ++k;
    }
    // A WILD1x leaves the multiplier at 1, so the multiplier alone cannot tell whether a wild was
    // drawn; the list of prizes is searched for it as well.
    if (c.multiplier > 1 || std::find(c.prizes.begin(), c.prizes.end(), "WILD1x") != c.prizes.end()) {
      auto copy = app().findByName("wildCopy" + std::to_string(i + 1));
      ASSERT_TRUE(copy);
      EXPECT_NEAR(copy->x, 190, 1e-6);
      EXPECT_NEAR(copy->y, firstRow + 85 * (i + 1.0), 1e-6);
    }
  }
  for (const auto& t : scene().tiles()) {
    if (!t.isWinner) {
      EXPECT_EQ(t.group->alpha, 0) << t.prize.value();
    }
  }
  // The text lines start at the same heights as the tile rows, so each line stands beside the
  // prize it names.
  const double firstLine = c.won.size() >= 4 ? 205 : 255;
  for (std::size_t k = 0; k < c.lines.size(); ++k) {
    auto line = app().findByName("winLine" + std::to_string(k + 1));
    EXPECT_EQ(line->x, 210);
    EXPECT_EQ(line->y, firstLine + 85 * static_cast<double>(k));
  }
}

// SixPairsThenWild is the fullest end: twelve boxes hold each of the six prizes twice without
// completing one, and the wild in box 13 completes them all at once.
INSTANTIATE_TEST_SUITE_P(
    Ends, MatchEndTest,
    ::testing::Values(
        EndCase{"ThreeOfAKind", {"2000", "3fs", "2000", "2000"}, {"2000"}, 2000, 0, 1, {"2000 Credits"}},
        EndCase{"PairThenWild2x", {"1000", "1000", "WILD2x"}, {"1000"}, 1000, 0, 2, {"2000 Credits"}},
        EndCase{"WildThenPair3x", {"WILD3x", "5fs", "5fs"}, {"5fs"}, 0, 5, 3, {"15 Free spins"}},
        EndCase{"TwoPairsThenWild1x", {"3fs", "1000", "3fs", "1000", "WILD1x"}, {"3fs", "1000"}, 1000, 3, 1,
                {"3 Free spins", "1000 Credits"}},
        EndCase{"TopPrize", {"10000", "10000", "10000"}, {"10000"}, 10000, 0, 1, {"10000 Credits"}},
        EndCase{"SixPairsThenWild",
                {"3fs", "5fs", "1000", "2000", "5000", "10000", "3fs", "5fs", "1000", "2000", "5000", "10000", "WILD2x"},
                {"3fs", "5fs", "1000", "2000", "5000", "10000"},
                18000,
                8,
                2,
                {"6 Free spins", "10 Free spins", "2000 Credits", "4000 Credits", "10000 Credits", "20000 Credits"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatchSceneTest, TheWildTileIsReplacedByACopyPerPrizeReadingItsFace) {
  open();
  play({"3fs", "1000", "3fs", "1000", "WILD1x"});
  app().advance(2000);
  for (const char* copy : {"wildCopy1", "wildCopy2"}) {
    auto g = std::dynamic_pointer_cast<platform::Group>(app().findByName(copy));
    ASSERT_TRUE(g) << copy;
    auto main = std::dynamic_pointer_cast<platform::Text>(g->findByName("tileText"));
    // A WILD1x shows the word as its main text and has no caption, unlike a 3x wild, whose main
    // text is the factor.
    EXPECT_EQ(main->text(), "WILD");
    EXPECT_FALSE(g->findByName("tileCaption"));
  }
  EXPECT_EQ(scene().multiplier(), 1);
}

struct CountUpCase {
  const char* name;
  nlohmann::json configs;         // gameConfigs overrides
  std::vector<std::string> list;  // the prize list they give
  std::vector<std::string> prizes;
  bool doubleCredits;
  std::int64_t finalFigure;
  double tickMs;
  int lastFiring;  // the firing that shows the final figure
  // The step of a tick is rounded before it is added up. For 1000 it is 1000 x 70 / 2500 = 28, so
  // 35 firings give 980; for 9999 it is 279.97, rounded to 280, and 35 firings give 9800. For
  // 10000 in 70 ticks it is 142.86, rounded to 143, and 69 firings give 9867.
  std::int64_t first, beforeLast;
};

// One prize on either side of the limit between the two count-up speeds.
const nlohmann::json kBoundaryPrizes = {{"matchScene", {{"prizes", {9999, 10000}}}}};

void PrintTo(const CountUpCase& c, std::ostream* os) { *os << c.name; }

class MatchCountUpTest : public MatchSceneTest, public ::testing::WithParamInterface<CountUpCase> {
 protected:
  // Carries the case's overrides in the settings, so that the game itself offers the prize list
  // the script is written for.
  Settings settings() const override {
    Settings s;
    s.gameConfigs = GetParam().configs;
    return s;
  }
};

TEST_P(MatchCountUpTest, CountsTheCreditsUpByTheFinalFigure) {
  const CountUpCase& c = GetParam();
  if (c.doubleCredits) game().stateManager.set(gameKeys::doubleTime, std::int64_t{2000000000});
  open();
  play(c.prizes, c.list);
  random_.script.clear();
  ASSERT_TRUE(scene().isGameOver());
  EXPECT_EQ(scene().finalCredits(), c.finalFigure);
  app().advance(1500);
  EXPECT_EQ(textOf("creditsTotal"), "0");
  // The first step comes a full tick after the results; until then the value stays at 0.
  app().advance(c.tickMs - 1);
  EXPECT_EQ(scene().countUpValue(), 0);
  app().advance(1);
  EXPECT_EQ(scene().countUpValue(), c.first);
  // One firing is already past, so lastFiring - 2 more leave a single one to go: for 36 that is 1
  // + 34 = 35.
  app().advance(c.tickMs * (c.lastFiring - 2));
  EXPECT_EQ(scene().countUpValue(), c.beforeLast);
  EXPECT_EQ(textOf("creditsTotal"), std::to_string(c.beforeLast));
  // The last firing lands on the exact figure instead of adding a full step, which would give 36 x
  // 28 = 1008 for 1000.
  app().advance(c.tickMs);
  EXPECT_EQ(scene().countUpValue(), c.finalFigure);
  EXPECT_EQ(textOf("creditsTotal"), std::to_string(c.finalFigure));
  app().advance(249);
  EXPECT_FALSE(collectShown());
  app().advance(1);
  EXPECT_TRUE(collectShown());
  // The count-up has ended: the board no longer speeds anything up.
  tapBoard();
  EXPECT_EQ(scene().countUpValue(), c.finalFigure);
}

// TenThousandByAWild wins a prize of 5000 and still takes the slower count-up: the speed follows
// the figure after the wild, not the prize.
INSTANTIATE_TEST_SUITE_P(
    CountUps, MatchCountUpTest,
    ::testing::Values(
        // 2500 ms in ticks of 70: 35.71 ticks, so the 36th firing ends it.
        CountUpCase{"Thousand", nlohmann::json::object(), kShipped, {"1000", "1000", "1000"}, false, 1000, 70, 36, 28, 980},
        CountUpCase{"DoubleCredits", nlohmann::json::object(), kShipped, {"1000", "1000", "1000"}, true, 2000, 70, 36, 56,
                    1960},
        CountUpCase{"Boundary9999", kBoundaryPrizes, {"9999", "10000"}, {"9999", "9999", "9999"}, false, 9999, 70, 36, 280,
                    9800},
        // 3500 ms in ticks of 50 above 9999.
        CountUpCase{"Boundary10000", kBoundaryPrizes, {"9999", "10000"}, {"10000", "10000", "10000"}, false, 10000, 50, 70,
                    143, 9867},
        CountUpCase{"TenThousandByAWild", nlohmann::json::object(), kShipped, {"5000", "5000", "WILD2x"}, false, 10000, 50,
                    70, 143, 9867}),
    [](const auto& info) { return std::string(info.param.name); });


TEST_F(MatchSceneTest, FreeSpinsPulseAndTheCollectButtonFollowsByCase) {
  struct Case {
    const char* name;
    std::vector<std::string> prizes;
    double collectAfterResultsMs;  // 0: the credits count-up decides
  };
  const Case cases[] = {
      {"one prize of free spins: three pulses of 750 ms", {"WILD2x", "5fs", "5fs"}, 2250},
      {"several prizes, free spins only: three pulses of 1500 ms", {"3fs", "5fs", "3fs", "5fs", "WILD1x"}, 4500},
      {"free spins and credits: the count-up of 3000 ends at 36 x 70 ms", {"3fs", "1000", "3fs", "1000", "WILD3x"},
       36 * 70 + 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture state for each case, since the game before it is over and its overlay is still
    // open.
    TearDown();
    SetUp();
    open();
    play(c.prizes);
    random_.script.clear();
    app().advance(1500);
    auto spins = app().findByName("spinsTotal");
    ASSERT_TRUE(spins);
    app().advance(100);
    EXPECT_GT(spins->xScale, 1.05) << "the spins total pulses";
    // 100 ms have passed since the results, so this stops 1 ms short: for 2250 it advances 2149,
    // to 2249. In the third case the credits decide at 2520 + 250 = 2770 ms, although spins are
    // won too.
    app().advance(c.collectAfterResultsMs - 101);
    EXPECT_FALSE(collectShown());
    app().advance(1);
    EXPECT_TRUE(collectShown());
    EXPECT_TRUE(overlayOpen()) << "a player collects by hand";
  }
}

TEST_F(MatchSceneTest, SpeedUpDuringTheCountUpRunsOnFromItsValueOnce) {
  open();
  play({"1000", "1000", "1000"});
  // Ten firings of 28 after the results give 280.
  app().advance(1500 + 10 * 70);
  ASSERT_EQ(scene().countUpValue(), 280);
  tapBoard();
  // 500 ms in ticks of 50 from 280: (1000 - 280) / 10 = 72 a tick; collect at 250 ms.
  struct Step {
    double advanceMs;
    std::int64_t value;
    bool collect;
  };
  // Counted from the speed-up, the checks fall at 50, 249, 250, 499 and 500 ms, that is after 1,
  // 4, 5, 9 and 10 ticks: 280 + 4 x 72 = 568, 280 + 5 x 72 = 640 and 280 + 9 x 72 = 928.
  for (const Step& s : {Step{50, 352, false}, Step{199, 568, false}, Step{1, 640, true}, Step{249, 928, true},
                        Step{1, 1000, true}}) {
    app().advance(s.advanceMs);
    // If this touch started the speed-up again from 352, the steps would shrink to about 65 and
    // the figures below would not match.
    if (s.value == 352) tapBoard();  // a second touch: the speed-up acts once
    EXPECT_EQ(scene().countUpValue(), s.value);
    EXPECT_EQ(collectShown(), s.collect);
  }
  EXPECT_EQ(lines(), std::vector<std::string>{"1000 Credits"}) << "the lines are not drawn twice";
  EXPECT_EQ(textOf("creditsTotal"), "1000");
  EXPECT_TRUE(overlayOpen());
}

TEST_F(MatchSceneTest, SpeedUpBeforeTheResultsShowsThemAtOnce) {
  open();
  play({"2000", "2000", "2000"});
  // 100 of the 1500 ms before the results have passed, so the touch meets them still pending.
  app().advance(100);
  EXPECT_TRUE(lines().empty());
  tapBoard();
  EXPECT_EQ(lines(), std::vector<std::string>{"2000 Credits"});
  app().advance(250);
  EXPECT_TRUE(collectShown());
  EXPECT_EQ(scene().countUpValue(), 1000);  // 5 of 10 ticks of 200
  app().advance(250);
  EXPECT_EQ(scene().countUpValue(), 2000);
  // The delayed results and the slow count-up were cancelled with it.
  app().advance(5000);
  EXPECT_EQ(lines().size(), 1u);
  EXPECT_EQ(scene().countUpValue(), 2000);
}

TEST_F(MatchSceneTest, CollectClosesAndReportsTheWinnings) {
  open();
  play({"1000", "1000", "WILD2x"});
  // 1500 ms to the results, 2520 for the count-up and 250 for the button make 4270 ms, the moment
  // the button appears.
  app().advance(1500 + 36 * 70 + 250);
  ASSERT_TRUE(collectShown());
  EXPECT_EQ(textOf("creditsTotal"), "2000");
  tapNamed("collectButton");
  EXPECT_FALSE(overlayOpen());
  EXPECT_EQ(machine_.intents, (std::vector<std::string>{"pauseTimer", "resumeTimer", "closeMatch"}));
  ASSERT_TRUE(machine_.winnings);
  // The winnings keep the base credits and the multiplier apart, while the total on the screen is
  // already their product, 2000.
  EXPECT_EQ(machine_.winnings->credits, 1000);
  EXPECT_EQ(machine_.winnings->spins, 0);
  EXPECT_EQ(machine_.winnings->multiplier, 2);
  EXPECT_FALSE(channelOf("matchWin"));
}

TEST_F(MatchSceneTest, TheBackKeyClosesAtAnyMomentWithWhatWasWon) {
  struct Case {
    const char* name;
    std::vector<std::string> prizes;
    bool doubleCredits;
    double waitMs;  // after the last box
    double credits, spins, multiplier;
  };
  // Winnings count from the end of the game and not from the results: 100 ms after the last box
  // the five spins are already reported. A wild that completed nothing reports its multiplier 3
  // beside zero credits.
  const Case cases[] = {
      {"before any box", {}, false, 0, 0, 0, 1},
      {"a wild drawn, nothing completed", {"1000", "WILD3x"}, false, 0, 0, 0, 3},
      {"during the end animation", {"5fs", "5fs", "5fs"}, false, 100, 0, 5, 1},
      {"before collect", {"1000", "1000", "WILD2x"}, false, 4000, 1000, 0, 2},
      {"double credits double the credits", {"1000", "1000", "1000"}, true, 4000, 2000, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.doubleCredits) game().stateManager.set(gameKeys::doubleTime, std::int64_t{2000000000});
    open();
    play(c.prizes);
    random_.script.clear();
    app().advance(c.waitMs);
    app().key("back");
    EXPECT_FALSE(overlayOpen());
    EXPECT_FALSE(channelOf("matchBackground"));
    EXPECT_FALSE(channelOf("matchWin"));
    // The back key gives the same three intents in the same order as the collect button.
    EXPECT_EQ(machine_.intents, (std::vector<std::string>{"pauseTimer", "resumeTimer", "closeMatch"}));
    ASSERT_TRUE(machine_.winnings);
    EXPECT_EQ(machine_.winnings->credits, c.credits);
    EXPECT_EQ(machine_.winnings->spins, c.spins);
    EXPECT_EQ(machine_.winnings->multiplier, c.multiplier);
  }
}

TEST_F(MatchSceneTest, ThePlayerClosedByAnotherOverlayStillReportsOnce) {
  open();
  play({"2000", "2000", "2000"});
  scenes().registerScene("other", [] { return std::make_unique<platform::Scene>(); });
  // Showing another overlay replaces the match scene without the collect button or the back key.
  scenes().showOverlay("other");
  // Long enough to run past the results, the count-up and the button, so a timer that had outlived
  // the scene could show itself as a second report.
  app().advance(10000);
  EXPECT_EQ(machine_.closeMatchCount, 1);
  EXPECT_EQ(machine_.winnings->credits, 2000);
}

TEST_F(MatchSceneTest, DoubleCreditsShowUnderTheBoardAndDoubleOnlyTheReportedCredits) {
  game().stateManager.set(gameKeys::doubleTime, std::int64_t{2000000000});
  open();
  ASSERT_TRUE(app().findByName("doubleCreditsText"));
  EXPECT_EQ(textOf("doubleCreditsText"), "Double Credits Active");
  EXPECT_NEAR(centreOf("doubleCreditsText").second, 590 + 50, 1e-9);
  play({"1000", "1000", "WILD2x"});
  app().advance(1500 + 36 * 70 + 250);
  EXPECT_EQ(lines(), std::vector<std::string>{"2000 Credits"}) << "lines never carry the doubling";
  // The total carries both factors, 1000 x 2 for the wild x 2 for double credits = 4000. The
  // report below has 2000 with the multiplier 2, so the wild's factor is not yet in its credits.
  EXPECT_EQ(textOf("creditsTotal"), "4000");
  tapNamed("collectButton");
  EXPECT_EQ(machine_.winnings->credits, 2000);
  EXPECT_EQ(machine_.winnings->multiplier, 2);
}

TEST_F(MatchSceneTest, TheAutomaticPlayerOpensABoxASecondAndClosesWhenTheResultsAreComplete) {
  setFakePlayer(true);
  open();
  script({"1000", "3fs", "1000", "1000"});
  struct Step {
    double at;  // ms after opening
    std::size_t tiles;
  };
  double now = 0;
  // The times are absolute and the loop advances by the difference. Boxes open at 1000, 2000, 3000
  // and 4000 ms, the fourth of them completing the three 1000s.
  for (const Step& s : {Step{999, 0}, Step{1000, 1}, Step{1999, 1}, Step{2000, 2}, Step{4000, 4}}) {
    app().advance(s.at - now);
    now = s.at;
    EXPECT_EQ(scene().tiles().size(), s.tiles) << s.at;
  }
  ASSERT_TRUE(overlayOpen());
  // Over at 4500; results at 6000; the count-up ends at 6000 + 36 x 70 = 8520, and the
  // automatic player closes with the collect button 250 ms later.
  app().advance(8769 - now);
  EXPECT_TRUE(overlayOpen());
  app().advance(1);
  EXPECT_FALSE(overlayOpen());
  EXPECT_EQ(machine_.winnings->credits, 1000);
  // Four boxes without a wild take two draws each, the pick and the one-in-ten draw.
  EXPECT_EQ(random_.calls, 8) << "the remaining boxes were never touched";
}

TEST_F(MatchSceneTest, TheAutomaticPlayerClosesAfterTheSpinsPulse) {
  setFakePlayer(true);
  open();
  // Boxes open at 1000, 2000 and 3000 ms and the last reveal takes 500 ms. With spins alone there
  // is no count-up to wait for, so the scene closes at 5000 + 3 x 750 = 7250 ms.
  script({"WILD2x", "5fs", "5fs"});
  // Over at 3500, results at 5000, three pulses of 750 ms.
  app().advance(7249);
  EXPECT_TRUE(overlayOpen());
  app().advance(1);
  EXPECT_FALSE(overlayOpen());
  EXPECT_EQ(machine_.winnings->spins, 5);
  EXPECT_EQ(machine_.winnings->multiplier, 2);
}

TEST_F(MatchSceneTest, ASpeedUpDoesNotCloseForTheAutomaticPlayer) {
  setFakePlayer(true);
  open();
  script({"1000", "1000", "1000"});
  // The third box opens at 3000 ms and the game is over at 3500, so the touch comes 100 ms into
  // the wait for the results.
  app().advance(3600);
  tapBoard();
  // Far beyond the time at which the automatic player would otherwise have closed; the scene stays
  // open with its collect button.
  app().advance(20000);
  EXPECT_TRUE(overlayOpen());
  EXPECT_TRUE(collectShown());
}

TEST_F(MatchSceneTest, TheDebugForcedWildArmsTheNextBoxOnlyWhileNoWildHasShown) {
  game().isDebug = true;
  open();
  EXPECT_FALSE(shown("forceWildButton")) << "shown after each opened box";
  play({"1000"});
  ASSERT_TRUE(shown("forceWildButton"));
  tapNamed("forceWildButton");
  EXPECT_FALSE(shown("forceWildButton"));
  EXPECT_TRUE(scene().isForcedWildArmed());
  random_.script = {2};  // the pick only: the forced wild takes the place of the one-in-ten draw
  tapBox(2);
  app().advance(500);
  // Pick 2 would have been "5fs", but the armed wild takes the box. It is a 2x without a draw for
  // its kind, which is why one scripted number is enough.
  EXPECT_EQ(scene().tiles().back().prize.value(), "WILD2x");
  EXPECT_EQ(scene().multiplier(), 2);
  ASSERT_TRUE(shown("forceWildButton"));
  // The button can be pressed again after a wild, but the next box then follows its pick: 4 is
  // "2000".
  tapNamed("forceWildButton");
  random_.script = {4};  // a wild has shown: the pick alone decides
  tapBox(3);
  app().advance(500);
  EXPECT_EQ(scene().tiles().back().prize.value(), "2000");
  // Exactly one number was used, so neither the one-in-ten draw nor a draw for a kind took place.
  EXPECT_TRUE(random_.script.empty());
}

TEST_F(MatchSceneTest, RegisteredByNameWithTheGamesOwnDraws) {
  // Registers the scene the way the game does instead of through open(), so no script is involved
  // and the outcome differs with the game's draws.
  registerMatchScene(game());
  ASSERT_TRUE(scenes().showOverlay(std::string(scenes::matchScene)));
  auto* s = dynamic_cast<MatchScene*>(scenes().overlay());
  ASSERT_TRUE(s);
  // Twelve boxes can hold the six shipped prizes twice each, so the thirteenth completes one at
  // the latest and the loop ends before box 20.
  for (int i = 1; i <= 20 && !s->isGameOver(); ++i) {
    tapBox(i);
    app().advance(500);
  }
  ASSERT_TRUE(s->isGameOver()) << "20 boxes always complete a prize";
  // Whatever was drawn, the rule holds: every won prize shows three times, or twice
  // beside the wild, and no prize that shows is left out.
  const bool wild = std::any_of(s->tiles().begin(), s->tiles().end(),
                                [](const auto& t) { return t.prize.kind == MatchDraw::Kind::wild; });
  std::map<std::string, int> counts;
  for (const auto& t : s->tiles()) ++counts[t.prize.value()];
  std::set<std::string> won;
  for (const auto& p : s->wonList()) won.insert(p.label());
  for (const auto& [value, n] : counts) {
    if (value.starts_with("WILD")) continue;
    // Checks both directions at once: a prize that reaches the count has to be in the won list,
    // and one that falls short must not be. With a wild two tiles are enough, otherwise three.
    EXPECT_EQ(won.count(value) == 1, n >= (wild ? 2 : 3)) << value;
  }
  app().key("back");
  EXPECT_EQ(machine_.closeMatchCount, 1);
}
}  // namespace
}  // namespace dn7::game

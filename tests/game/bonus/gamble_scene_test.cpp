// The gamble game on the virtual clock: the table as laid out, a pick against the
// dealer's card and the closes 1650 ms (win) and 2750 ms (loss) after it, taking the
// win, the back key, double touches and the automatic player.
#include "game/bonus/gamble/gamble_scene.h"

#include <gtest/gtest.h>

#include "bonus_fixture.h"

namespace dn7::game {
namespace {

using testing::BonusTest;

struct Result {
  double creditsWon;
  bool didUserBackOut;
  bool operator==(const Result&) const = default;
};
void PrintTo(const Result& r, std::ostream* os) { *os << "{" << r.creditsWon << ", " << r.didUserBackOut << "}"; }

class GambleSceneTest : public BonusTest {
 protected:
  void open(double stake = 40, bool scripted = true) {
    auto sheet = std::make_shared<BonusSheet>("images/gamble/gamble");
    if (scripted) {
      scenes().registerScene(std::string(scenes::gambleScene),
                             [this, sheet] { return std::make_unique<GambleScene>(game(), sheet, random_.source()); });
    } else {
      registerGambleScene(game());
    }
    scenes::GambleSceneParams params;
    params.credits = stake;
    params.onComplete = [this](double won, bool backedOut) { results.push_back({won, backedOut}); };
    ASSERT_TRUE(scenes().showOverlay(std::string(scenes::gambleScene), {.params = params}));
  }
  GambleScene& scene() { return *dynamic_cast<GambleScene*>(scenes().overlay()); }
  std::vector<Result> results;
  std::vector<std::string> gambleIntents;
};

TEST_F(GambleSceneTest, LaysTheTableAndShowsTheStakeAsPossibleWinnings) {
  random_.script = {2};
  open(40);
  EXPECT_EQ(random_.ranges, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 2}}));
  EXPECT_EQ(scene().layout().dealerColour(), gamble::GambleLayout::kBlack);
  EXPECT_EQ(textOf("winnings"), "GAMBLING: 40");
  EXPECT_EQ(textOf("double"), "POSSIBLE WINNINGS:\n80");
  EXPECT_EQ(textOf("selectButton"), "Select a red or black button");
  struct Place {
    const char* name;
    double x, y;
  };
  // A button's configured point is its top-left corner once scaled.
  for (const Place& p : {Place{"winnings", 240, 60}, Place{"double", 240, 464.8}, Place{"selectButton", 240, 629.6},
                         Place{"red", 61 + 164 * 1.03 / 2, 512 + 78 * 1.03 / 2},
                         Place{"black", 258 + 164 * 1.03 / 2, 512 + 78 * 1.03 / 2},
                         Place{"take", 70 + 164 * 0.8 / 2, 321 + 80 * 0.8 / 2}, Place{"deckCard1", 117, 192},
                         Place{"deckCard10", 135, 210}, Place{"discardCard", 320, 250}}) {
    SCOPED_TRACE(p.name);
    auto [x, y] = centreOf(p.name);
    EXPECT_NEAR(x, p.x, 1e-9);
    EXPECT_NEAR(y, p.y, 1e-9);
  }
  auto dealer = app().findByName("dealerCard");
  ASSERT_TRUE(dealer);
  EXPECT_FALSE(dealer->isVisible);
  EXPECT_EQ(dealer->xScale, 0);
  EXPECT_EQ(dealer->yScale, 0.85);
  EXPECT_TRUE(channelOf("gambleBackground"));
  EXPECT_EQ(app().audio().plays().back().loops, -1);
}

struct PickCase {
  const char* name;
  std::int64_t dealer;  // 1 red, 2 black
  const char* button;
  bool win;
};
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class GamblePickTest : public GambleSceneTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(GamblePickTest, APickTurnsTheCardAndClosesOnTime) {
  const PickCase& c = GetParam();
  random_.script = {c.dealer};
  open(40);
  tapNamed(c.button);
  EXPECT_FALSE(scene().isBackKeyEnabled()) << "removeKeyListener went out with the pick";
  EXPECT_EQ(textOf("winnings"), c.win ? "GAMBLING: 80" : "GAMBLING: 40");
  EXPECT_EQ(textOf("double"), "POSSIBLE WINNINGS:\n80");
  EXPECT_EQ(playsOf(c.win ? "sounds/gambleWin.ogg" : "sounds/gambleLose.ogg"), 1);

  // The turn: the face-down card narrows in 200 ms, then the dealer's card widens.
  app().advance(100);
  auto discard = app().findByName("discardCard");
  auto dealer = app().findByName("dealerCard");
  EXPECT_GT(discard->xScale, 0);
  EXPECT_LT(discard->xScale, 1);
  EXPECT_FALSE(dealer->isVisible);
  app().advance(100);
  EXPECT_FALSE(discard->isVisible);
  EXPECT_TRUE(dealer->isVisible);
  EXPECT_EQ(dealer->yScale, 1);
  app().advance(200);
  EXPECT_EQ(dealer->xScale, 1);

  app().advance(99);  // 499 ms after the pick
  EXPECT_EQ(textOf("winnings"), c.win ? "GAMBLING: 80" : "GAMBLING: 40");
  app().advance(1);
  EXPECT_EQ(textOf("winnings"), c.win ? "GAMBLING: 80" : "GAME OVER");
  EXPECT_EQ(textOf("double"), c.win ? "POSSIBLE WINNINGS:\n80" : "POSSIBLE WINNINGS:\n0");

  const double closeMs = c.win ? 1650 : 2750;
  app().key("back");  // disabled since the pick
  app().advance(closeMs - 1 - 500);
  EXPECT_TRUE(overlayOpen());
  EXPECT_TRUE(results.empty());
  app().advance(1);
  EXPECT_FALSE(overlayOpen());
  EXPECT_EQ(results, (std::vector<Result>{{c.win ? 80.0 : 0.0, false}}));
  for (const char* id : {"gambleBackground", "gambleWinSound", "gambleLoseSound"}) {
    EXPECT_FALSE(game().audioClass.isRegistered(id)) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Picks, GamblePickTest,
                         ::testing::Values(PickCase{"RedOnRed", 1, "red", true}, PickCase{"BlackOnBlack", 2, "black", true},
                                           PickCase{"BlackOnRed", 1, "black", false},
                                           PickCase{"RedOnBlack", 2, "red", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GambleSceneTest, OnlyTheFirstPickOrTakeCounts) {
  struct Case {
    const char* name;
    std::vector<const char*> presses;
    Result result;
  };
  const Case cases[] = {
      {"pick then the other colour and take", {"red", "black", "take", "red"}, {80, false}},
      {"take then a colour", {"take", "black"}, {40, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    results.clear();
    random_.script = {1};
    open(40);
    for (const char* b : c.presses) {
      if (overlayOpen()) tapNamed(b);
    }
    app().key("back");
    app().advance(3000);
    EXPECT_EQ(results, std::vector<Result>{c.result});
    EXPECT_EQ(playsOf("sounds/gambleWin.ogg") + playsOf("sounds/gambleLose.ogg"), c.result.didUserBackOut ? 0 : 1);
  }
}

TEST_F(GambleSceneTest, TakingTheWinKeepsTheStakeAtOnce) {
  random_.script = {2};
  open(40);
  tapNamed("take");
  EXPECT_EQ(results, (std::vector<Result>{{40, true}})) << "reported before the overlay closes";
  EXPECT_TRUE(overlayOpen());
  app().key("back");
  app().advance(1);
  EXPECT_FALSE(overlayOpen());
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(GambleSceneTest, TheBackKeyBeforeAPickIsABackOut) {
  random_.script = {2};
  open(125);
  app().touch(platform::TouchPhase::began, 0, 0, 3);
  app().key("back");
  EXPECT_FALSE(overlayOpen());
  EXPECT_EQ(results, (std::vector<Result>{{125, true}}));
}

TEST_F(GambleSceneTest, ATouchSlidOffTheButtonPicksNothing) {
  random_.script = {1};
  open(40);
  auto [x, y] = centreOf("red");
  app().touch(platform::TouchPhase::began, x, y, 4);
  app().touch(platform::TouchPhase::moved, x, y - 200, 4);
  app().touch(platform::TouchPhase::ended, x, y - 200, 4);
  EXPECT_FALSE(scene().manager().isLocked());
  EXPECT_TRUE(scene().isBackKeyEnabled());
}

TEST_F(GambleSceneTest, TheAutomaticPlayerPicksAQuarterSecondAfterAppearing) {
  struct Case {
    std::int64_t dealer, pick;  // the pick: 1 black, 2 red
    Result result;
    double closeMs;
  };
  for (const Case& c : {Case{1, 2, {80, false}, 1650}, Case{1, 1, {0, false}, 2750}, Case{2, 1, {80, false}, 1650}}) {
    SCOPED_TRACE(c.dealer * 10 + c.pick);
    TearDown();
    SetUp();
    results.clear();
    setFakePlayer(true);
    random_.script = {c.dealer, c.pick};
    open(40);
    app().advance(249);
    EXPECT_FALSE(scene().manager().hasPicked());
    app().advance(1);
    EXPECT_TRUE(scene().manager().hasPicked());
    app().advance(c.closeMs - 1);
    EXPECT_TRUE(overlayOpen());
    app().advance(1);
    EXPECT_FALSE(overlayOpen());
    EXPECT_EQ(results, std::vector<Result>{c.result});
  }
}

TEST_F(GambleSceneTest, ClosedByAnotherOverlayTheStakeOrTheResultGoesBack) {
  scenes().registerScene("other", [] { return std::make_unique<platform::Scene>(); });
  random_.script = {1};
  open(40);
  scenes().showOverlay("other");
  EXPECT_EQ(results, (std::vector<Result>{{40, true}}));

  results.clear();
  random_.script = {1};
  open(40);
  tapNamed("red");
  app().advance(300);
  scenes().showOverlay("other");
  app().advance(3000);
  EXPECT_EQ(results, (std::vector<Result>{{80, false}}));
}

TEST_F(GambleSceneTest, ABadOrMissingStakeIsNotPaidOut) {
  registerGambleScene(game());
  for (double stake : {-5.0, std::nan("")}) {
    results.clear();
    scenes::GambleSceneParams params;
    params.credits = stake;
    params.onComplete = [this](double won, bool backedOut) { results.push_back({won, backedOut}); };
    scenes().showOverlay(std::string(scenes::gambleScene), {.params = params});
    EXPECT_EQ(textOf("winnings"), "GAMBLING: 0");
    tapNamed("take");
    app().advance(1);
    EXPECT_EQ(results, (std::vector<Result>{{0, true}}));
  }
  scenes().showOverlay(std::string(scenes::gambleScene));  // no parameters at all
  app().key("back");
  EXPECT_FALSE(overlayOpen());
}

}  // namespace
}  // namespace dn7::game

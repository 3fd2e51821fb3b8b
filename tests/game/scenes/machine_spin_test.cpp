// The machine scene's spin and payout flow on the headless runtime: balance rules, bets,
// every payout tier with and without double credits, the follow-up after a spin (rank,
// match game, rate-us), free-spin chains, the gamble and wheel hand-offs, the
// development keys and the start of play.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace dn7::game::testing {
namespace {

namespace sym = slot::symbols;
using Tier = std::optional<PayoutTier>;

class MachineSpinTest : public GameFixture {
 protected:
  std::int64_t spinNumber() { return state().get(gameKeys::spinNumber); }
  void setBet(std::int64_t bet) { state().set(gameKeys::bet, bet); }
  std::vector<std::string> soundsPlayed() {
    std::vector<std::string> out;
    for (const auto& p : app->audio().plays()) out.push_back(p.path);
    return out;
  }
  bool played(const std::string& path) {
    const auto s = soundsPlayed();
    return std::find(s.begin(), s.end(), path) != s.end();
  }
};

TEST_F(MachineSpinTest, ScreenShowsTheStoredBalanceAndBetAndNothingElse) {
  bootReady(shippedSettings(), {{"credits", 4321}, {"bet", 2}});
  EXPECT_EQ(machine().texts().credits()->text(), "4321");
  EXPECT_EQ(machine().texts().bet()->text(), "2");
  EXPECT_EQ(machine().texts().winnings()->text(), "0");
  EXPECT_FALSE(machine().buttons().gambleButton()->isVisible);
  EXPECT_EQ(machine().freeSpinsBadge(), std::nullopt);
  EXPECT_EQ(machine().countdown(), nullptr);
  EXPECT_EQ(machine().payTable().bet(), 2);
  EXPECT_TRUE(machine().idlePrompt().isShown());
  // A fresh install asked for the stored copy; play started: counted, ads initialised.
  EXPECT_EQ(server.restores, 1);
  EXPECT_EQ(state().get(gameKeys::timesPlayed), 1);
  EXPECT_EQ(adIntents, std::vector<std::string>{"init:nil"});
}

TEST_F(MachineSpinTest, BalanceIsRefilledWhenASpinLeavesTenBetsOrFewer) {
  struct Case {
    std::int64_t bet;
    double credits;
    bool freeSpin;
    double afterStart;
  } cases[] = {
      {3, 33, false, 1000},  // 30 left: at most 10 bets
      {3, 34, false, 31},
      {1, 5, true, 1000},    // a free spin takes no bet, but refills
      {1, 500, true, 500},
  };
  bootReady();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.credits);
    ASSERT_TRUE(advanceUntil([this] { return !machine().isSpinning() && machine().buttons().areButtonsEnabled(); }));
    setBet(c.bet);
    state().restoreCredits(c.credits);
    game->spinResults().script({losing()});
    if (c.freeSpin) {
      machine().adWatched("freeSpins", 1);
      app->advance(MachineScene::kAdRewardDelay);
    } else {
      tapButton("spinButton");
    }
    ASSERT_TRUE(machine().isSpinning());
    EXPECT_EQ(state().credits(), c.afterStart);
    EXPECT_EQ(machine().texts().credits()->text(), numberText(c.afterStart));
    // A losing free spin of one more: let the chain end.
    ASSERT_TRUE(advanceUntil([this] { return !machine().isFreeSpinning() && !machine().isSpinning(); }));
  }
}

TEST_F(MachineSpinTest, EveryTierWithAndWithoutDoubleCredits) {
  struct Case {
    const char* what;
    slot::SpinResult result;
    std::int64_t bet;
    bool doubled;
    double paid;
    Tier tier;
    double countUp;
  } cases[] = {
      {"three sevens", line(sym::seven, sym::seven, sym::seven), 2, false, 160, std::nullopt, 1250},
      {"three sevens", line(sym::seven, sym::seven, sym::seven), 2, true, 320, std::nullopt, 1750},
      {"seven wild seven", line(sym::seven, sym::lowWild, sym::seven), 1, false, 240, PayoutTier::awesome, 4500},
      {"seven wild seven", line(sym::seven, sym::lowWild, sym::seven), 1, true, 480, PayoutTier::awesome, 4500},
      {"bar and two wilds", line(sym::bar1, sym::lowWild, sym::lowWild), 3, false, 270, PayoutTier::awesome, 4500},
      // 540 is at least 500 but below the doubled 1000: no tier at all.
      {"bar and two wilds", line(sym::bar1, sym::lowWild, sym::lowWild), 3, true, 540, std::nullopt, 1750},
      {"two wilds and a seven", line(sym::lowWild, sym::lowWild, sym::seven), 2, false, 1440, PayoutTier::bigWin, 5000},
      {"two wilds and a seven", line(sym::lowWild, sym::lowWild, sym::seven), 2, true, 2880, PayoutTier::bigWin, 5000},
      {"nothing", losing(), 1, true, 0, std::nullopt, 0},
  };
  bootReady();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.doubled ? " doubled" : ""));
    state().set(gameKeys::doubleTime, c.doubled ? static_cast<std::int64_t>(now()) + 600 : std::int64_t{0});
    state().set(gameKeys::videoTime, static_cast<std::int64_t>(now()) + 600);
    setBet(c.bet);
    const std::size_t payoutsBefore = machine().payouts().size();
    const double before = state().credits();
    spinAndSettle(c.result);
    ASSERT_EQ(machine().payouts().size(), payoutsBefore + (c.paid > 0 ? 1 : 0));
    EXPECT_EQ(state().credits(), before - static_cast<double>(c.bet) + c.paid);
    if (c.paid == 0) continue;
    EXPECT_EQ(lastPayout()->credits, c.paid);
    EXPECT_EQ(lastPayout()->tier, c.tier);
    EXPECT_EQ(lastPayout()->countUpMs, c.countUp);
    EXPECT_EQ(machine().texts().winnings()->text(), numberText(c.paid));
    // The celebration goes away with its fade; the machine is ready again.
    app->advance(400);
    EXPECT_FALSE(app->findByName("celebration")) << "the dark layer stayed";
    EXPECT_TRUE(machine().buttons().areButtonsEnabled());
    EXPECT_TRUE(machine().buttons().gambleButton()->isVisible);
  }
}

TEST_F(MachineSpinTest, CelebrationDarkensTheMachineGrowsItsPictureAndPlaysItsSounds) {
  bootReady();
  setBet(2);
  game->spinResults().script({line(sym::lowWild, sym::lowWild, sym::seven)});  // 1440: big win
  tapButton("spinButton");
  ASSERT_TRUE(advanceUntil([this] { return !machine().payouts().empty(); }));
  auto picture = app->findByName("celebration_bigWin");
  ASSERT_TRUE(picture);
  EXPECT_NEAR(picture->xScale, 0.01, 1e-9);
  EXPECT_EQ(machine().coins().emitters().size(), 1u);  // the second comes 2 s later
  EXPECT_TRUE(played("sounds/awesomePayout.ogg"));
  EXPECT_FALSE(played("sounds/winCount.ogg"));
  const double credits = state().credits();
  tapButton("spinButton");  // the dark layer swallows it
  EXPECT_EQ(state().credits(), credits);
  app->advance(MachineScene::kWinCountDelay);
  EXPECT_TRUE(played("sounds/winCount.ogg"));
  app->advance(2500 - MachineScene::kWinCountDelay);  // half of the 5000 ms
  EXPECT_NEAR(picture->xScale, 1, 1e-9);
  EXPECT_EQ(machine().coins().emitters().size(), 2u);
  ASSERT_TRUE(advanceUntil([this] { return !machine().isSpinning(); }));
  // The win is credited at the end of the count-up, not before.
  EXPECT_EQ(state().credits(), credits + 1440);
  EXPECT_TRUE(played("sounds/spinEnded.ogg"));
  EXPECT_TRUE(machine().coins().emitters().empty());
}

// A win reaches "gameData.json" only when its count-up ends: a kill before loses it.
// The window is the count-up itself, at most 99 steps of 53 ms (the jackpot).
TEST_F(MachineSpinTest, WinReachesTheFileWhenItsCountUpEnds) {
  bootReady();
  setBet(2);
  game->spinResults().script({line(sym::lowWild, sym::lowWild, sym::seven)});  // 1440: big win
  tapButton("spinButton");
  const double stored = file("gameData.json")["credits"].get<double>();
  ASSERT_TRUE(advanceUntil([this] { return !machine().payouts().empty(); }));
  const double paidAt = app->now();
  ASSERT_TRUE(advanceUntil([&] { return file("gameData.json")["credits"].get<double>() != stored; }, 10000));
  EXPECT_EQ(file("gameData.json")["credits"].get<double>(), stored + 1440);
  EXPECT_EQ(app->now() - paidAt, TextAreasManager::stepsFor(5000) * TextAreasManager::kStepMs);  // 94 steps
  EXPECT_EQ(TextAreasManager::stepsFor(g().gameConfigs.animationTimes.jackpot) * TextAreasManager::kStepMs, 5247);
}

TEST_F(MachineSpinTest, PayoutsFromOtherSourcesTakeTheirOwnTierRules) {
  struct Case {
    const char* what;
    PayoutRequest request;
    bool doubled;
    double paid;
    Tier tier;
    double balanceChange;
  } cases[] = {
      // A gift of exactly the jackpot amount is a big win: gifts are no jackpots.
      {"gift 2500", {.credits = 2500, .fromGift = true}, false, 2500, PayoutTier::bigWin, 2500},
      {"gift 2500", {.credits = 2500, .fromGift = true}, true, 5000, PayoutTier::bigWin, 5000},
      // The development jackpot: not doubled (it counts as a gamble) and taken back.
      {"debug jackpot", {.credits = 2500, .fromGamble = true, .fromDebug = true}, false, 2500, PayoutTier::jackpot, 0},
      {"debug jackpot", {.credits = 2500, .fromGamble = true, .fromDebug = true}, true, 2500, PayoutTier::jackpot, 0},
      {"gamble 600", {.credits = 600, .fromGamble = true}, false, 600, PayoutTier::bigWin, 600},
      {"gamble 600", {.credits = 600, .fromGamble = true}, true, 600, std::nullopt, 600},
      {"wheel 90 x3", {.credits = 90, .multiplier = 3, .fromWheel = true}, false, 270, PayoutTier::awesome, 270},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.doubled ? " doubled" : ""));
    // Each on a fresh machine: a payout after a celebrated one is always double awesome.
    relaunch(kStartClock);
    bootReady();
    state().set(gameKeys::doubleTime, c.doubled ? static_cast<std::int64_t>(now()) + 600 : std::int64_t{0});
    const double before = state().credits();
    machine().runPayout(c.request);
    EXPECT_EQ(lastPayout()->credits, c.paid);
    EXPECT_EQ(lastPayout()->tier, c.tier);
    app->advance(lastPayout()->countUpMs + 400);
    EXPECT_FALSE(app->findByName("celebration"));
    EXPECT_EQ(state().credits(), before + c.balanceChange);
    // Bonus payouts never blink the reels.
    EXPECT_FALSE(machine().reels().blinking());
  }
}

TEST_F(MachineSpinTest, CountUpTimeFollowsTheSizeOfTheWin) {
  bootReady();
  const std::pair<double, double> cases[] = {{0, 0}, {1, 500}, {2, 250}, {20, 250}, {21, 750}, {200, 1250}, {201, 1750}};
  for (const auto& [credits, ms] : cases) EXPECT_EQ(machine().computeWinningAnimationTime(credits), ms) << credits;
}

TEST_F(MachineSpinTest, BetRunsOneTwoThreeAndMaxBetSpinsAtThree) {
  bootReady();
  std::vector<std::string> shown;
  for (int i = 0; i < 4; ++i) {
    tapButton("betButton");
    shown.push_back(machine().texts().bet()->text());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"2", "3", "1", "2"}));
  EXPECT_EQ(state().get(gameKeys::bet), 2);
  EXPECT_EQ(machine().payTable().bet(), 2);  // the pay table follows the bet
  game->spinResults().script({losing()});
  tapButton("maxBetButton");
  EXPECT_TRUE(machine().isSpinning());
  EXPECT_EQ(state().get(gameKeys::bet), 3);
  EXPECT_EQ(machine().payTable().bet(), 3);
  EXPECT_FALSE(machine().idlePrompt().isShown());  // the machine plays
  machine().increaseBet();  // refused while spinning
  EXPECT_EQ(state().get(gameKeys::bet), 3);
  ASSERT_TRUE(advanceUntil([this] { return machine().buttons().areButtonsEnabled(); }));
  tapButton("betButton");
  EXPECT_EQ(machine().texts().bet()->text(), "1");
}

TEST_F(MachineSpinTest, SpinIsRefusedWhileSpinningAndWhileTheButtonsAreDisabled) {
  bootReady();
  game->spinResults().script({losing(), losing()});
  EXPECT_TRUE(machine().spin());
  const double credits = state().credits();
  EXPECT_TRUE(machine().spin());  // already running: nothing taken
  EXPECT_EQ(state().credits(), credits);
  ASSERT_TRUE(advanceUntil([this] { return !machine().isSpinning(); }));
  machine().buttons().disableButtons();
  EXPECT_FALSE(machine().spin());
  EXPECT_EQ(state().credits(), credits);
}

TEST_F(MachineSpinTest, RankIsAskedOnEveryEleventhCountedSpinUnlessCelebratedOrAfterTheGift) {
  struct Case {
    const char* what;
    slot::SpinResult result;
    bool giftJustShown;
    int rankRequests;
  } cases[] = {
      {"losing spin to 11", losing(), false, 1},
      {"small win to 11", line(sym::seven, sym::seven, sym::seven), false, 1},
      {"celebrated win to 11", line(sym::seven, sym::lowWild, sym::seven), false, 0},
      {"gift just shown", losing(), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    relaunch(kStartClock);
    bootReady();
    if (c.giftJustShown) {
      machine().showGiftPopup();
      lastParams<scenes::GiftPopupParams>("giftPopup")->onComplete({});
      closeOverlay();
    }
    state().set(gameKeys::spinNumber, std::int64_t{10});
    spinAndSettle(c.result);
    EXPECT_EQ(spinNumber(), 11);
    EXPECT_EQ(server.rankRequests, c.rankRequests);
    EXPECT_EQ(machine().wasRankShown(), c.rankRequests == 1);
    // At a multiple of 11 the ad popup is never offered, whatever videoTime says.
    EXPECT_EQ(countOpened("adPopup"), 0);
    // The next counted spin (12) asks nothing.
    ASSERT_TRUE(advanceUntil([this] { return !app->findByName("celebration") && machine().buttons().areButtonsEnabled(); }));
    spinAndSettle(losing());
    EXPECT_EQ(server.rankRequests, c.rankRequests);
  }
}

TEST_F(MachineSpinTest, MatchGameOpensOnTheFirstLosingSpinOnceThirtyHavePassed) {
  struct Case {
    const char* what;
    std::int64_t spinNumberBefore;
    slot::SpinResult result;
    bool adDue;
    bool match;
    std::int64_t spinNumberAfter;
  } cases[] = {
      {"losing at 30", 29, losing(), false, true, 1},
      {"losing at 29", 28, losing(), false, false, 29},
      {"winning at 35", 34, line(sym::seven, sym::seven, sym::seven), false, false, 35},
      {"ad popup first", 29, losing(), true, false, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    relaunch(kStartClock);
    bootReady();
    state().set(gameKeys::spinNumber, c.spinNumberBefore);
    if (c.adDue) state().set(gameKeys::videoTime, std::int64_t{0});
    spinAndSettle(c.result);
    EXPECT_EQ(spinNumber(), c.spinNumberAfter);
    app->advance(MachineScene::kFollowUpDelay - 1);
    EXPECT_TRUE(overlays.empty());
    app->advance(1);
    const std::vector<std::string> expected =
        c.match ? std::vector<std::string>{"matchScene"} : c.adDue ? std::vector<std::string>{"adPopup"} : std::vector<std::string>{};
    EXPECT_EQ(overlayNames(), expected);
    // Until the overlay reports back, the machine stays disabled.
    EXPECT_EQ(machine().buttons().areButtonsEnabled(), expected.empty());
  }
}

TEST_F(MachineSpinTest, GambleTakesTheStakeFirstAndPaysWhatTheGameReports) {
  struct Case {
    const char* what;
    double won;
    bool backedOut;
    double balanceChange;  // against the balance before the gamble opened
    Tier tier;
  } cases[] = {
      {"won after a celebrated win", 480, false, 480, PayoutTier::doubleAwesome},
      {"lost", 0, false, 0, std::nullopt},
      {"backed out", 240, true, 240, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    relaunch(kStartClock);
    bootReady();
    spinAndSettle(line(sym::seven, sym::lowWild, sym::seven));  // 240 at bet 1: awesome
    ASSERT_TRUE(advanceUntil([this] { return !app->findByName("celebration"); }));
    ASSERT_TRUE(machine().buttons().gambleButton()->isVisible);
    const double before = state().credits();
    const std::size_t payouts = machine().payouts().size();
    tapButton("gambleButton");
    const auto* params = lastParams<scenes::GambleSceneParams>("gambleScene");
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->credits, 240);
    EXPECT_EQ(state().credits(), before - 240);  // a kill now loses the stake
    EXPECT_EQ(machine().texts().winnings()->text(), "0");
    EXPECT_FALSE(machine().buttons().gambleButton()->isVisible);
    ASSERT_FALSE(recorded.empty());  // through the analytics wrapper
    EXPECT_EQ(recorded.back().key, "Button Pushed");
    EXPECT_EQ(recorded.back().segmentation, (channels::Segmentation{{"name", "Gamble"}}));
    params->onComplete(c.won, c.backedOut);
    closeOverlay();
    ASSERT_TRUE(advanceUntil([this] { return !machine().isSpinning() && !app->findByName("celebration"); }));
    app->advance(100);
    EXPECT_EQ(state().credits(), before - 240 + c.won);
    if (c.backedOut || c.won == 0) {
      EXPECT_EQ(machine().payouts().size(), payouts);
    } else {
      EXPECT_EQ(lastPayout()->tier, c.tier);
      EXPECT_TRUE(lastPayout()->request.fromGamble);
    }
    // A gamble payout offers no further gamble.
    EXPECT_FALSE(machine().buttons().gambleButton()->isVisible);
    EXPECT_TRUE(machine().buttons().areButtonsEnabled());
    machine().showGambleMinigame();  // the stake was used: nothing happens
    EXPECT_EQ(countOpened("gambleScene"), 1);
  }
}

// A payout of the gift or of a won gamble holds the machine as a spin does, and the
// rest of the game sees it so: a rank toast tapped meanwhile must not open the
// leaderboard over the count-up.
TEST_F(MachineSpinTest, GiftAndGamblePayoutsAreSeenAsSpinning) {
  const char* cases[] = {"gift", "gamble"};
  for (const char* what : cases) {
    SCOPED_TRACE(what);
    relaunch(kStartClock);
    bootReady();
    if (std::string(what) == "gift") {
      machine().increaseCredits(100);
    } else {
      spinAndSettle(line(sym::seven, sym::lowWild, sym::seven));
      ASSERT_TRUE(advanceUntil([this] { return !app->findByName("celebration"); }));
      tapButton("gambleButton");
      const auto* params = lastParams<scenes::GambleSceneParams>("gambleScene");
      ASSERT_NE(params, nullptr);
      params->onComplete(480, false);
      closeOverlay();
    }
    ASSERT_TRUE(machine().isSpinning());
    EXPECT_TRUE(session::isOn(app->runtime().scenes(), session::isReelSpinning));
    ASSERT_TRUE(advanceUntil([this] { return !machine().isSpinning(); }));
    EXPECT_FALSE(session::isOn(app->runtime().scenes(), session::isReelSpinning));
  }
}

TEST_F(MachineSpinTest, WheelOpensHalfASecondLaterAndPaysItsPrizeTimesTheMultiplier) {
  bootReady();
  machine().adWatched("freeSpins", 2);  // a badge to hide while the wheel turns
  app->advance(MachineScene::kAdRewardDelay);
  ASSERT_TRUE(machine().freeSpinsBadge());
  ASSERT_TRUE(advanceUntil([this] { return !machine().isSpinning(); }));
  ASSERT_TRUE(machine().freeSpinsBadge());
  PayoutRequest wheel;
  wheel.wheel = true;
  wheel.multiplier = 3;
  machine().runPayout(wheel);
  app->advance(MachineScene::kWheelDelay - 1);
  EXPECT_TRUE(overlays.empty());
  app->advance(1);
  ASSERT_EQ(overlayNames(), std::vector<std::string>{"wheelScene"});
  EXPECT_FALSE(machine().freeSpinsBadge()->group->isVisible);
  const double before = state().credits();
  lastParams<scenes::WheelSceneParams>("wheelScene")->onComplete(90);
  closeOverlay();
  EXPECT_TRUE(machine().freeSpinsBadge()->group->isVisible);
  EXPECT_EQ(lastPayout()->credits, 270);
  ASSERT_TRUE(advanceUntil([this] { return machine().payouts().size() >= 1 && !app->findByName("celebration"); }));
  ASSERT_TRUE(advanceUntil([&] { return state().credits() >= before + 270; }, 8000));
}

TEST_F(MachineSpinTest, RateUsIsAskedOnceAfterACelebratedPayoutFromTheFourthStart) {
  bootReady(shippedSettings(), {{"timesPlayed", 3}});
  EXPECT_EQ(state().get(gameKeys::timesPlayed), 4);
  app->alerts().scriptAnswers({2});
  spinAndSettle(line(sym::seven, sym::lowWild, sym::seven));
  ASSERT_EQ(app->alerts().shown().size(), 1u);
  EXPECT_EQ(app->alerts().shown()[0].title, "Welcome");
  EXPECT_EQ(app->alerts().shown()[0].buttons, (std::vector<std::string>{"No Thanks", "Lets Do It"}));
  app->advance(0);
  EXPECT_EQ(app->store().ratingPopups, 1);
  EXPECT_TRUE(state().get(gameKeys::rateUsSeen));
  ASSERT_TRUE(advanceUntil([this] { return !app->findByName("celebration"); }));
  spinAndSettle(line(sym::seven, sym::lowWild, sym::seven));
  EXPECT_EQ(app->alerts().shown().size(), 1u);
}

TEST_F(MachineSpinTest, OptionsDisableTheMachineUntilTheMenuCloses) {
  bootReady();
  tapButton("optionsButton");
  ASSERT_EQ(overlayNames(), std::vector<std::string>{"menu"});
  EXPECT_FALSE(machine().buttons().areButtonsEnabled());
  EXPECT_FALSE(machine().idlePrompt().isShown());
  const auto* menu = lastParams<scenes::MenuParams>("menu");
  menu->setSoundButton(false);
  EXPECT_FALSE(machine().buttons().soundButton()->value());
  menu->onComplete();
  closeOverlay();
  EXPECT_TRUE(machine().buttons().areButtonsEnabled());
  app->advance(20);
  EXPECT_TRUE(machine().idlePrompt().isShown());  // waiting again
}

TEST_F(MachineSpinTest, LeaderboardButtonRemovesTheRankToastAndIsHeldToOnePressInTwoSeconds) {
  bootReady();
  auto toast = g().toast.newToast("NEW RANK:\n#7", 2500, "left", true);
  channels::send(app->runtime().dispatcher(), channels::machine::RankPopUp{toast});
  auto press = [this] {
    MachineButtonEvent e;
    e.phase = platform::TouchPhase::ended;
    e.target = machine().buttons().button("leaderboardButton").get();
    machine().buttonListener(e);
  };
  press();
  EXPECT_TRUE(toast->isRemoved());
  app->advance(1500);
  press();
  EXPECT_EQ(server.uploads, std::vector<bool>{true});
  app->advance(500);
  press();
  EXPECT_EQ(server.uploads, (std::vector<bool>{true, true}));
}

TEST_F(MachineSpinTest, DevelopmentKeysWorkOnlyInTheSimulatorAndLeaveTheBalanceAlone) {
  bootReady();
  app->key("3");
  EXPECT_TRUE(machine().payouts().empty());

  relaunch(kStartClock);
  Settings simulator = shippedSettings();
  simulator.developmentSimulator = true;
  bootReady(simulator);
  const double before = state().credits();
  app->key("3");
  ASSERT_FALSE(machine().payouts().empty());
  EXPECT_EQ(lastPayout()->tier, PayoutTier::jackpot);
  EXPECT_TRUE(app->findByName("celebration_jackpot"));
  EXPECT_TRUE(played("sounds/jackpot.ogg"));
  app->key("1");  // refused: a payout is running
  EXPECT_EQ(machine().payouts().size(), 1u);
  ASSERT_TRUE(advanceUntil([this] { return !machine().isSpinning(); }));
  EXPECT_EQ(state().credits(), before);
  EXPECT_FALSE(machine().buttons().gambleButton()->isVisible);

  app->system(platform::SystemEventType::applicationSuspend);
  app->key("2");  // ignored while suspended
  EXPECT_EQ(machine().payouts().size(), 1u);
  app->system(platform::SystemEventType::applicationResume);
  ASSERT_TRUE(advanceUntil([this] { return !app->findByName("celebration"); }));
  app->key("r");  // the next counted spin is the rank's
  EXPECT_TRUE(machine().isSpinning());
  ASSERT_TRUE(advanceUntil([this] { return !machine().isSpinning(); }));
  EXPECT_EQ(server.rankRequests, 1);
}

TEST_F(MachineSpinTest, TermsNotAgreedOpenTheTermsInsteadOfStartingPlay) {
  files.files["gameData.json"] = R"({"agreedTOS": 0, "timesPlayed": 5})";
  boot();
  EXPECT_EQ(overlayNames(), std::vector<std::string>{"firstTimeTerms"});
  EXPECT_EQ(state().get(gameKeys::timesPlayed), 5);
  EXPECT_TRUE(adIntents.empty());
  EXPECT_EQ(server.restores, 0);  // not a fresh install
  EXPECT_FALSE(machine().checkGiftTime());  // terms refused: no gift
}

// The options menu and the terms screen are the game's own: the machine hands over to
// them and gets its buttons back.
TEST_F(MachineSpinTest, RealTermsAndMenuHandBackToTheMachine) {
  realScreens = {"firstTimeTerms", "menu"};
  files.files["gameData.json"] = R"({"agreedTOS": 0, "timesPlayed": 2})";
  boot();
  EXPECT_EQ(app->runtime().scenes().overlayName(), "firstTimeTerms");
  tapObject("tosAgree");
  app->advance(200);
  EXPECT_EQ(state().get(gameKeys::agreedTOS), 1);
  // Agreeing opens the gift at once and starts the ad service.
  EXPECT_EQ(overlayNames(), std::vector<std::string>{"giftPopup"});
  EXPECT_EQ(adIntents, std::vector<std::string>{"init:nil"});
  lastParams<scenes::GiftPopupParams>("giftPopup")->onComplete({});
  closeOverlay();

  tapButton("optionsButton");
  EXPECT_EQ(app->runtime().scenes().overlayName(), "menu");
  EXPECT_FALSE(machine().buttons().areButtonsEnabled());
  // The menu's sound switch is the machine's: both show the stored switch.
  ASSERT_TRUE(machine().buttons().soundButton()->value());
  tapObject("soundToggle");
  EXPECT_FALSE(state().get(gameKeys::soundOn));
  EXPECT_FALSE(machine().buttons().soundButton()->value());
  tapObject("menuClose");
  ASSERT_TRUE(advanceUntil([this] { return !app->runtime().scenes().isOverlayOpen(); }, 2000));
  app->advance(100);
  EXPECT_TRUE(machine().buttons().areButtonsEnabled());
  spinAndSettle(losing());
}

// The match game and the gamble game are the game's own too: the match game pauses
// double credits while it stands and hands back through machineListener; the gamble
// game gives the stake back when the player leaves before a card.
TEST_F(MachineSpinTest, RealBonusGamesHandBackToTheMachine) {
  realScreens = {"matchScene", "gambleScene"};
  bootReady();
  machine().setDoubleTime(600);
  state().set(gameKeys::spinNumber, std::int64_t{29});
  spinAndSettle(losing());
  app->advance(MachineScene::kFollowUpDelay + 100);
  ASSERT_EQ(app->runtime().scenes().overlayName(), "matchScene");
  ASSERT_NE(machine().countdown(), nullptr);
  EXPECT_TRUE(machine().countdown()->isPaused());
  const double credits = state().credits();
  app->key("back");  // the player leaves the board
  ASSERT_TRUE(advanceUntil([this] { return !app->runtime().scenes().isOverlayOpen(); }, 5000));
  app->advance(MachineScene::kMatchPayDelay + 50);
  EXPECT_FALSE(machine().countdown()->isPaused());
  EXPECT_TRUE(machine().buttons().areButtonsEnabled());
  EXPECT_GE(state().credits(), credits);
  EXPECT_EQ(state().get(gameKeys::spinNumber), 1);

  state().set(gameKeys::doubleTime, std::int64_t{0});
  spinAndSettle(line(sym::seven, sym::seven, sym::seven));  // 80
  ASSERT_TRUE(advanceUntil([this] { return machine().buttons().areButtonsEnabled(); }));
  const double before = state().credits();
  tapButton("gambleButton");
  ASSERT_EQ(app->runtime().scenes().overlayName(), "gambleScene");
  EXPECT_EQ(state().credits(), before - 80);
  app->key("back");  // before the first card: the stake is kept
  ASSERT_TRUE(advanceUntil([this] { return !app->runtime().scenes().isOverlayOpen(); }, 5000));
  app->advance(100);
  EXPECT_EQ(state().credits(), before);
  EXPECT_EQ(machine().texts().winnings()->text(), "80");
}

}  // namespace
}  // namespace dn7::game::testing

// The machine scene by the clock and by events, on the headless runtime: double credits
// and their countdown with its pause and resume, the ad-popup offer step by step and
// its reward, the gift, the match game's pay-out, free-spin chains and their badge,
// the gift notification, the machineListener intents and a clock moved by the player.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace dn7::game::testing {
namespace {

namespace sym = slot::symbols;
using platform::SystemEventType;

class MachineBonusesTest : public GameFixture {
 protected:
  std::int64_t doubleTime() { return state().get(gameKeys::doubleTime); }
  std::int64_t t() { return static_cast<std::int64_t>(std::floor(now())); }
  std::string boxTime() { return machine().countdown() ? machine().countdown()->shownTime() : ""; }
  bool boxShown() {
    auto box = app->findByName("doubleCreditsBox");
    return box && box->isShown();
  }
  std::string badgeText() {
    const auto& badge = machine().freeSpinsBadge();
    return badge ? badge->count->text() : "";
  }
  // Moves the wall clock on by `seconds` without running the frames in between (the
  // countdown's next tick sees the new time).
  void skipClock(double seconds) { setClock(now() + seconds); }
};

TEST_F(MachineBonusesTest, GrantsAddUpWhileRunningAndStartFromNowOnceRunOut) {
  bootReady();
  const std::int64_t noon = t();
  machine().setDoubleTime(300);
  EXPECT_EQ(doubleTime(), noon + 300);
  EXPECT_EQ(boxTime(), "05:00");
  app->advance(120000);  // 12:02:00
  EXPECT_EQ(boxTime(), "03:00");
  machine().setDoubleTime(300);
  EXPECT_EQ(doubleTime(), noon + 600);  // ends 12:10:00
  EXPECT_EQ(boxTime(), "08:00");
  app->advance(480000 - 50);
  EXPECT_EQ(boxTime(), "00:01");
  app->advance(50);
  EXPECT_EQ(doubleTime(), 0);
  EXPECT_EQ(machine().countdown(), nullptr);
  EXPECT_FALSE(app->findByName("doubleCreditsBox"));
  // A payout right after is not doubled.
  spinAndSettle(line(sym::seven, sym::seven, sym::seven));
  EXPECT_EQ(lastPayout()->credits, 80);
  // Stored but run out (a restart much later): the next grant counts from now.
  state().set(gameKeys::doubleTime, t() - 5000);
  machine().setDoubleTime(60);
  EXPECT_EQ(doubleTime(), t() + 60);
}

TEST_F(MachineBonusesTest, MoreThanAnHourIsCutToAnHourAndHoursAreNotShown) {
  bootReady();
  machine().setDoubleTime(4000);
  EXPECT_EQ(doubleTime(), t() + 3600);
  EXPECT_EQ(boxTime(), "00:00");
  app->advance(999);
  EXPECT_EQ(boxTime(), "00:00");
  app->advance(1);
  EXPECT_EQ(boxTime(), "59:59");
}

TEST_F(MachineBonusesTest, RestartRebuildsTheCountdownFromTheStoredEnd) {
  bootReady(shippedSettings(), {{"doubleTime", static_cast<std::int64_t>(kStartClock) + 90}});
  // The splash took 3 s of the stored time.
  EXPECT_EQ(boxTime(), "01:27");
  relaunch(kStartClock + 4000);  // came back after the end: off, and stored so
  boot();
  EXPECT_EQ(machine().countdown(), nullptr);
  EXPECT_EQ(doubleTime(), 0);
}

TEST_F(MachineBonusesTest, BoxHidesWhileAnOverlayIsOpenAndReturnsWithin50ms) {
  bootReady();
  machine().setDoubleTime(300);
  EXPECT_TRUE(boxShown());
  tapButton("optionsButton");
  app->advance(50);
  EXPECT_FALSE(boxShown());
  closeOverlay();
  app->advance(50);
  EXPECT_TRUE(boxShown());
}

TEST_F(MachineBonusesTest, PauseAndResumeRules) {
  enum class By { suspend, channel, channelThenSuspend };
  struct Case {
    const char* what;
    By by;
    double pausedSeconds;
    std::int64_t endMoves;  // seconds the stored end moves by
  } cases[] = {
      {"suspend 10 min", By::suspend, 600, 600},
      {"suspend 40 min", By::suspend, 2400, 0},
      {"overlay pause 29:59", By::channel, 1799, 1799},
      {"overlay pause 30:00", By::channel, 1800, 0},
      // Paused by the match game, then suspended: the first pause's moment counts, and
      // the resume of the app resumes it.
      {"overlay then suspend", By::channelThenSuspend, 300, 300},
  };
  platform::EventDispatcher* d = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    relaunch(kStartClock);
    bootReady();
    d = &app->runtime().dispatcher();
    machine().setDoubleTime(3000);
    const std::int64_t end = doubleTime();
    if (c.by != By::suspend) channels::send(*d, channels::machine::PauseTimer{});
    if (c.by != By::channel) app->system(SystemEventType::applicationSuspend);
    EXPECT_FALSE(app->findByName("doubleCreditsBox"));
    ASSERT_NE(machine().countdown(), nullptr);  // the handle stays for the resume
    EXPECT_TRUE(machine().countdown()->isPaused());
    skipClock(c.pausedSeconds);
    app->advance(100);
    EXPECT_EQ(doubleTime(), end);  // nothing ticks while paused
    if (c.by == By::channel) {
      channels::send(*d, channels::machine::ResumeTimer{});
    } else {
      app->system(SystemEventType::applicationResume);
    }
    EXPECT_EQ(doubleTime(), end + c.endMoves);
    ASSERT_NE(machine().countdown(), nullptr);
    EXPECT_FALSE(machine().countdown()->isPaused());
    EXPECT_TRUE(boxShown());
  }
}

TEST_F(MachineBonusesTest, ResumeWithoutAPausedCountdownDoesNothing) {
  bootReady();
  channels::send(app->runtime().dispatcher(), channels::machine::ResumeTimer{});  // none at all
  EXPECT_EQ(machine().countdown(), nullptr);
  machine().setDoubleTime(300);
  const std::int64_t end = doubleTime();
  skipClock(100);
  channels::send(app->runtime().dispatcher(), channels::machine::ResumeTimer{});  // running, not paused
  EXPECT_EQ(doubleTime(), end);
}

TEST_F(MachineBonusesTest, OfferCheckStepByStep) {
  struct Case {
    const char* what;
    std::int64_t spinNumber = 5;
    bool doubled = false, video = false, inter = false, simulator = false, inLeaderboards = false, giftShown = false;
    std::int64_t videoTimeFromNow = -1;
    bool answer = false;
    bool asked = true;           // the ad wrapper was asked
    bool recordedNoAd = false;   // "Ads:_ALL" with "No Ad Available"
    std::optional<std::int64_t> videoTimeAfterFromNow{};
  } cases[] = {
      {.what = "rank spin", .spinNumber = 22, .giftShown = true, .asked = false},
      {.what = "double credits", .doubled = true, .asked = false},
      {.what = "no ad, time passed", .answer = true, .recordedNoAd = true},
      {.what = "no ad, time now", .videoTimeFromNow = 0, .answer = false, .recordedNoAd = true},
      {.what = "no ad in the simulator", .simulator = true, .answer = true},
      {.what = "video, time now", .video = true, .videoTimeFromNow = 0, .answer = true},
      {.what = "interstitial, time ahead", .inter = true, .videoTimeFromNow = 10, .answer = false},
      {.what = "leaderboard open", .video = true, .inLeaderboards = true, .answer = false},
      {.what = "gift just shown", .video = true, .giftShown = true, .answer = false},
      {.what = "two hours ahead", .video = true, .videoTimeFromNow = 7200, .answer = false, .videoTimeAfterFromNow = 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    relaunch(kStartClock);
    Settings settings = shippedSettings();
    settings.developmentSimulator = c.simulator;
    bootReady(settings);
    state().set(gameKeys::spinNumber, c.spinNumber);
    if (c.doubled) machine().setDoubleTime(300);
    videoAvailable = c.video;
    interAvailable = c.inter;
    if (c.inLeaderboards) session::set(app->runtime().scenes(), session::inLeaderboards, true);
    if (c.giftShown) {
      machine().showGiftPopup();
      closeOverlay();
    }
    state().set(gameKeys::videoTime, t() + c.videoTimeFromNow);
    adIntents.clear();
    recorded.clear();
    EXPECT_EQ(machine().checkVideoTime(), c.answer);
    EXPECT_EQ(!adIntents.empty(), c.asked);
    EXPECT_EQ(recorded.size(), c.recordedNoAd ? 1u : 0u);
    if (c.recordedNoAd && !recorded.empty()) {
      EXPECT_EQ(recorded[0].key, "Ads:_ALL");
      EXPECT_EQ(recorded[0].count, 1);
      EXPECT_EQ(recorded[0].segmentation, (channels::Segmentation{{"errors", "No Ad Available"}}));
    }
    if (c.asked) {
      EXPECT_EQ(game->sessionVariables()["adAvailableForPopup"], c.video || c.inter);
    }
    // A rank spin leaves the gift's mark for the next check.
    if (c.giftShown) {
      EXPECT_EQ(machine().isGiftShown(), !c.asked || c.inLeaderboards);
    }
    if (c.videoTimeAfterFromNow) {
      EXPECT_EQ(state().get(gameKeys::videoTime), t() + *c.videoTimeAfterFromNow);
    }
  }
}

TEST_F(MachineBonusesTest, AdPopupAfterASpinAndItsRewards) {
  struct Case {
    const char* kind;
    std::optional<double> value;
    const char* owed;  // what deviceData held when the popup reported
    std::int64_t doubleSeconds;
    int spins;         // spins the reward plays
  } cases[] = {
      {"doubleCredits", 300, "false", 300, 0},
      {"freeSpins", 20, "false", 0, 21},
      {"noThanks", std::nullopt, "false", 0, 0},
      // The video never reported back: the owed reward wins over what was reported.
      {"noThanks", std::nullopt, "\"doubleCredits\"", 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " owed " + c.owed);
    relaunch(kStartClock);
    bootReady();
    state().set(gameKeys::videoTime, std::int64_t{0});
    spinAndSettle(losing());
    app->advance(MachineScene::kFollowUpDelay);
    ASSERT_EQ(overlayNames(), std::vector<std::string>{"adPopup"});
    EXPECT_FALSE(machine().buttons().areButtonsEnabled());
    g().deviceStateManager.setData("adGiftOwed", nlohmann::ordered_json::parse(c.owed));
    game->spinResults().script(std::vector<slot::SpinResult>(static_cast<std::size_t>(c.spins), losing()));
    const int spinsBefore = machine().spinsStarted();
    state().set(gameKeys::videoTime, t() + 300);  // as the popup stores it
    lastParams<scenes::AdPopupParams>("adPopup")->onComplete(c.kind, c.value);
    closeOverlay();
    app->advance(MachineScene::kAdRewardDelay - 1);
    EXPECT_EQ(doubleTime(), 0);
    app->advance(1);
    EXPECT_EQ(g().deviceStateManager.adGiftOwed(), AdGiftOwed::none);
    EXPECT_EQ(doubleTime(), c.doubleSeconds ? t() + c.doubleSeconds : 0);
    ASSERT_TRUE(advanceUntil([this] { return !machine().isFreeSpinning() && !machine().isSpinning(); }, 120000));
    EXPECT_EQ(machine().spinsStarted() - spinsBefore, c.spins);
    EXPECT_TRUE(machine().buttons().areButtonsEnabled());
  }
}

TEST_F(MachineBonusesTest, TwentyFreeSpinsPlayTwentyOneWithTheBadgeCountingDown) {
  bootReady();
  game->spinResults().script(std::vector<slot::SpinResult>(21, losing()));
  const double credits = state().credits();
  const std::int64_t spinNumber = state().get(gameKeys::spinNumber);
  machine().adWatched("freeSpins", 20);
  app->advance(MachineScene::kAdRewardDelay);
  ASSERT_TRUE(machine().isSpinning());
  EXPECT_EQ(badgeText(), "20");
  const auto badge = app->findByName("freeSpinsBadge");
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->x, 330);  // its box's top-left corner
  EXPECT_EQ(badge->y, 110);
  std::vector<std::string> seen{badgeText()};
  for (int spin = 2; spin <= 21; ++spin) {
    ASSERT_TRUE(advanceUntil([&] { return machine().spinsStarted() >= spin; })) << spin;
    seen.push_back(badgeText());
  }
  EXPECT_EQ(seen.front(), "20");
  EXPECT_EQ(seen[1], "19");
  EXPECT_EQ(seen[19], "1");
  EXPECT_EQ(seen[20], "");  // the last free spin plays without the badge
  ASSERT_TRUE(advanceUntil([this] { return !machine().isFreeSpinning(); }));
  EXPECT_EQ(machine().spinsStarted(), 21);
  EXPECT_EQ(state().credits(), credits);  // no bet taken
  EXPECT_EQ(state().get(gameKeys::spinNumber), spinNumber + 1);  // only the last one counted
  // The next spin is paid again.
  spinAndSettle(losing());
  EXPECT_EQ(state().credits(), credits - 1);
}

TEST_F(MachineBonusesTest, MatchGamePaysCreditsTimesMultiplierAndStartsItsFreeSpins) {
  bootReady();
  game->spinResults().script(std::vector<slot::SpinResult>(10, losing()));
  const double credits = state().credits();
  channels::send(app->runtime().dispatcher(),
                 channels::machine::CloseMatch{channels::machine::MatchWinnings{1000, 5, 2}});
  EXPECT_EQ(adIntents.back(), "show:inter");
  app->advance(MachineScene::kMatchPayDelay);
  EXPECT_EQ(state().credits(), credits + 2000);
  EXPECT_EQ(machine().texts().winnings()->text(), "2000");
  EXPECT_FALSE(machine().isSpinning());
  app->advance(MachineScene::kMatchFreeSpinDelay);
  EXPECT_TRUE(machine().isSpinning());
  EXPECT_EQ(badgeText(), "9");
  ASSERT_TRUE(advanceUntil([this] { return !machine().isFreeSpinning() && !machine().isSpinning(); }, 120000));
  EXPECT_EQ(machine().spinsStarted(), 10);
  EXPECT_EQ(state().credits(), credits + 2000);

  // Without winnings: 1000 credits, multiplier 1, no free spins.
  channels::send(app->runtime().dispatcher(), channels::machine::CloseMatch{});
  app->advance(MachineScene::kMatchPayDelay + MachineScene::kMatchFreeSpinDelay);
  EXPECT_EQ(state().credits(), credits + 3000);
  EXPECT_EQ(machine().spinsStarted(), 10);
  EXPECT_TRUE(machine().buttons().areButtonsEnabled());
}

TEST_F(MachineBonusesTest, GiftOpensEveryThreeHoursAndPaysItsPrize) {
  boot();  // a new game: the gift is due at once
  ASSERT_EQ(overlayNames(), std::vector<std::string>{"giftPopup"});
  EXPECT_EQ(state().get(gameKeys::bonusTime), t() + 10800);
  EXPECT_TRUE(machine().isGiftShown());
  EXPECT_FALSE(machine().buttons().areButtonsEnabled());
  const double credits = state().credits();
  lastParams<scenes::GiftPopupParams>("giftPopup")->onComplete({"credits", 2500});
  closeOverlay();
  EXPECT_EQ(lastPayout()->tier, PayoutTier::bigWin);
  EXPECT_TRUE(lastPayout()->request.fromGift);
  ASSERT_TRUE(advanceUntil([this] { return !machine().isSpinning(); }));
  EXPECT_EQ(state().credits(), credits + 2500);
  // The payout's offer check answered no once and cleared the gift's mark.
  EXPECT_FALSE(machine().isGiftShown());
  EXPECT_FALSE(machine().checkGiftTime());
  setClock(static_cast<double>(state().get(gameKeys::bonusTime)));
  EXPECT_FALSE(machine().checkGiftTime());  // due after, not at, the stored time
  skipClock(1);
  EXPECT_TRUE(machine().checkGiftTime());

  // A double-time prize, and a gift closed without a prize.
  machine().showGiftPopup();
  lastParams<scenes::GiftPopupParams>("giftPopup")->onComplete({"doubleTime", 600});
  closeOverlay();
  EXPECT_EQ(doubleTime(), t() + 600);
  machine().showGiftPopup();
  lastParams<scenes::GiftPopupParams>("giftPopup")->onComplete({});
  closeOverlay();
  EXPECT_TRUE(machine().buttons().areButtonsEnabled());
}

TEST_F(MachineBonusesTest, StartOfPlayGrantsTheOwedReward) {
  struct Case {
    const char* owed;
    bool giftDue;
    std::vector<std::string> overlays;
    std::int64_t doubleSeconds;
    bool freeSpinning;
    AdGiftOwed owedAfter;
  } cases[] = {
      {"doubleCredits", false, {}, 300, false, AdGiftOwed::none},
      {"doubleCredits", true, {}, 300, false, AdGiftOwed::none},
      {"freeSpins", false, {}, 0, true, AdGiftOwed::none},
      {"freeSpins", true, {"giftPopup"}, 0, false, AdGiftOwed::freeSpins},  // the gift first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.owed) + (c.giftDue ? " gift due" : ""));
    relaunch(kStartClock);
    files.files["deviceData.json"] = std::string(R"({"adGiftOwed": ")") + c.owed + "\"}";
    nlohmann::json data = {{"bonusTime", c.giftDue ? 0 : static_cast<std::int64_t>(kStartClock) + 3600},
                           {"videoTime", static_cast<std::int64_t>(kStartClock) + 600}};
    files.files["gameData.json"] = data.dump();
    boot();
    app->advance(MachineScene::kAdRewardDelay);
    EXPECT_EQ(overlayNames(), c.overlays);
    EXPECT_EQ(doubleTime(), c.doubleSeconds ? t() + c.doubleSeconds : 0);
    EXPECT_EQ(machine().isFreeSpinning(), c.freeSpinning);
    EXPECT_EQ(g().deviceStateManager.adGiftOwed(), c.owedAfter);
  }
}

TEST_F(MachineBonusesTest, GiftNotificationOnSuspendAndExit) {
  struct Case {
    const char* what;
    SystemEventType event;
    std::int64_t giftInSeconds;
    bool notificationsOn;
    std::optional<double> scheduled;
  } cases[] = {
      {"suspend, two hours", SystemEventType::applicationSuspend, 7200, true, 7200},
      {"exit, one minute", SystemEventType::applicationExit, 60, true, 60},
      {"notifications off", SystemEventType::applicationSuspend, 7200, false, std::nullopt},
      {"gift already due", SystemEventType::applicationSuspend, -5, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    relaunch(kStartClock);
    bootReady();
    state().set(gameKeys::notifications, c.notificationsOn);
    state().set(gameKeys::bonusTime, t() + c.giftInSeconds);
    const int cancelsBefore = app->notifications().cancelAllCalls;
    app->system(c.event);
    if (!c.scheduled) {
      EXPECT_TRUE(app->notifications().pending().empty());
      EXPECT_EQ(app->notifications().cancelAllCalls, cancelsBefore);  // nothing cancelled either
      continue;
    }
    ASSERT_EQ(app->notifications().pending().size(), 1u);
    EXPECT_EQ(app->notifications().pending()[0].seconds, *c.scheduled);
    EXPECT_EQ(app->notifications().pending()[0].alertText, "Your bonus is ready, tap here to claim!");
    if (c.event == SystemEventType::applicationSuspend) {
      app->system(SystemEventType::applicationResume);
      EXPECT_TRUE(app->notifications().pending().empty());
    }
  }
}

TEST_F(MachineBonusesTest, ResumeOpensADueGiftExceptDuringASpin) {
  bootReady();
  game->spinResults().script({losing()});
  tapButton("spinButton");
  app->system(SystemEventType::applicationSuspend);
  skipClock(4000);  // the gift fell due meanwhile
  state().set(gameKeys::videoTime, t() + 600);
  app->system(SystemEventType::applicationResume);
  EXPECT_TRUE(overlays.empty());  // the spin's own follow-up offers it
  ASSERT_TRUE(advanceUntil([this] { return !machine().isSpinning(); }));
  EXPECT_EQ(overlayNames(), std::vector<std::string>{"giftPopup"});
  lastParams<scenes::GiftPopupParams>("giftPopup")->onComplete({});
  closeOverlay();
  app->system(SystemEventType::applicationSuspend);
  skipClock(10801);
  state().set(gameKeys::videoTime, t() + 600);
  app->system(SystemEventType::applicationResume);
  EXPECT_EQ(overlayNames(), (std::vector<std::string>{"giftPopup", "giftPopup"}));
}

TEST_F(MachineBonusesTest, MachineListenerIntents) {
  bootReady();
  state().restoreCredits(1500);  // as a restore from the server writes it
  state().set(gameKeys::doubleTime, t() + 120);
  channels::send(app->runtime().dispatcher(), channels::machine::UpdateCreditsText{});
  EXPECT_EQ(machine().texts().credits()->text(), "1500");
  EXPECT_EQ(boxTime(), "02:00");

  channels::send(app->runtime().dispatcher(), channels::machine::ShowGiftPopup{});  // not due, opens anyway
  EXPECT_EQ(overlayNames(), std::vector<std::string>{"giftPopup"});

  game->spinResults().script({losing()});
  channels::send(app->runtime().dispatcher(), channels::machine::FakePlayerStart{});
  EXPECT_FALSE(app->runtime().scenes().isOverlayOpen());
  // The gift popup had disabled the buttons and was closed without reporting: the
  // automatic player's first spin starts all the same.
  EXPECT_TRUE(machine().isSpinning());
}

// The automatic player switched on in the moment between a spin's end and the overlay
// that follows it: that overlay opens as due and carries the player on; a spin started
// at once would run under it, and two payouts would end one spin.
TEST_F(MachineBonusesTest, AutomaticPlayerSwitchedOnBeforeAFollowUpLetsItOpenFirst) {
  struct Case {
    const char* overlay;
    std::int64_t spinNumber, videoTime;
  } cases[] = {{"matchScene", 30, 0}, {"adPopup", 5, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overlay);
    relaunch(kStartClock);
    bootReady();
    state().set(gameKeys::spinNumber, c.spinNumber);
    if (c.videoTime < 0) state().set(gameKeys::videoTime, t() - 1);
    spinAndSettle(losing());
    ASSERT_TRUE(overlays.empty());
    const int spins = machine().spinsStarted();
    session::set(app->runtime().scenes(), session::fakePlayerActive, true);
    channels::send(app->runtime().dispatcher(), channels::machine::FakePlayerStart{});
    EXPECT_EQ(machine().spinsStarted(), spins);
    app->advance(MachineScene::kFollowUpDelay);
    ASSERT_EQ(overlayNames(), std::vector<std::string>{c.overlay});
    EXPECT_FALSE(machine().isSpinning()) << "a spin runs under the " << c.overlay;
    session::set(app->runtime().scenes(), session::fakePlayerActive, false);
  }
}

TEST_F(MachineBonusesTest, AutomaticPlayerSpinsByItselfAndSavesNothing) {
  bootReady();
  const std::string saved = files.files.at("gameData.json");
  session::set(app->runtime().scenes(), session::fakePlayerActive, true);
  game->spinResults().script(std::vector<slot::SpinResult>(5, losing()));
  machine().spin();
  ASSERT_TRUE(advanceUntil([this] { return machine().spinsStarted() >= 5; }));
  EXPECT_EQ(files.files.at("gameData.json"), saved);
  // Its balance is set to nothing and refilled: the shown balance is the start amount.
  EXPECT_EQ(machine().texts().credits()->text(), "1000");
  session::set(app->runtime().scenes(), session::fakePlayerActive, false);
  ASSERT_TRUE(advanceUntil([this] { return !machine().isSpinning(); }));
}

// The automatic player plays on after every gift: a credits gift through its payout's
// follow-up, double credits or a gift closed without a prize at once (the machine would
// otherwise wait for a tap that never comes).
TEST_F(MachineBonusesTest, AutomaticPlayerSpinsOnAfterAnyGift) {
  struct Case {
    const char* what;
    scenes::GiftPrize prize;
  } cases[] = {{"credits", {"credits", 50}}, {"double credits", {"doubleTime", 600}}, {"no prize", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    relaunch(kStartClock);
    bootReady();
    session::set(app->runtime().scenes(), session::fakePlayerActive, true);
    game->spinResults().script(std::vector<slot::SpinResult>(3, losing()));
    machine().showGiftPopup();
    const int spins = machine().spinsStarted();
    lastParams<scenes::GiftPopupParams>("giftPopup")->onComplete(c.prize);
    closeOverlay();
    EXPECT_TRUE(advanceUntil([&] { return machine().spinsStarted() > spins; }, 10000)) << "the machine waits";
    session::set(app->runtime().scenes(), session::fakePlayerActive, false);
    ASSERT_TRUE(advanceUntil([this] { return !machine().isSpinning(); }));
  }
}

TEST_F(MachineBonusesTest, LeaderboardOpenDuringAFreeSpinKeepsTheAdPopupAway) {
  bootReady();
  state().set(gameKeys::videoTime, std::int64_t{0});
  session::set(app->runtime().scenes(), session::inLeaderboards, true);
  game->spinResults().script({losing(), losing()});
  machine().adWatched("freeSpins", 1);
  ASSERT_TRUE(advanceUntil([this] { return machine().spinsStarted() == 2 && !machine().isSpinning(); }));
  app->advance(MachineScene::kFollowUpDelay + 10);
  EXPECT_TRUE(overlays.empty());
}

TEST_F(MachineBonusesTest, ClockMovedByThePlayer) {
  bootReady();
  machine().setDoubleTime(600);
  // Set back by a day: the countdown never shows more than the hour a grant may give,
  // and no negative time.
  skipClock(-86400);
  app->advance(50);
  EXPECT_LE(doubleTime() - t(), 3600);
  EXPECT_EQ(boxTime(), "00:00");  // an hour: 60:00 shows as 00:00
  app->advance(1000);
  EXPECT_EQ(boxTime(), "59:59");
  EXPECT_FALSE(machine().checkGiftTime());
  // Forward by a year: double credits end at the next tick, the gift is due at once.
  skipClock(365.0 * 86400);
  app->advance(50);
  EXPECT_EQ(doubleTime(), 0);
  EXPECT_EQ(machine().countdown(), nullptr);
  EXPECT_TRUE(machine().checkGiftTime());
  state().set(gameKeys::videoTime, t() + 600);
  spinAndSettle(losing());
  EXPECT_EQ(overlayNames(), std::vector<std::string>{"giftPopup"});
  EXPECT_EQ(state().get(gameKeys::bonusTime), t() + 10800);
}

}  // namespace
}  // namespace dn7::game::testing

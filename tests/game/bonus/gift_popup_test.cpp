// The gift popup on the headless runtime: its layout from the sheet, choosing on the
// first contact, closing only on a touch that begins on the opened dialog, the back
// key, the countdown pause around it, the automatic player and the prize draw.
#include "game/bonus/gift_popup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "game/core/channels.h"
#include "platform/files/memory_files.h"
#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

using platform::TouchPhase;
using platform::headless::HeadlessApp;
using platform::headless::TempFolder;

// The frames of the generated sheet: icons 80 x 80, gifts 60 x 60, dialogs 390 x 260.
constexpr const char* kSheet = R"({"sheet": {"frames": [
  {"x": 846, "y": 0, "width": 80, "height": 80}, {"x": 846, "y": 82, "width": 80, "height": 80},
  {"x": 784, "y": 0, "width": 60, "height": 60}, {"x": 784, "y": 62, "width": 60, "height": 60},
  {"x": 784, "y": 124, "width": 60, "height": 60}, {"x": 784, "y": 186, "width": 60, "height": 60},
  {"x": 0, "y": 0, "width": 390, "height": 260}, {"x": 392, "y": 0, "width": 390, "height": 260}],
  "sheetContentWidth": 981, "sheetContentHeight": 260},
 "frameIndex": {"coins": 1, "doublemoney": 2, "gift1": 3, "gift2": 4, "gift3": 5, "gift4": 6,
                "giftbg": 7, "giftselectedbg": 8}})";

// One headless game per instance, with its own temporary folder, in-memory files and record of
// what the popup reported. Members are destroyed in reverse order, so the game goes before the
// app, and the app before the files it points to. The listener and the completion callback capture
// this, so a GiftRun must stay where it was built.
struct GiftRun {
  TempFolder resources;
  platform::MemoryFiles files;
  std::unique_ptr<HeadlessApp> app;
  std::unique_ptr<Game> game;
  std::vector<std::string> machineIntents;  // and "onComplete", in order
  std::vector<scenes::GiftPrize> prizes;

  explicit GiftRun(bool withSheet = true) {
    if (withSheet) {
      std::filesystem::create_directories(std::filesystem::path(resources.path()) / "images/giftPopup");
      // The stream is a temporary, flushed and closed at the end of this statement, so the whole
      // sheet is on disk before the app is made. The folder has to exist first, because ofstream
      // creates no directories.
      std::ofstream(std::filesystem::path(resources.path()) / kGiftPopupSheetDefinition) << kSheet;
    }
    app = std::make_unique<HeadlessApp>(
        platform::headless::HeadlessOptions{.resourceDir = resources.path(), .files = &files});
    game = std::make_unique<Game>(app->runtime(), Settings{}, GameOptions{.seed = 11});
    channels::listen<channels::MachineListener>(
        app->runtime().dispatcher(), [this](const channels::Message<channels::MachineListener>& m) -> std::any {
          machineIntents.emplace_back(channels::intentOf<channels::MachineListener>(m));
          return {};
        });
    registerGiftPopup(*game);
  }
  // The callback writes "onComplete" into the same list as the machine's intents, so a test can
  // check the order between them. A failing ASSERT_TRUE here returns from open() alone; the
  // calling test runs on with the failure recorded.
  void open() {
    scenes::GiftPopupParams params{[this](const scenes::GiftPrize& p) {
      machineIntents.push_back("onComplete");
      prizes.push_back(p);
    }};
    ASSERT_TRUE(app->runtime().scenes().showOverlay(std::string(scenes::giftPopup), {.params = params}));
  }
  bool isOpen() const { return app->runtime().scenes().overlayName() == scenes::giftPopup; }
  platform::Ref find(const std::string& name) const { return app->findByName(name); }
  // A name that is not found counts as not shown, so a false result does not tell a hidden object
  // from an absent one.
  bool shown(const std::string& name) const { return find(name) && find(name)->isShown(); }
};

TEST(GiftPopup, StandsWhereTheConfigurationSays) {
  GiftRun run;
  run.open();
  const double xs[] = {105, 195, 285, 375};  // boxX 75 + 30 + i * (60 + 30)
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    const platform::Ref gift = run.find("prize" + std::to_string(i));
    ASSERT_TRUE(gift);
    EXPECT_DOUBLE_EQ(gift->x, xs[i - 1]);
    EXPECT_DOUBLE_EQ(gift->y, 390);
    EXPECT_TRUE(gift->isShown());
  }
  const platform::Ref dialog = run.find("giftbg");
  EXPECT_DOUBLE_EQ(dialog->x, 240);
  EXPECT_DOUBLE_EQ(dialog->y, 375);
  EXPECT_FALSE(run.shown("giftselectedbg"));
  EXPECT_FALSE(run.shown("coins"));
  // The icon is found although it was not shown just above: it is already in place, hidden, before
  // a gift is chosen.
  EXPECT_DOUBLE_EQ(run.find("coins")->x, 95);
  EXPECT_DOUBLE_EQ(run.find("coins")->y, 370);
  EXPECT_EQ(run.machineIntents, std::vector<std::string>{"pauseTimer"});
}

TEST(GiftPopup, FirstContactChoosesAndOnlyATouchBeganOnTheOpenedDialogCloses) {
  GiftRun run;
  run.open();
  run.app->touch(TouchPhase::began, 285, 390);  // gift 3: any gift will do
  EXPECT_FALSE(run.shown("prize1"));
  EXPECT_FALSE(run.shown("prize3"));
  EXPECT_FALSE(run.shown("giftbg"));
  EXPECT_TRUE(run.shown("giftselectedbg"));
  EXPECT_TRUE(run.shown("giftTitle"));
  EXPECT_TRUE(run.shown("giftBody"));
  // The draw decides which icon appears, so the check is that exactly one of the two is shown,
  // whichever it is.
  EXPECT_NE(run.shown("coins"), run.shown("doublemoney"));
  run.app->touch(TouchPhase::ended, 285, 390);  // the same touch ends on the opened dialog
  run.app->tap(240, 700);                        // outside the dialog
  // This contact is reported only as moved, at a height where the tap further down does close the
  // popup. Position alone must not be enough.
  run.app->touch(TouchPhase::moved, 240, 400, 9);
  EXPECT_TRUE(run.isOpen());

  // The title sits on its bottom-left corner, the body hangs from its top-left one.
  const platform::Bounds title = run.find("giftTitle")->contentBounds();
  EXPECT_DOUBLE_EQ(title.xMin, 150);
  EXPECT_DOUBLE_EQ(title.yMax, 355);
  const platform::Bounds body = run.find("giftBody")->contentBounds();
  EXPECT_DOUBLE_EQ(body.xMin, 150);
  EXPECT_DOUBLE_EQ(body.yMin, 370);
  EXPECT_LE(body.xMax, 150 + 235 + 1e-9);

  run.app->tap(240, 400);
  EXPECT_FALSE(run.isOpen());
  // The timer resumes before the completion callback runs; the shared list makes that order
  // visible.
  EXPECT_EQ(run.machineIntents, (std::vector<std::string>{"pauseTimer", "resumeTimer", "onComplete"}));
  ASSERT_EQ(run.prizes.size(), 1u);
  ASSERT_TRUE(run.prizes[0].prize && run.prizes[0].value);
}

TEST(GiftPopup, BackKeyClosesAtAnyMomentAndIsConsumed) {
  for (bool chooseFirst : {false, true}) {
    SCOPED_TRACE(chooseFirst ? "after choosing" : "before choosing");
    GiftRun run;
    std::vector<std::string> keysBelow;
    // Added before the popup opens, this listener stands for whatever lies below it and records
    // the keys the popup lets through.
    run.app->runtime().addKeyListener([&](const platform::KeyEvent& e) {
      keysBelow.push_back(e.keyName);
      return true;
    });
    run.open();
    if (chooseFirst) run.app->tap(105, 390);
    run.app->key("back");
    EXPECT_FALSE(run.isOpen());
    EXPECT_TRUE(keysBelow.empty());
    ASSERT_EQ(run.prizes.size(), 1u);
    // Closing without a choice still calls the callback once, but with both optionals empty, so a
    // receiver has to test them before reading.
    EXPECT_EQ(run.prizes[0].prize.has_value(), chooseFirst);
    EXPECT_EQ(run.prizes[0].value.has_value(), chooseFirst);
    run.app->key("back");  // the popup is gone: the key goes on below
    // One key() call reaches the listener as two events. The empty list after the first press
    // therefore means that the popup kept both of them, even though that press closed it.
    EXPECT_EQ(keysBelow.size(), 2u);
    EXPECT_EQ(run.prizes.size(), 1u);
  }
}

TEST(GiftPopup, AutomaticPlayerChoosesAtOnceAndClosesHalfASecondLater) {
  GiftRun run;
  session::set(run.app->runtime().scenes(), session::fakePlayerActive, true);
  run.open();
  EXPECT_TRUE(run.shown("giftselectedbg"));
  // 499 ms and then 1 ms pin the delay at exactly 500 ms from both sides.
  run.app->advance(499);
  EXPECT_TRUE(run.isOpen());
  run.app->advance(1);
  EXPECT_FALSE(run.isOpen());
  ASSERT_EQ(run.prizes.size(), 1u);
  EXPECT_TRUE(run.prizes[0].prize.has_value());
}

TEST(GiftPopup, WithoutItsSheetStandInsStillOfferTheGift) {
  GiftRun run(false);
  run.open();
  ASSERT_TRUE(run.find("prize2"));
  run.app->tap(195, 390);
  run.app->tap(240, 400);
  ASSERT_EQ(run.prizes.size(), 1u);
  EXPECT_TRUE(run.prizes[0].prize.has_value());
}

TEST(GiftPrizeDraw, OneInThreeIsDoubleCreditsAndTheRestCreditsInStepsOf50) {
  GiftRun run;
  // With 9000 draws the standard deviation of the one-third share is about 0.005 and that of the
  // one-ninth share about 0.0033, so the tolerances of 0.03 and 0.02 leave about six deviations on
  // either side.
  constexpr int kDraws = 9000;
  int doubles = 0, twoMinutes = 0;
  for (int i = 0; i < kDraws; ++i) {
    const GiftPrizeDraw d = choosePrize(*run.game, 3);
    ASSERT_TRUE(d.prize.prize && d.prize.value);
    if (*d.prize.prize == "doubleTime") {
      ++doubles;
      const double s = *d.prize.value;
      ASSERT_TRUE(s == 60 || s == 120) << s;
      if (s == 120) ++twoMinutes;
      EXPECT_EQ(d.title, "Double Credits!");
      EXPECT_EQ(d.body, "Your credits will be doubled for the " + std::string(s == 60 ? "1" : "2") + " minutes.");
    } else {
      ASSERT_EQ(*d.prize.prize, "credits");
      const double c = *d.prize.value;
      ASSERT_TRUE(c >= 2000 && c <= 3000 && std::fmod(c, 50) == 0) << c;
      EXPECT_EQ(d.title, "You received " + std::to_string(static_cast<int>(c)) + " credits.");
      EXPECT_EQ(d.body, "The credits will be deposited directly into your account.");
    }
  }
  EXPECT_NEAR(doubles / double(kDraws), 1.0 / 3, 0.03);
  // The share is taken over all draws: a third are doubles and a third of those last two minutes,
  // hence 1/9.
  EXPECT_NEAR(twoMinutes / double(kDraws), 1.0 / 9, 0.02);

  // A high-bet machine pays ten times as much; a bet of 10 is not high.
  for (std::int64_t bet : {10, 11}) {
    double low = 1e9, high = 0;
    for (int i = 0; i < 600; ++i) {
      const GiftPrizeDraw d = choosePrize(*run.game, bet);
      // Doubles do not depend on the bet here and are skipped, which leaves roughly 400 of the 600
      // draws for the range checks.
      if (*d.prize.prize != "credits") continue;
      low = std::min(low, *d.prize.value);
      high = std::max(high, *d.prize.value);
      ASSERT_EQ(std::fmod(*d.prize.value, bet > 10 ? 500 : 50), 0);
    }
    EXPECT_GE(low, bet > 10 ? 20000 : 2000);
    EXPECT_LE(high, bet > 10 ? 30000 : 3000);
    EXPECT_GT(high - low, bet > 10 ? 8000 : 800) << "the whole range is drawn";
  }
}

TEST(GiftPopup, ReadsTheStoredBetWhenTheGiftIsChosen) {
  GiftRun run;
  // 11 is the smallest whole bet that counts as high, so a popup that ignored the stored bet would
  // show up as credits below 20000.
  run.game->stateManager.set(gameKeys::bet, std::int64_t{11});
  // The prize is random, so the round is repeated: twelve doubles in a row would come about once
  // in 531441 runs of fair draws.
  for (int i = 0; i < 12; ++i) {
    run.open();
    run.app->tap(105, 390);
    // The long high-bet title is made to end within the body's width.
    const platform::Bounds title = run.find("giftTitle")->contentBounds();
    EXPECT_LE(title.xMax, 150 + 235 + 1e-9) << i;
    EXPECT_DOUBLE_EQ(title.yMax, 355);
    run.app->key("back");
  }
  int credits = 0;
  for (const auto& p : run.prizes) {
    // Reading the optional without a test is valid because a gift was chosen in each round before
    // the back key closed the popup.
    if (*p.prize != "credits") continue;
    ++credits;
    EXPECT_GE(*p.value, 20000);
  }
  // Without this check the loop above would pass even if no credits had been drawn.
  EXPECT_GT(credits, 0);
}

}  // namespace
}  // namespace dn7::game

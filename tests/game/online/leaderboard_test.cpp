/*
 * Drives the leaderboard overlay from end to end against scripted server answers and checks what
 * reaches the screen. A test sets the answer first, then opens the board through the network
 * client, then moves the app's own clock with advance, because a server answer arrives as that
 * clock moves. Results are read back by object name, by visible text, from the stored rank and
 * from the recorded ad messages. Answers are kept per category for a time, so a test that wants a
 * second request for the same category resets its update time first.
 */
#include "game/online/leaderboard.h"

#include <gtest/gtest.h>

#include "online_screens_fixture.h"

namespace dn7::game {
namespace {

// The values come in mixed forms: the rank is a string with a thousands comma, and row 3 has an
// empty name with its avatar and score as strings. The error record stands before a complete row,
// so a list that skipped it instead of stopping there would show "Never" as one more row.
const char* kBoard = R"({"usersRank":"1,234","leaderboards":{"leaderboardData":[
  {"deviceID":"a1","username":"Alice","avatar":3,"score":98765},
  {"deviceID":"me","username":"Old Name","avatar":1,"score":5000},
  {"deviceID":"a3","username":"","avatar":"9","score":"12"},
  {"error":"end"},
  {"deviceID":"a5","username":"Never","avatar":2,"score":1}]}})";

class LeaderboardTest : public test::OnlineScreens {
 protected:
  std::string rowName(int i) {
    auto t = std::dynamic_pointer_cast<platform::Text>(app.findByName("rowName" + std::to_string(i)));
    return t ? t->text() : "<none>";
  }
  // A missing row gives a default Color rather than a failure, so establish that the row exists,
  // for example through rowName, before relying on its colour.
  platform::Color rowColor(int i) {
    auto r = std::dynamic_pointer_cast<platform::Rect>(app.findByName("row" + std::to_string(i)));
    return r ? r->fill.color : platform::Color{};
  }
};

TEST_F(LeaderboardTest, RowsShowTheBoardWithTheOwnRowFromTheLocalState) {
  // Differs from the "Old Name" the server sends for the same device, which is what tells the two
  // sources apart in row 2.
  game.stateManager.set(gameKeys::username, std::string("New Name"));
  answerBoard(kBoard, 100);
  calls.showLeaderboards();
  app.advance(1);
  EXPECT_EQ(overlay(), std::string(scenes::leaderboard));
  EXPECT_TRUE(session::isOn(app.runtime().scenes(), session::inLeaderboards));
  platform::Ref loading = app.findByName("leaderboardLoading");
  ASSERT_TRUE(loading);
  // With the 1 ms before, 61 ms have passed: two 30 ms steps of 15 degrees give 30, and the answer
  // due at 100 ms is still out.
  app.advance(60);
  EXPECT_EQ(loading->rotation, 30) << "15 degrees every 30 ms";
  EXPECT_FALSE(app.findByName("rankGroup")->isVisible) << "no rank shown before an answer";
  app.advance(100);
  EXPECT_FALSE(app.findByName("leaderboardLoading"));
  EXPECT_EQ(rowName(1), "Alice");
  EXPECT_EQ(rowName(2), "New Name");
  EXPECT_EQ(rowName(3), "No Name");
  EXPECT_EQ(rowName(4), "<none>") << "a row with an error ends the list";
  EXPECT_TRUE(shows("98,765"));
  // Row 2 is the player's own and tinted green, so the two plain rows to compare are 1 and 3, and
  // both take the same 0.9 shade.
  const platform::Color own = rowColor(2), odd = rowColor(1), even = rowColor(3);
  EXPECT_GT(own.g, own.r);
  EXPECT_EQ(odd.r, odd.g);
  EXPECT_EQ(odd.r, 0.9f);
  EXPECT_EQ(even.r, 0.9f) << "row 3 is odd too";
  // The own row's number is the rank shown; the answer's rank is stored for all time.
  EXPECT_TRUE(app.findByName("rankGroup")->isVisible);
  EXPECT_EQ(std::dynamic_pointer_cast<platform::Text>(app.findByName("rankNumber"))->text(), "2");
  EXPECT_EQ(game.storeTable["currentRank"], 1234);
}

// The cases share one game, so their order matters: the stored rank starts at the fixture's 57,
// and the last case, the one all-time answer with a usable rank, is what changes it to 3.
TEST_F(LeaderboardTest, RankIsStoredOnlyForAllTimeAndHiddenWithoutOne) {
  struct Case {
    const char* category;
    const char* rank;  // nullptr: no usersRank at all
    bool ownRow;       // the player's own row is the second of the list
    bool shown;
    const char* number;
    double stored;
  };
  for (const Case& c : {Case{"weekly", "\"77\"", false, true, "77", 57}, Case{"alltime", "0", false, false, "57", 57},
                        Case{"alltime", "null", false, false, "57", 57},
                        // The own row sets the number but never shows a group the answer hid.
                        Case{"alltime", "0", true, false, "2", 57}, Case{"alltime", "null", true, false, "2", 57},
                        Case{"alltime", nullptr, true, false, "2", 57}, Case{"weekly", "\"-1\"", true, false, "2", 57},
                        Case{"alltime", "\"3\"", true, true, "2", 3}}) {
    SCOPED_TRACE(std::string(c.category) + " " + (c.rank ? c.rank : "<missing>") + (c.ownRow ? " own row" : ""));
    std::string rows = R"({"deviceID":"x1","username":"Xena","avatar":4,"score":900})";
    if (c.ownRow) rows += R"(,{"deviceID":"me","username":"Me","avatar":1,"score":800})";
    std::string body = "{";
    // The rank goes in as raw JSON, so the case text decides its type: "\"77\"" becomes the string
    // "77", "0" a number and "null" a JSON null, while nullptr leaves the key out.
    if (c.rank) body += std::string(R"("usersRank":)") + c.rank + ",";
    answerBoard(body + R"("leaderboards":{"leaderboardData":[)" + rows + "]}}");
    // Several cases ask for the same category within moments. Without this the board kept from an
    // earlier case would be shown and the new answer would not be requested.
    calls.resetUpdateTime(c.category);
    calls.showLeaderboards(std::string(c.category), true);
    app.advance(1);
    EXPECT_EQ(rowName(1), "Xena");
    EXPECT_EQ(app.findByName("rankGroup")->isVisible, c.shown);
    EXPECT_EQ(std::dynamic_pointer_cast<platform::Text>(app.findByName("rankNumber"))->text(), c.number);
    EXPECT_EQ(game.storeTable["currentRank"], c.stored);
  }
}

TEST_F(LeaderboardTest, ErrorsShowAsTextAndKeepTheRows) {
  answerBoard(kBoard);
  calls.showLeaderboards();
  app.advance(1);
  // Replaces the good answer for the next request. The rows checked below can therefore only be
  // those of the first load.
  app.http().answer("event=leaderboard", platform::headless::FakeHttp::noConnection());
  calls.resetUpdateTime("alltime");
  calls.showLeaderboards();
  app.advance(1);
  EXPECT_TRUE(shows("You device is currently offline"));
  EXPECT_EQ(rowName(1), "Alice");
}

TEST_F(LeaderboardTest, CreditsGroupFollowsTheCategoryAndNeedsScores) {
  answerBoard(R"({"leaderboards":{"leaderboardData":[]}})");
  calls.showLeaderboards();
  app.advance(1);
  EXPECT_FALSE(app.findByName("creditsGroup")) << "no scores record before the first credit change";
  app.runtime().scenes().hideOverlay();
  // The first credit change creates the scores record. The all-time figure is the whole balance,
  // 1,250, while the week, month and day show just the change of 250.
  game.stateManager.addCredits(250);
  for (const auto& [category, title, value] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{"alltime", "All Time Credits", "1,250"},
                                                                      {"weekly", "Weekly Credits", "250"},
                                                                      {"monthly", "Monthly Credits", "250"},
                                                                      {"daily", "Daily Credits", "250"}}) {
    SCOPED_TRACE(category);
    // The all-time board was loaded at the start of the test and is still kept, so that pass is
    // served without a request; the other three categories are asked for here for the first time.
    calls.showLeaderboards(category, true);
    app.advance(1);
    EXPECT_TRUE(shows(title));
    EXPECT_TRUE(shows(value));
  }
}

TEST_F(LeaderboardTest, ClosingShowsAnInterstitialThenTheBanner) {
  answerBoard(kBoard);
  calls.showLeaderboards();
  app.advance(20);
  EXPECT_EQ(adIntents, std::vector<std::string>{"hide:banner"});
  std::vector<std::string> below;
  // Returning false lets the key travel on, so this listener records what the screen leaves for
  // others without taking it away.
  app.runtime().addKeyListener([&](const platform::KeyEvent& e) {
    below.push_back(e.keyName);
    return false;
  });
  // The earlier listener runs after the screen's: this one is newer, so re-open.
  app.runtime().scenes().hideOverlay();
  calls.showLeaderboards();
  app.advance(20);
  app.key("a");
  EXPECT_EQ(below, (std::vector<std::string>{"a", "a"})) << "other keys go on";
  // Opening the board again hid the banner again; clearing leaves just the messages that closing
  // sends.
  adIntents.clear();
  app.key("back");
  EXPECT_EQ(below.size(), 2u) << "the back key is taken in both phases";
  EXPECT_EQ(adIntents, std::vector<std::string>{"show:inter"});
  // The interstitial is asked for at once, but the overlay stays for 10 ms after the key: it is
  // still open at 9 and gone at 10.
  app.advance(9);
  EXPECT_EQ(overlay(), std::string(scenes::leaderboard));
  app.advance(1);
  EXPECT_EQ(overlay(), "");
  EXPECT_FALSE(session::isOn(app.runtime().scenes(), session::inLeaderboards));
  app.advance(240);
  EXPECT_EQ(adIntents, (std::vector<std::string>{"show:inter", "show:banner"}));
}

TEST_F(LeaderboardTest, DebugAvatarTouchShowsTheTotalsAndDeletes) {
  game.isDebug = true;
  answerBoard(kBoard);
  calls.showLeaderboards();
  app.advance(1);
  // The totals and the delete answers, and the choice in the alert, must be in place before the
  // tap, because one tap runs through the whole chain: totals request, question, delete, reload.
  // Choice 1 is the one that leads to the delete request.
  app.http().answer("event=usersscores",
                    platform::headless::FakeHttp::ok(R"({"userScores":{"alltime":9,"monthly":8,"weekly":7,"daily":6}})"));
  app.http().answer("event=deleteuser", platform::headless::FakeHttp::ok(R"({"message":"gone"})"));
  app.alerts().scriptAnswers({1});
  auto rows = std::dynamic_pointer_cast<platform::Group>(app.findByName("leaderboardList"));
  ASSERT_TRUE(rows);
  // Row 1's avatar: 84 units in, in the middle of the first row.
  const platform::Bounds b = app.findByName("row1")->contentBounds();
  app.tap(b.xMin + 84, (b.yMin + b.yMax) / 2);
  app.advance(1);
  ASSERT_EQ(app.alerts().shown().size(), 1u);
  EXPECT_EQ(app.alerts().shown()[0].title, "Delete user Alice?");
  EXPECT_EQ(app.alerts().shown()[0].message, "Alltime-9\nMonthly-8\nWeekly-7\nDaily-6");
  app.advance(1);
  EXPECT_TRUE(shows("User deleted"));
  const auto deletes = app.http().requestsTo("event=deleteuser");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_NE(deletes[0].request.url.find("accountID=a1"), std::string::npos);
  // One request from opening the board and one after the delete. The board was loaded a moment
  // ago, so a reload that used the kept answer would leave the count at 1.
  EXPECT_EQ(app.http().requestsTo("event=leaderboard").size(), 2u) << "reloaded from the server";
}

// Any answer with a body, an error page that is not JSON too, says how the delete went
// and reloads the board from the server; no answer at all changes nothing.
TEST_F(LeaderboardTest, DebugDeleteAnswersToastAndReloadWheneverTheyHaveABody) {
  using platform::headless::FakeHttp;
  struct Case {
    const char* what;
    platform::HttpResponse answer;
    const char* toast;  // nullptr: none, and no reload
  };
  const char* kPage = "<html><body><h1>502 Bad Gateway</h1></body></html>";
  // The status decides between deleted and refused, and the body supplies the wording: a 403 with
  // a message shows that message, a 403 without one shows the general text. A page that is not
  // JSON still counts as deleted when the status is good.
  const std::vector<Case> cases{
      {"deleted", FakeHttp::ok(R"({"message":"gone"})"), "User deleted"},
      {"deleted, page", FakeHttp::ok(kPage), "User deleted"},
      {"refused", FakeHttp::ok(R"({"message":"Not allowed"})", 403), "Not allowed"},
      {"refused, no message", FakeHttp::ok(R"({"ok":false})", 403), "User not deleted, something went wrong"},
      {"error page", FakeHttp::ok(kPage, 502), "User not deleted, something went wrong"},
      {"JSON null", FakeHttp::ok("null", 500), "User not deleted, something went wrong"},
      {"empty answer", FakeHttp::ok("", 500), nullptr},
      {"no connection", FakeHttp::noConnection(), nullptr},
  };
  game.isDebug = true;
  app.http().answer("event=usersscores", FakeHttp::ok(R"({"userScores":{"alltime":1}})"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answerBoard(kBoard);
    calls.resetUpdateTime("alltime");
    calls.showLeaderboards(std::string("alltime"), true);
    app.advance(1);
    app.http().answer("event=deleteuser", c.answer);
    app.alerts().scriptAnswers({1});
    // Both counts are taken after the board has loaded and before the tap, so a difference later
    // comes from the delete alone.
    const std::size_t boards = app.http().requestsTo("event=leaderboard").size();
    const std::size_t toasts = app.visibleTexts().size();
    const platform::Bounds b = app.findByName("row1")->contentBounds();
    app.tap(b.xMin + 84, (b.yMin + b.yMax) / 2);
    // The first step brings the totals and the question, the second the answer to the delete.
    app.advance(1);
    app.advance(1);
    // The request log runs on through the loop, so the case at index i expects i + 1 deletes. The
    // pointer arithmetic needs c to be a reference into the vector, not a copy.
    ASSERT_EQ(app.http().requestsTo("event=deleteuser").size(), static_cast<std::size_t>(&c - cases.data() + 1));
    if (c.toast) {
      EXPECT_TRUE(shows(c.toast));
      EXPECT_EQ(app.http().requestsTo("event=leaderboard").size(), boards + 1) << "reloaded from the server";
    } else {
      EXPECT_EQ(app.visibleTexts().size(), toasts) << "no toast";
      EXPECT_EQ(app.http().requestsTo("event=leaderboard").size(), boards);
    }
    // Three cases in a row expect the same text, so a toast left over from one would satisfy the
    // next, and it would also upset the count of visible texts.
    app.advance(2000);  // the toast goes
  }
}

// The id is the label in lower case with spaces and punctuation dropped; "All Time" becomes the
// "alltime" used as the category elsewhere.
TEST_F(LeaderboardTest, CategoryIdsAreTheLabelsLettersAndDigits) {
  EXPECT_EQ(leaderboardCategoryId("All Time"), "alltime");
  EXPECT_EQ(leaderboardCategoryId("Weekly!"), "weekly");
  EXPECT_EQ(leaderboardCategoryId("Top 10"), "top10");
}

}  // namespace
}  // namespace dn7::game

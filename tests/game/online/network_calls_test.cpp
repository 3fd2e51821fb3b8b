/*
 * Checks the game server client at its edges: the exact requests it sends, and what its answers
 * change in the stores, the game state, the overlays and the message channels. Requests are logged
 * by a fake HTTP service as soon as they are made, while scripted answers arrive when the test
 * advances the app's clock. Boards go out on the leaderboard channel, where a recorder stands in
 * for the real screen, so a test can count deliveries and requests separately. That difference is
 * how the tests tell a kept answer from a new one.
 */
#include "game/online/network_calls.h"

#include <gtest/gtest.h>

#include "game/core/encode.h"
#include "game/core/store_context.h"
#include "game/core/channels.h"
#include "game/core/overlays.h"
#include "platform/files/memory_files.h"
#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

using Json = nlohmann::json;
using platform::headless::FakeHttp;

// The members depend on their order: the app holds a pointer to files, the game uses the app's
// runtime and the client uses the game. Each is built after what it needs and destroyed before it.
class NetworkCallsTest : public ::testing::Test {
 protected:
  platform::MemoryFiles files;
  platform::headless::HeadlessApp app{[this] {
    platform::headless::HeadlessOptions o;
    o.files = &files;
    // The fixed clock makes the period keys in the upload predictable; the body test expects
    // exactly 69, 9 and 3, so a change here must be carried over there.
    o.wallClock = 1710100800;  // 2024-03-10 12:00 in the game zone: day key 69, week 9, month 3
    return o;
  }()};
  Game game{app.runtime(), loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings, {.seed = 4}};
  NetworkCalls calls{game};
  std::vector<Json> boards;  // what reached the leaderboard
  std::vector<std::string> machine;
  std::string base;

  void SetUp() override {
    game.networkCalls = &calls;
    game.deviceTable["deviceID"] = "acct-1";
    game.storeTable["currentRank"] = -1;
    base = game.settings.gameServerBaseUrl;
    // An empty scene under the leaderboard's name lets the client open the overlay without
    // building the real screen.
    app.runtime().scenes().registerScene(std::string(scenes::leaderboard),
                                         [] { return std::make_unique<platform::Scene>(); });
    channels::listen<channels::LeaderboardListener>(app.runtime().dispatcher(), [this](const auto& m) {
      // std::get throws on another kind of message, so a test also fails if something other than a
      // board is sent on this channel.
      boards.push_back(std::get<channels::leaderboard::UpdateResults>(m).value);
      return std::any{};
    });
    channels::listen<channels::MachineListener>(app.runtime().dispatcher(), [this](const auto& m) {
      // Keeps the intent name and drops the values, so tests compare the order and number of
      // messages.
      machine.emplace_back(channels::intentOf<channels::MachineListener>(m));
      return std::any{};
    });
  }
  std::vector<FakeHttp::Logged> to(const std::string& part) { return app.http().requestsTo(part); }
};

TEST_F(NetworkCallsTest, QueriesAreJoinedInTheirOrder) {
  EXPECT_EQ(calls.appName(), "diamondnudge7");
  // Lower case, with spaces and punctuation dropped, as the name goes into the query of the
  // requests.
  EXPECT_EQ(NetworkCalls::appNameFrom("Raded Evuvu 7!"), "radedevuvu7");
  game.stateManager.restoreCredits(1234);
  // Makes two requests, the upload of the player's data and then the rank query, which is why four
  // calls give five entries below.
  calls.currentRank();
  calls.getMachineConfigs();
  calls.showLeaderboards();
  calls.restoreData();
  std::vector<std::string> urls;
  for (const auto& r : app.http().requests()) urls.push_back(r.request.method + " " + r.request.url);
  // The comparison is on whole strings, so the order of the parameters counts too: two of the
  // queries start with appName, the others with event.
  EXPECT_EQ(urls, (std::vector<std::string>{
                      "POST " + base + "/post/v2/?event=userdata&appName=diamondnudge7&accountID=acct-1",
                      "GET " + base + "/get/v2/?event=currentrank&appName=diamondnudge7&score=1234&accountID=acct-1",
                      "GET " + base + "/get/v2/?appName=diamondnudge7&event=machineconfigs&accountID=acct-1",
                      "GET " + base +
                          "/get/v2/?appName=diamondnudge7&event=leaderboard&timeframe=alltime&score=1234&type=JSON"
                          "&accountID=acct-1",
                      "GET " + base + "/get/v2/?event=userdata&appName=diamondnudge7&accountID=acct-1",
                  }));
  for (const auto& r : app.http().requests()) EXPECT_EQ(r.request.timeoutSeconds, 5);
}

TEST_F(NetworkCallsTest, UploadBodyKeepsBase64AsItIsAndPeriodPairsOnlyWhenPresent) {
  // Takes the balance from 1000 to 997, the score expected in the body, and creates period entries
  // of -3.
  game.stateManager.addCredits(-3);  // day, week and month entries for today
  // A user name that gives the record's Base64 a "+" and a "/", which a form decoder
  // would break.
  bool found = false;
  // In Base64 the third byte of a group of three gives its low six bits to the last character: for
  // "?" that is 63, written "/", and for ">" and "~" 62, written "+". Where the name falls within
  // the groups depends on the rest of the record, so the loop varies the name until both
  // characters turn up.
  for (int i = 0; i < 64 && !found; ++i) {
    game.stateManager.set(gameKeys::username, "Player?>~" + std::string(i % 3, '~') + std::to_string(i));
    const std::string b64 = encode::encode(jsonText(game.stateManager.toJson()));
    found = b64.find('+') != std::string::npos && b64.find('/') != std::string::npos;
  }
  // Without both characters in the record, the body comparison below would pass even if they were
  // escaped or lost.
  ASSERT_TRUE(found);
  calls.submitUsersData(false);
  const auto up = to("/post/v2/");
  ASSERT_EQ(up.size(), 1u);
  const std::string& body = up[0].request.body;
  EXPECT_EQ(up[0].request.headers.at("Content-Type"), "application/x-www-form-urlencoded");
  // Built again after the upload, so the comparison also requires that submitting leaves the saved
  // state as it was.
  const std::string userData = encode::encode(jsonText(game.stateManager.toJson()));
  // The score and the period scores are encoded one by one, while the period numbers go as plain
  // digits. The body begins with "&" because each pair brings its own separator.
  EXPECT_EQ(body, "&score=" + encode::encode("997") + "&userData=" + userData + "&dailyNum=69&dailyScore=" +
                      encode::encode("-3") + "&weeklyNum=9&weeklyScore=" + encode::encode("-3") +
                      "&monthlyNum=3&monthlyScore=" + encode::encode("-3"));
  // A day entry without this week's: only the daily pair.
  game.stateManager.setData("scores", nlohmann::ordered_json::parse(R"({"daily":{"69":5},"weekly":{"8":1},"monthly":{}})"));
  EXPECT_EQ(calls.uploadBody().find("weekly"), std::string::npos);
  EXPECT_NE(calls.uploadBody().find("&dailyNum=69&dailyScore=" + encode::encode("5")), std::string::npos);
}

TEST_F(NetworkCallsTest, OldAccountIdGoesWithEveryUploadUntilOneSucceeds) {
  session::set(app.runtime().scenes(), session::switchAccount, true);
  session::set(app.runtime().scenes(), session::oldAcountID, std::string("old-acct"));
  // The first upload reaches the server but is refused with a 500, which must not use up the old
  // id.
  app.http().answer("/post/v2/", FakeHttp::ok("{}", 500), 0, 1);
  calls.submitUsersData(false);
  // The client learns how an upload went when its answer arrives. Without this step and the one
  // after the second upload, the next body would be built before the result is known.
  app.advance(1);
  app.http().answer("/post/v2/", FakeHttp::ok("{}"));
  calls.submitUsersData(false);
  app.advance(1);
  calls.submitUsersData(false);
  const auto up = to("/post/v2/");
  ASSERT_EQ(up.size(), 3u);
  EXPECT_TRUE(up[0].request.body.ends_with("&oldAcountID=old-acct"));
  EXPECT_TRUE(up[1].request.body.ends_with("&oldAcountID=old-acct"));
  EXPECT_EQ(up[2].request.body.find("oldAcountID"), std::string::npos);
}

TEST_F(NetworkCallsTest, RankAnswerStoresTheRankAndShowsTheToast) {
  // The rank comes as a string and is stored as a number; the toast then writes it with a
  // thousands comma.
  app.http().answer("currentrank", FakeHttp::ok(R"({"rank":"12345"})"));
  calls.currentRank();
  app.advance(1);
  EXPECT_EQ(game.storeTable["currentRank"], 12345);
  EXPECT_NE(files.files.count("gamestore.json"), 0u);
  EXPECT_EQ(machine, std::vector<std::string>{"rankPopUp"});
  const auto texts = app.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "NEW RANK:\n#12,345"), texts.end());
  // Anything else changes nothing.
  for (const char* body : {"not json", R"({"rank":true})", R"({"place":3})"}) {
    app.http().answer("currentrank", FakeHttp::ok(body));
    calls.currentRank();
    app.advance(1);
  }
  EXPECT_EQ(machine.size(), 1u);
  EXPECT_EQ(game.storeTable["currentRank"], 12345);
}

TEST_F(NetworkCallsTest, LeaderboardAnswersAreKeptForThreeHundredSeconds) {
  app.http().answer("event=leaderboard", FakeHttp::ok(R"({"usersRank":"3","leaderboards":{"leaderboardData":[]}})"));
  calls.showLeaderboards("alltime");
  app.advance(1);
  EXPECT_EQ(app.runtime().scenes().overlayName(), std::string(scenes::leaderboard));
  app.advance(10000);
  calls.showLeaderboards("alltime");
  // There is no advance between the call and these checks: a kept board is delivered during the
  // call itself.
  EXPECT_EQ(to("event=leaderboard").size(), 1u) << "the second request within 300 s sends nothing";
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(boards[1]["usersRank"], "3");
  // 1 + 10000 + 289999 ms makes 300 s since the start. The limit is inclusive: at 300 s the board
  // is still served, and at 301 s the server is asked again.
  app.advance(290000 - 1);  // 300 s after the answer: still kept
  calls.showLeaderboards("alltime");
  EXPECT_EQ(to("event=leaderboard").size(), 1u);
  app.advance(1000);  // 301 s
  calls.showLeaderboards("alltime");
  EXPECT_EQ(to("event=leaderboard").size(), 2u);
  // resetUpdateTime sends the next request to the server.
  app.advance(1);
  calls.resetUpdateTime("alltime");
  calls.showLeaderboards("alltime");
  EXPECT_EQ(to("event=leaderboard").size(), 3u);
}

TEST_F(NetworkCallsTest, LeaderboardFailuresBecomeErrorRecordsAndAreNotKept) {
  struct Case {
    platform::HttpResponse response;
    const char* error;
  };
  // Being offline has its own text. A good status with a body that is not JSON and valid JSON with
  // a bad status share the other one.
  const std::vector<Case> cases = {{FakeHttp::noConnection(), "You device is currently offline"},
                                   {FakeHttp::ok("<html>", 200), "Leaderboard Load Error"},
                                   {FakeHttp::ok("{}", 503), "Leaderboard Load Error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    boards.clear();
    app.http().answer("event=leaderboard", c.response);
    const std::size_t before = to("event=leaderboard").size();
    calls.showLeaderboards("weekly", true);
    app.advance(1);
    ASSERT_EQ(boards.size(), 1u);
    // A failure travels on the same channel as a board, as a record with just an error key, so the
    // screen needs one listener for both.
    EXPECT_EQ(boards[0], Json({{"error", c.error}}));
    calls.showLeaderboards("weekly");
    app.advance(1);
    // One request from each of the two calls in this pass; a stored failure would have answered
    // the second and left the count at before + 1.
    EXPECT_EQ(to("event=leaderboard").size(), before + 2) << "nothing kept: asked again";
  }
}

TEST_F(NetworkCallsTest, ANewLeaderboardRequestCancelsTheOutstandingOne) {
  // The 3000 ms delay keeps the first request open while the second is made. Both would be due by
  // the end of the wait, so a single delivery shows that the cancelled one stays silent.
  app.http().answer("event=leaderboard", FakeHttp::ok(R"({"leaderboards":{}})"), 3000);
  calls.showLeaderboards("alltime");
  calls.showLeaderboards("weekly", true);
  app.advance(3000);
  const auto sent = to("event=leaderboard");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].cancelled);
  EXPECT_EQ(boards.size(), 1u);
}

TEST_F(NetworkCallsTest, UploadWithTheLeaderboardOpensItAndDeliversAgainWhileItIsOpen) {
  // The board is due after 50 ms and the upload after 100, so the board is already kept when the
  // finished upload asks for it again: two deliveries, one request.
  app.http().answer("/post/v2/", FakeHttp::ok("{}"), 100);
  app.http().answer("event=leaderboard", FakeHttp::ok(R"({"leaderboards":{}})"), 50);
  calls.submitUsersData(true);
  EXPECT_EQ(app.runtime().scenes().overlayName(), std::string(scenes::leaderboard)) << "opened before anything is sent";
  app.advance(200);
  EXPECT_EQ(boards.size(), 2u) << "the board, then the board again (from the cache) after the upload";
  EXPECT_EQ(to("event=leaderboard").size(), 1u);
  // Closed before the upload answers: the board is not opened again.
  calls.submitUsersData(true);
  // Closes the overlay well before the upload's answer at 100 ms; the client has to look at
  // whether it is still open when the answer comes, not when the upload was sent.
  app.runtime().scenes().hideOverlay();
  app.advance(200);
  EXPECT_EQ(app.runtime().scenes().overlayName(), "");
}

TEST_F(NetworkCallsTest, RestoreWritesTheServersCopyIntoTheGameState) {
  game.storeTable["scores"] = Json::object();
  // Starts at true so that a false copied from the answer would show up in the check.
  game.stateManager.set(gameKeys::soundOn, true);
  app.http().answer("event=userdata",
                    FakeHttp::ok(R"({"userData":{"credits":"1500","timesPlayed":5,"soundOn":false,"avatar":37,
                                                 "username":"Restored"}})"),
                    0, 0, "GET");
  calls.restoreData();
  app.advance(1);
  EXPECT_EQ(game.stateManager.credits(), 1500);
  // The answer says 5 and the state ends at 7, so this count is not a plain copy of the server's
  // value. The credits arrive as a string and still become the number 1500.
  EXPECT_EQ(game.stateManager.get(gameKeys::timesPlayed), 7);
  EXPECT_TRUE(game.stateManager.get(gameKeys::soundOn)) << "false values are skipped";
  EXPECT_EQ(game.stateManager.get(gameKeys::username), "Restored");
  EXPECT_EQ(machine, std::vector<std::string>{"updateCreditsText"});
}

TEST_F(NetworkCallsTest, MachineConfigsAreStoredAndForceUpdateRestores) {
  game.storeTable["scores"] = Json::object();
  struct Case {
    const char* configs;
    bool restores;
  };
  // A missing forceUpdate or a JSON false holds the restore back. The number 0 does not: it counts
  // as set, unlike in C++.
  for (const Case& c : {Case{R"({"a":1})", false}, Case{R"({"forceUpdate":false})", false},
                        Case{R"({"forceUpdate":0})", true}, Case{R"({"forceUpdate":true})", true}}) {
    SCOPED_TRACE(c.configs);
    const std::size_t before = to("event=userdata").size();
    app.http().answer("machineconfigs", FakeHttp::ok(std::string(R"({"configs":)") + c.configs + "}"));
    calls.getMachineConfigs();
    app.advance(1);
    EXPECT_EQ(game.deviceTable["machineConfigs"], Json::parse(c.configs));
    EXPECT_EQ(to("event=userdata").size(), before + (c.restores ? 1 : 0));
  }
  EXPECT_NE(files.files.count("devicestore.json"), 0u);
}

TEST_F(NetworkCallsTest, NothingIsSentWhileTheAppIsSuspended) {
  // This flag alone stops the seven calls below. The two that open overlays must stay closed as
  // well, not merely skip their request.
  game.isExiting = true;
  calls.submitUsersData(true);
  calls.currentRank();
  calls.restoreData();
  calls.getMachineConfigs();
  calls.showLeaderboards();
  calls.deleteUser();
  calls.showSupportOverlay();
  EXPECT_TRUE(app.http().requests().empty());
  EXPECT_EQ(app.runtime().scenes().overlayName(), "");
}

// While the automatic player is active, neither the upload nor the rank query goes out, so its
// balance cannot replace the player's record. Asking for an upload with the leaderboard still
// opens the board, and clearing the flag brings both requests back.
TEST_F(NetworkCallsTest, TheAutomaticPlayersPlayIsNeverUploaded) {
  session::set(app.runtime().scenes(), session::fakePlayerActive, true);
  game.stateManager.restoreCredits(0);  // what the automatic player's spin leaves
  calls.currentRank();
  calls.submitUsersData(false);
  calls.submitUsersData(true);
  app.advance(1);
  EXPECT_TRUE(to("/post/v2/").empty());
  EXPECT_TRUE(to("currentrank").empty());
  EXPECT_EQ(to("event=leaderboard").size(), 1u) << "the leaderboard still opens and loads";
  session::set(app.runtime().scenes(), session::fakePlayerActive, false);
  calls.currentRank();
  EXPECT_EQ(to("/post/v2/").size(), 1u);
  EXPECT_EQ(to("currentrank").size(), 1u);
}

TEST_F(NetworkCallsTest, DeletingTheOwnRecordQuitsOrSaysSo) {
  // A refused delete must leave the game running with a message; the later success is what
  // requests the exit.
  app.http().answer("event=deleteuser", FakeHttp::ok("{}", 404), 0, 1);
  calls.deleteUser();
  app.advance(1);
  EXPECT_FALSE(app.runtime().exitRequested());
  const auto texts = app.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "No user in database"), texts.end());
  app.http().answer("event=deleteuser", FakeHttp::ok("{}"));
  calls.deleteUser();
  app.advance(1);
  EXPECT_TRUE(app.runtime().exitRequested());
  const auto sent = to("event=deleteuser");
  EXPECT_EQ(sent[0].request.method, "POST");
  EXPECT_TRUE(sent[0].request.body.empty());
}

TEST_F(NetworkCallsTest, SupportPageClosesOnItsMarkerAfterTwoHundredMs) {
  int completed = 0;
  // Runs when the page closes. The counter is captured by reference and checked for exactly one
  // call.
  session::set(app.runtime().scenes(), session::menuOnComplete, session::Operation([&] { ++completed; }));
  app.device().memoryReading.heapInUseKb = 12345;  // not the resident size
  calls.showSupportOverlay();
  ASSERT_TRUE(app.webPopup().isOpen());
  EXPECT_TRUE(session::isOn(app.runtime().scenes(), session::menuOverlay));
  EXPECT_TRUE(app.findByName("supportOverlay"));
  const std::string url = app.webPopup().shown().back().url;
  // rfind with position 0 matches at the start only, so this checks the beginning of the address
  // and leaves the user information open.
  EXPECT_EQ(url.rfind(base + "/get/v2/?event=webviewsupport&appName=diamondnudge7&accountID=acct-1&userInfo=", 0), 0u);
  // The version is escaped twice: "." becomes "%2E" by itself, then "%252E" when the whole record
  // is escaped. The memory figure below is escaped once, and 12345 KB is given as 12.345.
  EXPECT_NE(url.find("%22buildVersion%22%3A%220%252E1%252E0%22"), std::string::npos);
  EXPECT_NE(url.find("%22ram%5Fcurrent%22%3A12%2E345%2C"), std::string::npos) << url;
  const platform::WebPopupOptions& where = app.webPopup().shown().back().options;
  EXPECT_EQ(std::vector<double>({where.x, where.y, where.width, where.height}), std::vector<double>({10, 25, 460, 600}));
  EXPECT_TRUE(where.hasBackground);
  app.webPopup().navigate("https://example.org/help");
  // Handles the pending page load without moving the clock, so the 200 ms counted below start at
  // the close marker.
  app.advance(0);
  EXPECT_EQ(app.webPopup().currentUrl(), "https://example.org/help") << "other addresses load";
  app.webPopup().navigate(game.settings.supportCloseScheme + ":close");
  app.advance(0);
  EXPECT_EQ(app.webPopup().currentUrl(), "https://example.org/help") << "the close marker is not loaded";
  // The overlay must last through 199 ms and be gone at 200.
  app.advance(199);
  EXPECT_TRUE(app.findByName("supportOverlay"));
  app.advance(1);
  EXPECT_FALSE(app.findByName("supportOverlay"));
  EXPECT_FALSE(app.webPopup().isOpen());
  EXPECT_FALSE(session::isOn(app.runtime().scenes(), session::menuOverlay));
  EXPECT_EQ(completed, 1);
  ASSERT_EQ(to("/post/v2/").size(), 1u) << "the support page uploads the user's data first";
}

TEST_F(NetworkCallsTest, ASupportPageThatFailsToLoadSaysSoAndCloses) {
  int completed = 0;
  session::set(app.runtime().scenes(), session::menuOnComplete, session::Operation([&] { ++completed; }));
  // A failed load closes the page at once, without the 200 ms wait, yet the completion callback
  // still runs, so whatever waits for the menu to finish is not left hanging.
  app.webPopup().failLoadsWith = "no connection";
  calls.showSupportOverlay();
  app.advance(0);
  EXPECT_FALSE(app.webPopup().isOpen());
  EXPECT_FALSE(app.findByName("supportOverlay"));
  EXPECT_EQ(completed, 1);
  const auto texts = app.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Something went wrong! Check your connection."), texts.end());
}

}  // namespace
}  // namespace dn7::game

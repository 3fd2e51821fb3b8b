// The game server's requests against the real program, on SQLite or (with
// DN7_TEST_PG_URL_FILE) PostgreSQL.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include <nlohmann/json.hpp>

#include <httplib.h>

#include "common/base64.h"
#include "common/game_zone_clock.h"
#include "server/server_process.h"

namespace {

using dn7::common::base64Encode;
using dn7::testing::freshDatabase;
using dn7::testing::HttpAnswer;
using dn7::testing::ServerProcess;
using nlohmann::json;

const std::string kApp = "diamondnudge7";

// Whole seconds since the Unix epoch, the form gameZoneDate takes.
std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
// Worked out afresh from the wall clock at each call, so an upload built here carries the period
// keys of the moment it is sent and not fixed ones.
dn7::common::PeriodKeys today() { return dn7::common::periodKeys(dn7::common::gameZoneDate(now())); }

// An empty total leaves both of its fields out of the upload, which is not the same as sending
// zero: the server then has no total to store for that period. The defaults let a test name just
// the periods it needs, as in {.daily = 60}.
struct Totals {
  std::optional<long long> daily = std::nullopt, weekly = std::nullopt, monthly = std::nullopt;
};

// The body as the game builds it.
std::string uploadBody(long long credits, const json& userData, Totals t = {}, const std::string& oldId = "") {
  // One set of keys serves all three periods, so day, week and month belong to the same moment.
  auto k = today();
  // The Base64 text goes in raw, with its "+", "/" and "=" not percent-encoded. The body also
  // starts with "&", so its first piece is empty and the server has to accept that.
  std::string b = "&score=" + base64Encode(std::to_string(credits)) + "&userData=" + base64Encode(userData.dump());
  if (t.daily) b += "&dailyNum=" + k.day + "&dailyScore=" + base64Encode(std::to_string(*t.daily));
  if (t.weekly) b += "&weeklyNum=" + k.week + "&weeklyScore=" + base64Encode(std::to_string(*t.weekly));
  if (t.monthly) b += "&monthlyNum=" + k.month + "&monthlyScore=" + base64Encode(std::to_string(*t.monthly));
  // The old id is sent as plain text, not Base64. An empty one drops the whole field, so a test
  // that wants the field present but empty has to append it by hand.
  if (!oldId.empty()) b += "&oldAcountID=" + oldId;
  return b;
}

// The credits in the record are separate from the score field of the upload. Callers pass the same
// number to both when they want the two to agree.
json player(const std::string& name, const std::string& avatar, long long credits) {
  return {{"username", name}, {"avatar", avatar}, {"credits", credits}, {"bet", 1}, {"soundOn", false}};
}

// Each test gets its own fixture object, and with it a new database and a real server process. The
// database name outlives the process within a test, which lets a test restart the server and look
// at what was kept. At the end of the test the ServerProcess destructor stops the server.
class GameServer : public ::testing::Test {
 protected:
  void SetUp() override { startServer(); }

  // Starts the server, or restarts it on the same database when a test calls it again. The
  // arguments replace those of the previous start, so a plain startServer() also switches earlier
  // options off. It returns nothing because ASSERT_TRUE can only be used in a void function.
  void startServer(const std::vector<std::string>& args = {}) {
    if (db_.empty()) db_ = freshDatabase();
    // Stops the old process and waits for its end before the new one starts, so the two never run
    // on the database together.
    server_.reset();
    std::string error;
    auto started = ServerProcess::start(db_, args, &error);
    ASSERT_TRUE(started) << error;
    server_.emplace(std::move(*started));
  }

  // Sends through the given process, or through the fixture's own when via is null. The id goes
  // into the URL unescaped, so it must consist of characters that may stand there as they are.
  HttpAnswer upload(const std::string& id, const std::string& body, const ServerProcess* via = nullptr) {
    return (via ? *via : *server_).post("/post/v2/?event=userdata&appName=" + kApp + "&accountID=" + id, body);
  }
  // The username is "P" followed by the id. Board rows show aliases instead of other players' ids,
  // so this name is how a test tells whose row it has: "Pshared3" belongs to "shared3".
  HttpAnswer upload(const std::string& id, long long credits, Totals t = {}, const ServerProcess* via = nullptr) {
    return upload(id, uploadBody(credits, player("P" + id, "1", credits), t), via);
  }
  // A body that is not JSON gives a discarded value instead of an exception. The status check
  // comes first and prints the body, so an unexpected answer can be read in the test output.
  json getJson(const std::string& query, int expectStatus = 200, const ServerProcess* via = nullptr) {
    HttpAnswer a = (via ? *via : *server_).get("/get/v2/?" + query);
    EXPECT_EQ(a.status, expectStatus) << query << " -> " << a.body;
    return json::parse(a.body, nullptr, false);
  }
  // The score sent along is the requester's all-time one, whatever the timeframe. Period boards
  // must rank by the stored period total: p2 asks for the daily board with 2000 and is still
  // expected second with its 60.
  json board(const std::string& requester, const std::string& timeframe, long long score) {
    return getJson("appName=" + kApp + "&event=leaderboard&timeframe=" + timeframe + "&score=" +
                   std::to_string(score) + "&type=JSON&accountID=" + requester);
  }
  // The id needs no stored record: tests ask as "x" to rank a score against everybody, and as a
  // stored player to see that its own record is left out.
  json rank(const std::string& id, long long score, const ServerProcess* via = nullptr) {
    return getJson("event=currentrank&appName=" + kApp + "&score=" + std::to_string(score) + "&accountID=" + id, 200,
                   via);
  }
  // Tells whether a record exists: 200 when it can be restored, 404 when there is none.
  int restoreStatus(const std::string& id) {
    return server_->get("/get/v2/?event=userdata&appName=" + kApp + "&accountID=" + id).status;
  }

  std::string db_;
  std::optional<ServerProcess> server_;
};

TEST_F(GameServer, UploadKeepsBase64PlusSlashAndRestoresTheRecord) {
  // A name whose JSON encodes to Base64 with "+", "/" and "=": a form decoder would
  // turn the "+" into a space and break it.
  json data = player("Ann?>>~~", "12", 1500);
  // Larger than the 8 KiB the HTTP library allows a form body by itself.
  data["extra"] = {{"nested", {1, 2, 3}}, {"text", "a+b/c=d"}, {"history", std::string(20000, 'h')}};
  std::string encoded = base64Encode(data.dump());
  // These two checks are on the test's own input. If the encoded text had no "+" or "/", the test
  // would pass without trying what it is for.
  ASSERT_NE(encoded.find('+'), std::string::npos);
  ASSERT_NE(encoded.find('/'), std::string::npos);
  ASSERT_EQ(upload("dev-1", uploadBody(1500, data)).status, 200);

  json restored = getJson("event=userdata&appName=" + kApp + "&accountID=dev-1");
  EXPECT_EQ(restored["userData"], data);
  EXPECT_EQ(restoreStatus("nobody"), 404);
}

TEST_F(GameServer, LeaderboardRowsInRankOrderWithAliasesForOthers) {
  ASSERT_EQ(upload("alice", 300).status, 200);
  ASSERT_EQ(upload("bob", 500).status, 200);
  ASSERT_EQ(upload("carol", 100).status, 200);
  json b = board("alice", "alltime", 300);
  EXPECT_EQ(b["usersRank"], 2);
  const json& rows = b["leaderboards"]["leaderboardData"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["score"], 500);
  EXPECT_EQ(rows[0]["username"], "Pbob");
  EXPECT_EQ(rows[0]["avatar"], "1");
  EXPECT_EQ(rows[1]["deviceID"], "alice") << "the requester finds its own row by its id";
  EXPECT_EQ(rows[2]["score"], 100);
  // Rows 0 and 2 are bob and carol, the two players who did not ask.
  for (int i : {0, 2}) {
    std::string alias = rows[i]["deviceID"];
    EXPECT_NE(alias, "bob");
    EXPECT_NE(alias, "carol");
    // The search includes the quotes because the username "Pbob" may be sent and contains the bare
    // id.
    EXPECT_EQ(b.dump().find("\"bob\""), std::string::npos) << "another player's id must never be sent";
  }
  // Aliases stay the same for another requester and after a restart.
  std::string bobAlias = rows[0]["deviceID"];
  // The restart shows that an alias does not hang on anything kept only in the memory of one
  // process.
  startServer();
  json again = board("carol", "alltime", 100);
  EXPECT_EQ(again["leaderboards"]["leaderboardData"][0]["deviceID"], bobAlias);
  EXPECT_EQ(again["usersRank"], 3);
}

TEST_F(GameServer, CurrentRankCountsOnlyHigherScoresOfOthers) {
  for (auto [id, credits] : std::vector<std::pair<std::string, long long>>{{"a", 50}, {"b", 70}, {"c", 70}, {"d", 90}})
    ASSERT_EQ(upload(id, credits).status, 200);
  // A rank is one plus the number of stored scores strictly above the one asked about. With 50,
  // 70, 70 and 90 stored, 70 has one score above it and ranks 2, while 60 has three above it and
  // ranks 4.
  EXPECT_EQ(rank("x", 100)["rank"], 1);
  EXPECT_EQ(rank("x", 70)["rank"], 2) << "ties share the rank";
  EXPECT_EQ(rank("x", 60)["rank"], 4);
  EXPECT_EQ(rank("x", -5)["rank"], 5);
  // The user's own stored total (older than the score asked about) is not counted.
  EXPECT_EQ(rank("d", 10)["rank"], 4);
  // Scores moving down and up keep the counts right.
  ASSERT_EQ(upload("d", 10).status, 200);
  ASSERT_EQ(upload("a", 1000000).status, 200);
  // Stored now are 10, 70, 70 and 1000000. Above 70 there is just the last, so rank 2; above 11
  // there are three, so rank 4. A count left behind at the old 90 or 50 would raise these numbers.
  EXPECT_EQ(rank("x", 70)["rank"], 2);
  EXPECT_EQ(rank("x", 11)["rank"], 4);
  // A fraction (the game prints one as it is) counts its whole credits.
  ASSERT_EQ(upload("e", "&score=" + base64Encode("70.5") + "&userData=" + base64Encode(player("E", "0", 70).dump())).status,
            200);
  // Above 69 are now three scores of 70 and the 1000000, which makes rank 5. Without e's upload it
  // would be 4.
  EXPECT_EQ(rank("x", 69)["rank"], 5);
  EXPECT_EQ(getJson("event=currentrank&appName=" + kApp + "&score=abc&accountID=x", 400)["message"].is_string(), true);
}

TEST_F(GameServer, PeriodTotalsFeedTheirBoardsOnlyWhenUploaded) {
  ASSERT_EQ(upload("p1", 1000, {.daily = 40, .weekly = 90, .monthly = 400}).status, 200);
  ASSERT_EQ(upload("p2", 2000, {.daily = 60}).status, 200);
  json daily = board("p1", "daily", 1000);
  ASSERT_EQ(daily["leaderboards"]["leaderboardData"].size(), 2u);
  EXPECT_EQ(daily["leaderboards"]["leaderboardData"][0]["score"], 60);
  EXPECT_EQ(daily["usersRank"], 2);
  json weekly = board("p2", "weekly", 2000);
  // Only p1 sent a weekly total, so p2 has no row here although it has a higher all-time score.
  ASSERT_EQ(weekly["leaderboards"]["leaderboardData"].size(), 1u);
  EXPECT_EQ(weekly["leaderboards"]["leaderboardData"][0]["score"], 90);
  EXPECT_EQ(weekly["usersRank"], 0) << "no weekly total: no rank";
  EXPECT_EQ(board("p1", "monthly", 1000)["usersRank"], 1);

  // A later upload replaces the period total.
  ASSERT_EQ(upload("p1", 1000, {.daily = 75}).status, 200);
  // p1 rose from 40 to 75 and passed p2's 60, so p2 drops from first to second.
  EXPECT_EQ(board("p2", "daily", 2000)["usersRank"], 2);

  json scores = getJson("event=usersscores&appName=" + kApp + "&accountID=p1");
  // The second upload named only the day, so the weekly 90 and the monthly 400 from the first one
  // must still be there.
  EXPECT_EQ(scores["userScores"], json({{"alltime", 1000}, {"monthly", 400}, {"weekly", 90}, {"daily", 75}}));
  // An unknown timeframe is reported under "error", while the other refusals checked in these
  // tests use "message".
  json unknown = getJson("appName=" + kApp + "&event=leaderboard&timeframe=yearly&score=1&type=JSON&accountID=p1", 400);
  EXPECT_EQ(unknown["error"], "Unknown leaderboard");
}

TEST_F(GameServer, OldAccountMergesIntoTheNewOne) {
  ASSERT_EQ(upload("old-id", 800, {.daily = 30, .weekly = 70}).status, 200);
  ASSERT_EQ(upload("other", 900).status, 200);
  // The switched device uploads under its new id, naming the old one, with a daily
  // total but no weekly one.
  ASSERT_EQ(upload("new-id", uploadBody(850, player("Moved", "4", 850), {.daily = 35}, "old-id")).status, 200);

  EXPECT_EQ(restoreStatus("old-id"), 404);
  EXPECT_EQ(restoreStatus("new-id"), 200);
  // Two rows remain, other with 900 and new-id with 850. A third would mean that the old account
  // still had its own.
  json all = board("new-id", "alltime", 850);
  ASSERT_EQ(all["leaderboards"]["leaderboardData"].size(), 2u) << all.dump();
  EXPECT_EQ(all["usersRank"], 2);
  // The total in the upload wins over the old account's 30. The two are not added, which would
  // give 65.
  EXPECT_EQ(board("new-id", "daily", 850)["leaderboards"]["leaderboardData"][0]["score"], 35);
  // The old account's weekly total moved over.
  json weekly = board("new-id", "weekly", 850);
  ASSERT_EQ(weekly["leaderboards"]["leaderboardData"].size(), 1u);
  EXPECT_EQ(weekly["leaderboards"]["leaderboardData"][0]["deviceID"], "new-id");
  EXPECT_EQ(weekly["leaderboards"]["leaderboardData"][0]["score"], 70);
  EXPECT_EQ(rank("x", 820)["rank"], 3) << "the old record left the rank counts";
  // An empty old id merges nothing.
  ASSERT_EQ(upload("new-id", uploadBody(850, player("Moved", "4", 850), {.daily = 35}, "").append("&oldAcountID=")).status,
            200);
  // The same upload again (the client repeats it until one gets 200) changes nothing.
  ASSERT_EQ(upload("new-id", uploadBody(850, player("Moved", "4", 850), {.daily = 35}, "old-id")).status, 200);
  // Above 820 are 900 and 850. If the repeated upload had counted new-id twice, the rank would be
  // 4.
  EXPECT_EQ(rank("x", 820)["rank"], 3);
}

TEST_F(GameServer, DeletesOwnRecordAlwaysAndOthersOnlyWithAdminDeletes) {
  ASSERT_EQ(upload("me", 100).status, 200);
  ASSERT_EQ(upload("them", 200).status, 200);
  json rows = board("me", "alltime", 100)["leaderboards"]["leaderboardData"];
  // The board is sorted by score, so row 0 is the player with 200, which is not the requester.
  std::string theirAlias = rows[0]["deviceID"];

  // Another user's totals by alias (the debug panel shows them).
  json scores = getJson("event=usersscores&appName=" + kApp + "&accountID=" + theirAlias);
  EXPECT_EQ(scores["userScores"]["alltime"], 200);
  EXPECT_EQ(getJson("event=usersscores&appName=" + kApp + "&accountID=pnothing", 404)["message"], "No user in database");

  HttpAnswer refused = server_->get("/get/v2/?event=deleteuser&appName=" + kApp + "&accountID=" + theirAlias);
  EXPECT_EQ(refused.status, 403);
  EXPECT_TRUE(json::parse(refused.body).contains("message"));
  EXPECT_EQ(restoreStatus("them"), 200);

  // The alias read before the restart is used again after it, which works because aliases do not
  // change between processes.
  startServer({"--admin-deletes"});
  json deleted = getJson("event=deleteuser&appName=" + kApp + "&accountID=" + theirAlias);
  EXPECT_EQ(deleted["message"], "User deleted");
  EXPECT_EQ(restoreStatus("them"), 404);
  // With the record gone its alias leads to nobody, so a second delete gets 404 and not another
  // success.
  EXPECT_EQ(getJson("event=deleteuser&appName=" + kApp + "&accountID=" + theirAlias, 404)["message"],
            "No user in database");

  // The own record: POST with an empty body, no option needed.
  startServer();
  EXPECT_EQ(server_->post("/get/v2/?event=deleteuser&appName=" + kApp + "&accountID=me", "").status, 200);
  EXPECT_EQ(restoreStatus("me"), 404);
  EXPECT_EQ(board("x", "alltime", 0)["leaderboards"]["leaderboardData"].size(), 0u);
  // With nothing stored, no score is above 0 and even an unknown player ranks first.
  EXPECT_EQ(rank("x", 0)["rank"], 1);
  EXPECT_EQ(server_->post("/get/v2/?event=deleteuser&appName=" + kApp + "&accountID=me", "").status, 404);
}

TEST_F(GameServer, RefusesBadUploadsAndStoresNothing) {
  // Both pieces are valid by themselves, so a refused case can be put down to the one thing it
  // changes.
  const std::string good = base64Encode(player("A", "0", 5).dump());
  const std::string five = base64Encode("5");
  struct Case {
    const char* name;
    std::string query, body;
  };
  const std::string q = "event=userdata&appName=" + kApp + "&accountID=bad";
  // Most cases use the account "bad", so one look at that account afterwards covers them. Some
  // values are chosen for how they are read: "1e999" is a number too large for a double, "a%2Fb"
  // decodes to "a/b", and the padding of 1100000 bytes alone exceeds 1 MiB, which is 1048576. A
  // new rule for uploads should get its own line here.
  std::vector<Case> cases = {
      {"score not Base64", q, "&score=NQ=x&userData=" + good},
      {"score not a number", q, "&score=" + base64Encode("5x") + "&userData=" + good},
      {"score not finite", q, "&score=" + base64Encode("1e999") + "&userData=" + good},
      {"score missing", q, "&userData=" + good},
      {"form-decoded Base64 (space for +)", q, "&score=" + five + "&userData=" + base64Encode("{\"a\":\">>>\"}").replace(4, 1, " ")},
      {"userData not JSON", q, "&score=" + five + "&userData=" + base64Encode("{nope")},
      {"userData a list", q, "&score=" + five + "&userData=" + base64Encode("[1,2]")},
      {"userData too deep", q, "&score=" + five + "&userData=" + base64Encode(std::string(100, '[') + std::string(100, ']'))},
      {"daily key without total", q, "&score=" + five + "&userData=" + good + "&dailyNum=3"},
      {"daily key out of range", q, "&score=" + five + "&userData=" + good + "&dailyNum=400&dailyScore=" + five},
      {"month key zero", q, "&score=" + five + "&userData=" + good + "&monthlyNum=0&monthlyScore=" + five},
      {"weekly total not Base64", q, "&score=" + five + "&userData=" + good + "&weeklyNum=3&weeklyScore=%%%"},
      {"repeated field", q, "&score=" + five + "&score=" + five + "&userData=" + good},
      {"piece without =", q, "&score=" + five + "&userData=" + good + "&junk"},
      {"oldAcountID with a space", q, "&score=" + five + "&userData=" + good + "&oldAcountID=a b"},
      {"no accountID", "event=userdata&appName=" + kApp, "&score=" + five + "&userData=" + good},
      {"bad appName", "event=userdata&appName=a%2Fb&accountID=bad", "&score=" + five + "&userData=" + good},
      {"unknown event", "event=userdatax&appName=" + kApp + "&accountID=bad", "&score=" + five + "&userData=" + good},
      {"no event", "appName=" + kApp + "&accountID=bad", "&score=" + five + "&userData=" + good},
      {"over 1 MiB", q, "&score=" + five + "&userData=" + good + "&pad=" + std::string(1100000, 'A')},
  };
  for (const Case& c : cases) {
    HttpAnswer a = server_->post("/post/v2/?" + c.query, c.body);
    // EXPECT rather than ASSERT lets the loop go on, so one run shows every case that fails, by
    // name.
    EXPECT_EQ(a.status, 400) << c.name << ": " << a.body;
    json j = json::parse(a.body, nullptr, false);
    // The is_object check has to come first: indexing a discarded or non-object value by a key
    // throws. On an object without "message" the lookup gives null, which fails is_string.
    EXPECT_TRUE(j.is_object() && j["message"].is_string()) << c.name << ": " << a.body;
  }
  EXPECT_EQ(restoreStatus("bad"), 404);
  EXPECT_EQ(board("x", "alltime", 0)["leaderboards"]["leaderboardData"].size(), 0u);
  EXPECT_EQ(getJson("event=nosuch&appName=" + kApp + "&accountID=x", 400)["message"], "unknown event");
  // A parameter given twice is refused instead of one of the two values being picked.
  EXPECT_EQ(getJson("event=userdata&appName=" + kApp + "&accountID=x&accountID=y", 400).contains("message"), true);
}

TEST_F(GameServer, ChunkedUploadIsRefused) {
  // A raw request: the test client never chunks by itself.
  std::string body = "&score=" + base64Encode("5") + "&userData=" + base64Encode(player("A", "0", 5).dump());
  char size[16];
  // Chunk sizes are written in hexadecimal. The whole body makes one chunk, and the chunk of size
  // 0 after it ends the request.
  std::snprintf(size, sizeof size, "%zx", body.size());
  std::string chunked = std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
  httplib::Client c("127.0.0.1", server_->port());
  httplib::Headers h = {{"Transfer-Encoding", "chunked"}};
  auto r = c.Post(("/post/v2/?event=userdata&appName=" + kApp + "&accountID=ch").c_str(), h, chunked,
                  "application/x-www-form-urlencoded");
  // The server must give a proper answer here and not just drop the connection.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(restoreStatus("ch"), 404);
}

TEST_F(GameServer, ServesMachineConfigsAndTheSupportPage) {
  // The process id keeps test programs that run at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("dn7-cfg-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the server is started with it.
  std::ofstream(dir / "configs.json") << R"({"forceUpdate": 0, "reels": [1, 2, 3]})";
  startServer({"--config", (dir / "configs.json").string(), "--support-scheme", "mysupport"});
  json cfg = getJson("appName=" + kApp + "&event=machineconfigs&accountID=x");
  EXPECT_EQ(cfg["configs"], json({{"forceUpdate", 0}, {"reels", {1, 2, 3}}}));

  ASSERT_EQ(upload("helpme-account-77", uploadBody(77, player("<script>x</script>", "0", 77))).status, 200);
  // userInfo as the game escapes it: its JSON with spaces as "+" and the rest percent-encoded.
  std::string info = "%7B%22os%22%3A%22Linux+%3Cimg%3E%22%2C%22ram%5Fcurrent%22%3A12%7D";
  HttpAnswer page =
      server_->get("/get/v2/?event=webviewsupport&appName=" + kApp + "&accountID=helpme-account-77&userInfo=" + info);
  ASSERT_EQ(page.status, 200);
  // The link is built from the --support-scheme value given at the start.
  EXPECT_NE(page.body.find("href=\"mysupport:close\""), std::string::npos);
  EXPECT_NE(page.body.find("Linux &lt;img&gt;"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  // This looks through the whole page, so the page itself may not contain a bare <script> tag
  // either.
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  EXPECT_EQ(page.body.find("<img>"), std::string::npos);
  EXPECT_EQ(page.body.find("helpme-account-77"), std::string::npos) << "the full account id is not shown";
  // "%7Bx" decodes to "{x", which is not JSON, so the request is refused instead of showing a page
  // with part of the data.
  EXPECT_EQ(server_->get("/get/v2/?event=webviewsupport&appName=" + kApp + "&accountID=helpme-account-77&userInfo=%7Bx").status,
            400);
  std::filesystem::remove_all(dir);
}

TEST_F(GameServer, TwoProcessesOnOneDatabaseSeeEachOthersUploads) {
  std::string error;
  auto second = ServerProcess::start(db_, {}, &error);
  ASSERT_TRUE(second) << error;
  ASSERT_EQ(upload("one", 500).status, 200);
  for (int i = 0; i < 20; ++i) {
    // Upload through one process, read the rank from the other right after.
    ASSERT_EQ(upload("runner", 100 + 50 * i, {}, &*server_).status, 200);
    // The score asked about is one below the runner's, so the runner is above it each time. The
    // 500 of "one" is above it up to i = 8, where 499 is asked, and gives rank 3; at i = 9 the
    // question is 549 and the rank becomes 2. A reader still seeing the runner's previous score
    // would answer one too low.
    EXPECT_EQ(rank("watcher", 100 + 50 * i - 1, &*second)["rank"], i >= 9 ? 2 : 3) << i;
  }
  EXPECT_EQ(second->stop(), 0);
}

// Clients upload the same few players at once, half of them through a second process,
// with period totals that start the day's board and values that often repeat: the rank
// counts must still match the stored scores exactly.
TEST_F(GameServer, ConcurrentUploadsOfTheSamePlayersKeepRanksExact) {
  std::string error;
  auto second = ServerProcess::start(db_, {}, &error);
  ASSERT_TRUE(second) << error;
  // 320 uploads for five players, so many of them meet on the same record.
  constexpr int kClients = 8, kEach = 40, kPlayers = 5;
  std::atomic<int> failed{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t)
    clients.emplace_back([&, t] {
      // Seeded with the client's number, so each client sends the same values in every run and
      // only the way they interleave differs.
      std::mt19937 rng(t);
      for (int i = 0; i < kEach; ++i) {
        std::string id = "shared" + std::to_string(rng() % kPlayers);
        long long credits = rng() % 12;
        Totals totals;
        // About two uploads in three carry a daily total, from 0 to 5, so records with and without
        // one are mixed.
        if (rng() % 3) totals.daily = static_cast<long long>(rng() % 6);
        // Odd clients go through the second process. The threads share both ServerProcess objects
        // without a lock, which works because post is const and makes its own HTTP client for each
        // call.
        if (upload(id, credits, totals, t % 2 ? &*second : &*server_).status != 200) ++failed;
      }
    });
  for (auto& c : clients) c.join();
  ASSERT_EQ(failed.load(), 0);

  // The stored totals, as the boards list them.
  std::map<std::string, long long> alltime, daily;
  // The clients are joined before this, so the boards no longer change between these requests and
  // the rank checks below.
  const json allBoard = board("shared0", "alltime", 0), dayBoard = board("shared0", "daily", 0);
  for (const json& row : allBoard["leaderboards"]["leaderboardData"])
    alltime[row["username"].get<std::string>()] = row["score"].get<long long>();
  for (const json& row : dayBoard["leaderboards"]["leaderboardData"])
    daily[row["username"].get<std::string>()] = row["score"].get<long long>();
  // Fewer names would mean that a player is missing from the board, and the expected ranks below
  // would be too low.
  ASSERT_EQ(alltime.size(), static_cast<std::size_t>(kPlayers));
  ASSERT_FALSE(daily.empty());
  // Credits run from 0 to 11, so the probes reach one past both ends: at -1 all five players are
  // above, giving rank 6, and at 12 nobody is, giving rank 1.
  for (long long probe = -1; probe <= 12; ++probe) {
    long long above = 0;
    for (const auto& [_, v] : alltime) above += v > probe;
    EXPECT_EQ(rank("nobody", probe)["rank"], 1 + above) << "all time, above " << probe;
  }
  for (const auto& [name, mine] : daily) {
    long long above = 0;
    for (const auto& [_, v] : daily) above += v > mine;
    // Dropping the "P" from the username gives back the account id. Players with equal totals
    // share a rank, since only strictly higher ones are counted.
    EXPECT_EQ(board(name.substr(1), "daily", 0)["usersRank"], 1 + above) << "daily rank of " << name;
  }
  EXPECT_EQ(second->stop(), 0);
}

// stop() gives 128 plus the signal number for a process that a signal ended, so an unhandled
// SIGTERM would show as 143. Zero means that the server caught it and exited by itself.
TEST_F(GameServer, SigtermEndsCleanly) { EXPECT_EQ(server_->stop(), 0); }

}  // namespace

namespace {

// Uploads from several clients while the server is killed with SIGKILL: every upload
// that was answered 200 is there after a restart.
TEST_F(GameServer, NoAcknowledgedUploadIsLostWhenTheServerIsKilled) {
  constexpr int kClients = 8;
  // One list for each client, made before the threads start, so each thread appends to its own
  // without a lock. The main thread reads them only after the join.
  std::vector<std::vector<int>> acked(kClients);
  std::atomic<int> total{0};
  std::vector<std::thread> clients;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client http("127.0.0.1", server_->port());
      http.set_read_timeout(5, 0);
      http.set_url_encode(false);
      for (int i = 0; i < 100000 && std::chrono::steady_clock::now() < deadline; ++i) {
        // No id is used twice, so no upload replaces another and each acknowledged one must have
        // its own record later.
        std::string id = "k-" + std::to_string(c) + "-" + std::to_string(i);
        auto r = http.Post(("/post/v2/?event=userdata&appName=" + kApp + "&accountID=" + id).c_str(),
                           uploadBody(i, player(id, "0", i), {.daily = i}), "application/x-www-form-urlencoded");
        if (!r) break;  // the server is gone
        // Only answered uploads are noted. One that was cut off by the kill may or may not be
        // stored, and the test accepts both.
        if (r->status == 200) {
          acked[c].push_back(i);
          ++total;
        }
      }
    });
  }
  // Waits for enough acknowledged uploads to make the check worthwhile; the deadline keeps a slow
  // or stuck server from holding the test forever.
  while (total < 400 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The kill comes before the join so that it hits while clients are still sending. Their next
  // request then fails and ends their loop.
  server_->kill();
  for (auto& t : clients) t.join();
  ASSERT_GE(total.load(), 400);

  // Restarts on the same database, so what is read below can only come from what the killed
  // process had stored.
  startServer();
  int checked = 0;
  for (int c = 0; c < kClients; ++c) {
    for (int i : acked[c]) {
      std::string id = "k-" + std::to_string(c) + "-" + std::to_string(i);
      json restored = getJson("event=userdata&appName=" + kApp + "&accountID=" + id);
      ASSERT_EQ(restored["userData"]["credits"], i) << id;
      ++checked;
    }
  }
  EXPECT_EQ(checked, total.load());
  // The rank counts survived with the rows: nobody is ranked above a score no one has.
  EXPECT_EQ(rank("x", 1000000)["rank"], 1);
  // All acknowledged scores are 0 or more and so above -1. The rank may be higher than their
  // number plus one, because an upload can be stored without its answer having reached the client.
  EXPECT_GE(rank("x", -1)["rank"].get<int>(), total.load() + 1);
}

}  // namespace

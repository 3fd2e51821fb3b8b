// The game server client against the real server program, through the real HTTP client
// and a recording relay. Runs on SQLite and (with DN7_TEST_PG_URL_FILE) PostgreSQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "common/game_zone_clock.h"
#include "game/core/channels.h"
#include "game/core/overlays.h"
#include "game/online/network_calls.h"
#include "platform/files/memory_files.h"
#include "server/server_process.h"
#include "wire/curl_headless.h"
#include "wire/server_store.h"
#include "wire/wire_tap.h"

namespace dn7::game {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using testing::freshDatabase;
using testing::ServerProcess;
using wire::CurlHeadless;
using wire::WireTap;

// Used to build the queries below. Some expectations and one SQL text spell the name out instead
// and must change along with it.
const std::string kApp = "diamondnudge7";

// One installation of the game: its own documents, runtime and server client.
struct Install {
  // The game needs its runtime and the calls need the game, so both are built in that order, and
  // only then is the game pointed back at its calls. The listeners catch what the answers lead to,
  // without any real screen.
  Install(const std::string& baseUrl, const std::string& account)
      : game(net.app().runtime(), settingsFor(baseUrl), {.seed = 4, .report = nullptr}), calls(game) {
    game.networkCalls = &calls;
    game.deviceTable["deviceID"] = account;
    // The value before any rank is known. The tests of failed requests check that it is still -1
    // afterwards.
    game.storeTable["currentRank"] = -1;
    game.stateManager.set(gameKeys::username, account);  // how the boards below tell players apart
    auto& rt = net.app().runtime();
    // An empty scene under the leaderboard's name gives the game something to go to. The results
    // themselves are caught by the listener below.
    rt.scenes().registerScene(std::string(scenes::leaderboard), [] { return std::make_unique<platform::Scene>(); });
    channels::listen<channels::LeaderboardListener>(rt.dispatcher(), [this](const auto& m) {
      // Only result updates are expected here; std::get throws on any other leaderboard message.
      boards.push_back(std::get<channels::leaderboard::UpdateResults>(m).value);
      return std::any{};
    });
    // Keeps just the names of the messages to the machine, in order of arrival, so a test can also
    // show that none was sent.
    channels::listen<channels::MachineListener>(rt.dispatcher(), [this](const auto& m) {
      machine.emplace_back(channels::intentOf<channels::MachineListener>(m));
      return std::any{};
    });
  }
  // The shipped settings with only the game server's address replaced, by the relay's or by a dead
  // port's.
  static Settings settingsFor(const std::string& baseUrl) {
    Settings s = loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings;
    s.gameServerBaseUrl = baseUrl;
    return s;
  }
  platform::headless::HeadlessApp& app() { return net.app(); }
  void settle() { ASSERT_TRUE(net.settle()) << "the server did not answer in time"; }
  bool switchAccount() { return session::isOn(app().runtime().scenes(), session::switchAccount); }
  // Puts the session in the state of a switched account. The flag and the old id belong together:
  // the flag says an upload must still name the old account, and the id is what it names.
  void switchFrom(const std::string& oldId) {
    session::set(app().runtime().scenes(), session::switchAccount, true);
    session::set(app().runtime().scenes(), session::oldAcountID, oldId);
  }
  // The text of the saved state, byte for byte. at() throws if the game has not saved yet.
  std::string savedState() { return files.files.at(StateManager::kFileName); }
  // Looks for a text object with exactly this text; a part of a longer text does not count.
  bool showing(const std::string& text) {
    const auto texts = app().visibleTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  // The declaration order is the building order: net takes the files, game takes net's runtime,
  // and calls takes the game. Moving one up would hand out an object that is not built yet.
  platform::MemoryFiles files;
  CurlHeadless net{files};
  Game game;
  NetworkCalls calls;
  std::vector<Json> boards;  // what reached the leaderboard
  std::vector<std::string> machine;
};

// "1,234,567"
std::string commas(long long n) {
  // A comma goes before each digit that has a multiple of three digits from itself to the end. For
  // 1234567 that is at index 1 (6 left) and index 4 (3 left). The test on i keeps 123456 from
  // starting with a comma. Meant for zero and above, since a minus sign would count as a digit.
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

class NetworkCallsWire : public ::testing::Test {
 protected:
  void SetUp() override { startServer(); }

  // May be called again within a test. The relay goes before the server it forwards to, and the
  // new server starts on an empty database. An Install made earlier still holds the address of the
  // old relay.
  void startServer(const std::vector<std::string>& args = {}) {
    tap.reset();
    server.reset();
    db = freshDatabase();
    std::string error;
    auto started = ServerProcess::start(db, args, &error);
    ASSERT_TRUE(started) << error;
    server.emplace(std::move(*started));
    tap = std::make_unique<WireTap>(server->port());
  }
  // The relay's address is fixed when the installation is made, so this must come after the last
  // start of the server in a test.
  std::unique_ptr<Install> install(const std::string& account) {
    return std::make_unique<Install>(tap->baseUrl(), account);
  }
  // The server's answer to a request of ours, beside the game.
  Json ask(const std::string& query, int status = 200) {
    // Goes to the server directly, not through the relay, so the checks do not add to the requests
    // the tests count.
    const auto a = server->get("/get/v2/?" + query);
    EXPECT_EQ(a.status, status) << query << " -> " << a.body;
    return Json::parse(a.body, nullptr, false);
  }
  Json board(const std::string& timeframe, const std::string& account) {
    return ask("appName=" + kApp + "&event=leaderboard&timeframe=" + timeframe + "&type=JSON&accountID=" + account);
  }
  // user name -> score of a board's rows (other players' account ids are not shown)
  std::map<std::string, long long> rows(const std::string& timeframe, const std::string& account) {
    // Keyed by user name, so two players of one name would fall together; installations therefore
    // take their account as the user name unless a test sets another. The account passed in is
    // only the one asking and need not be on the board.
    std::map<std::string, long long> out;
    const Json answer = board(timeframe, account);
    for (const Json& row : answer["leaderboards"]["leaderboardData"])
      out[row["username"].get<std::string>()] = row["score"].get<long long>();
    return out;
  }
  // Matches a part of the request target, and the account stands at its end: "acct-1" would also
  // find the uploads of an "acct-12". Accounts within one test should not begin with one another.
  std::vector<WireTap::Request> uploadsOf(const std::string& account) {
    return tap->requestsTo("/post/v2/?event=userdata&appName=" + kApp + "&accountID=" + account);
  }

  std::string db;
  std::optional<ServerProcess> server;
  std::unique_ptr<WireTap> tap;
};

TEST_F(NetworkCallsWire, RequestLinesGoOutInTheirOrder) {
  auto me = install("acct-1");
  // The number shows up again as score=1234 in the request lines that carry a score.
  me->game.stateManager.restoreCredits(1234);
  me->calls.currentRank();
  me->calls.getMachineConfigs();
  me->calls.showLeaderboards();
  me->calls.restoreData();
  me->calls.usersScores("someone", {});
  // The delete waits for the other answers. Sent in parallel, it could overtake the upload and
  // leave a record behind for the last check to find.
  me->settle();
  me->calls.deleteUser();
  me->settle();
  std::vector<std::string> lines;
  for (const auto& r : tap->requests()) lines.push_back(r.method + " " + r.target);
  // Sent over parallel connections, they arrive in any order.
  std::sort(lines.begin(), lines.end());
  // Sorting gives up the order of arrival; what is checked is the order of the parameters within
  // each line. The one upload comes from currentRank(), which sends the score before it asks for
  // the rank, and showLeaderboards() without an argument asks for "alltime".
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "GET /get/v2/?appName=diamondnudge7&event=leaderboard&timeframe=alltime&score=1234&type=JSON"
                       "&accountID=acct-1",
                       "GET /get/v2/?appName=diamondnudge7&event=machineconfigs&accountID=acct-1",
                       "GET /get/v2/?event=currentrank&appName=diamondnudge7&score=1234&accountID=acct-1",
                       "GET /get/v2/?event=userdata&appName=diamondnudge7&accountID=acct-1",
                       "GET /get/v2/?event=usersscores&appName=diamondnudge7&accountID=someone",
                       "POST /get/v2/?event=deleteuser&appName=diamondnudge7&accountID=acct-1",
                       "POST /post/v2/?event=userdata&appName=diamondnudge7&accountID=acct-1",
                   }));
  const auto del = tap->requestsTo("event=deleteuser");
  ASSERT_EQ(del.size(), 1u);
  EXPECT_EQ(del[0].body, "");
  EXPECT_EQ(del[0].status, 200);
  EXPECT_TRUE(me->app().runtime().exitRequested()) << "a deleted record quits the game";
  // Asked beside the game: the record is really gone from the server.
  ask("event=userdata&appName=" + kApp + "&accountID=acct-1", 404);
}

TEST_F(NetworkCallsWire, TheUploadArrivesByteForByteAndTheServerKeepsTheRecordAsSent) {
  auto me = install("acct-1");
  me->game.stateManager.addCredits(25);  // day, week and month entries of 25
  // A user name that gives the record's Base64 a "+" and a "/", which a form decoder
  // would turn into a space and an error.
  bool found = false;
  // Base64 writes 62 as "+" and 63 as "/". The last six bits of ">" are 62 and those of "?" are
  // 63, so either gives its sign when it is the third byte of a group. The leading tildes, 0 to 4
  // of them, shift the name through the possible positions until the record shows both.
  for (int i = 0; i < 300 && !found; ++i) {
    me->game.stateManager.set(gameKeys::username, std::string(i % 5, '~') + "Player?>?>~~" + std::to_string(i));
    const std::string b64 = common::base64Encode(me->savedState());
    found = b64.find('+') != std::string::npos && b64.find('/') != std::string::npos;
  }
  ASSERT_TRUE(found);
  me->calls.submitUsersData(false);
  me->settle();

  const auto up = uploadsOf("acct-1");
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].headers.at("content-type"), "application/x-www-form-urlencoded");
  // The expected keys come from the installation's own wall clock, in whole seconds and in the
  // game's time zone, not from the date of the machine running the test.
  const auto keys = common::periodKeys(
      common::gameZoneDate(static_cast<std::int64_t>(std::floor(me->app().runtime().wallClock()))));
  const std::string record = me->savedState();
  // 1025 is the 1000 credits of a new game plus the 25 added. Scores and the record travel as
  // Base64, the period numbers as plain text, and the body starts with "&".
  EXPECT_EQ(up[0].body, "&score=" + common::base64Encode("1025") + "&userData=" + common::base64Encode(record) +
                            "&dailyNum=" + keys.day + "&dailyScore=" + common::base64Encode("25") +
                            "&weeklyNum=" + keys.week + "&weeklyScore=" + common::base64Encode("25") +
                            "&monthlyNum=" + keys.month + "&monthlyScore=" + common::base64Encode("25"));
  EXPECT_EQ(up[0].status, 200);

  // The server keeps the record as the game wrote it, and gives it back so.
  const auto restored = server->get("/get/v2/?event=userdata&appName=" + kApp + "&accountID=acct-1");
  // Compared as text and not as JSON, so a server that reordered keys or changed spacing in the
  // record would fail.
  EXPECT_EQ(restored.body, "{\"userData\":" + record + "}");
  for (const char* timeframe : {"alltime", "daily", "weekly", "monthly"}) {
    SCOPED_TRACE(timeframe);
    // The all-time board carries the total of 1025, the three period boards only the 25 gained.
    EXPECT_EQ(rows(timeframe, "acct-1"), (std::map<std::string, long long>{
                                              {me->game.stateManager.get(gameKeys::username),
                                               std::string(timeframe) == "alltime" ? 1025 : 25}}));
  }
}

TEST_F(NetworkCallsWire, PeriodPairsGoOnlyWithTheirEntries) {
  struct Case {
    const char* account;
    bool daily, weekly, monthly;
  };
  // Besides all and none, a day alone and a month alone show that one period's pair does not
  // depend on another's.
  const Case cases[] = {{"all-three", true, true, true},
                        {"day-only", true, false, false},
                        {"month-only", false, false, true},
                        {"none", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    auto me = install(c.account);
    const auto keys = common::periodKeys(
        common::gameZoneDate(static_cast<std::int64_t>(std::floor(me->app().runtime().wallClock()))));
    // Entries of other periods than the current one never count.
    OrderedJson scores = {{"daily", {{"400", 1}}}, {"weekly", {{"60", 1}}}, {"monthly", {{"13", 1}}}};
    // The current period gets its own value, distinct for day, week and month, so a mixed-up pair
    // would show. Without it the list still holds the entry of 1, which must not be sent.
    if (c.daily) scores["daily"][keys.day] = 11;
    if (c.weekly) scores["weekly"][keys.week] = 22;
    if (c.monthly) scores["monthly"][keys.month] = 33;
    me->game.stateManager.setData("scores", scores);
    me->calls.submitUsersData(false);
    me->settle();
    const auto up = uploadsOf(c.account);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].status, 200) << up[0].body;
    const std::string& body = up[0].body;
    // The search result is compared with the case's flag, so the same line demands the pair in one
    // case and its absence in another.
    EXPECT_EQ(body.find("&dailyNum=" + keys.day + "&dailyScore=" + common::base64Encode("11")) != std::string::npos,
              c.daily);
    EXPECT_EQ(body.find("&weeklyNum=" + keys.week + "&weeklyScore=" + common::base64Encode("22")) != std::string::npos,
              c.weekly);
    EXPECT_EQ(body.find("&monthlyNum=" + keys.month + "&monthlyScore=" + common::base64Encode("33")) !=
                  std::string::npos,
              c.monthly);
    // Score and record bring two "&", and each period pair two more: 8 for all-three, 4 for
    // day-only and month-only, 2 for none. Base64 has no "&", so the values cannot disturb the
    // count, and an unexpected extra field would.
    EXPECT_EQ(std::count(body.begin(), body.end(), '&'), 2 + 2 * (c.daily + c.weekly + c.monthly));
  }
  // On the server's boards: each player on the boards of the periods they sent.
  EXPECT_EQ(rows("daily", "none"), (std::map<std::string, long long>{{"all-three", 11}, {"day-only", 11}}));
  // "none" only does the asking here. It sent no period scores and so is missing from the boards
  // it reads.
  EXPECT_EQ(rows("weekly", "none"), (std::map<std::string, long long>{{"all-three", 22}}));
  EXPECT_EQ(rows("monthly", "none"), (std::map<std::string, long long>{{"all-three", 33}, {"month-only", 33}}));
}

TEST_F(NetworkCallsWire, TheOldAccountGoesWithEveryUploadUntilOneIsAnsweredAndTheServerMergesIt) {
  auto old = install("old-acct");
  old->game.stateManager.addCredits(40);
  old->calls.submitUsersData(false);
  old->settle();
  // The starting point: the day's 40 belong to the old account before anything is merged.
  ASSERT_EQ(rows("daily", "old-acct"), (std::map<std::string, long long>{{"old-acct", 40}}));

  // The same player on a new account id (the splash has switched it).
  auto me = install("new-acct");
  me->switchFrom("old-acct");
  // The relay passes the upload on and drops the answer, so the server has merged the accounts
  // while the game must take the upload as failed.
  tap->loseAnswers(1);  // the server takes the upload; the game never hears back
  me->calls.submitUsersData(false);
  me->settle();
  // Without an answer the flag stays on, so the next upload names the old account again.
  EXPECT_TRUE(me->switchAccount());
  me->calls.submitUsersData(false);
  me->settle();
  EXPECT_FALSE(me->switchAccount());
  me->calls.submitUsersData(false);
  me->settle();

  const auto up = uploadsOf("new-acct");
  // All three uploads reached the server, and two of them asked for the merge. The day total
  // checked below is 40 and not 80, so the repeated merge added nothing.
  ASSERT_EQ(up.size(), 3u);
  EXPECT_TRUE(up[0].body.ends_with("&oldAcountID=old-acct"));
  EXPECT_TRUE(up[1].body.ends_with("&oldAcountID=old-acct"));
  EXPECT_EQ(up[2].body.find("oldAcountID"), std::string::npos);
  for (const auto& u : up) EXPECT_EQ(u.status, 200);
  // The old account folded into the new one: its day total moved over, it is gone.
  EXPECT_EQ(rows("daily", "new-acct"), (std::map<std::string, long long>{{"new-acct", 40}}));
  // No row under the old name is left on the all-time board either, and its record answers 404.
  EXPECT_EQ(rows("alltime", "new-acct").count("old-acct"), 0u);
  ask("event=userdata&appName=" + kApp + "&accountID=old-acct", 404);
}

TEST_F(NetworkCallsWire, AFreshInstallRestoresWhatWasUploaded) {
  auto before = install("acct-r");
  auto& state = before->game.stateManager;
  state.restoreCredits(1500);
  state.set(gameKeys::timesPlayed, std::int64_t{5});
  // Differs from the value of a fresh installation, so the restore has a false to skip.
  state.set(gameKeys::soundOn, false);
  state.set(gameKeys::username, std::string("Grüße & Co"));
  state.set(gameKeys::avatar, Avatar{37.0});
  before->calls.submitUsersData(false);
  before->settle();

  auto fresh = install("acct-r");
  // Makes sure the fresh installation starts with sound on; otherwise the later check would say
  // nothing about the skipped value.
  ASSERT_TRUE(fresh->game.stateManager.get(gameKeys::soundOn));
  fresh->calls.restoreData();
  fresh->settle();
  const auto& now = fresh->game.stateManager;
  EXPECT_EQ(now.credits(), 1500);
  EXPECT_EQ(now.get(gameKeys::timesPlayed), 7) << "the server's count plus 2";
  EXPECT_TRUE(now.get(gameKeys::soundOn)) << "false values are skipped";
  EXPECT_EQ(now.get(gameKeys::username), "Grüße & Co");
  EXPECT_EQ(now.get(gameKeys::avatar), Avatar{37.0});
  // The restore sends the machine one message, to redraw the credits, and nothing else.
  EXPECT_EQ(fresh->machine, std::vector<std::string>{"updateCreditsText"});
  EXPECT_NE(fresh->savedState().find("\"timesPlayed\":7"), std::string::npos) << "the restore is saved";
  EXPECT_EQ(fresh->files.files.count("gamestore.json"), 1u);
}

TEST_F(NetworkCallsWire, TheServersMachineConfigurationIsStoredAndForceUpdateRestores) {
  struct Case {
    const char* configs;
    bool restores;
  };
  // A forceUpdate of 0 counts as set, like true; only false or a missing key leaves the player's
  // data alone. A plain numeric test would get the first case wrong.
  const Case cases[] = {{R"({"forceUpdate":0,"reels":3})", true},
                        {R"({"forceUpdate":true})", true},
                        {R"({"forceUpdate":false,"reels":3})", false},
                        {R"({"reels":3})", false}};
  // The process id in the name keeps test programs running at the same time off each other's file.
  const auto file = std::filesystem::temp_directory_path() / ("dn7-machineconfigs-" + std::to_string(getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configs);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the server starts and reads it.
    std::ofstream(file) << c.configs;
    // A new server, database and relay for each case, so the uploads and request counts of the
    // case before do not carry over.
    startServer({"--config", file.string()});
    auto before = install("acct-c");
    before->game.stateManager.restoreCredits(4321);
    before->calls.submitUsersData(false);
    before->settle();

    auto fresh = install("acct-c");
    fresh->calls.getMachineConfigs();
    // The restore is started by the answer to the configuration request; settle() waits for that
    // second request as well.
    fresh->settle();
    EXPECT_EQ(fresh->game.deviceTable["machineConfigs"], Json::parse(c.configs));
    EXPECT_EQ(fresh->files.files.count("devicestore.json"), 1u);
    // The upload and the restore share this part of the target: one upload, and a second request
    // only where the configuration forces a restore.
    EXPECT_EQ(tap->requestsTo("event=userdata&appName=" + kApp + "&accountID=acct-c").size(),
              c.restores ? 2u : 1u);
    // 4321 comes from the server's record; 1000 is what a new game starts with, untouched.
    EXPECT_EQ(fresh->game.stateManager.credits(), c.restores ? 4321 : 1000);
  }
  std::filesystem::remove(file);
}

TEST_F(NetworkCallsWire, TheRankToastShowsTheServersRank) {
  // 1200 made-up players put the rank past a thousand.
  server.reset();
  // A separate run of the server program fills the database between two server runs. The quotes
  // keep a path with spaces in one piece for the shell.
  const std::string seed = "'" + testing::serverProgram() + "' --database '" + db + "' --seed-users 1200 >/dev/null";
  ASSERT_EQ(std::system(seed.c_str()), 0);
  auto started = ServerProcess::start(db);
  ASSERT_TRUE(started);
  server.emplace(std::move(*started));
  // The restarted server has a port of its own, so the relay made in SetUp() is replaced before
  // the installation takes its address.
  tap = std::make_unique<WireTap>(server->port());

  auto me = install("acct-1");
  me->game.stateManager.restoreCredits(50000);
  static const server::Sql kAbove{"SELECT COUNT(*) FROM scores WHERE board = 'diamondnudge7/a' AND score > 50000"};
  // Counted before the game uploads. The comparison is strict, so the player's own 50000 would not
  // count either way.
  const long long above = wire::ServerStore(db).count(kAbove);
  me->calls.currentRank();
  me->settle();
  // With fewer than a thousand players above, the rank would have no comma and the toast's number
  // format would go unchecked.
  ASSERT_GT(above, 999);
  // One place below all higher scores: with 1041 above, the rank is 1042 and the toast reads
  // "#1,042".
  EXPECT_EQ(me->game.storeTable["currentRank"], above + 1);
  EXPECT_TRUE(me->showing("NEW RANK:\n#" + commas(above + 1)));
  EXPECT_EQ(me->machine, std::vector<std::string>{"rankPopUp"});
  EXPECT_EQ(me->files.files.count("gamestore.json"), 1u);
}

TEST_F(NetworkCallsWire, ALeaderboardAnswerIsKeptFor300SecondsOfTheWallClock) {
  auto other = install("other");
  other->game.stateManager.set(gameKeys::username, std::string("Other"));
  other->game.stateManager.restoreCredits(5000);
  other->calls.submitUsersData(false);
  other->settle();

  auto me = install("acct-1");
  // A whole second as the base, so the steps below are measured from a round start and not from a
  // fraction.
  const double t0 = std::floor(wire::realNow());
  me->app().setWallClock(t0);
  me->calls.showLeaderboards("alltime");
  me->settle();
  ASSERT_EQ(me->boards.size(), 1u);
  const Json first = me->boards[0];
  // The asking player has never uploaded, so the other player's row is the only one.
  ASSERT_EQ(first["leaderboards"]["leaderboardData"].size(), 1u) << first.dump();
  EXPECT_EQ(first["leaderboards"]["leaderboardData"][0]["username"], "Other");
  EXPECT_EQ(first["leaderboards"]["leaderboardData"][0]["score"], 5000);

  // Meanwhile the other player's credits change on the server.
  other->game.stateManager.restoreCredits(7000);
  other->calls.submitUsersData(false);
  other->settle();

  struct Step {
    double after;  // s of the wall clock since the answer
    std::size_t requests;
    long long shown;
  };
  // The request counts are running totals and include the first one. At 10 s and at exactly 300 s
  // the kept answer still serves and shows 5000, although the server already has 7000; at 301 s
  // the game asks again.
  for (const Step& s : {Step{10, 1, 5000}, Step{300, 1, 5000}, Step{301, 2, 7000}}) {
    SCOPED_TRACE(s.after);
    me->app().setWallClock(t0 + s.after);
    me->calls.showLeaderboards("alltime");
    me->settle();
    EXPECT_EQ(tap->requestsTo("event=leaderboard").size(), s.requests);
    // A result reaches the leaderboard in each step, whether it was kept or newly loaded; the last
    // one is the step's own.
    EXPECT_EQ(me->boards.back()["leaderboards"]["leaderboardData"][0]["score"], s.shown);
  }
}

TEST_F(NetworkCallsWire, OfflineEveryOperationFailsQuietly) {
  const wire::DeadPort nobody;
  Install me(nobody.baseUrl(), "acct-1");
  // A pending switch, so that the failed upload has something it could wrongly clear.
  me.switchFrom("old-acct");
  me.calls.submitUsersData(false);
  me.calls.currentRank();
  me.calls.restoreData();
  me.calls.getMachineConfigs();
  me.calls.showLeaderboards("alltime");
  // Failed connections complete their requests too, so this returns without waiting for the time
  // limit.
  me.settle();
  EXPECT_TRUE(me.switchAccount());
  EXPECT_EQ(me.game.storeTable["currentRank"], -1);
  EXPECT_TRUE(me.machine.empty());
  EXPECT_FALSE(me.game.deviceTable.contains("machineConfigs"));
  EXPECT_EQ(me.game.stateManager.credits(), 1000);
  // Of the five operations only the leaderboard reports its failure, as an error object in the
  // place of the results.
  ASSERT_EQ(me.boards.size(), 1u);
  EXPECT_EQ(me.boards[0], Json({{"error", "You device is currently offline"}}));
  me.calls.deleteUser();
  me.settle();
  // Only a confirmed delete quits the game. Offline the player sees the same text as for an
  // unknown account.
  EXPECT_FALSE(me.app().runtime().exitRequested());
  EXPECT_TRUE(me.showing("No user in database"));
}

TEST_F(NetworkCallsWire, ErrorAnswersChangeNothing) {
  auto me = install("acct-1");
  me->game.stateManager.restoreCredits(2000);
  me->calls.submitUsersData(false);
  me->settle();
  // From here the game has 3000 and the server 2000, so either side taking over the other's value
  // by mistake would show.
  me->game.stateManager.restoreCredits(3000);

  // 400: a category the server does not know; 404: a player it does not know.
  me->calls.showLeaderboards("yearly");
  me->settle();
  auto stranger = install("stranger");
  stranger->calls.restoreData();
  stranger->calls.deleteUser();
  stranger->settle();
  EXPECT_EQ(tap->requestsTo("timeframe=yearly").at(0).status, 400);
  for (const auto& r : tap->requestsTo("accountID=stranger")) EXPECT_EQ(r.status, 404) << r.target;
  EXPECT_EQ(me->boards.back(), Json({{"error", "Leaderboard Load Error"}}));
  // Still the credits of a new game: the 404 restored nothing.
  EXPECT_EQ(stranger->game.stateManager.credits(), 1000);
  EXPECT_TRUE(stranger->showing("No user in database"));
  EXPECT_FALSE(stranger->app().runtime().exitRequested());

  // 500: the server's storage is broken.
  wire::ServerStore store(db);
  // The server keeps running and answering; only its tables fail, which turns each of the
  // following requests into a 500.
  store.breakGameTables();
  me->switchFrom("old-acct");
  me->calls.currentRank();  // uploads, then asks for the rank
  me->calls.showLeaderboards("alltime");
  me->calls.restoreData();
  me->settle();
  me->calls.deleteUser();
  me->settle();
  const auto answered = tap->requests();
  // The first four requests are the upload, the yearly board and the stranger's restore and
  // delete. The five after them are the upload, the rank, the all-time board, the restore and the
  // delete, nine in all. The rank is asked for even though the upload before it failed.
  for (std::size_t i = 4; i < answered.size(); ++i) EXPECT_EQ(answered[i].status, 500) << answered[i].target;
  EXPECT_EQ(answered.size(), 9u);
  EXPECT_TRUE(me->switchAccount()) << "kept until an upload is answered 200";
  EXPECT_TRUE(me->machine.empty()) << "no rank, no restore";
  EXPECT_EQ(me->game.storeTable["currentRank"], -1);
  // Neither the failed restore nor the failed upload touched the local credits.
  EXPECT_EQ(me->game.stateManager.credits(), 3000);
  EXPECT_EQ(me->boards.back(), Json({{"error", "Leaderboard Load Error"}}));
  EXPECT_TRUE(me->showing("No user in database"));
  EXPECT_FALSE(me->app().runtime().exitRequested());

  // Nothing failed was kept: with the storage back the next request asks and loads.
  store.mendGameTables();
  // The same board as the one that just failed: had the error been kept like a good answer, no new
  // request would go out.
  me->calls.showLeaderboards("alltime");
  me->settle();
  // 2000 and not 3000, since the upload of 3000 was among the failed requests.
  EXPECT_EQ(me->boards.back()["leaderboards"]["leaderboardData"][0]["score"], 2000);
}

TEST_F(NetworkCallsWire, TheSupportPageReadsTheGamesUserInformation) {
  auto me = install("acct-1");
  const std::string url = me->calls.supportPageUrl();
  // rfind with position 0 can match only at the start, so this checks that the page lies under the
  // configured server address.
  ASSERT_EQ(url.rfind(tap->baseUrl(), 0), 0u);
  // The address is cut off and the rest asked of the server directly, with the query just as the
  // game built it.
  const auto page = server->get(url.substr(tap->baseUrl().size()));
  ASSERT_EQ(page.status, 200) << page.body;
  // The link by which the page hands control back: the scheme comes from the game's settings and
  // has to survive the way through the server.
  EXPECT_NE(page.body.find("href=\"" + me->game.settings.supportCloseScheme + ":close\""), std::string::npos);
  // Version 0.1.0 with its dots written as %2E: the page shows the value in its percent-encoded
  // form.
  EXPECT_NE(page.body.find("<th>buildVersion</th><td>0%2E1%2E0</td>"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("<th>resolution</th>"), std::string::npos);
}

}  // namespace
}  // namespace dn7::game

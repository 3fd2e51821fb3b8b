// The stores on a real SQLite file: ranks against a plain count, the year of period
// keys, migration, and what the collector keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "server/core/collector.h"
#include "server/core/dashboard.h"
#include "server/core/game_store.h"
#include "server/core/schema.h"

namespace dn7::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 2026-06-15 12:00 UTC; game-zone day key 165, week 23, month 6.
constexpr std::int64_t kNow = 1781524800;

// Gives each test a migrated SQLite database in its own folder. The folder name joins the process
// id and the test name, so test processes running side by side do not share files.
class Stores : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dn7-store-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run leaves its folder behind and process ids come round again, so old rows are
    // cleared before the file is opened.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto db = openDatabase((dir_ / "s.sqlite").string());
    // A fatal failure here makes gtest skip the test body but still run TearDown, which copes with
    // a null db_.
    ASSERT_TRUE(db) << db.error().message;
    db_ = std::move(db.value());
    ASSERT_TRUE(migrate(*db_));
  }
  void TearDown() override {
    // The database goes before its folder, so no files are removed from under open connections. A
    // store built in a test body refers to *db_ and is already gone by now.
    db_.reset();
    fs::remove_all(dir_);
  }
  // The lease lasts for this one statement. A failed statement comes back inside the result, and
  // callers that use value() at once count on success.
  DbRows query(const Sql& sql, const std::vector<DbValue>& p = {}) {
    auto lease = db_->acquire();
    return lease.value()->run(sql, p);
  }
  fs::path dir_;
  std::unique_ptr<Database> db_;
};

// Builds the smallest upload the tests need. Without `daily` it carries no daily score, which is
// different from a daily score of 0. MigratesAnOlderDatabaseAndRefusesANewerOne reads the "{}"
// back.
Upload upload(const std::string& id, std::int64_t credits, std::optional<PeriodScore> daily = {}) {
  Upload u;
  u.app = "app";
  u.accountId = id;
  u.credits = credits;
  u.userData = "{}";
  u.avatar = "\"0\"";
  u.daily = daily;
  return u;
}

// Applies random uploads, merges and deletes to the store and to two plain maps, then compares
// ranks. The seed is fixed, so a failure repeats.
TEST_F(Stores, RanksMatchAPlainCountThroughUploadsMergesAndDeletes) {
  GameStore store(*db_, "secret");
  std::mt19937_64 rng(11);
  std::map<std::string, std::int64_t> alltime, daily;
  for (int step = 0; step < 1500; ++step) {
    // 1500 steps over 120 ids touch each id about 12 times, so uploads often overwrite and deletes
    // and merges often find a record.
    std::string id = "u" + std::to_string(rng() % 120);
    // One roll of 20 picks the step: 0 deletes a known id (an unknown one is uploaded instead), 1
    // may merge, and anything below 10 carries a daily score.
    int what = static_cast<int>(rng() % 20);
    if (what == 0 && alltime.count(id)) {
      ASSERT_TRUE(store.deleteUser("app", id));
      alltime.erase(id);
      daily.erase(id);
      continue;
    }
    // Odd steps draw from -125 to 874, where ties are common; even steps from -1.25 to nearly 8.75
    // thousand million, past 32 bits. The remainder is cast to signed before the subtraction, so
    // negative totals survive.
    std::int64_t span = step % 2 ? 500 : 5'000'000'000LL;
    std::int64_t score = static_cast<std::int64_t>(rng() % (2 * span)) - span / 4;
    std::optional<PeriodScore> d;
    if (what < 10) d = PeriodScore{165, score / 3};
    Upload u = upload(id, score, d);
    std::string old = "u" + std::to_string(rng() % 120);
    // `old` may be an id the store has never seen. The upload must succeed all the same, and the
    // maps then lose nothing.
    if (what == 1 && old != id) u.oldAccountId = old;
    ASSERT_TRUE(store.upload(u, kNow));
    if (u.oldAccountId && alltime.count(old)) {
      if (!d && daily.count(old) && !daily.count(id)) daily[id] = daily[old];
      alltime.erase(old);
      daily.erase(old);
    }
    // The last upload counts, not the best: a lower score replaces a higher one. An upload without
    // a daily score leaves the earlier daily score standing.
    alltime[id] = score;
    if (d) daily[id] = d->score;
  }
  // Counts strictly higher scores, so equal scores share a rank: among 9, 7, 7 and 3 both sevens
  // rank 2 and the 3 ranks 4. An empty `self` leaves nobody out, since the ids here start with
  // "u".
  auto above = [](const std::map<std::string, std::int64_t>& m, std::int64_t s, const std::string& self) {
    std::int64_t n = 0;
    for (const auto& [id, v] : m) n += id != self && v > s;
    return n;
  };
  for (int i = 0; i < 200; ++i) {
    // Even probes range over large values; odd ones fall between -200 and 999, among the crowded
    // small scores, where a miscounted tie would show.
    std::int64_t probe = static_cast<std::int64_t>(rng() % 6'000'000'000LL) - 1'000'000'000LL;
    if (i % 2) probe = static_cast<std::int64_t>(rng() % 1200) - 200;
    auto r = store.rankOf("app", "nobody", probe);
    ASSERT_TRUE(r);
    ASSERT_EQ(r.value(), 1 + above(alltime, probe, "")) << probe;
  }
  for (const auto& [id, v] : daily) {
    auto r = store.categoryRank("app", id, Category::daily, std::nullopt, kNow);
    ASSERT_TRUE(r);
    ASSERT_EQ(r.value(), 1 + above(daily, v, id)) << id;
  }
  // The limit of 1000 exceeds the 120 possible ids, so the board holds every player, and a row
  // left by a delete or merge would make it too long. The order among equal scores is left open.
  auto board = store.leaderboard("app", Category::alltime, kNow, 1000);
  ASSERT_TRUE(board);
  EXPECT_EQ(board->size(), alltime.size());
  for (std::size_t i = 1; i < board->size(); ++i) EXPECT_GE(board.value()[i - 1].score, board.value()[i].score);
}

// Uploads from many threads are committed together by the one writer, their rank
// count changes summed per transaction; a request that fails inside such a batch (a
// write to a missing table) is undone alone and takes no upload with it.
TEST_F(Stores, RanksStayExactWhenConcurrentUploadsShareACommit) {
  GameStore store(*db_, "secret");
  constexpr int kThreads = 8, kEach = 150;
  // One slot per player. Threads write disjoint slots and the main thread reads them only after
  // the joins, so no lock is needed. The first ten rounds of a thread replace its zeros.
  std::vector<std::int64_t> last(kThreads * 10, 0);
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  static const Sql kBad{"INSERT INTO no_such_table VALUES ($1)"};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::mt19937_64 rng(t);
      for (int i = 0; i < kEach; ++i) {
        // Each thread owns its ten players and uploads each of them first.
        int who = t * 10 + (i < 10 ? i : static_cast<int>(rng() % 10));
        std::int64_t score = static_cast<std::int64_t>(rng() % 100000) - 1000;
        // Failures are counted because a fatal assertion inside the lambda would end only that
        // lambda, not the test.
        if (!store.upload(upload("c" + std::to_string(who), score, PeriodScore{165, score / 2}), kNow)) ++failed;
        last[who] = score;
        // True for 22 of a thread's 150 rounds, so 176 failing transactions mix with the 1200
        // uploads.
        if (i % 7 == 0) {
          auto s = inWriteTransaction(*db_, [&](DbConnection& c) -> DbStatus {
            auto r = c.run(kBad, {std::int64_t{1}});
            if (!r) return r.error();
            return Unit{};
          });
          // The test is the other way round here: success of the bad insert is the failure.
          if (s) ++failed;
        }
      }
    });
  for (auto& th : threads) th.join();
  ASSERT_EQ(failed.load(), 0);
  // The ends are known beforehand: scores run from -1000 to 98999, so -2000 must rank 81, below
  // all 80 players, and 200000 must rank 1.
  for (std::int64_t probe : {-2000LL, -1LL, 0LL, 500LL, 25000LL, 50000LL, 99000LL, 200000LL}) {
    std::int64_t above = 0;
    for (std::int64_t v : last) above += v > probe;
    ASSERT_EQ(store.rankOf("app", "nobody", probe).value(), 1 + above) << probe;
  }
  for (int who = 0; who < kThreads * 10; ++who) {
    std::int64_t above = 0;
    // Halves are compared, not totals, because the daily score was stored as score / 2: totals 7
    // and 6 differ but tie at 3.
    for (int o = 0; o < kThreads * 10; ++o) above += o != who && last[o] / 2 > last[who] / 2;
    ASSERT_EQ(store.categoryRank("app", "c" + std::to_string(who), Category::daily, std::nullopt, kNow).value(),
              1 + above);
  }
}

// An upload names its period by a key without a year, so the server picks the year from its own
// clock. The game zone is eight hours behind UTC.
TEST_F(Stores, PeriodKeysBelongToTheNearestYear) {
  // Game-zone 2027-01-01 02:00 (day key 0, week 0, month 1).
  const std::int64_t newYear = 1798761600 + 10 * 3600;
  // Day 364 arriving two hours into 2027 belongs to 2026, since 2027's day 364 is almost a year
  // off. Day 0 arriving at 23:00 on 31 December, as from a clock running ahead, already belongs to
  // 2027. Days and weeks count from 0, months from 1.
  struct Case {
    Category c;
    int key;
    std::int64_t now;
    const char* board;
  } cases[] = {
      {Category::daily, 165, kNow, "app/d/2026/165"},   {Category::daily, 364, newYear, "app/d/2026/364"},
      {Category::daily, 0, newYear, "app/d/2027/0"},    {Category::daily, 0, newYear - 3 * 3600, "app/d/2027/0"},
      {Category::weekly, 52, newYear, "app/w/2026/52"}, {Category::monthly, 12, newYear, "app/m/2026/12"},
      {Category::monthly, 1, newYear - 3 * 3600, "app/m/2027/1"}, {Category::monthly, 6, kNow, "app/m/2026/6"},
  };
  for (const Case& c : cases) EXPECT_EQ(GameStore::uploadedBoard("app", c.c, c.key, c.now), c.board) << c.board;
  EXPECT_EQ(GameStore::currentBoard("app", Category::daily, kNow), "app/d/2026/165");
  EXPECT_EQ(GameStore::currentBoard("app", Category::weekly, kNow), "app/w/2026/23");
}

TEST_F(Stores, MigratesAnOlderDatabaseAndRefusesANewerOne) {
  GameStore store(*db_, "s");
  ASSERT_TRUE(store.upload(upload("kept", 5), kNow));
  // Back to version 1: the collector's tables gone.
  {
    auto lease = db_->acquire();
    // Lowering the version alone would leave these tables in place, and the later query on
    // an_events would prove nothing about the migration.
    for (const char* t : {"an_devices", "an_sessions", "an_activity", "an_events", "an_crashes", "an_merges",
                          "an_last_bulk"})
      ASSERT_TRUE(lease.value()->execScript(std::string("DROP TABLE ") + t));
    ASSERT_TRUE(lease.value()->execScript("UPDATE meta SET value = '1' WHERE key = 'schema_version'"));
  }
  ASSERT_TRUE(migrate(*db_));
  auto lease = db_->acquire();
  EXPECT_EQ(schemaVersion(*lease.value()).value(), kSchemaVersion);
  EXPECT_TRUE(lease.value()->execScript("SELECT count(*) FROM an_events"));
  // The "{}" written by upload() before the downgrade shows that migrating keeps the players'
  // records.
  EXPECT_EQ(store.userData("app", "kept").value(), "{}");
  ASSERT_TRUE(lease.value()->execScript("UPDATE meta SET value = '99' WHERE key = 'schema_version'"));
  // A version above kSchemaVersion must be an error, not a silent success. The message is tested
  // only for the word "newer".
  auto newer = migrate(*db_);
  ASSERT_FALSE(newer);
  EXPECT_NE(newer.error().message.find("newer"), std::string::npos);
}

// A database that a version 3 server left (scores keyed by board first, an index by
// user) keeps every score, rank and merge through the change of the scores' key, and
// takes uploads afterwards.
TEST_F(Stores, ScoresKeepTheirRanksWhenTheirKeyChangesToAccountFirst) {
  // Uses a second file because SetUp has already brought db_ to the current version. It lies in
  // dir_, so TearDown removes it too.
  auto opened = openDatabase((dir_ / "v3.sqlite").string());
  ASSERT_TRUE(opened) << opened.error().message;
  std::unique_ptr<Database> db = std::move(opened.value());
  ASSERT_TRUE(migrate(*db, 3));
  // SQLite's automatic index for a primary key has no SQL text, so the NULL test leaves it out and
  // lists only indexes made by a statement.
  static const Sql kIndexes{"SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'scores' "
                            "AND sql IS NOT NULL ORDER BY name"};
  // Origin 'pk' picks the index behind the primary key, and its columns are joined in key order,
  // which is what the migration changes.
  static const Sql kKeyColumns{
      "SELECT group_concat(i.name, ',') FROM pragma_index_list('scores') AS l, pragma_index_info(l.name) AS i "
      "WHERE l.origin = 'pk'"};
  // Joins the first column of the rows with spaces, so a whole list of indexes can be compared as
  // one string.
  auto one = [&](const Sql& q) {
    auto lease = db->acquire();
    auto r = lease.value()->run(q, {});
    EXPECT_TRUE(r) << r.error().message;
    std::string out;
    for (const DbRow& row : r.value()) out += (out.empty() ? "" : " ") + row.text(0);
    return out;
  };
  // Confirms the old layout first; without it the same checks after the migration could pass with
  // nothing changed.
  ASSERT_EQ(one(kIndexes), "scores_rank scores_user");
  ASSERT_EQ(one(kKeyColumns), "board,account_id");

  GameStore store(*db, "secret");
  std::map<std::string, std::int64_t> alltime, daily;
  for (int i = 0; i < 40; ++i) {
    std::string id = "m" + std::to_string(i);
    // The remainders repeat every 23 players, so m0 and m23 both get -5.
    alltime[id] = (i * 37) % 23 - 5;  // ties and negative totals
    std::optional<PeriodScore> d;
    // Ids divisible by 3 get no daily score, which leaves 26 of the 40 with one. m2 gets 2, the
    // value read back after the migration.
    if (i % 3) daily[id] = i % 5, d = PeriodScore{165, i % 5};
    ASSERT_TRUE(store.upload(upload(id, alltime[id], d), kNow));
  }
  Upload merge = upload("m1", 100);  // m0's record folds into m1
  merge.oldAccountId = "m0";
  ASSERT_TRUE(store.upload(merge, kNow));
  alltime.erase("m0");
  alltime["m1"] = 100;
  // The map supplies only the ids; the ranks come from the store, so the same call before and
  // after the migration shows any shift.
  auto ranks = [&](Category c, const std::map<std::string, std::int64_t>& m) {
    std::map<std::string, std::int64_t> out;
    for (const auto& [id, _] : m) out[id] = store.categoryRank("app", id, c, std::nullopt, kNow).value();
    return out;
  };
  // Compares ids in board order, so players with equal scores must also keep their order when the
  // key's columns swap.
  auto boardIds = [&](Category c) {
    std::vector<std::string> ids;
    auto rows = store.leaderboard("app", c, kNow, 100);
    EXPECT_TRUE(rows);
    for (const BoardRow& r : rows.value()) ids.push_back(r.accountId);
    return ids;
  };
  // Taken before migrate(), since these are the expected values afterwards. The boards hold 39
  // all-time rows, m0 being merged away, and 26 daily rows.
  const auto alltimeRanks = ranks(Category::alltime, alltime), dailyRanks = ranks(Category::daily, daily);
  const auto alltimeBoard = boardIds(Category::alltime), dailyBoard = boardIds(Category::daily);
  ASSERT_EQ(alltimeBoard.size(), alltime.size());
  ASSERT_EQ(dailyBoard.size(), daily.size());

  // The store and its database stay open across the change, so statements already run on the old
  // layout must work on the new one.
  ASSERT_TRUE(migrate(*db));
  {
    auto lease = db->acquire();
    EXPECT_EQ(schemaVersion(*lease.value()).value(), kSchemaVersion);
  }
  // With account_id leading the key, lookups by account can use the key itself, so scores_user is
  // no longer needed.
  EXPECT_EQ(one(kIndexes), "scores_rank");
  EXPECT_EQ(one(kKeyColumns), "account_id,board");
  EXPECT_EQ(ranks(Category::alltime, alltime), alltimeRanks);
  EXPECT_EQ(ranks(Category::daily, daily), dailyRanks);
  EXPECT_EQ(boardIds(Category::alltime), alltimeBoard);
  EXPECT_EQ(boardIds(Category::daily), dailyBoard);
  EXPECT_EQ(store.userScores("app", "m2", kNow).value()->daily, 2);
  // A merged account is not an error: the call succeeds and holds an empty optional.
  EXPECT_EQ(store.userData("app", "m0").value(), std::nullopt);

  // Uploads, a merge and a delete on the new key keep the ranks exact.
  ASSERT_TRUE(store.upload(upload("m5", 1000, PeriodScore{165, 9}), kNow));
  // m7 has a daily 2 and m8 a daily 3. The merge does not take the higher one, so `daily` keeps 2
  // for m7 and merely loses m8.
  Upload again = upload("m7", -50);
  again.oldAccountId = "m8";  // both have daily scores: m7 keeps its own
  ASSERT_TRUE(store.upload(again, kNow));
  ASSERT_TRUE(store.deleteUser("app", "m10").value());
  alltime["m5"] = 1000, daily["m5"] = 9;
  alltime["m7"] = -50;
  for (auto* m : {&alltime, &daily}) m->erase("m8"), m->erase("m10");
  // After the new writes the old snapshots no longer apply, so ranks are counted afresh from the
  // maps, with ties sharing a rank.
  for (auto [cat, m] : {std::pair{Category::alltime, &alltime}, std::pair{Category::daily, &daily}})
    for (const auto& [id, v] : *m) {
      std::int64_t above = 0;
      for (const auto& [o, w] : *m) above += o != id && w > v;
      EXPECT_EQ(store.categoryRank("app", id, cat, std::nullopt, kNow).value(), 1 + above) << id;
    }
  // m8 and m10 both had daily scores, so 24 rows remain; a row left behind by the merge or delete
  // would show here.
  EXPECT_EQ(store.leaderboard("app", Category::daily, kNow, 100).value().size(), daily.size());
}

// The one app key that the collector in send() accepts.
const std::string kKey = "b17eaa5bddc12ceb6af1b2814ac4220ad7b04747";

class CollectorStore : public Stores {
 protected:
  // Hands a request straight to a Collector, with no network. Each call builds a new one, so
  // whatever must last between requests, such as an open session or the last bulk, has to come
  // from the database. The clock stands at kNow, and an empty body makes the request a GET.
  Response send(const std::string& path, const std::string& query, const std::string& body = "") {
    Collector c(*db_, CollectorOptions{{kKey}}, [] { return kNow; });
    Request r;
    r.method = body.empty() ? "GET" : "POST";
    r.path = path;
    r.query = query;
    r.body = body;
    return c.handle(r);
  }
  // Counts a table's rows. The name goes into the SQL text as it is, so pass only a table name
  // written in the test.
  std::int64_t count(const std::string& table) {
    // Statements are cached by address, so each text gets one lasting Sql.
    static std::map<std::string, std::unique_ptr<std::pair<std::string, Sql>>> stmts;
    auto& slot = stmts[table];
    if (!slot) {
      slot = std::make_unique<std::pair<std::string, Sql>>("SELECT count(*) FROM " + table, Sql{nullptr});
      // Set only once the pair is in its final place on the heap, because the pointer refers to
      // the string beside it. Both last as long as the static map.
      slot->second.sqlite = slot->first.c_str();
    }
    return query(slot->second).value().front().integer(0);
  }
};

// The JSON goes in without percent-encoding, so it must not contain '&', '%' or '+', which mean
// something else in a form body.
std::string bulkOf(const json& requests) { return "requests=" + requests.dump(); }

TEST_F(CollectorStore, StoresEveryFieldOfEachRequestKind) {
  // "dev%201" decodes to "dev 1", the id that the bulk below writes plainly; both forms must reach
  // the same device.
  const std::string q = "app_key=" + kKey + "&device_id=dev%201";
  ASSERT_EQ(send("/i", q + "&begin_session=1&token_session=1&metrics=%7B%22_os%22%3A%22Linux%22%7D"
                           "&user_details=%7B%22name%22%3A%22Ann%22%7D").body,
            "{\"result\":\"Success\"}");
  // Sent twice on purpose: single requests are not taken for retries as bulks are, so the two tens
  // add up to 20.
  ASSERT_EQ(send("/i", q + "&session_duration=10").status, 200);
  ASSERT_EQ(send("/i", q + "&session_duration=10").status, 200);
  // Decoding runs in two stages: "%5Cn" becomes the JSON escape for a line break, and '+' becomes
  // a space.
  ASSERT_EQ(send("/i", q + "&crash=%7B%22_name%22%3A%22boom%22%2C%22_error%22%3A%22boom%5Cnat+x%22%7D").status, 200);
  // The second request has no app_key and relies on the one in the bulk's query. Its own
  // timestamp, a minute before the server's clock, becomes the session's last_at.
  json bulk = json::array({{{"app_key", kKey}, {"device_id", "dev 1"},
                            {"events", {{{"key", "Ads:_ALL"}, {"count", 2}, {"sum", 1.5}, {"dur", 3},
                                         {"segmentation", {{"errors", "No Ad Available"}}}}}}},
                           {{"device_id", "dev 1"}, {"end_session", 1}, {"timestamp", std::to_string(kNow - 60)}}});
  ASSERT_EQ(send("/i/bulk", "app_key=" + kKey, bulkOf(bulk)).status, 200);
  // No request has come from "dev 0", yet the merge is still recorded.
  ASSERT_EQ(send("/i", q + "&old_device_id=dev%200").status, 200);

  static const Sql devices{"SELECT metrics, user_details FROM an_devices WHERE device_id = 'dev 1'"};
  auto d = query(devices).value();
  ASSERT_EQ(d.size(), 1u);
  // Parsed before comparing, so spacing and key order in the stored text do not matter.
  EXPECT_EQ(json::parse(d[0].text(0)), json({{"_os", "Linux"}}));
  EXPECT_EQ(json::parse(d[0].text(1)), json({{"name", "Ann"}}));
  static const Sql sessions{"SELECT duration, ended, last_at, metrics FROM an_sessions"};
  auto s = query(sessions).value();
  // One row shows that the durations and the end were applied to the session already begun.
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].integer(0), 20);
  EXPECT_EQ(s[0].integer(1), 1);
  EXPECT_EQ(s[0].integer(2), kNow - 60);
  static const Sql events{"SELECT key, count, sum, dur, segmentation, day FROM an_events"};
  auto e = query(events).value();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].text(0), "Ads:_ALL");
  EXPECT_EQ(e[0].integer(1), 2);
  EXPECT_DOUBLE_EQ(e[0].real(2), 1.5);
  EXPECT_DOUBLE_EQ(e[0].real(3), 3);
  EXPECT_EQ(json::parse(e[0].text(4)), json({{"errors", "No Ad Available"}}));
  EXPECT_EQ(e[0].text(5), "2026-06-15");
  static const Sql crashes{"SELECT name, error FROM an_crashes"};
  auto c = query(crashes).value();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].text(0), "boom");
  EXPECT_EQ(c[0].text(1), "boom\nat x");
  EXPECT_EQ(count("an_merges"), 1);
}

// Follows the row count through 3, 3, 4 and 5. The two equal "A" requests in the first bulk both
// count, so a repeat is recognised against the previous bulk and not by equal content alone.
TEST_F(CollectorStore, ARetriedBulkIsStoredOnce) {
  auto event = [](const char* key) {
    return json{{"app_key", kKey}, {"device_id", "d"}, {"events", {{{"key", key}, {"count", 1}}}}};
  };
  json first = json::array({event("A"), event("A"), event("B")});
  ASSERT_EQ(send("/i/bulk", "app_key=" + kKey, bulkOf(first)).status, 200);
  // The answer was lost: the same bulk again, percent-encoded this time.
  std::string encoded = first.dump();
  std::string escaped;
  // The unsigned type matters: isalnum is undefined for negative values, and "%02X" would print
  // too many digits. The buffer fits '%', two digits and the closing zero, so '[' becomes "%5B".
  for (unsigned char ch : encoded) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%%%02X", ch);
    escaped += std::isalnum(ch) ? std::string(1, static_cast<char>(ch)) : std::string(buf);
  }
  // The body's bytes differ from the first sending but decode to the same requests, so nothing is
  // added.
  ASSERT_EQ(send("/i/bulk", "app_key=" + kKey, "requests=" + escaped).status, 200);
  EXPECT_EQ(count("an_events"), 3);
  // A retry with requests recorded since appended: only those are new.
  json retry = first;
  retry.push_back(event("C"));
  ASSERT_EQ(send("/i/bulk", "app_key=" + kKey, bulkOf(retry)).status, 200);
  EXPECT_EQ(count("an_events"), 4);
  // The next bulk after a success starts with other requests and is stored whole.
  ASSERT_EQ(send("/i/bulk", "app_key=" + kKey, bulkOf(json::array({event("A")}))).status, 200);
  // This "A" equals the first request of the last bulk, A A B C, but the bulk does not repeat that
  // whole list, so it is stored.
  EXPECT_EQ(count("an_events"), 5);
}

TEST_F(CollectorStore, RefusesUnknownKeysAndMalformedRequestsWhole) {
  json okRequest = {{"device_id", "d"}, {"events", {{{"key", "A"}}}}};
  // A missing key gives 400, an unknown one 401. In the bulks with one bad request the good one
  // comes first, so storing requests as they are read would leave rows behind. The 200 brackets
  // are balanced, so that bulk is refused for depth and not for syntax.
  struct Case {
    const char* name;
    std::string path, query, body;
    int status;
  } cases[] = {
      {"unknown key", "/i", "app_key=0000&device_id=d&begin_session=1", "", 401},
      {"no key", "/i", "device_id=d&begin_session=1", "", 400},
      {"no device", "/i", "app_key=" + kKey + "&begin_session=1", "", 400},
      {"events not JSON", "/i", "app_key=" + kKey + "&device_id=d&events=%5Bx", "", 400},
      {"event without key", "/i", "app_key=" + kKey + "&device_id=d&events=%5B%7B%7D%5D", "", 400},
      {"bad duration", "/i", "app_key=" + kKey + "&device_id=d&session_duration=ten", "", 400},
      {"repeated name that is not UTF-8", "/i", "app_key=" + kKey + "&device_id=d&%FF=1&%FF=2", "", 400},
      {"bulk with unknown inner key", "/i/bulk", "app_key=" + kKey,
       bulkOf(json::array({okRequest, {{"app_key", "ffff"}, {"device_id", "d"}}})), 401},
      {"bulk with a bad request", "/i/bulk", "app_key=" + kKey,
       bulkOf(json::array({okRequest, {{"device_id", "d"}, {"events", "nope"}}})), 400},
      {"bulk not a list", "/i/bulk", "app_key=" + kKey, "requests=%7B%7D", 400},
      {"bulk unknown key", "/i/bulk", "app_key=1234", bulkOf(json::array({okRequest})), 401},
      {"bulk too deep", "/i/bulk", "app_key=" + kKey, "requests=" + std::string(200, '[') + std::string(200, ']'), 400},
  };
  for (const Case& c : cases) {
    Response r = send(c.path, c.query, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    // The refusal must itself be valid JSON. nlohmann's dump throws by default on bytes that are
    // not UTF-8, so the %FF case shows that an answer can still be built.
    EXPECT_TRUE(json::parse(r.body).contains("message")) << c.name;
  }
  // The cases share one database, so these counts after the loop cover all of them.
  EXPECT_EQ(count("an_events"), 0);
  EXPECT_EQ(count("an_sessions"), 0);
  EXPECT_EQ(count("an_devices"), 0);
}

TEST_F(CollectorStore, DashboardAnswersOthersOnlyWithTheToken) {
  ASSERT_EQ(send("/i", "app_key=" + kKey + "&device_id=secret-device-42&begin_session=1"
                       "&crash=%7B%22_error%22%3A%22%3Cscript%3Ealert(1)%3C%2Fscript%3E%22%7D").status, 200);
  // `token` is the one the dashboard is set up with; the request's own token stays the same in
  // every call.
  auto ask = [&](bool loopback, const std::string& token, const std::string& path = "/dashboard") {
    Dashboard d(*db_, DashboardOptions{token, 30}, [] { return kNow; });
    Request r;
    r.method = "GET";
    r.path = path;
    r.loopback = loopback;
    r.query = "token=the-right-token-123";
    return d.handle(r);
  };
  // With no token set up, a caller from elsewhere gets 403 whatever it sends; with a different one
  // set up it gets 401. Loopback callers need none.
  EXPECT_EQ(ask(false, "").status, 403);
  EXPECT_EQ(ask(false, "another-token-4567").status, 401);
  EXPECT_EQ(ask(false, "the-right-token-123").status, 200);
  Response page = ask(true, "");
  ASSERT_EQ(page.status, 200);
  // The page may show a device only by its short hash, never by the id it sent.
  EXPECT_EQ(page.body.find("secret-device-42"), std::string::npos);
  EXPECT_NE(page.body.find(shortHash("secret-device-42")), std::string::npos);
  // Holds for the whole page, so a plain "<script>" tag in the dashboard's own markup would fail
  // here too.
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  EXPECT_NE(page.body.find("&lt;script&gt;"), std::string::npos);
  json j = json::parse(ask(true, "", "/dashboard.json").body);
  // The whole answer is compared, so a new field needs a change here. The crash adds nothing to
  // `events`.
  EXPECT_EQ(j, json::parse(R"({"days":[{"date":"2026-06-15","sessions":1,"devices":1,"events":{}}]})"));
}

}  // namespace
}  // namespace dn7::server

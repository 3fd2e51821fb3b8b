/*
 * Stores users, their scores per board and the rank counts from which a rank is computed without
 * reading the scores above it. The counts must match the score rows, so the writes collect each
 * change of a score in a RankDeltas and, as the last step of the body, hand it to the transaction,
 * which writes the sum before it commits. On PostgreSQL an upload without a merge takes a shorter
 * way and leaves the whole job to the schema's dn7_upload. Reads borrow a connection, build the
 * board's name and query it. That name ("App/a" or "App/d/2025/31") links the scores to their
 * counts, so reads and writes must spell it alike.
 */
#include "server/core/game_store.h"

#include <openssl/hmac.h>

#include "common/game_zone_clock.h"
#include "server/core/rank_index.h"

namespace dn7::server {

std::optional<Category> parseCategory(std::string_view t) {
  if (t == "alltime") return Category::alltime;
  if (t == "daily") return Category::daily;
  if (t == "weekly") return Category::weekly;
  if (t == "monthly") return Category::monthly;
  return std::nullopt;
}

namespace {

// alias and created_at are missing from the update list on purpose: the first upload sets them and
// later ones leave them alone. $8 serves as both times on insert and as updated_at alone on
// update.
const Sql kUpsertUser{
    "INSERT INTO users (app, account_id, alias, username, avatar, credits, user_data, created_at, updated_at) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $8) ON CONFLICT (app, account_id) DO UPDATE SET "
    "username = excluded.username, avatar = excluded.avatar, credits = excluded.credits, "
    "user_data = excluded.user_data, updated_at = excluded.updated_at"};
// SQLite has no FOR UPDATE and needs none, because its write transaction already holds the only
// write lock. In PostgreSQL the clause keeps other writers off this user until the transaction
// ends.
const Sql kLockUser{"SELECT created_at FROM users WHERE app = $1 AND account_id = $2",
                    "SELECT created_at FROM users WHERE app = $1 AND account_id = $2 FOR UPDATE"};
// The smaller of two values is min(a, b) in SQLite, but in PostgreSQL min is only an aggregate,
// hence LEAST.
const Sql kKeepEarliest{"UPDATE users SET created_at = min(created_at, $3) WHERE app = $1 AND account_id = $2",
                        "UPDATE users SET created_at = LEAST(created_at, $3) WHERE app = $1 AND account_id = $2"};
const Sql kDeleteUserRow{"DELETE FROM users WHERE app = $1 AND account_id = $2"};
const Sql kGetScore{"SELECT score FROM scores WHERE board = $1 AND account_id = $2"};
// The new score replaces the old one even when it is lower; no best score is kept.
const Sql kPutScore{
    "INSERT INTO scores (board, app, account_id, score) VALUES ($1, $2, $3, $4) "
    "ON CONFLICT (board, account_id) DO UPDATE SET score = excluded.score"};
// PostgreSQL only, for an upload inside a longer transaction (one that merges an old
// account, or the seeding's batches): all boards of it in one statement. The CTE's
// select sees the rows as they were before the insert of the same statement.
const Sql kPutScores{
    "",
    "WITH input AS (SELECT * FROM unnest($1::text[], $2::bigint[]) AS t(board, score)), "
    "old AS (SELECT s.board, s.score FROM scores s JOIN input i ON s.board = i.board "
    "WHERE s.account_id = $3 FOR UPDATE OF s), "
    "up AS (INSERT INTO scores (board, app, account_id, score) SELECT board, $4, $3, score FROM input "
    "ON CONFLICT (board, account_id) DO UPDATE SET score = excluded.score WHERE scores.score <> excluded.score) "
    "SELECT board, score FROM old"};
// PostgreSQL only: every count change of a transaction in one statement, in key order.
const Sql kAddCounts{
    "",
    "INSERT INTO rank_counts (board, level, bucket, shard, n) "
    "SELECT board, level, bucket, $5, n FROM unnest($1::text[], $2::int[], $3::bigint[], $4::bigint[]) "
    "AS t(board, level, bucket, n) ORDER BY board, level, bucket "
    "ON CONFLICT (board, level, bucket, shard) DO UPDATE SET n = rank_counts.n + excluded.n"};
// PostgreSQL only: a whole upload without a merge (the schema's dn7_upload).
const Sql kUploadOne{
    "",
    "SELECT dn7_upload($1, $2, $3, $4, $5, $6, $7, $8, $9::text[], $10::bigint[], $11)"};
const Sql kUserBoards{"SELECT board, score FROM scores WHERE app = $1 AND account_id = $2"};
const Sql kDeleteScore{"DELETE FROM scores WHERE board = $1 AND account_id = $2"};
// Changes only the owner. A board holds one row per account, so the caller must first make sure
// that the new owner has none on it.
const Sql kMoveScore{"UPDATE scores SET account_id = $3 WHERE board = $1 AND account_id = $2"};
// Adds to the stored count, so a negative $4 takes away. The shard is $5 although it stands before
// the count in the column list.
const Sql kAddCount{
    "INSERT INTO rank_counts (board, level, bucket, shard, n) VALUES ($1, $2, $3, $5, $4) "
    "ON CONFLICT (board, level, bucket, shard) DO UPDATE SET n = rank_counts.n + excluded.n"};
// Adds up one range of buckets per level, each without its lower end and with its upper one; a
// range whose ends are equal adds nothing. UNION ALL matters, as a plain UNION would drop equal
// counts. No shard is named, so the rows of all shards are summed, and COALESCE turns the NULL of
// an empty sum into 0.
const Sql kCountAbove{
    "SELECT COALESCE(SUM(n), 0) FROM ("
    "SELECT n FROM rank_counts WHERE board = $1 AND level = 0 AND bucket > $2 AND bucket <= $3 UNION ALL "
    "SELECT n FROM rank_counts WHERE board = $1 AND level = 1 AND bucket > $4 AND bucket <= $5 UNION ALL "
    "SELECT n FROM rank_counts WHERE board = $1 AND level = 2 AND bucket > $6 AND bucket <= $7 UNION ALL "
    "SELECT n FROM rank_counts WHERE board = $1 AND level = 3 AND bucket > $8 AND bucket <= $9 UNION ALL "
    "SELECT n FROM rank_counts WHERE board = $1 AND level = 4 AND bucket > $10 AND bucket <= $11 UNION ALL "
    "SELECT n FROM rank_counts WHERE board = $1 AND level = 5 AND bucket > $12 AND bucket <= $13 UNION ALL "
    "SELECT n FROM rank_counts WHERE board = $1 AND level = 6 AND bucket > $14 AND bucket <= $15 UNION ALL "
    "SELECT n FROM rank_counts WHERE board = $1 AND level = 7 AND bucket > $16 AND bucket <= $17) AS t"};
// Equal scores are ordered by account id, so the same rows make the cut at the limit each time.
const Sql kBoard{
    "SELECT s.account_id, u.alias, u.username, u.avatar, s.score FROM scores s "
    "JOIN users u ON u.app = s.app AND u.account_id = s.account_id "
    "WHERE s.board = $1 ORDER BY s.score DESC, s.account_id LIMIT $2"};
const Sql kUserData{"SELECT user_data FROM users WHERE app = $1 AND account_id = $2"};
const Sql kByAlias{"SELECT account_id FROM users WHERE app = $1 AND alias = $2"};
const Sql kById{"SELECT account_id FROM users WHERE app = $1 AND account_id = $2"};
const Sql kSupport{"SELECT username, credits, created_at, updated_at FROM users WHERE app = $1 AND account_id = $2"};

char boardLetter(Category c) {
  switch (c) {
    case Category::daily: return 'd';
    case Category::weekly: return 'w';
    case Category::monthly: return 'm';
    default: return 'a';
  }
}

// Array literals for PostgreSQL parameters ("{"a","b"}", "{1,2}").
std::string pgTextArray(const std::vector<std::string>& v) {
  // Elements are always quoted, so commas, braces or the word NULL in a text stay plain text.
  // Inside the quotes only the quote and the backslash need a backslash: a"b becomes {"a\"b"}. An
  // empty vector gives {}.
  std::string out = "{";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char ch : v[i]) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  return out + "}";
}

template <class T>
std::string pgIntArray(const std::vector<T>& v) {
  std::string out = "{";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(v[i]);
  }
  return out + "}";
}

// PostgreSQL gets all changes in one statement as four parallel arrays, where position i of each
// describes the same counter; SQLite runs one statement per counter. A failure may leave part of
// the counts written, so the transaction must then be rolled back.
DbStatus applyDeltas(DbConnection& c, const RankDeltas& d, std::int64_t shard) {
  if (c.engine() == Engine::postgres) {
    auto entries = d.entries();
    // A transaction that changed no count skips the round trip.
    if (entries.empty()) return Unit{};
    std::vector<std::string> boards;
    std::vector<int> levels;
    std::vector<std::int64_t> buckets, counts;
    for (const auto& [k, n] : entries) {
      boards.push_back(std::get<0>(k));
      levels.push_back(std::get<1>(k));
      buckets.push_back(std::get<2>(k));
      counts.push_back(n);
    }
    auto r = c.run(kAddCounts, {pgTextArray(boards), pgIntArray(levels), pgIntArray(buckets), pgIntArray(counts), shard});
    if (!r) return r.error();
    return Unit{};
  }
  for (const auto& [k, n] : d.entries()) {
    const auto& [board, level, bucket] = k;
    if (auto r = c.run(kAddCount, {board, std::int64_t{level}, bucket, n, shard}); !r) return r.error();
  }
  return Unit{};
}

// The rank count changes of a transaction, summed over every body committed with it
// and written just before the commit. PostgreSQL writers run in parallel, so each
// connection writes its changes to a shard row of its own (two transactions at once
// rarely share one); SQLite has one writer and one row a bucket.
class PendingCounts final : public Deferred {
 public:
  RankDeltas deltas;
  DbStatus write(DbConnection& c) override { return applyDeltas(c, deltas, c.spreadSlot()); }
};
// Only the address serves as the key under which the connection finds its PendingCounts; the value
// is never read.
const char kPendingCountsKey = 0;

// A body's last step: its count changes join the transaction's.
DbStatus deferCounts(DbConnection& c, const RankDeltas& d) {
  // The first body of a transaction creates the object and later ones merge into it: three bodies
  // that each add 1 to the same counter end as one write of 3.
  c.deferred<PendingCounts>(&kPendingCountsKey, [] { return std::make_unique<PendingCounts>(); }).deltas.merge(d);
  return Unit{};
}

// The result tells failure from success and the optional inside tells "no row" from a stored 0.
// uploadIn() needs that difference, because a missing row adds to the counts while a stored 0 only
// moves.
DbResult<std::optional<std::int64_t>> scoreIn(DbConnection& c, const std::string& board, const std::string& id) {
  auto r = c.run(kGetScore, {board, id});
  if (!r) return r.error();
  if (r->empty()) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{r->front().integer(0)};
}

// Counts the scores above the given one. The query takes seventeen parameters, the board and eight
// pairs, so rankRanges() must yield exactly eight ranges in the order of levels 0 to 7.
DbResult<std::int64_t> countAbove(DbConnection& c, const std::string& board, std::int64_t score) {
  std::vector<DbValue> p{board};
  for (const RankRange& r : rankRanges(score)) {
    p.emplace_back(r.after);
    p.emplace_back(r.last);
  }
  auto r = c.run(kCountAbove, p);
  if (!r) return r.error();
  return r->empty() ? 0 : r->front().integer(0);
}

// Removes every score of a user (and the user row); the rank changes go into `d`.
DbStatus dropUser(DbConnection& c, const std::string& app, const std::string& id, RankDeltas& d) {
  // The rows are read before any is deleted, since each delete needs the board, and each count
  // change the score, that stood there. The caller must hold the user's lock so that no score
  // changes in between.
  auto boards = c.run(kUserBoards, {app, id});
  if (!boards) return boards.error();
  for (const DbRow& row : boards.value()) {
    d.add(row.text(0), row.integer(1), -1);
    if (auto r = c.run(kDeleteScore, {row.text(0), id}); !r) return r.error();
  }
  if (auto r = c.run(kDeleteUserRow, {app, id}); !r) return r.error();
  return Unit{};
}

}  // namespace

// A keyed hash, so the same account always gets the same alias under one secret, and the id cannot
// be read from it. A new secret changes only the aliases of users inserted afterwards, because the
// upsert keeps the stored one.
std::string GameStore::aliasOf(const std::string& app, const std::string& accountId) const {
  // The line break keeps the parts apart: without it "ab" with "c" and "a" with "bc" would give
  // the same alias.
  std::string msg = app + '\n' + accountId;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), mac, &len);
  static const char* hex = "0123456789abcdef";
  std::string out = "p";
  // Twelve of the 32 hash bytes become 24 hex digits, so an alias is 25 characters with its "p". A
  // byte 0xaf gives "a" from the high half, then "f" from the low one.
  for (unsigned i = 0; i < 12; ++i) {
    out += hex[mac[i] >> 4];
    out += hex[mac[i] & 15];
  }
  return out;
}

std::string GameStore::currentBoard(const std::string& app, Category c, std::int64_t now) {
  if (c == Category::alltime) return app + "/a";
  common::GameZoneDate date = common::gameZoneDate(now);
  common::PeriodKeys k = common::periodKeys(date);
  // The key's text must look like the std::to_string(key) of uploadedBoard(), without leading
  // zeros, or reads would ask for a board that uploads never fill.
  const std::string& key = c == Category::daily ? k.day : c == Category::weekly ? k.week : k.month;
  return app + '/' + boardLetter(c) + '/' + std::to_string(date.year) + '/' + key;
}

// Period keys repeat every year; an uploaded key belongs to the year that puts it
// nearest to now (a late upload of 31 December arriving on 1 January counts for the
// old year, a device clock a little ahead at new year for the new one).
std::string GameStore::uploadedBoard(const std::string& app, Category c, int key, std::int64_t now) {
  common::GameZoneDate date = common::gameZoneDate(now);
  common::PeriodKeys k = common::periodKeys(date);
  int current = std::stoi(c == Category::daily ? k.day : c == Category::weekly ? k.week : k.month);
  // Half a cycle decides the year. With the current month 1, an uploaded 12 is 11 ahead, more than
  // 6, and goes to last year; with the current month 12, an uploaded 1 goes to next year. A
  // distance of exactly half, such as month 7 seen from month 1, stays in the current year.
  int half = c == Category::daily ? 183 : c == Category::weekly ? 26 : 6;
  int year = date.year;
  if (key - current > half) --year;
  if (current - key > half) ++year;
  return app + '/' + boardLetter(c) + '/' + std::to_string(year) + '/' + std::to_string(key);
}

// The all-time board is always there, a period's only if the upload carries it. The letters keep
// the names distinct, which kPutScores relies on: PostgreSQL refuses an upsert that meets the same
// row twice in one statement.
std::vector<std::pair<std::string, std::int64_t>> GameStore::boardsOf(const Upload& u, std::int64_t now) {
  std::vector<std::pair<std::string, std::int64_t>> boards{{u.app + "/a", u.credits}};
  if (u.daily) boards.emplace_back(uploadedBoard(u.app, Category::daily, u.daily->key, now), u.daily->score);
  if (u.weekly) boards.emplace_back(uploadedBoard(u.app, Category::weekly, u.weekly->key, now), u.weekly->score);
  if (u.monthly)
    boards.emplace_back(uploadedBoard(u.app, Category::monthly, u.monthly->key, now), u.monthly->score);
  return boards;
}

DbStatus GameStore::upload(const Upload& u, std::int64_t now) {
  // An old id equal to the account's own counts as no merge, so such an upload still takes the
  // short way.
  if (db_.engine() == Engine::postgres && !(u.oldAccountId && *u.oldAccountId != u.accountId)) {
    // One statement, one round trip, its own transaction.
    std::vector<std::string> names;
    std::vector<std::int64_t> values;
    for (auto& [board, score] : boardsOf(u, now)) {
      names.push_back(std::move(board));
      values.push_back(score);
    }
    std::vector<DbValue> params{u.app, u.accountId, aliasOf(u.app, u.accountId), u.username, u.avatar,
                                u.credits, u.userData, now, pgTextArray(names), pgIntArray(values)};
    return db_.writeStatement([&](DbConnection& c) -> DbStatus {
      // A retry runs this body again, perhaps on another connection. Cutting back to the ten fixed
      // values drops the slot of the earlier attempt, so the statement always gets eleven
      // parameters; without the cut a second attempt would pass twelve.
      params.resize(10);
      params.emplace_back(std::int64_t{c.spreadSlot()});
      auto r = c.run(kUploadOne, params);
      if (!r) return r.error();
      return Unit{};
    });
  }
  return inWriteTransaction(db_, [&](DbConnection& c) -> DbStatus {
    // Declared inside the body so that a rerun starts from zero; outside it, the changes of an
    // attempt that was rolled back would be counted again.
    RankDeltas d;
    if (auto s = uploadIn(c, u, now, d); !s) return s;
    return deferCounts(c, d);
  });
}

// All uploads share one transaction and one set of count changes: the first failure undoes the
// whole batch, and an error means that none of it is stored.
DbStatus GameStore::uploadMany(const std::vector<Upload>& uploads, std::int64_t now) {
  return inWriteTransaction(db_, [&](DbConnection& c) -> DbStatus {
    RankDeltas d;
    for (const Upload& u : uploads)
      if (auto s = uploadIn(c, u, now, d); !s) return s;
    return deferCounts(c, d);
  });
}

// Writes one upload inside the caller's transaction and records in `d` what it does to the counts:
// +1 for a new score row, a move for a changed one, -1 for one that goes. It does not hand `d`
// over itself; the caller does so once everything has succeeded, and drops `d` on an error.
DbStatus GameStore::uploadIn(DbConnection& c, const Upload& u, std::int64_t now, RankDeltas& d) {
  // The upsert takes the user's row lock: every writer of this user's scores holds
  // it, so the old scores read below cannot change under us.
  if (auto r = c.run(kUpsertUser, {u.app, u.accountId, aliasOf(u.app, u.accountId), u.username, u.avatar,
                                   u.credits, u.userData, now});
      !r)
    return r.error();
  auto boards = boardsOf(u, now);
  if (c.engine() == Engine::postgres) {
    // One round trip for every board: the old scores come back, the new ones are in.
    std::vector<std::string> names;
    std::vector<std::int64_t> values;
    for (const auto& [board, score] : boards) {
      names.push_back(board);
      values.push_back(score);
    }
    auto old = c.run(kPutScores, {pgTextArray(names), pgIntArray(values), u.accountId, u.app});
    if (!old) return old.error();
    // The statement returns only boards that already had a score, in no fixed order, so they are
    // looked up by name. A board missing here is new for this user and adds one to the counts.
    std::map<std::string, std::int64_t> before;
    for (const DbRow& row : old.value()) before[row.text(0)] = row.integer(1);
    for (const auto& [board, score] : boards) {
      auto it = before.find(board);
      if (it == before.end()) d.add(board, score, +1);
      else d.move(board, it->second, score);
    }
  } else {
    for (const auto& [board, score] : boards) {
      auto old = scoreIn(c, board, u.accountId);
      if (!old) return old.error();
      // An unchanged score needs neither a row write nor a count change. Otherwise a stored 100
      // with a new 250 moves one count from 100 to 250, and no stored score adds one at 250.
      if (old.value() && *old.value() == score) continue;
      if (old.value()) d.move(board, *old.value(), score);
      else d.add(board, score, +1);
      if (auto r = c.run(kPutScore, {board, u.app, u.accountId, score}); !r) return r.error();
    }
  }
  // The comparison is essential: with the same id on both sides, each score would be found on the
  // "new" account too, and the block would delete the user it has just written.
  if (u.oldAccountId && *u.oldAccountId != u.accountId) {
    // The old account's record folds into the new one: its totals of periods the new
    // one has none for move over, the rest goes; it leaves the boards.
    auto lock = c.run(kLockUser, {u.app, *u.oldAccountId});
    if (!lock) return lock.error();
    // No row means that the old account never uploaded or was merged before; the upload still
    // succeeds, so the client may keep sending the old id.
    if (!lock->empty()) {
      // Read now because the old user's row is gone by the time kKeepEarliest needs the value.
      std::int64_t created = lock->front().integer(0);
      auto theirs = c.run(kUserBoards, {u.app, *u.oldAccountId});
      if (!theirs) return theirs.error();
      for (const DbRow& row : theirs.value()) {
        std::string board = row.text(0);
        auto mine = scoreIn(c, board, u.accountId);
        if (!mine) return mine.error();
        // If the old account has 500 all-time and 40 today while the new one has only 300
        // all-time, the 500 is deleted with a -1 and the 40 changes its owner. The move needs no
        // count change, as the board and the score stay the same.
        if (mine.value()) {
          d.add(board, row.integer(1), -1);
          if (auto r = c.run(kDeleteScore, {board, *u.oldAccountId}); !r) return r.error();
        } else if (auto r = c.run(kMoveScore, {board, *u.oldAccountId, u.accountId}); !r) {
          return r.error();
        }
      }
      if (auto r = c.run(kDeleteUserRow, {u.app, *u.oldAccountId}); !r) return r.error();
      // The merged account counts as created when the older of the two was: stored times 900 and
      // 100 give 100.
      if (auto r = c.run(kKeepEarliest, {u.app, u.accountId, created}); !r) return r.error();
    }
  }
  return Unit{};
}

// Ranks a score that need not be stored, for an account that need not exist. Equal scores share a
// rank, since only higher ones are counted.
DbResult<std::int64_t> GameStore::rankOf(const std::string& app, const std::string& accountId, std::int64_t score) {
  auto lease = db_.acquire();
  if (!lease) return lease.error();
  DbConnection& c = *lease.value();
  std::string board = app + "/a";
  auto above = countAbove(c, board, score);
  if (!above) return above.error();
  auto own = scoreIn(c, board, accountId);
  if (!own) return own.error();
  std::int64_t n = above.value();
  // Say 500 is asked while the user's own 800 is still stored and three others are higher: four
  // scores lie above, one is the user's own, so n drops to 3 and the rank is 4.
  if (own.value() && *own.value() > score) --n;  // the user's own stored, older total
  return 1 + n;
}

DbResult<std::int64_t> GameStore::categoryRank(const std::string& app, const std::string& accountId, Category cat,
                                               std::optional<std::int64_t> score, std::int64_t now) {
  // Decided before a connection is borrowed, because rankOf() takes one itself and this call would
  // otherwise hold two at once. For the other categories a passed score is ignored.
  if (cat == Category::alltime && score) return rankOf(app, accountId, *score);
  auto lease = db_.acquire();
  if (!lease) return lease.error();
  DbConnection& c = *lease.value();
  std::string board = currentBoard(app, cat, now);
  auto own = scoreIn(c, board, accountId);
  if (!own) return own.error();
  // Real ranks start at 1, so 0 tells the caller that the user has no score on this board.
  if (!own.value()) return std::int64_t{0};
  auto above = countAbove(c, board, *own.value());
  if (!above) return above.error();
  // No correction for the user is needed here, as the score compared is the stored one and does
  // not lie above itself.
  return 1 + above.value();
}

DbResult<std::vector<BoardRow>> GameStore::leaderboard(const std::string& app, Category cat, std::int64_t now,
                                                       int limit) {
  auto lease = db_.acquire();
  if (!lease) return lease.error();
  auto r = lease.value()->run(kBoard, {currentBoard(app, cat, now), std::int64_t{limit}});
  if (!r) return r.error();
  std::vector<BoardRow> rows;
  rows.reserve(r->size());
  // The positions follow the select list of kBoard; a change to either must be made in both.
  for (const DbRow& row : r.value())
    rows.push_back({row.text(0), row.text(1), row.text(2), row.text(3), row.integer(4)});
  return rows;
}

DbResult<std::optional<std::string>> GameStore::userData(const std::string& app, const std::string& accountId) {
  auto lease = db_.acquire();
  if (!lease) return lease.error();
  auto r = lease.value()->run(kUserData, {app, accountId});
  if (!r) return r.error();
  // No row gives an empty optional, not an error, which restore() answers with 404.
  if (r->empty()) return std::optional<std::string>{};
  return std::optional<std::string>{r->front().text(0)};
}

DbResult<std::optional<std::string>> GameStore::resolve(const std::string& app, const std::string& aliasOrId) {
  auto lease = db_.acquire();
  if (!lease) return lease.error();
  // The alias is tried first, then the text as a real id, because a leaderboard shows the asking
  // user's own row with the id and the others with an alias. Both lookups stay within the app.
  for (const Sql* q : {&kByAlias, &kById}) {
    auto r = lease.value()->run(*q, {app, aliasOrId});
    if (!r) return r.error();
    if (!r->empty()) return std::optional<std::string>{r->front().text(0)};
  }
  return std::optional<std::string>{};
}

DbResult<std::optional<UserScores>> GameStore::userScores(const std::string& app, const std::string& accountId,
                                                          std::int64_t now) {
  auto lease = db_.acquire();
  if (!lease) return lease.error();
  DbConnection& c = *lease.value();
  auto exists = c.run(kById, {app, accountId});
  if (!exists) return exists.error();
  // Tells an unknown user from a known one without scores, who gets a record of zeros instead.
  if (exists->empty()) return std::optional<UserScores>{};
  UserScores s;
  std::pair<Category, std::int64_t*> parts[] = {{Category::alltime, &s.alltime},
                                                {Category::monthly, &s.monthly},
                                                {Category::weekly, &s.weekly},
                                                {Category::daily, &s.daily}};
  // Each pair joins a category to the field of `s` it fills. A period without a row becomes 0, so
  // the result cannot tell "no score" from a score of 0.
  for (auto& [cat, out] : parts) {
    auto v = scoreIn(c, currentBoard(app, cat, now), accountId);
    if (!v) return v.error();
    *out = v.value().value_or(0);
  }
  return std::optional<UserScores>{s};
}

DbResult<std::optional<GameStore::SupportInfo>> GameStore::supportInfo(const std::string& app,
                                                                       const std::string& accountId) {
  auto lease = db_.acquire();
  if (!lease) return lease.error();
  auto r = lease.value()->run(kSupport, {app, accountId});
  if (!r) return r.error();
  if (r->empty()) return std::optional<SupportInfo>{};
  const DbRow& row = r->front();
  // The columns are taken in the order in which kSupport selects them: name, credits, created,
  // updated.
  return std::optional<SupportInfo>{SupportInfo{row.text(0), row.integer(1), row.integer(2), row.integer(3)}};
}

DbResult<bool> GameStore::deleteUser(const std::string& app, const std::string& accountId) {
  bool found = false;
  auto s = inWriteTransaction(db_, [&](DbConnection& c) -> DbStatus {
    // Reset at each run: an attempt that found the user may be rolled back by a conflict, and by
    // the next one the user may be gone.
    found = false;
    // The lock holds off a parallel upload of this user, which would otherwise add scores after
    // dropUser() has read the boards.
    auto lock = c.run(kLockUser, {app, accountId});
    if (!lock) return lock.error();
    // An unknown user is no failure: the empty transaction commits and the caller gets false.
    if (lock->empty()) return Unit{};
    found = true;
    RankDeltas d;
    if (auto r = dropUser(c, app, accountId, d); !r) return r;
    return deferCounts(c, d);
  });
  // `found` means something only after the commit; on an error the deletion has been undone,
  // whatever the flag says.
  if (!s) return s.error();
  return found;
}

}  // namespace dn7::server

#include "server/core/schema.h"

namespace dn7::server {

namespace {

struct Migration {
  const char* sqlite;
  const char* postgres;
};

// Version 1: the game server (users, score boards, rank counts).
// Version 2: the analytics collector.
// Version 3: PostgreSQL's upload function (below).
// Version 4: SQLite's scores keyed by account first (below).
// A board is one leaderboard: "<app>/a" (all time) or "<app>/d|w|m/<year>/<key>".
// rank_counts holds, per board, how many scores fall in each bucket of a 256-ary tree
// over the score range, so a rank is a sum over at most 8 short index ranges. A bucket's
// count may be split over several shard rows (PostgreSQL: the top buckets are shared by
// every player, and one row would make all first uploads of a day wait on each other).
const Migration kMigrations[] = {
    {R"(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE users (
  app TEXT NOT NULL, account_id TEXT NOT NULL, alias TEXT NOT NULL,
  username TEXT NOT NULL, avatar TEXT NOT NULL, credits INTEGER NOT NULL,
  user_data TEXT NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,
  PRIMARY KEY (app, account_id)) WITHOUT ROWID;
CREATE UNIQUE INDEX users_alias ON users (app, alias);
CREATE TABLE scores (
  board TEXT NOT NULL, app TEXT NOT NULL, account_id TEXT NOT NULL, score INTEGER NOT NULL,
  PRIMARY KEY (board, account_id)) WITHOUT ROWID;
CREATE INDEX scores_rank ON scores (board, score DESC, account_id);
CREATE INDEX scores_user ON scores (app, account_id);
CREATE TABLE rank_counts (
  board TEXT NOT NULL, level INTEGER NOT NULL, bucket INTEGER NOT NULL, shard INTEGER NOT NULL, n INTEGER NOT NULL,
  PRIMARY KEY (board, level, bucket, shard)) WITHOUT ROWID;
)",
     R"(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE users (
  app TEXT NOT NULL, account_id TEXT NOT NULL, alias TEXT NOT NULL,
  username TEXT NOT NULL, avatar TEXT NOT NULL, credits BIGINT NOT NULL,
  user_data TEXT NOT NULL, created_at BIGINT NOT NULL, updated_at BIGINT NOT NULL,
  PRIMARY KEY (app, account_id));
CREATE UNIQUE INDEX users_alias ON users (app, alias);
CREATE TABLE scores (
  board TEXT NOT NULL, app TEXT NOT NULL, account_id TEXT NOT NULL, score BIGINT NOT NULL,
  PRIMARY KEY (board, account_id));
CREATE INDEX scores_rank ON scores (board, score DESC, account_id);
CREATE INDEX scores_user ON scores (app, account_id);
CREATE TABLE rank_counts (
  board TEXT NOT NULL, level INTEGER NOT NULL, bucket BIGINT NOT NULL, shard INTEGER NOT NULL, n BIGINT NOT NULL,
  PRIMARY KEY (board, level, bucket, shard));
)"},
    {R"(
CREATE TABLE an_devices (
  app_key TEXT NOT NULL, device_id TEXT NOT NULL, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL,
  metrics TEXT, user_details TEXT, merged_into TEXT,
  PRIMARY KEY (app_key, device_id)) WITHOUT ROWID;
CREATE TABLE an_sessions (
  id INTEGER PRIMARY KEY, app_key TEXT NOT NULL, device_id TEXT NOT NULL, day TEXT NOT NULL,
  began_at INTEGER NOT NULL, last_at INTEGER NOT NULL, duration INTEGER NOT NULL, ended INTEGER NOT NULL,
  metrics TEXT);
CREATE INDEX an_sessions_device ON an_sessions (app_key, device_id, ended, id);
CREATE INDEX an_sessions_day ON an_sessions (day);
CREATE TABLE an_activity (day TEXT NOT NULL, app_key TEXT NOT NULL, device_id TEXT NOT NULL,
  PRIMARY KEY (day, app_key, device_id)) WITHOUT ROWID;
CREATE TABLE an_events (
  id INTEGER PRIMARY KEY, app_key TEXT NOT NULL, device_id TEXT NOT NULL, day TEXT NOT NULL, at INTEGER NOT NULL,
  key TEXT NOT NULL, count INTEGER NOT NULL, sum REAL, dur REAL, segmentation TEXT);
CREATE INDEX an_events_day ON an_events (day, key);
CREATE INDEX an_events_device ON an_events (app_key, device_id);
CREATE TABLE an_crashes (
  id INTEGER PRIMARY KEY, app_key TEXT NOT NULL, device_id TEXT NOT NULL, day TEXT NOT NULL, at INTEGER NOT NULL,
  name TEXT NOT NULL, error TEXT NOT NULL, crash TEXT NOT NULL);
CREATE INDEX an_crashes_at ON an_crashes (at);
CREATE TABLE an_merges (
  id INTEGER PRIMARY KEY, app_key TEXT NOT NULL, device_id TEXT NOT NULL, old_device_id TEXT NOT NULL, at INTEGER NOT NULL);
CREATE TABLE an_last_bulk (app_key TEXT NOT NULL, device_id TEXT NOT NULL, hashes TEXT NOT NULL,
  PRIMARY KEY (app_key, device_id)) WITHOUT ROWID;
)",
     R"(
CREATE TABLE an_devices (
  app_key TEXT NOT NULL, device_id TEXT NOT NULL, first_seen BIGINT NOT NULL, last_seen BIGINT NOT NULL,
  metrics TEXT, user_details TEXT, merged_into TEXT,
  PRIMARY KEY (app_key, device_id));
CREATE TABLE an_sessions (
  id BIGSERIAL PRIMARY KEY, app_key TEXT NOT NULL, device_id TEXT NOT NULL, day TEXT NOT NULL,
  began_at BIGINT NOT NULL, last_at BIGINT NOT NULL, duration BIGINT NOT NULL, ended INTEGER NOT NULL,
  metrics TEXT);
CREATE INDEX an_sessions_device ON an_sessions (app_key, device_id, ended, id);
CREATE INDEX an_sessions_day ON an_sessions (day);
CREATE TABLE an_activity (day TEXT NOT NULL, app_key TEXT NOT NULL, device_id TEXT NOT NULL,
  PRIMARY KEY (day, app_key, device_id));
CREATE TABLE an_events (
  id BIGSERIAL PRIMARY KEY, app_key TEXT NOT NULL, device_id TEXT NOT NULL, day TEXT NOT NULL, at BIGINT NOT NULL,
  key TEXT NOT NULL, count BIGINT NOT NULL, sum DOUBLE PRECISION, dur DOUBLE PRECISION, segmentation TEXT);
CREATE INDEX an_events_day ON an_events (day, key);
CREATE INDEX an_events_device ON an_events (app_key, device_id);
CREATE TABLE an_crashes (
  id BIGSERIAL PRIMARY KEY, app_key TEXT NOT NULL, device_id TEXT NOT NULL, day TEXT NOT NULL, at BIGINT NOT NULL,
  name TEXT NOT NULL, error TEXT NOT NULL, crash TEXT NOT NULL);
CREATE INDEX an_crashes_at ON an_crashes (at);
CREATE TABLE an_merges (
  id BIGSERIAL PRIMARY KEY, app_key TEXT NOT NULL, device_id TEXT NOT NULL, old_device_id TEXT NOT NULL, at BIGINT NOT NULL);
CREATE TABLE an_last_bulk (app_key TEXT NOT NULL, device_id TEXT NOT NULL, hashes TEXT NOT NULL,
  PRIMARY KEY (app_key, device_id));
)"},
    // Version 3: PostgreSQL: an upload as one statement (dn7_upload), so it costs one
    // round trip and is its own transaction. Its steps are separate statements: the
    // user upsert takes the user's row lock (waiting for any other upload of this user
    // to commit), and the scores statement after it starts with a fresh snapshot that
    // sees that upload's scores (one statement's snapshot would predate the wait, and a
    // board row the other upload inserted would look new). The rank count changes are
    // written last, in key order, to the caller's shard rows. Pages of users and scores
    // keep room for updated rows: an upload's new user row then stays on its page
    // without new index entries (its changed columns are in no index), and a changed
    // score's row stays on its page; each page fewer an upload dirties is a full page
    // image fewer in the WAL after a checkpoint. The scores' key puts the account first:
    // a user's boards lie side by side in one index page, and the same index finds them
    // for a merge or a delete, so the separate index by user goes (one index entry
    // fewer per changed score). Nothing changes in SQLite.
    {"",
     R"(
ALTER TABLE users SET (fillfactor = 80);
ALTER TABLE scores SET (fillfactor = 90);
ALTER TABLE scores DROP CONSTRAINT scores_pkey, ADD CONSTRAINT scores_pkey PRIMARY KEY (account_id, board);
DROP INDEX scores_user;
CREATE FUNCTION dn7_upload(p_app TEXT, p_id TEXT, p_alias TEXT, p_username TEXT, p_avatar TEXT,
  p_credits BIGINT, p_data TEXT, p_now BIGINT, p_boards TEXT[], p_scores BIGINT[], p_shard INTEGER)
RETURNS VOID LANGUAGE plpgsql AS $fn$
BEGIN
  INSERT INTO users (app, account_id, alias, username, avatar, credits, user_data, created_at, updated_at)
  VALUES (p_app, p_id, p_alias, p_username, p_avatar, p_credits, p_data, p_now, p_now)
  ON CONFLICT (app, account_id) DO UPDATE SET
    username = excluded.username, avatar = excluded.avatar, credits = excluded.credits,
    user_data = excluded.user_data, updated_at = excluded.updated_at;
  WITH input AS (SELECT t.board, t.score FROM unnest(p_boards, p_scores) AS t(board, score)),
  old AS (SELECT s.board, s.score FROM scores s JOIN input i ON s.board = i.board
          WHERE s.account_id = p_id FOR UPDATE OF s),
  up AS (INSERT INTO scores (board, app, account_id, score) SELECT i.board, p_app, p_id, i.score FROM input i
         ON CONFLICT (board, account_id) DO UPDATE SET score = excluded.score
         WHERE scores.score <> excluded.score),
  moved AS (
    SELECT i.board, i.score, 1 AS n FROM input i LEFT JOIN old o ON o.board = i.board
    WHERE o.score IS DISTINCT FROM i.score
    UNION ALL
    SELECT o.board, o.score, -1 FROM old o JOIN input i ON i.board = o.board WHERE o.score <> i.score),
  counts AS (
    SELECT m.board, l.level, (m.score + 4611686018427387904) >> (8 * l.level) AS bucket, sum(m.n) AS n
    FROM moved m CROSS JOIN generate_series(0, 7) AS l(level)
    GROUP BY m.board, l.level, (m.score + 4611686018427387904) >> (8 * l.level)
    HAVING sum(m.n) <> 0)
  INSERT INTO rank_counts (board, level, bucket, shard, n)
  SELECT c.board, c.level, c.bucket, p_shard, c.n FROM counts c ORDER BY c.board, c.level, c.bucket
  ON CONFLICT (board, level, bucket, shard) DO UPDATE SET n = rank_counts.n + excluded.n;
END
$fn$;
)"},
    // Version 4: SQLite: the scores' key puts the account first, as on PostgreSQL: a
    // user's boards lie side by side in one leaf page of the table, so an upload that
    // changes or adds several boards dirties one page there, not one a board; the same
    // key finds a user's boards for a merge or a delete, so the index by user goes (its
    // leaf page is one more that an upload adding a board dirtied). Each page fewer is
    // a page fewer in the WAL and in the checkpoint. The rows are copied over in the
    // new key's order; the rank index is built again on the new table.
    {R"(
CREATE TABLE scores_v4 (
  board TEXT NOT NULL, app TEXT NOT NULL, account_id TEXT NOT NULL, score INTEGER NOT NULL,
  PRIMARY KEY (account_id, board)) WITHOUT ROWID;
INSERT INTO scores_v4 (board, app, account_id, score)
  SELECT board, app, account_id, score FROM scores ORDER BY account_id, board;
DROP TABLE scores;
ALTER TABLE scores_v4 RENAME TO scores;
CREATE INDEX scores_rank ON scores (board, score DESC, account_id);
)",
     ""},
};
static_assert(std::size(kMigrations) == kSchemaVersion);

const Sql kHasMeta{
    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'meta'",
    "SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = 'meta'"};
const Sql kGetVersion{"SELECT value FROM meta WHERE key = 'schema_version'"};
const Sql kSetVersion{
    "INSERT INTO meta (key, value) VALUES ('schema_version', $1) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value"};
const Sql kGetMeta{"SELECT value FROM meta WHERE key = $1"};
const Sql kPutMeta{"INSERT INTO meta (key, value) VALUES ($1, $2) ON CONFLICT (key) DO NOTHING"};

}  // namespace

DbResult<int> schemaVersion(DbConnection& c) {
  auto has = c.run(kHasMeta);
  if (!has) return has.error();
  if (has->empty() || has->front().integer(0) == 0) return 0;
  auto v = c.run(kGetVersion);
  if (!v) return v.error();
  if (v->empty()) return 0;
  return static_cast<int>(v->front().integer(0));
}

DbStatus migrate(Database& db, int target) {
  return inWriteTransaction(db, [&](DbConnection& c) -> DbStatus {
    if (c.engine() == Engine::postgres) {
      if (auto s = c.execScript("SELECT pg_advisory_xact_lock(7007001)"); !s) return s;
    }
    auto v = schemaVersion(c);
    if (!v) return v.error();
    if (v.value() > kSchemaVersion)
      return DbError{"the database has schema version " + std::to_string(v.value()) +
                     ", newer than this server's " + std::to_string(kSchemaVersion)};
    for (int i = v.value(); i < target; ++i) {
      const Migration& m = kMigrations[i];
      const char* script = c.engine() == Engine::postgres ? m.postgres : m.sqlite;
      if (!*script) continue;  // nothing changes on this engine
      if (auto s = c.execScript(script); !s) return s;
    }
    if (v.value() >= target) return Unit{};
    auto s = c.run(kSetVersion, {std::to_string(target)});
    if (!s) return s.error();
    return Unit{};
  });
}

DbResult<std::string> metaValue(Database& db, const std::string& key, const std::string& initial) {
  std::string out;
  auto s = inWriteTransaction(db, [&](DbConnection& c) -> DbStatus {
    if (auto r = c.run(kPutMeta, {key, initial}); !r) return r.error();
    auto r = c.run(kGetMeta, {key});
    if (!r) return r.error();
    if (r->empty()) return DbError{"meta value " + key + " missing"};
    out = r->front().text(0);
    return Unit{};
  });
  if (!s) return s.error();
  return out;
}

}  // namespace dn7::server

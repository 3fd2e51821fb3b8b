#include "server/core/db.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>

namespace dn7::server {

std::int64_t DbRow::integer(std::size_t i) const {
  const DbValue& v = cols.at(i);
  if (auto* p = std::get_if<std::int64_t>(&v)) return *p;
  if (auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
  if (auto* s = std::get_if<std::string>(&v)) {
    std::int64_t out = 0;
    std::from_chars(s->data(), s->data() + s->size(), out);
    return out;
  }
  return 0;
}

double DbRow::real(std::size_t i) const {
  const DbValue& v = cols.at(i);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* p = std::get_if<std::int64_t>(&v)) return static_cast<double>(*p);
  if (auto* s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
  return 0;
}

std::string DbRow::text(std::size_t i) const {
  const DbValue& v = cols.at(i);
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* p = std::get_if<std::int64_t>(&v)) return std::to_string(*p);
  if (auto* d = std::get_if<double>(&v)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    return buf;
  }
  return "";
}

DbResult<Database::Lease> Database::acquire() {
  {
    std::lock_guard lock(poolMutex_);
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(c));
    }
  }
  auto c = open();
  if (!c) return c.error();
  return Lease(this, std::move(c.value()));
}

DbStatus Database::write(const WriteBody& body) {
  auto lease = acquire();
  if (!lease) return lease.error();
  DbConnection& c = *lease.value();
  DbError last{"transaction not run"};
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (auto b = c.beginWrite(); !b) {
      last = b.error();
      c.rollback();
      if (last.conflict) continue;
      return last;
    }
    DbStatus s = body(c);
    if (s) s = c.commit();
    if (s) return s;
    c.rollback();
    last = s.error();
    if (!last.conflict) return last;
  }
  return last;
}

void Database::release(std::unique_ptr<DbConnection> c) {
  if (!c->healthy()) return;
  {
    std::lock_guard lock(poolMutex_);
    if (idle_.size() < keep_) {
      idle_.push_back(std::move(c));
      return;
    }
  }
  // One too many: closed here, outside the lock.
}

DbStatus Database::reserve(std::size_t n) {
  std::size_t have = 0;
  {
    std::lock_guard lock(poolMutex_);
    keep_ = std::max<std::size_t>(n, 1);
    have = idle_.size();
  }
  // Opened without the pool's lock (each is a round trip or more to the server).
  std::vector<std::unique_ptr<DbConnection>> fresh;
  for (std::size_t i = have; i < n; ++i) {
    auto c = open();
    if (!c) return c.error();
    fresh.push_back(std::move(c.value()));
  }
  std::lock_guard lock(poolMutex_);
  for (auto& c : fresh)
    if (idle_.size() < keep_) idle_.push_back(std::move(c));
  return Unit{};
}

namespace {

// ---------------------------------------------------------------- SQLite

class SqliteConnection final : public DbConnection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override {
    for (auto& [_, p] : statements_) sqlite3_finalize(p.st);
    sqlite3_close_v2(db_);
  }
  Engine engine() const override { return Engine::sqlite; }

  DbRows run(const Sql& sql, const std::vector<DbValue>& params) override {
    Prepared* p = prepared(sql);
    if (!p) return error();
    sqlite3_stmt* st = p->st;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (std::size_t i = 0; i < params.size(); ++i) {
      int idx = i < p->index.size() ? p->index[i] : 0;
      if (idx == 0) continue;  // not used by this engine's text
      const DbValue& v = params[i];
      int rc = SQLITE_OK;
      if (auto* p = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(st, idx, *p);
      else if (auto* d = std::get_if<double>(&v)) rc = sqlite3_bind_double(st, idx, *d);
      else if (auto* s = std::get_if<std::string>(&v))
        rc = sqlite3_bind_text(st, idx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
      else rc = sqlite3_bind_null(st, idx);
      if (rc != SQLITE_OK) return error();
    }
    std::vector<DbRow> rows;
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        DbError e = errorValue();
        sqlite3_reset(st);
        return e;
      }
      DbRow row;
      int n = sqlite3_column_count(st);
      row.cols.reserve(n);
      for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER: row.cols.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(st, c))); break;
          case SQLITE_FLOAT: row.cols.emplace_back(sqlite3_column_double(st, c)); break;
          case SQLITE_NULL: row.cols.emplace_back(nullptr); break;
          default: {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            row.cols.emplace_back(std::string(t ? t : "", sqlite3_column_bytes(st, c)));
          }
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(st);
    return rows;
  }

  DbStatus execScript(std::string_view sql) override {
    std::string text(sql);
    char* msg = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
      DbError e{msg ? msg : "sqlite error", isBusy()};
      sqlite3_free(msg);
      return e;
    }
    return Unit{};
  }
  DbStatus beginWrite() override { return control(kBeginImmediate); }
  DbStatus beginRead() override { return control(kBeginRead); }
  DbStatus commit() override {
    if (auto s = writeDeferred(); !s) return s;
    return control(kCommit);
  }
  void rollback() override {
    dropDeferred();
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // The writer's savepoint around one request of a shared transaction.
  DbStatus savepoint() { return control(kSavepoint); }
  DbStatus release() { return control(kRelease); }
  DbStatus rollbackToSavepoint() { return control(kRollbackTo); }
  // A passive checkpoint: the frames in the WAL and those copied into the database.
  std::pair<int, int> checkpoint() {
    int log = 0, done = 0;
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
    return {log, done};
  }

 private:
  // Transaction control, prepared once like every other statement (sqlite3_exec would
  // compile its text again on each call, several times per request in the writer).
  static constexpr Sql kBeginImmediate{"BEGIN IMMEDIATE"}, kBeginRead{"BEGIN"}, kCommit{"COMMIT"},
      kSavepoint{"SAVEPOINT job"}, kRelease{"RELEASE job"}, kRollbackTo{"ROLLBACK TO job"};
  DbStatus control(const Sql& sql) {
    auto r = run(sql, {});
    if (!r) return r.error();
    return Unit{};
  }

  struct Prepared {
    sqlite3_stmt* st = nullptr;
    std::vector<int> index;  // parameter i ("$i+1") -> its bind index, 0 when unused
  };
  Prepared* prepared(const Sql& sql) {
    if (auto it = statements_.find(&sql); it != statements_.end()) return &it->second;
    Prepared p;
    if (sqlite3_prepare_v3(db_, sql.sqlite, -1, SQLITE_PREPARE_PERSISTENT, &p.st, nullptr) != SQLITE_OK)
      return nullptr;
    for (int i = 1, n = sqlite3_bind_parameter_count(p.st); i <= n; ++i) {
      const char* name = sqlite3_bind_parameter_name(p.st, i);
      int k = 0;
      if (!name || name[0] != '$' || std::from_chars(name + 1, name + std::strlen(name), k).ec != std::errc{} || k < 1)
        continue;
      if (p.index.size() < static_cast<std::size_t>(k)) p.index.resize(k, 0);
      p.index[k - 1] = i;
    }
    return &statements_.emplace(&sql, p).first->second;
  }

  bool isBusy() const {
    int rc = sqlite3_errcode(db_) & 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
  }
  DbError errorValue() const { return DbError{sqlite3_errmsg(db_), isBusy()}; }
  DbRows error() const { return errorValue(); }

  sqlite3* db_;
  std::map<const Sql*, Prepared> statements_;
};

class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(std::string file) : file_(std::move(file)) {}
  ~SqliteDatabase() override {
    {
      std::lock_guard lock(queueMutex_);
      stop_ = true;
    }
    queueCv_.notify_all();
    checkpointCv_.notify_all();
    if (writer_.joinable()) writer_.join();
    if (checkpointer_.joinable()) checkpointer_.join();
  }
  Engine engine() const override { return Engine::sqlite; }

  DbStatus write(const WriteBody& body) override {
    Job job{&body};
    {
      std::unique_lock lock(queueMutex_);
      if (!writer_.joinable()) writer_ = std::thread([this] { writerLoop(); });
      queue_.push_back(&job);
    }
    queueCv_.notify_all();
    std::unique_lock lock(queueMutex_);
    doneCv_.wait(lock, [&] { return job.done; });
    return job.result;
  }

 protected:
  DbResult<std::unique_ptr<DbConnection>> open() override {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db ? sqlite3_errmsg(db) : "cannot open";
      sqlite3_close_v2(db);
      return DbError{"cannot open " + file_ + ": " + msg};
    }
    auto c = std::make_unique<SqliteConnection>(db);
    // WAL: readers never wait for the writer. synchronous=NORMAL keeps every committed
    // transaction across a crash of the process (the WAL is in the kernel's hands once
    // written); only a power loss can take the last commits back. Reads go through a
    // memory map, so a reader whose cache a commit has emptied reads from the kernel's
    // pages without a system call per page.
    sqlite3_busy_timeout(db, 5000);
    if (auto s = c->execScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
                               "PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY; PRAGMA mmap_size=4294967296;");
        !s)
      return s.error();
    return std::unique_ptr<DbConnection>(std::move(c));
  }

 private:
  struct Job {
    const WriteBody* body;
    DbStatus result = DbError{"not run"};
    bool done = false;
  };

  // One writer connection runs every waiting body in one transaction: one commit for
  // many requests.
  void writerLoop() {
    std::unique_ptr<DbConnection> conn;
    for (;;) {
      std::vector<Job*> batch;
      {
        std::unique_lock lock(queueMutex_);
        queueCv_.wait(lock, [&] { return stop_ || (!queue_.empty() && !hold_); });
        if (queue_.empty()) return;
        std::size_t n = std::min<std::size_t>(queue_.size(), 512);
        batch.assign(queue_.begin(), queue_.begin() + n);
        queue_.erase(queue_.begin(), queue_.begin() + n);
        writing_ = true;
      }
      if (!conn) {
        auto c = open();
        if (!c) {
          endWriting();
          finish(batch, c.error());
          continue;
        }
        conn = std::move(c.value());
        // No checkpoint on the commit path: the checkpointer thread does them all (see
        // checkpointLoop). The WAL file is cut back to 64 MiB when it starts over.
        // The writer's page cache is small (8 MiB, the readers' 64 MiB): SQLite walks
        // the whole hash table of its page cache on the commit path, and with 64 MiB
        // that walk took about a third of the writer's time under full-speed uploads
        // (2 to 8 MiB upload about as fast); pages it reads again come from the kernel.
        conn->execScript(
            "PRAGMA wal_autocheckpoint=0; PRAGMA journal_size_limit=67108864; PRAGMA cache_size=-8192");
        checkpointer_ = std::thread([this] { checkpointLoop(); });
      }
      runBatch(static_cast<SqliteConnection&>(*conn), batch);
      endWriting();
    }
  }

  void endWriting() {
    {
      std::lock_guard lock(queueMutex_);
      writing_ = false;
    }
    checkpointCv_.notify_all();
  }

  // Checkpoints (copying the WAL into the database file, with an fsync) run here, beside
  // the writer. A checkpoint beside a writer never catches up all the way, and only a
  // complete one lets the WAL start over; so once the WAL is past 64 MiB and a pass has
  // left little to copy (or the WAL is past 1 GiB, when writes outrun the checkpoints),
  // the writer holds off between two batches while a last pass copies the rest. The
  // writer's pause is that last short pass, not the whole checkpoint.
  void checkpointLoop() {
    auto opened = open();
    if (!opened) return;
    auto& c = static_cast<SqliteConnection&>(*opened.value());
    constexpr int kRestartFrames = 16384, kSmallRest = 2048, kHardFrames = 262144;
    std::unique_lock lock(queueMutex_);
    bool again = false;
    while (!stop_) {
      if (!again) checkpointCv_.wait_for(lock, std::chrono::milliseconds(50));
      if (stop_) break;
      lock.unlock();
      auto [log, done] = c.checkpoint();
      lock.lock();
      again = log > kRestartFrames && log - done > kSmallRest;
      if (log > kRestartFrames && (log - done <= kSmallRest || log > kHardFrames)) {
        hold_ = true;
        checkpointCv_.wait(lock, [&] { return stop_ || !writing_; });
        lock.unlock();
        c.checkpoint();
        lock.lock();
        hold_ = false;
        again = false;
        queueCv_.notify_all();
      }
    }
  }

  void runBatch(SqliteConnection& c, std::vector<Job*>& batch) {
    DbStatus begun = c.beginWrite();
    for (int i = 0; !begun && begun.error().conflict && i < 20; ++i) begun = c.beginWrite();
    if (!begun) {
      c.rollback();
      finish(batch, begun.error());
      return;
    }
    std::vector<DbStatus> results;
    results.reserve(batch.size());
    for (Job* j : batch) {
      if (auto s = c.savepoint(); !s) {
        results.push_back(s);
        continue;
      }
      DbStatus s = (*j->body)(c);
      if (!s) c.rollbackToSavepoint();
      if (auto r = c.release(); !r) {
        // Not expected; if it happens the bodies' deferred parts can no longer be told
        // apart, so the whole batch is given up.
        c.rollback();
        finish(batch, r.error());
        return;
      }
      results.push_back(std::move(s));
    }
    DbStatus committed = c.commit();
    if (!committed) {
      c.rollback();
      finish(batch, committed.error());
      return;
    }
    {
      std::lock_guard lock(queueMutex_);
      for (std::size_t i = 0; i < batch.size(); ++i) {
        batch[i]->result = std::move(results[i]);
        batch[i]->done = true;
      }
    }
    doneCv_.notify_all();
  }

  void finish(std::vector<Job*>& batch, const DbError& e) {
    {
      std::lock_guard lock(queueMutex_);
      for (Job* j : batch) {
        j->result = e;
        j->done = true;
      }
    }
    doneCv_.notify_all();
  }

  std::string file_;
  std::mutex queueMutex_;
  std::condition_variable queueCv_, doneCv_, checkpointCv_;
  std::deque<Job*> queue_;
  bool stop_ = false;
  bool hold_ = false;     // the checkpointer's last pass: the writer waits
  bool writing_ = false;  // the writer runs a batch
  std::thread writer_, checkpointer_;
};

// ---------------------------------------------------------------- PostgreSQL

class PgConnection final : public DbConnection {
 public:
  PgConnection(PGconn* c, int slot) : c_(c), slot_(slot) {}
  int spreadSlot() const override { return slot_; }
  ~PgConnection() override { PQfinish(c_); }
  Engine engine() const override { return Engine::postgres; }
  bool healthy() const override { return PQstatus(c_) == CONNECTION_OK; }

  DbRows run(const Sql& sql, const std::vector<DbValue>& params) override {
    std::string name;
    if (auto it = names_.find(&sql); it != names_.end()) {
      name = it->second;
    } else {
      name = "s" + std::to_string(names_.size());
      PGresult* r = PQprepare(c_, name.c_str(), sql.text(Engine::postgres), 0, nullptr);
      if (auto e = check(r, false)) return *e;
      PQclear(r);
      names_.emplace(&sql, name);
    }
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      const DbValue& v = params[i];
      if (std::holds_alternative<std::nullptr_t>(v)) {
        values[i] = nullptr;
        continue;
      }
      DbRow tmp{{v}};
      texts[i] = tmp.text(0);
      values[i] = texts[i].c_str();
    }
    PGresult* r = PQexecPrepared(c_, name.c_str(), static_cast<int>(params.size()), values.data(), nullptr,
                                 nullptr, 0);
    if (auto e = check(r, true)) return *e;
    std::vector<DbRow> rows;
    int n = PQntuples(r), m = PQnfields(r);
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
      DbRow row;
      row.cols.reserve(m);
      for (int j = 0; j < m; ++j) {
        if (PQgetisnull(r, i, j)) {
          row.cols.emplace_back(nullptr);
          continue;
        }
        const char* t = PQgetvalue(r, i, j);
        switch (PQftype(r, j)) {
          case 20: case 21: case 23: {  // int8, int2, int4
            std::int64_t x = 0;
            std::from_chars(t, t + std::strlen(t), x);
            row.cols.emplace_back(x);
            break;
          }
          case 700: case 701: case 1700:  // float4, float8, numeric
            row.cols.emplace_back(std::strtod(t, nullptr));
            break;
          default: row.cols.emplace_back(std::string(t, PQgetlength(r, i, j)));
        }
      }
      rows.push_back(std::move(row));
    }
    PQclear(r);
    return rows;
  }

  DbStatus execScript(std::string_view sql) override {
    std::string text(sql);
    PGresult* r = PQexec(c_, text.c_str());
    if (auto e = check(r, true)) return *e;
    PQclear(r);
    return Unit{};
  }
  DbStatus beginWrite() override { return execScript("BEGIN"); }
  DbStatus beginRead() override { return execScript("BEGIN READ ONLY"); }
  DbStatus commit() override {
    if (auto s = writeDeferred(); !s) return s;
    return execScript("COMMIT");
  }
  void rollback() override {
    dropDeferred();
    if (PQtransactionStatus(c_) != PQTRANS_IDLE) PQclear(PQexec(c_, "ROLLBACK"));
  }

 private:
  // Nothing on success (the result is left to the caller), the error otherwise (the
  // result is freed).
  std::optional<DbError> check(PGresult* r, bool rowsAllowed) {
    ExecStatusType st = PQresultStatus(r);
    if (st == PGRES_COMMAND_OK || (rowsAllowed && st == PGRES_TUPLES_OK)) return std::nullopt;
    DbError e{PQresultErrorMessage(r)};
    if (e.message.empty()) e.message = PQerrorMessage(c_);
    if (const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE)) {
      std::string s = state;
      e.conflict = s == "40001" || s == "40P01" || s == "23505";
    }
    PQclear(r);
    return e;
  }

  PGconn* c_;
  int slot_;
  std::map<const Sql*, std::string> names_;
};

class PgDatabase final : public Database {
 public:
  explicit PgDatabase(std::string url) : url_(std::move(url)) {}
  Engine engine() const override { return Engine::postgres; }

  DbStatus writeStatement(const WriteBody& body) override {
    auto lease = acquire();
    if (!lease) return lease.error();
    DbConnection& c = *lease.value();
    DbError last{"statement not run"};
    for (int attempt = 0; attempt < 8; ++attempt) {
      DbStatus s = body(c);
      if (s) return s;
      c.rollback();  // nothing is open after a failed lone statement; this only makes sure
      last = s.error();
      if (!last.conflict) return last;
    }
    return last;
  }

 protected:
  DbResult<std::unique_ptr<DbConnection>> open() override {
    PGconn* c = PQconnectdb(url_.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      std::string msg = PQerrorMessage(c);
      PQfinish(c);
      return DbError{"cannot connect to PostgreSQL: " + msg};
    }
    PQclear(PQexec(c, "SET client_min_messages = warning"));
    // Consecutive slots within a process, a different start in each process.
    int slot = static_cast<int>((static_cast<unsigned>(getpid()) * 7u + opened_++) % 64u);
    return std::unique_ptr<DbConnection>(std::make_unique<PgConnection>(c, slot));
  }

 private:
  std::string url_;
  std::atomic<unsigned> opened_{0};
};

}  // namespace

DbResult<std::unique_ptr<Database>> openDatabase(const std::string& target) {
  std::unique_ptr<Database> db;
  if (target.starts_with("postgresql://") || target.starts_with("postgres://"))
    db = std::make_unique<PgDatabase>(target);
  else
    db = std::make_unique<SqliteDatabase>(target);
  // Opens one connection now, so a wrong address or file fails at start.
  auto lease = db->acquire();
  if (!lease) return lease.error();
  return db;
}

}  // namespace dn7::server

// The two storage engines behind one small interface: SQLite (the embedded default,
// one file in WAL mode) and PostgreSQL (shared by several server processes). Every
// statement is prepared once per connection and takes its values as parameters
// ($1, $2, ...), so no outside text ever becomes part of SQL. A statement's text may
// differ between the engines where their dialects do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dn7::server {

using DbValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

struct DbRow {
  std::vector<DbValue> cols;
  std::int64_t integer(std::size_t i) const;   // 0 for NULL
  double real(std::size_t i) const;            // 0 for NULL
  std::string text(std::size_t i) const;       // "" for NULL
  bool isNull(std::size_t i) const { return std::holds_alternative<std::nullptr_t>(cols.at(i)); }
};

// A failure carried as a value. `conflict` marks a failure that a retry of the whole
// transaction can cure (a serialisation failure or deadlock in PostgreSQL, a busy
// database in SQLite).
struct DbError {
  std::string message;
  bool conflict = false;
};

template <class T>
class DbResult {
 public:
  DbResult(T value) : v_(std::move(value)) {}
  DbResult(DbError error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  const DbError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, DbError> v_;
};

struct Unit {};
using DbStatus = DbResult<Unit>;
using DbRows = DbResult<std::vector<DbRow>>;

enum class Engine { sqlite, postgres };

// One statement: its text for each engine ("$1" style parameters in both).
struct Sql {
  const char* sqlite;
  const char* postgres = nullptr;  // nullptr: the same text as for SQLite
  const char* text(Engine e) const { return e == Engine::postgres && postgres ? postgres : sqlite; }
};

// Writes that the bodies of one transaction add up before they are stored: each body
// adds its part, and the sum is written once, just before the commit (the SQLite writer
// commits many requests in one transaction, whose changes to the same counter rows then
// cost one statement instead of one per request).
class Deferred {
 public:
  virtual ~Deferred() = default;
  virtual DbStatus write(class DbConnection& c) = 0;
};

// One connection, used by one thread at a time.
class DbConnection {
 public:
  virtual ~DbConnection() = default;
  // The current transaction's deferred writes under `key` (made by `make` on first use).
  // commit() writes them before it commits, rollback() drops them. A body adds its part
  // as its last step, once nothing of it can fail any more: a body that fails is undone
  // alone, and its part must not be in the sum.
  template <class T, class Make>
  T& deferred(const void* key, Make&& make) {
    for (auto& [k, d] : deferred_)
      if (k == key) return static_cast<T&>(*d);
    deferred_.emplace_back(key, make());
    return static_cast<T&>(*deferred_.back().second);
  }
  virtual Engine engine() const = 0;
  // Runs a prepared statement (prepared on first use, keyed by the Sql object's address).
  virtual DbRows run(const Sql& sql, const std::vector<DbValue>& params = {}) = 0;
  // Plain SQL without parameters, for schema and transaction control.
  virtual DbStatus execScript(std::string_view sql) = 0;
  // Starts a write transaction (in SQLite it takes the write lock at once).
  virtual DbStatus beginWrite() = 0;
  virtual DbStatus beginRead() = 0;
  virtual DbStatus commit() = 0;
  virtual void rollback() = 0;
  // False once the connection is broken; it is then dropped instead of reused.
  virtual bool healthy() const { return true; }
  // A small number that differs between the connections open at one time (also, as far
  // as it can, between processes), for spreading hot counters over rows.
  virtual int spreadSlot() const { return 0; }

 protected:
  DbStatus writeDeferred() {
    auto pending = std::move(deferred_);
    deferred_.clear();
    for (auto& [_, d] : pending)
      if (auto s = d->write(*this); !s) return s;
    return Unit{};
  }
  void dropDeferred() { deferred_.clear(); }

 private:
  std::vector<std::pair<const void*, std::unique_ptr<Deferred>>> deferred_;
};

// Connections handed out one per request and put back afterwards.
class Database {
 public:
  virtual ~Database() = default;
  virtual Engine engine() const = 0;

  class Lease {
   public:
    Lease(Database* db, std::unique_ptr<DbConnection> c) : db_(db), c_(std::move(c)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = default;
    ~Lease() { if (db_ && c_) db_->release(std::move(c_)); }
    DbConnection* operator->() { return c_.get(); }
    DbConnection& operator*() { return *c_; }

   private:
    Database* db_;
    std::unique_ptr<DbConnection> c_;
  };

  DbResult<Lease> acquire();

  using WriteBody = std::function<DbStatus(DbConnection&)>;
  // Runs `body` in a write transaction and returns once it is committed (or failed and
  // rolled back). PostgreSQL: a transaction of its own on a pooled connection, retried
  // on serialisation failures and deadlocks. SQLite, which has one writer at a time:
  // the bodies waiting are run by one writer connection in one transaction, each under
  // a savepoint of its own (a failing body is undone alone), and committed together.
  virtual DbStatus write(const WriteBody& body);
  // Like write(), for a body that runs exactly one statement and nothing else (no
  // deferred writes): PostgreSQL runs it without BEGIN and COMMIT, as a transaction of
  // its own that the server commits as the statement ends (one round trip instead of
  // three), retried on serialisation failures and deadlocks. SQLite runs it through
  // write().
  virtual DbStatus writeStatement(const WriteBody& body) { return write(body); }

  // Keeps up to `n` connections (one per worker thread) and opens them now, so no
  // request waits for a connection to be made; a connection beyond `n`, opened when
  // more callers than that overlap, is closed when it comes back.
  DbStatus reserve(std::size_t n);

 protected:
  virtual DbResult<std::unique_ptr<DbConnection>> open() = 0;
  void release(std::unique_ptr<DbConnection> c);

 private:
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<DbConnection>> idle_;
  std::size_t keep_ = 64;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL, anything else is an SQLite
// file name (created when missing).
DbResult<std::unique_ptr<Database>> openDatabase(const std::string& target);

// Runs `body` (a callable taking DbConnection& and returning DbStatus) as one
// committed write transaction; see Database::write.
template <class F>
DbStatus inWriteTransaction(Database& db, F&& body) {
  return db.write(Database::WriteBody(std::forward<F>(body)));
}

}  // namespace dn7::server

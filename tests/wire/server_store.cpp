/*
 * Opens its own handle on a database and runs statements on a connection taken per call; failures
 * become gtest failures with an empty result.
 */
#include "wire/server_store.h"

#include <gtest/gtest.h>

namespace dn7::wire {

ServerStore::ServerStore(const std::string& database) {
  auto opened = server::openDatabase(database);
  if (!opened) {
    ADD_FAILURE() << "cannot open the server's database: " << opened.error().message;
    return;
  }
  db_ = std::move(opened.value());
}

std::vector<server::DbRow> ServerStore::rows(const server::Sql& sql, const std::vector<server::DbValue>& params) {
  // Null means the constructor has already recorded the failure, so nothing is added here.
  if (!db_) return {};
  auto lease = db_->acquire();
  if (!lease) {
    ADD_FAILURE() << lease.error().message;
    return {};
  }
  auto r = lease.value()->run(sql, params);
  if (!r) {
    ADD_FAILURE() << sql.text(db_->engine()) << ": " << r.error().message;
    return {};
  }
  return r.value();
}

std::string ServerStore::text(const server::Sql& sql, const std::vector<server::DbValue>& params) {
  auto r = rows(sql, params);
  EXPECT_LE(r.size(), 1u) << sql.sqlite;
  return r.empty() ? "" : r.front().text(0);
}

std::int64_t ServerStore::count(const server::Sql& sql, const std::vector<server::DbValue>& params) {
  auto r = rows(sql, params);
  // -1 tells a failed or rowless query from a real count of 0.
  return r.empty() ? -1 : r.front().integer(0);
}

void ServerStore::exec(std::string_view script) {
  if (!db_) return;
  auto lease = db_->acquire();
  // ASSERT_TRUE leaves exec alone: the calling test runs on with a fatal failure recorded.
  ASSERT_TRUE(lease) << lease.error().message;
  auto s = lease.value()->execScript(script);
  ASSERT_TRUE(s) << script << ": " << s.error().message;
}

}  // namespace dn7::wire

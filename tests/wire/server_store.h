// The running server's database, opened beside it by a wire test: to read what the
// server stored and to break its storage on purpose (so the server answers 500).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/db.h"

namespace dn7::wire {

class ServerStore {
 public:
  // Fails the calling test when the database does not open.
  explicit ServerStore(const std::string& database);
  // The rows of `sql` (a statement that lives as long as the program: connections
  // prepare it once, by its address).
  std::vector<server::DbRow> rows(const server::Sql& sql, const std::vector<server::DbValue>& params = {});
  // The first column of the only row, as text ("" when there is none).
  std::string text(const server::Sql& sql, const std::vector<server::DbValue>& params = {});
  std::int64_t count(const server::Sql& sql, const std::vector<server::DbValue>& params = {});
  void exec(std::string_view script);

  // Every request of the game server reads or writes the players or their scores:
  // with both tables away the server answers 500 until they are back.
  void breakGameTables() { exec("ALTER TABLE users RENAME TO users_away; ALTER TABLE scores RENAME TO scores_away"); }
  void mendGameTables() { exec("ALTER TABLE users_away RENAME TO users; ALTER TABLE scores_away RENAME TO scores"); }

 private:
  std::unique_ptr<server::Database> db_;
};

}  // namespace dn7::wire

// What the game server keeps: each user's uploaded game state, name and avatar, the
// all-time credits and the day, week and month totals, and the rank index over them.
// Every operation is one transaction on the shared database, so several server
// processes can serve the same players.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/core/db.h"

namespace dn7::server {

class RankDeltas;

enum class Category { alltime, daily, weekly, monthly };
std::optional<Category> parseCategory(std::string_view text);

// A period total as uploaded: the period key ("0".."365", "0".."52", "1".."12") and the
// net credits of that period.
struct PeriodScore {
  int key = 0;
  std::int64_t score = 0;
};

struct Upload {
  std::string app, accountId;
  std::int64_t credits = 0;
  std::string userData;  // the JSON text of the game state record
  std::string username;
  std::string avatar;    // JSON text of the avatar value as uploaded ("\"0\"", "12")
  std::optional<PeriodScore> daily, weekly, monthly;
  std::optional<std::string> oldAccountId;
};

struct BoardRow {
  std::string accountId, alias, username, avatar;
  std::int64_t score = 0;
};

struct UserScores {
  std::int64_t alltime = 0, monthly = 0, weekly = 0, daily = 0;
};

class GameStore {
 public:
  // `aliasSecret` keys the aliases that stand for other players' account ids.
  GameStore(Database& db, std::string aliasSecret) : db_(db), secret_(std::move(aliasSecret)) {}

  // `now`: seconds since the epoch; it places the uploaded period keys in their year.
  DbStatus upload(const Upload& u, std::int64_t now);
  // Several uploads of different users in one transaction (filling a database for a
  // load test); the rank counts are written once for all of them.
  DbStatus uploadMany(const std::vector<Upload>& uploads, std::int64_t now);
  // 1 + the number of other players with more all-time credits than `score`.
  DbResult<std::int64_t> rankOf(const std::string& app, const std::string& accountId, std::int64_t score);
  // The user's rank in the category's current period (0 when the user has no total
  // there); for all time the rank of `score` when given.
  DbResult<std::int64_t> categoryRank(const std::string& app, const std::string& accountId, Category c,
                                      std::optional<std::int64_t> score, std::int64_t now);
  DbResult<std::vector<BoardRow>> leaderboard(const std::string& app, Category c, std::int64_t now, int limit);
  // The stored game state JSON text, nothing for an unknown user.
  DbResult<std::optional<std::string>> userData(const std::string& app, const std::string& accountId);
  // Looks up a user by alias or, failing that, by account id.
  DbResult<std::optional<std::string>> resolve(const std::string& app, const std::string& aliasOrId);
  DbResult<std::optional<UserScores>> userScores(const std::string& app, const std::string& accountId,
                                                 std::int64_t now);
  struct SupportInfo {
    std::string username;
    std::int64_t credits = 0;
    std::int64_t createdAt = 0, updatedAt = 0;
  };
  DbResult<std::optional<SupportInfo>> supportInfo(const std::string& app, const std::string& accountId);
  // True when a record was deleted.
  DbResult<bool> deleteUser(const std::string& app, const std::string& accountId);

  std::string aliasOf(const std::string& app, const std::string& accountId) const;
  // Board names: "<app>/a" or "<app>/<d|w|m>/<year>/<key>".
  static std::string currentBoard(const std::string& app, Category c, std::int64_t now);
  static std::string uploadedBoard(const std::string& app, Category c, int key, std::int64_t now);

 private:
  static std::vector<std::pair<std::string, std::int64_t>> boardsOf(const Upload& u, std::int64_t now);
  DbStatus uploadIn(DbConnection& c, const Upload& u, std::int64_t now, RankDeltas& d);
  Database& db_;
  std::string secret_;
};

}  // namespace dn7::server

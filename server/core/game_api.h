// The game server's requests: "/get/v2/" and "/post/v2/" with their `event` values,
// the upload body, and the JSON answers the game reads. Other players' account ids
// never leave the server: their rows carry an alias, which the two debug requests of
// the leaderboard accept in the id's place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "server/core/game_store.h"
#include "server/core/request.h"

namespace dn7::server {

struct GameApiOptions {
  bool adminDeletes = false;         // allow deleting another user's record
  std::string supportScheme = "dn7support";
  std::string machineConfigs = "{}";  // JSON text of the `configs` record
  int leaderboardSize = 100;
};

// The upload body: "&name=value" pieces split on "&" and the first "=", never
// form-decoded (its Base64 keeps "+", "/" and "=" as they are). Gives the upload or
// the reason it was refused.
std::variant<Upload, std::string> parseUpload(const std::string& app, const std::string& accountId,
                                              std::string_view body);

class GameApi {
 public:
  GameApi(GameStore& store, GameApiOptions options, std::function<std::int64_t()> clock)
      : store_(store), options_(std::move(options)), clock_(std::move(clock)) {}

  // Handles "/get/v2/" and "/post/v2/"; other paths are not asked of it.
  Response handle(const Request& r);

 private:
  Response upload(const Fields& q, const Request& r);
  Response restore(const Fields& q);
  Response currentRank(const Fields& q);
  Response leaderboard(const Fields& q);
  Response usersScores(const Fields& q);
  Response deleteUser(const Fields& q, bool own);
  Response support(const Fields& q);

  GameStore& store_;
  GameApiOptions options_;
  std::function<std::int64_t()> clock_;
};

}  // namespace dn7::server

// The game server client as the rest of the game sees it: uploads of the user's data,
// the rank, the restore of a fresh install, the machine configuration, the leaderboard
// requests and the support page. The online module implements it; the Game context
// holds the one instance once the splash has loaded it (nothing before), so the
// machine scene, the menu, the toasts and the debug tools call it without including
// the online module.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace dn7::game {

class GameServerClient {
 public:
  virtual ~GameServerClient() = default;

  // Uploads the game state and the period totals; with `showLeaderboard` the
  // leaderboard opens first and is delivered again after the upload.
  virtual void submitUsersData(bool showLeaderboard) = 0;
  // Uploads, then asks for the all-time rank; the answer shows the rank toast.
  virtual void currentRank() = 0;
  // Asks for the stored copy of the user's data (a fresh install).
  virtual void restoreData() = 0;
  virtual void getMachineConfigs() = 0;
  // Opens (or, with `force`, replaces) the leaderboard for a category (nothing: the
  // default category) and delivers its answer, from the cache when it is fresh.
  virtual void showLeaderboards(std::optional<std::string> category = std::nullopt, bool force = false) = 0;
  virtual void resetUpdateTime(const std::string& category) = 0;
  // Deletes the user's own record on the server; success quits the app.
  virtual void deleteUser() = 0;
  // The support page in a web popup over everything.
  virtual void showSupportOverlay() = 0;

  // The leaderboard's debug requests about another player (by the id or alias its row
  // carries): the answer's status, whether it came with a body at all (no connection
  // and an empty answer have none), and that body decoded (null when it is not JSON,
  // such as an error page).
  using Answer = std::function<void(int status, bool hasBody, const nlohmann::json& body)>;
  virtual void usersScores(const std::string& accountId, Answer onAnswer) = 0;
  virtual void deleteOtherUser(const std::string& accountId, Answer onAnswer) = 0;
};

}  // namespace dn7::game

// `networkcalls`: the game's only client of the game server. Uploads the user's data
// and credit totals, asks for the rank and for leaderboards (keeping each category's
// answer for 300 s), restores the data of a fresh install, fetches the machine
// configuration, deletes the user's record and opens the support page in a web popup.
// Every operation does nothing while the app is suspended or exiting; while the
// automatic player runs, nothing of its play is uploaded and no rank is asked for.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "game/core/game.h"
#include "game/core/game_server.h"

namespace dn7::game {

class NetworkCalls : public GameServerClient {
 public:
  static constexpr double kTimeout = 5;               // s, every request but two
  static constexpr double kPlatformTimeout = 30;      // s, the own "deleteuser"
  static constexpr std::int64_t kLeaderboardLife = 300;  // s a category's answer is kept

  explicit NetworkCalls(Game& game);
  ~NetworkCalls() override;
  NetworkCalls(const NetworkCalls&) = delete;
  NetworkCalls& operator=(const NetworkCalls&) = delete;

  void submitUsersData(bool showLeaderboard) override;
  void currentRank() override;
  void restoreData() override;
  void getMachineConfigs() override;
  void showLeaderboards(std::optional<std::string> category = std::nullopt, bool force = false) override;
  void resetUpdateTime(const std::string& category) override;
  void deleteUser() override;
  void showSupportOverlay() override;
  void usersScores(const std::string& accountId, Answer onAnswer) override;
  void deleteOtherUser(const std::string& accountId, Answer onAnswer) override;

  // The server key: the display name's letters and digits, lower-cased.
  static std::string appNameFrom(const std::string& displayName);
  const std::string& appName() const { return appName_; }
  const std::string& defaultCategory() const { return defaultCategory_; }
  // The upload's form body (it begins with "&"; its Base64 is not percent-encoded).
  std::string uploadBody() const;
  // The support page's address with the escaped user information.
  std::string supportPageUrl() const;

 private:
  struct CachedBoard {
    nlohmann::json answer;
    std::optional<std::int64_t> expiry;  // whole seconds of the wall clock
  };
  bool exiting() const { return game_.isExiting; }
  bool automaticPlayer() const;
  std::string accountId() const;
  std::string url(const std::string& path, const std::string& query) const;
  void send(platform::HttpRequest request, std::function<void(const platform::HttpResponse&)> onDone);
  void deliverBoard(const std::string& category, const platform::HttpResponse& response);
  void openLeaderboard(const std::string& category, bool replace);
  void closeSupport();
  nlohmann::ordered_json userInfo() const;

  Game& game_;
  std::string appName_;
  std::string buildVersion_;
  std::string defaultCategory_;
  std::map<std::string, CachedBoard> boards_;
  std::optional<platform::HttpRequestId> outstandingBoard_;
  std::shared_ptr<platform::Group> supportLayer_;
  platform::ListenerId supportKeys_ = 0;
  // Answers hold this weakly: one that arrives after the client is gone is dropped.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace dn7::game

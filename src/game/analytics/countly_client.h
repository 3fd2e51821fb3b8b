// The usage-analytics client: speaks the Countly request interface to the analytics
// server. It begins a session on the first heartbeat tick (retrying with a growing
// delay), keeps it alive with heartbeats every 10 s, keeps every event in a
// persistent request cache ("cacheTable.json") and uploads the cache in batches of at
// most 100, sends the user's name and avatar, merges the previous device id into the
// current one after an account switch, and reports unhandled errors. It handles the
// `countlyListener` channel. Nothing in the game waits for it and every failure is
// silent.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "game/core/channels.h"
#include "game/core/game.h"

namespace dn7::game {

class CountlyClient {
 public:
  static constexpr const char* kCacheFile = "cacheTable.json";
  static constexpr double kHeartbeatMs = 10000;
  static constexpr int kSessionDuration = 10;       // s, reported with each heartbeat
  static constexpr double kRequestTimeout = 10;     // s
  static constexpr double kBulkTimeout = 20;        // s
  static constexpr std::size_t kBatchSize = 100;
  // The cache keeps at most this many requests per device id, dropping the oldest: an
  // offline player records about one event per spin and the whole file is rewritten
  // for every event.
  static constexpr std::size_t kMaxCachedRequests = 1000;
  static constexpr double kFirstRetryMs = 1000, kRetryStepMs = 500, kMaxRetryMs = 10000;
  static constexpr double kUserDetailsRetryMs = 5000;
  static constexpr const char* kSuccessBody = "{\"result\":\"Success\"}";

  // Loads the cache and installs the channel, system-event and unhandled-error
  // handlers; they stay until this object goes.
  explicit CountlyClient(Game& game);
  ~CountlyClient();
  CountlyClient(const CountlyClient&) = delete;
  CountlyClient& operator=(const CountlyClient&) = delete;

  // The operations behind the channel's intents.
  void recordEvent(const channels::countly::RecordEventParams& params);
  void updateUser();
  void switchUser();

  // The app key in use: the configured one when it is longer than 5 characters, else
  // the fallback of the settings.
  const std::string& appKey() const { return appKey_; }
  const std::string& deviceId() const { return deviceId_; }
  bool sessionBegun() const { return begun_; }
  double nextBeginRetryMs() const { return retryDelay_; }
  // The cached requests of a device id, oldest first, and the ids that have a list.
  std::vector<nlohmann::json> cachedRequests(const std::string& deviceId) const;
  std::vector<std::string> cachedDeviceIds() const;

 private:
  void onSystemEvent(platform::SystemEventType type);
  void onUnhandledError(const std::string& message);
  void heartbeat();
  void beginSession();
  void bulkUpload();
  void exitApp();
  bool saveCache();
  using RequestList = std::deque<std::string>;  // JSON texts of the requests, oldest first
  RequestList& listFor(const std::string& deviceId);
  void append(std::string requestText);
  std::string url(const std::string& path, const std::string& query) const;
  std::string escaped(const nlohmann::ordered_json& value) const;
  nlohmann::ordered_json metrics() const;
  std::string avatarPicture() const;
  std::string storedUserName() const;
  void get(const std::string& query, std::function<void(const platform::HttpResponse&)> onDone);

  Game& game_;
  platform::Runtime& runtime_;
  std::string appKey_;
  std::string deviceId_;
  // The request cache by device id. Kept as the requests' JSON texts: saving a full
  // cache then joins texts instead of printing a thousand records again.
  std::map<std::string, RequestList> cache_;

  bool begun_ = false;
  bool beginInFlight_ = false;
  bool bulkInFlight_ = false;
  int heartbeatSuccesses_ = 0;
  bool inBackground_ = false;
  double retryDelay_ = kFirstRetryMs;
  std::optional<platform::TimerHandle> heartbeatTimer_;
  std::optional<platform::TimerHandle> retryTimer_;
  std::optional<platform::TimerHandle> userDetailsTimer_;
  platform::ListenerId systemListener_ = 0, errorListener_ = 0;
  // Network answers hold this weakly: one that arrives after the client is gone is
  // dropped.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace dn7::game

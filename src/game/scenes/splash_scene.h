// `splashScene`: the first screen. While it shows the splash picture it has the
// splash-time services loaded, settles which account id this device uses on the game
// server (and notices a change of it), prepares the records "devicestore.json" and
// "gamestore.json", decides debug mode, starts the first game-server calls, registers
// every sound of the game and, after the splash time, hands over to the machine scene.
// When it goes it opens the debug panel in debug mode and, on newer Android systems,
// asks for the storage permission.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/scene.h"
#include "platform/services.h"

namespace dn7::game {

class Game;

struct SplashHooks {
  // Loads the splash-time services (game server client, debug tools, analytics
  // wrapper, ad wrapper), which install their channel handlers.
  std::function<void()> loadServices;
  // The device's offset from UTC at an instant, in seconds (its local date keys the
  // period entries of "gamestore.json"); unset: the C library's local zone.
  std::function<std::int64_t(std::int64_t utcSeconds)> localUtcOffset;
};

class SplashScene : public platform::Scene {
 public:
  static constexpr double kSplashTime = 3000;           // ms
  static constexpr double kSimulatorSplashTime = 1000;  // ms
  static constexpr double kSupportRightMargin = 20;
  static constexpr const char* kZeroDeviceId = "00000000-0000-0000-0000-000000000000";
  static constexpr std::size_t kMaxAccountIdLength = 256;

  SplashScene(Game& game, SplashHooks hooks) : game_(game), hooks_(std::move(hooks)) {}

  void create(const platform::SceneEvent& event) override;
  void show(const platform::SceneEvent& event) override;
  void hide(const platform::SceneEvent& event) override;

  // The account id of this device: the advertising id when it may be used, otherwise
  // the platform's device id.
  static std::string currentId(const std::string& platformDeviceId, bool isSimulator,
                               platform::AdvertisingId* advertising);

 private:
  void settleDeviceTable(const std::string& current);
  void settleStoreTable();
  // The sound registrations and picture loads still to make; loadNext makes one.
  std::vector<std::function<void()>>& pendingLoads();
  bool loadNext();
  // Loads a record file; notes a file that was there but could not be read.
  nlohmann::json loadRecord(const std::string& name, bool& existed);
  // Keeps the record file aside as "<name>.original" when the load reset the fields named.
  void keepOriginal(const std::string& name, const std::vector<std::string>& reset);

  Game& game_;
  SplashHooks hooks_;
  std::int64_t loadedAt_ = 0;  // wall-clock seconds when the scene was created
  std::vector<std::function<void()>> loads_;
  bool loadsMade_ = false;
  std::size_t next_ = 0;
};

void registerSplashScene(Game& game, SplashHooks hooks);

}  // namespace dn7::game

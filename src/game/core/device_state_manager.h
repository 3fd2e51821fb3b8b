// `deviceStateManager`: the device state record `deviceData`, persisted as
// "deviceData.json" (plain JSON): the ad reward still owed to the player. Loaded at
// construction with the default applied and saved at once; every change saves
// atomically. The automatic player does not stop these saves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/core/store_context.h"

namespace dn7::game {

// The reward chosen in the ad popup while its video is not settled; `none` is stored
// as false.
enum class AdGiftOwed { none, doubleCredits, freeSpins };

struct DeviceData {
  AdGiftOwed adGiftOwed = AdGiftOwed::none;
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();
};

class DeviceStateManager {
 public:
  static constexpr const char* kFileName = "deviceData.json";

  explicit DeviceStateManager(StoreContext context);

  AdGiftOwed adGiftOwed() const { return table_.adGiftOwed; }
  void setAdGiftOwed(AdGiftOwed value);

  // By name. An absent field sends the analytics event "Error" ("State Manager <key> is
  // nil"), shows the debug toast "deviceStateManager(<key>) = nil" and gives nothing.
  std::optional<nlohmann::ordered_json> getData(std::string_view key);
  // Stores and saves. `adGiftOwed` takes false, "doubleCredits" or "freeSpins" only.
  void setData(std::string_view key, const nlohmann::ordered_json& value);

  bool savedeviceData();
  const DeviceData& getTable() const { return table_; }
  nlohmann::ordered_json toJson() const;
  // The name the file was kept under, if it had to be moved aside (unreadable, or
  // holding a value the load reset); until it could be moved nothing is saved.
  const std::optional<std::string>& keptAside() const { return file_.keptAs(); }

 private:
  StoreContext context_;
  DeviceData table_;
  StoreFile file_;
};

}  // namespace dn7::game

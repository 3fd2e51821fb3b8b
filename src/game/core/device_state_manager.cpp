/*
 * Keeps a small device record in memory and mirrors it to a JSON file: one typed field for the
 * owed reward and a bag of other keys. Loading sorts the file's keys into the two, and saving
 * joins them again. Changes are made in memory first, then the whole record is written; a failed
 * write does not undo the change.
 */
#include "game/core/device_state_manager.h"

#include <utility>

namespace dn7::game {
namespace {

using Json = nlohmann::ordered_json;
constexpr const char* kAdGiftOwed = "adGiftOwed";

// The type is tested before get<bool>, which throws on a value that is not a boolean. true, null,
// a number or an unknown text gives nothing, so the caller can tell a bad value from a stored
// false.
std::optional<AdGiftOwed> adGiftFromJson(const Json& v) {
  if (v.is_boolean() && !v.get<bool>()) return AdGiftOwed::none;
  if (v == "doubleCredits") return AdGiftOwed::doubleCredits;
  if (v == "freeSpins") return AdGiftOwed::freeSpins;
  return std::nullopt;
}

Json adGiftJson(AdGiftOwed v) {
  switch (v) {
    case AdGiftOwed::doubleCredits: return "doubleCredits";
    case AdGiftOwed::freeSpins: return "freeSpins";
    case AdGiftOwed::none: break;
  }
  return false;
}

}  // namespace

// `context_` is declared before `file_`, so it is filled when StoreReport::of reads it; the
// parameter has been moved from by then.
DeviceStateManager::DeviceStateManager(StoreContext context)
    : context_(std::move(context)), file_("deviceStateManager", kFileName, StoreReport::of(context_)) {
  StateFileLoad loaded;
  if (context_.files) loaded = loadStateFile(*context_.files, file_);
  bool reset = false;
  // Other keys are kept so that the save writes them back: {"adGiftOwed": true, "x": 5} loads as
  // none with x still 5, and sets `reset`.
  for (const auto& [k, v] : loaded.record.items()) {
    if (k == kAdGiftOwed) {
      if (auto gift = adGiftFromJson(v)) table_.adGiftOwed = *gift;
      else reset = true;
    } else {
      table_.extra[k] = v;
    }
  }
  if (reset && context_.files) {
    // The save below would drop the stored value: keep the file as it was.
    file_.keepAside(*context_.files, "original", "held a value the game cannot use (adGiftOwed), reset to false");
  }
  savedeviceData();
}

Json DeviceStateManager::toJson() const {
  Json out = Json::object();
  // The loop below cannot overwrite this field: the load and setData never put its key in `extra`.
  out[kAdGiftOwed] = adGiftJson(table_.adGiftOwed);
  for (const auto& [k, v] : table_.extra.items()) out[k] = v;
  return out;
}

bool DeviceStateManager::savedeviceData() {
  if (!context_.files) return false;
  return file_.write(*context_.files, jsonText(toJson()));
}

void DeviceStateManager::setAdGiftOwed(AdGiftOwed value) {
  table_.adGiftOwed = value;
  savedeviceData();
}

std::optional<Json> DeviceStateManager::getData(std::string_view key) {
  if (key == kAdGiftOwed) return adGiftJson(table_.adGiftOwed);
  auto it = table_.extra.find(std::string(key));
  // A stored null counts as absent, while an owed reward of none is an answer (false) and raises
  // no error.
  if (it != table_.extra.end() && !it->is_null()) return *it;
  const std::string k(key);
  if (context_.logEvent) context_.logEvent("Error", {{"error", "State Manager " + k + " is nil"}});
  if (context_.debugToast) context_.debugToast("deviceStateManager(" + k + ") = nil");
  return std::nullopt;
}

void DeviceStateManager::setData(std::string_view key, const Json& value) {
  if (key == kAdGiftOwed) {
    // A refused value leaves the earlier reward in place.
    if (auto gift = adGiftFromJson(value)) table_.adGiftOwed = *gift;
    else if (context_.print) context_.print("deviceStateManager: adGiftOwed refused " + jsonText(value));
  } else if (!key.empty()) {
    // A value that would make the file too deep or too large to load again is refused,
    // so that the reward owed still saves.
    const std::string k(key);
    if (!setWithinLimits(table_.extra, k, value, [this] { return jsonText(toJson()); })) {
      const std::string line = "deviceStateManager: " + k + " refused: the record would be too deep or too large to load again";
      if (context_.report) context_.report(line);
      if (context_.logEvent) context_.logEvent("Error", {{"error", line}});
    }
  }
  savedeviceData();
}

}  // namespace dn7::game

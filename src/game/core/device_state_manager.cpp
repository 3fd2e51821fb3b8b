/*
 * Keeps one small record in memory and mirrors it to a JSON file. The ad reward has a typed field
 * and other keys sit in a JSON object beside it, so unknown fields survive a load and save.
 * Setters change memory first, then write the whole record; after a failed write, memory stays
 * ahead of the file until a later save succeeds.
 */
#include "game/core/device_state_manager.h"

namespace dn7::game {
namespace {

using Json = nlohmann::ordered_json;
constexpr const char* kAdGiftOwed = "adGiftOwed";

// Nothing means an unacceptable value, such as true or an unknown text, while `none` is a valid
// false. Callers then keep the reward they had.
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

DeviceStateManager::DeviceStateManager(StoreContext context) : context_(std::move(context)) {
  StateFileLoad file;
  if (context_.files) file = loadStateFile(*context_.files, kFileName);
  keptAside_ = file.keptAs;
  if (file.keptAs && context_.print) {
    context_.print(std::string("deviceStateManager: ") + kFileName + " could not be read; kept as " + *file.keptAs);
  }
  for (const auto& [k, v] : file.record.items()) {
    if (k == kAdGiftOwed) {
      if (auto gift = adGiftFromJson(v)) table_.adGiftOwed = *gift;
    } else {
      table_.extra[k] = v;
    }
  }
  // Skipped when the unreadable file could not be set aside, since saving here would write over
  // it.
  if (!file.keepAsideFailed) savedeviceData();
}

Json DeviceStateManager::toJson() const {
  Json out = Json::object();
  // `extra` never holds this key, as the constructor and setData route it to the typed field, so
  // the loop below cannot overwrite it.
  out[kAdGiftOwed] = adGiftJson(table_.adGiftOwed);
  for (const auto& [k, v] : table_.extra.items()) out[k] = v;
  return out;
}

bool DeviceStateManager::savedeviceData() {
  if (!context_.files) return false;
  const bool ok = context_.files->writeAtomic(kFileName, jsonText(toJson()));
  if (!ok && context_.print) context_.print(std::string("deviceStateManager: could not write ") + kFileName);
  return ok;
}

void DeviceStateManager::setAdGiftOwed(AdGiftOwed value) {
  table_.adGiftOwed = value;
  savedeviceData();
}

std::optional<Json> DeviceStateManager::getData(std::string_view key) {
  if (key == kAdGiftOwed) return adGiftJson(table_.adGiftOwed);
  auto it = table_.extra.find(std::string(key));
  // A stored null counts as absent, so setting null makes later reads report nil.
  if (it != table_.extra.end() && !it->is_null()) return *it;
  const std::string k(key);
  if (context_.logEvent) context_.logEvent("Error", {{"error", "State Manager " + k + " is nil"}});
  if (context_.debugToast) context_.debugToast("deviceStateManager(" + k + ") = nil");
  return std::nullopt;
}

void DeviceStateManager::setData(std::string_view key, const Json& value) {
  if (key == kAdGiftOwed) {
    if (auto gift = adGiftFromJson(value)) table_.adGiftOwed = *gift;
    else if (context_.print) context_.print("deviceStateManager: adGiftOwed refused " + jsonText(value));
  } else if (!key.empty()) {
    table_.extra[std::string(key)] = value;
  }
  // Runs even after a refused value or an empty key, rewriting the unchanged record.
  savedeviceData();
}

}  // namespace dn7::game

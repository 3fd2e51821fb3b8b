// What the two state stores need from the run, as plain functions so that a store can
// be built and tested over any Files without a runtime. The Game context wires them to
// the runtime's clock, the session variables and the event channels.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/services.h"

namespace dn7::game {

struct StoreContext {
  platform::Files* files = nullptr;
  std::function<double()> wallClock;                                  // seconds since the epoch
  std::function<std::int64_t(std::int64_t, std::int64_t)> random;     // whole number in [a, b]
  std::function<bool()> isFakePlayerActive;                           // session variable
  std::function<void()> showDebugger;                                 // "show" on debugger
  std::function<void(const std::string& eventName, const std::map<std::string, std::string>& params)>
      logEvent;                                                       // "log" on analyticsListener
  std::function<void(const std::string& text)> debugToast;
  std::function<void(const std::string& line)> print;
  std::string debugUserName;                                          // from the settings
};

// Keeps an existing file that could not be read beside its new version:
// "<name>.unreadable", or "<name>.unreadable.2" and up when that is taken. Returns the
// name used, or nothing when the rename failed.
std::optional<std::string> keepAside(platform::Files& files, const std::string& name);

// Reads a state file as a JSON record. A missing file gives an empty record. A file that
// exists but cannot be read, is empty or is not a JSON record is kept aside
// ("<name>.unreadable") so that writing the defaults cannot destroy it; `keepAsideFailed`
// is set when even that was impossible (the caller must then not write over it).
struct StateFileLoad {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  bool existed = false;
  std::optional<std::string> keptAs;
  bool keepAsideFailed = false;
};
StateFileLoad loadStateFile(platform::Files& files, const std::string& name);

// The JSON text of a value. Bytes that are not UTF-8 (a text cut inside a character)
// become U+FFFD instead of throwing, so such a text never stops a save.
template <class JsonValue>
std::string jsonText(const JsonValue& value) {
  return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

// A number as the record stores it: a whole number as an integer, else a float.
nlohmann::ordered_json numberJson(double value);
// A number, or a text that reads entirely as a decimal number; nothing otherwise.
std::optional<double> readNumber(const nlohmann::ordered_json& value);

}  // namespace dn7::game

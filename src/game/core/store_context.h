// What the two state stores need from the run, as plain functions so that a store can
// be built and tested over any Files without a runtime. The Game context wires them to
// the runtime's clock, the session variables and the event channels. Also the part the
// stores and the record files share: reading a file within limits, keeping a file that
// could not be used aside, and never writing over one that could not be kept aside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  std::function<void(const std::string& line)> print;                 // the debug console
  // Problems that must always be seen (a file kept aside, a save that failed, a change
  // refused): a console line even outside debug mode.
  std::function<void(const std::string& line)> report;
  std::string debugUserName;                                          // from the settings
};

// A real state or record file is a few KB and a few levels deep. A larger or deeper one
// is not ours (or is damaged): it is kept aside, never parsed, and nothing is saved
// that would exceed these limits, so what is written always loads again. The size is
// that of the record's JSON text; a record file holds it in Base64, a third larger.
inline constexpr std::size_t kMaxStoreFileBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxRecordFileBytes = (kMaxStoreFileBytes + 2) / 3 * 4;
inline constexpr int kMaxJsonDepth = 256;  // the outermost record is level 1

// True when the text nests objects and lists no deeper than `maxDepth`. A plain scan,
// so a hostile text costs no stack (the parser and every later copy of the value would
// recurse once per level).
bool jsonTextDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth);
// The same for a value in memory, without recursion.
bool jsonDepthWithin(const nlohmann::ordered_json& value, int maxDepth = kMaxJsonDepth);

// Sets `fields[key]` to `value` unless the value nests too deeply for the file or the
// record's text (`recordText`, asked with the change made) would exceed the size limit;
// false when refused, `fields` then as it was. The depth is checked before any copy.
bool setWithinLimits(nlohmann::ordered_json& fields, const std::string& key, const nlohmann::ordered_json& value,
                     const std::function<std::string()>& recordText);

// Where a store's problems go: `line` to the always-seen console, `error` as the
// analytics event "Error" with that `error` text.
struct StoreReport {
  std::function<void(const std::string& line)> line;
  std::function<void(const std::string& error)> error;
  static StoreReport of(const StoreContext& context);
};

// One file a store owns. A file the store cannot use (unreadable, too large, too deep,
// not a record) or whose fields the load had to reset is moved aside before anything
// is written over it: "<name>.<suffix>", or "<name>.<suffix>.2" and up when that is
// taken (no cap: a copy is never left in the way). While it cannot be moved, nothing
// is written: the game runs on the record in memory and every save tries the move
// again first.
class StoreFile {
 public:
  // `maxBytes`: the largest file read or written.
  StoreFile(std::string owner, std::string name, StoreReport report, std::size_t maxBytes = kMaxStoreFileBytes);

  const std::string& name() const { return name_; }

  struct Content {
    std::optional<std::string> text;  // nothing: missing, or unusable (see `problem`)
    bool missing = false;
    std::string problem;              // why an existing file gave no text
  };
  // The file's content, refusing a file over `maxBytes` without reading it.
  Content read(platform::Files& files) const;

  // Moves the file aside now, or before the next write; says so on the console (and,
  // when it cannot be moved, sends "Error" once).
  void keepAside(platform::Files& files, const std::string& suffix, const std::string& why);
  // Writes the text, unless a file waiting to be kept aside still cannot be moved or
  // the text exceeds the limits. A failure is reported with the error text when it
  // first happens (again after a success or a different failure), not at every save.
  // True when the new content is in place (also when the folder sync failed).
  bool write(platform::Files& files, const std::string& text);

  // The name the file was kept under by the last keepAside, if it was moved.
  const std::optional<std::string>& keptAs() const { return keptAs_; }
  bool waitingToKeepAside() const { return pending_.has_value(); }

 private:
  bool tryKeepAside(platform::Files& files);
  void problem(const std::string& line, platform::Files& files);

  std::string owner_;
  std::string name_;
  StoreReport report_;
  std::size_t maxBytes_;
  struct Pending {
    std::string suffix;
    std::string why;
  };
  std::optional<Pending> pending_;
  std::optional<std::string> keptAs_;
  std::string lastWriteProblem_;
};

// Moves `name` to "<name>.<suffix>" or the first free "<name>.<suffix>.<n>" (n from 2,
// no cap). Returns the name used, or the rename's failure.
struct KeptAside {
  std::optional<std::string> name;
  std::string error;
};
KeptAside keepAside(platform::Files& files, const std::string& name, const std::string& suffix = "unreadable");

// Reads a state file as a JSON record. A missing file gives an empty record. A file that
// exists but cannot be used (cannot be read, too large, empty, not JSON, nested too
// deeply, not a record) is kept aside as "<name>.unreadable" so that writing the
// defaults cannot destroy it; until it could be moved `file` writes nothing.
struct StateFileLoad {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  bool existed = false;
  bool unusable = false;
};
StateFileLoad loadStateFile(platform::Files& files, StoreFile& file);

// Parses JSON text within kMaxJsonDepth; a discarded value when it is not JSON or too deep.
template <class JsonValue>
JsonValue parseStoreJson(std::string_view text) {
  if (!jsonTextDepthWithin(text)) return JsonValue(JsonValue::value_t::discarded);
  return JsonValue::parse(text, nullptr, false);
}

// The JSON text of a value. Bytes that are not UTF-8 (a text cut inside a character)
// become U+FFFD instead of throwing, so such a text never stops a save.
template <class JsonValue>
std::string jsonText(const JsonValue& value) {
  return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

// A number as the record stores it: a whole number as an integer, else a float.
nlohmann::ordered_json numberJson(double value);
// A finite number, or a text that reads entirely as a finite decimal number; nothing
// otherwise (infinity and NaN are never stored: JSON cannot hold them).
std::optional<double> readNumber(const nlohmann::ordered_json& value);

}  // namespace dn7::game

/*
 * Reads the settings files in order into one record, each later file replacing just the keys it
 * names. Plain keys are looked up in kEntries, and assign checks the value against the type of the
 * member it belongs to; "gameConfigs" and "renderer" take their own paths in apply. A value that
 * does not fit leaves the member as it was and adds a line with the file's name, so loading goes
 * on through bad input.
 */
#include "game/core/settings.h"

#include <fstream>
#include <sstream>
#include <variant>

#include <nlohmann/json.hpp>

#include "game/core/game_configs.h"

namespace dn7::game {
namespace {

using Field = std::variant<std::string Settings::*, bool Settings::*,
                           std::vector<std::string> Settings::*, nlohmann::json Settings::*,
                           std::vector<platform::FontAlias> Settings::*>;

// A font table has a few entries, each a short family name.
constexpr std::size_t kMaxFontAliases = 64;
// Counted in bytes, and applied to both the alias and its family.
constexpr std::size_t kMaxFontName = 128;

// The font table, or nothing when any entry is not {"family": text, "bold": bool}.
std::optional<std::vector<platform::FontAlias>> fontTable(const nlohmann::json& v) {
  // One bad entry, even a stray key inside it, refuses the whole table. "bold" may be left out and
  // then counts as false. An empty record is a valid table, so it clears the aliases of an earlier
  // file.
  if (!v.is_object() || v.size() > kMaxFontAliases) return std::nullopt;
  std::vector<platform::FontAlias> out;
  for (const auto& [name, entry] : v.items()) {
    if (name.empty() || name.size() > kMaxFontName || !entry.is_object()) return std::nullopt;
    for (const auto& [key, value] : entry.items()) {
      if (key != "family" && key != "bold") return std::nullopt;
    }
    auto family = entry.find("family");
    // The order matters: get_ref throws on a value that is not a text, so the type is tested
    // before the length.
    if (family == entry.end() || !family->is_string() || family->get_ref<const std::string&>().empty() ||
        family->get_ref<const std::string&>().size() > kMaxFontName)
      return std::nullopt;
    auto bold = entry.find("bold");
    if (bold != entry.end() && !bold->is_boolean()) return std::nullopt;
    out.push_back({name, {family->get<std::string>(), bold != entry.end() && bold->get<bool>()}});
  }
  return out;
}

struct Entry {
  const char* key;
  Field field;
};

// A new setting of a type that Field already holds needs just a row here. "gameConfigs" and
// "renderer" have none because apply handles them before this lookup.
const Entry kEntries[] = {
    {"gameServerBaseUrl", &Settings::gameServerBaseUrl},
    {"analyticsServerBaseUrl", &Settings::analyticsServerBaseUrl},
    {"analyticsFallbackAppKey", &Settings::analyticsFallbackAppKey},
    {"avatarImageHost", &Settings::avatarImageHost},
    {"privacyPageBaseUrl", &Settings::privacyPageBaseUrl},
    {"supportCloseScheme", &Settings::supportCloseScheme},
    {"countlyID", &Settings::countlyID},
    {"iosID", &Settings::iosID},
    {"androidAdAppKey", &Settings::androidAdAppKey},
    {"iosAdAppKey", &Settings::iosAdAppKey},
    {"disabledAdNetworks", &Settings::disabledAdNetworks},
    {"houseAds", &Settings::houseAds},
    {"displayName", &Settings::displayName},
    {"debugUserName", &Settings::debugUserName},
    {"developmentSimulator", &Settings::developmentSimulator},
    {"fontAliases", &Settings::fontAliases},
};

// Returns the expected type's name when the value does not fit, nothing when it was set.
std::optional<std::string> assign(Settings& s, const Field& field, const nlohmann::json& v) {
  // The branches have to cover every alternative of Field: a type without one would reach the end
  // and return nothing, which the caller takes for success.
  if (auto* p = std::get_if<std::string Settings::*>(&field)) {
    if (!v.is_string()) return "a text";
    s.*(*p) = v.get<std::string>();
  } else if (auto* p = std::get_if<bool Settings::*>(&field)) {
    if (!v.is_boolean()) return "true or false";
    s.*(*p) = v.get<bool>();
  } else if (auto* p = std::get_if<std::vector<std::string> Settings::*>(&field)) {
    if (!v.is_array()) return "a list of texts";
    std::vector<std::string> list;
    for (const auto& item : v) {
      if (!item.is_string()) return "a list of texts";
      list.push_back(item.get<std::string>());
    }
    s.*(*p) = std::move(list);
  } else if (auto* p = std::get_if<nlohmann::json Settings::*>(&field)) {
    // A record read by its own owner, which checks its fields.
    if (!v.is_object()) return "a record";
    s.*(*p) = v;
  } else if (auto* p = std::get_if<std::vector<platform::FontAlias> Settings::*>(&field)) {
    auto table = fontTable(v);
    // The 64 in this text repeats kMaxFontAliases and has to change with it.
    if (!table) return "a record of at most 64 font names, each {\"family\": text, \"bold\": true or false}";
    s.*(*p) = std::move(*table);
  }
  return std::nullopt;
}

// The bonus games' configuration overrides: checked against the shipped configuration
// now, so a deployer reads every refusal at start with the file's name, and merged over
// the earlier files' overrides key by key.
void applyGameConfigs(const SettingsSource& source, const nlohmann::json& value, SettingsLoad& out) {
  if (!value.is_object()) {
    out.problems.push_back("settings: " + source.fileName +
                           ": key \"gameConfigs\" must be a record; the shipped configuration is used");
    return;
  }
  // Checking this file's overrides alone keeps a refusal from an earlier file from being reported
  // again under this file's name.
  Settings alone;
  alone.gameConfigs = value;
  for (const auto& line : loadGameConfigs(alone).problems) {
    out.problems.push_back("settings: " + source.fileName + ": " + line);
  }
  // The patch merges nested records, replaces lists whole and removes a key whose new value is
  // null. With {"matchScene": {"scale": 1.1}} earlier and {"matchScene": {"boxX": 70}} now, both
  // stay. Refused values are merged too, so they displace an earlier file's value and the shipped
  // one applies.
  out.settings.gameConfigs.merge_patch(value);
}

void apply(const SettingsSource& source, SettingsLoad& out) {
  if (!source.text) {
    if (source.required) {
      out.problems.push_back("settings: " + source.fileName + ": cannot be read; the defaults are used");
    }
    return;
  }
  nlohmann::json doc = nlohmann::json::parse(*source.text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) {
    out.problems.push_back("settings: " + source.fileName +
                           ": not a JSON record; the whole file is ignored and the defaults are used");
    return;
  }
  for (const auto& [key, value] : doc.items()) {
    if (key == "gameConfigs") {
      applyGameConfigs(source, value, out);
      continue;
    }
    if (key == "renderer") {
      // Handled apart from kEntries because assign would accept any text, and just these three
      // words are valid.
      if (value.is_string() && (value == "auto" || value == "software" || value == "accelerated")) {
        out.settings.renderer = value.get<std::string>();
      } else {
        out.problems.push_back("settings: " + source.fileName +
                               ": key \"renderer\" must be \"auto\", \"software\" or \"accelerated\"; the "
                               "earlier value is used");
      }
      continue;
    }
    const Entry* entry = nullptr;
    for (const auto& e : kEntries) {
      if (key == e.key) entry = &e;
    }
    if (!entry) {
      out.problems.push_back("settings: " + source.fileName + ": unknown key \"" + key + "\" is ignored");
      continue;
    }
    if (auto expected = assign(out.settings, entry->field, value)) {
      out.problems.push_back("settings: " + source.fileName + ": key \"" + key + "\" must be " +
                             *expected + "; the default is used");
    }
  }
}

}  // namespace

SettingsLoad loadSettings(const std::vector<SettingsSource>& sources) {
  SettingsLoad out;
  for (const auto& source : sources) apply(source, out);
  return out;
}

// An empty file gives an empty text, not nothing, so apply reports it as no JSON record even when
// the file is optional. Binary mode keeps the bytes as they are on disk.
std::optional<std::string> readTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

// The shipped file goes first so that the user's values win.
SettingsLoad loadSettingsFiles(const std::string& shippedPath,
                               const std::optional<std::string>& userPath, bool userRequired) {
  std::vector<SettingsSource> sources;
  sources.push_back({shippedPath, readTextFile(shippedPath), true});
  if (userPath) sources.push_back({*userPath, readTextFile(*userPath), userRequired});
  return loadSettings(sources);
}

// A file named by the option replaces the one in the data folder and is reported when it cannot be
// read; the data folder's own file may be absent without a line.
SettingsLoad loadRunSettings(const std::string& shippedPath, const std::string& dataFolder,
                             const std::optional<std::string>& settingsOption) {
  if (settingsOption) return loadSettingsFiles(shippedPath, settingsOption, true);
  return loadSettingsFiles(shippedPath, dataFolder + "/" + kUserSettingsFileName, false);
}

}  // namespace dn7::game

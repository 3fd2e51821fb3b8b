// Deployment settings: every value that belongs to one deployment of the game rather
// than to the game itself (server addresses, app keys, the debug user name). The
// shipped values live in settings.json next to the assets; a user settings file (in
// the data folder, or --settings FILE) overrides single keys. The defaults below are
// deliberately empty: a value only exists when a settings file gives it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/font_aliases.h"

namespace dn7::game {

struct Settings {
  std::string gameServerBaseUrl;        // "https://..." without a trailing "/"
  std::string analyticsServerBaseUrl;   // requests go to its "/i" and "/i/bulk"
  std::string analyticsFallbackAppKey;  // used when countlyID is 5 characters or fewer
  std::string avatarImageHost;          // avatar n is host + "/old/" + n + ".png"
  std::string privacyPageBaseUrl;       // the page is base + "/privacy.html"
  std::string supportCloseScheme;       // the support page closes on "<scheme>:close"
  std::string countlyID;                // analytics app key
  std::string iosID;                    // store identifier for the rate-us page
  std::string androidAdAppKey;          // ad mediation app keys per platform
  std::string iosAdAppKey;
  std::vector<std::string> disabledAdNetworks;
  // The desktop's house-ads service: fill rates, load delays and ad times, read by
  // that service (platform/houseads); null when no settings file gives it.
  nlohmann::json houseAds;
  std::string displayName;
  std::string debugUserName;            // the user name that turns debug mode on
  bool developmentSimulator = false;    // run as the development simulator
  // The font names the game uses and the installed faces that draw them, for the
  // window and the asset generator: {"BebasNeue": {"family": "Bebas Neue"},
  // "Arial-Rounded": {"family": "Quicksand", "bold": true}, ...}.
  std::vector<platform::FontAlias> fontAliases;
  // Which renderer draws the window: "auto" (the GPU's OpenGL where there is one,
  // else the software renderer), "software" or "accelerated"; empty means auto.
  std::string renderer;
  // Overrides of the bonus games' configuration entries, as the files gave them (a
  // later file's keys over an earlier one's); checked and applied by makeGameConfigs.
  nlohmann::json gameConfigs = nlohmann::json::object();
};

// One settings file to apply on top of what came before. `text` is nothing when the
// file could not be read; a missing optional file is not a problem.
struct SettingsSource {
  std::string fileName;  // for the problem lines
  std::optional<std::string> text;
  bool required = true;
};

struct SettingsLoad {
  Settings settings;
  // One line per problem, naming the file and, where there is one, the key. An
  // unreadable file is skipped whole; an ill-typed or unknown key is skipped alone,
  // so the value from the earlier layer (or the empty default) stays.
  std::vector<std::string> problems;
};

SettingsLoad loadSettings(const std::vector<SettingsSource>& sources);

// Reads the shipped file and, when given, a user file on top. The user file in the
// data folder may be absent; one named with --settings must exist (`userRequired`).
SettingsLoad loadSettingsFiles(const std::string& shippedPath,
                               const std::optional<std::string>& userPath, bool userRequired = false);

// The settings of a run: the shipped file, then the user's file on top: the one named
// with --settings when given (it must exist), else "settings.json" in the game's data
// folder (which may be absent). The caller prints the problem lines.
inline constexpr const char* kUserSettingsFileName = "settings.json";
SettingsLoad loadRunSettings(const std::string& shippedPath, const std::string& dataFolder,
                             const std::optional<std::string>& settingsOption);

std::optional<std::string> readTextFile(const std::string& path);

}  // namespace dn7::game

// `stateManager`: the game state record `gameData`, persisted as "gameData.json"
// (plain JSON) in the documents folder. Loaded at construction, defaults applied in
// table order and saved at once; every change saves the whole record atomically.
// "credits" is an amount to add (it also keeps the day, week and month totals of the
// game-zone clock); "restoreCredits" sets the balance outright.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/core/game_configs.h"
#include "game/core/store_context.h"

namespace dn7::game {

// Per-period net change of the balance, keyed by the game-zone period keys. Each map
// keeps only the current period once the current period has an entry.
struct Scores {
  std::map<std::string, double> daily, weekly, monthly;
  bool operator==(const Scores&) const = default;
};

// The avatar number, stored unchanged: the default is the text "0"; the profile may
// store a number.
using Avatar = std::variant<std::string, double>;

struct GameData {
  double credits = 0;
  std::int64_t bonusTime = 0;      // s since the epoch: next gift due
  std::int64_t videoTime = 0;      // s since the epoch: ad popup allowed again
  std::int64_t timesPlayed = 0;
  std::int64_t bet = 0;
  std::int64_t spinNumber = 1;
  std::int64_t doubleTime = 0;     // 0, or s since the epoch when double credits end
  bool rateUsSeen = false;
  std::string username;
  Avatar avatar = std::string("0");
  std::int64_t agreedTOS = 1;      // 1: agreed
  std::int64_t PR = 0;
  std::int64_t adPopupsShown = 0;
  std::int64_t adsCompleted = 0;
  std::int64_t adClicks = 0;
  bool soundOn = true;
  bool notifications = true;
  std::optional<Scores> scores;    // absent until the first change of the balance
  // Fields the game does not know (a restore writes every field of the server's copy).
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();
};

// A typed key of gameData: the name in the file and the field. Use the constants below;
// a misspelt key does not compile.
template <class T>
struct GameKey {
  std::string_view name;
  T GameData::*field;
};

namespace gameKeys {
inline constexpr GameKey<std::int64_t> bonusTime{"bonusTime", &GameData::bonusTime};
inline constexpr GameKey<std::int64_t> videoTime{"videoTime", &GameData::videoTime};
inline constexpr GameKey<std::int64_t> timesPlayed{"timesPlayed", &GameData::timesPlayed};
inline constexpr GameKey<std::int64_t> bet{"bet", &GameData::bet};
inline constexpr GameKey<std::int64_t> spinNumber{"spinNumber", &GameData::spinNumber};
inline constexpr GameKey<std::int64_t> doubleTime{"doubleTime", &GameData::doubleTime};
inline constexpr GameKey<bool> rateUsSeen{"rateUsSeen", &GameData::rateUsSeen};
inline constexpr GameKey<std::string> username{"username", &GameData::username};
inline constexpr GameKey<Avatar> avatar{"avatar", &GameData::avatar};
inline constexpr GameKey<std::int64_t> agreedTOS{"agreedTOS", &GameData::agreedTOS};
inline constexpr GameKey<std::int64_t> PR{"PR", &GameData::PR};
inline constexpr GameKey<std::int64_t> adPopupsShown{"adPopupsShown", &GameData::adPopupsShown};
inline constexpr GameKey<std::int64_t> adsCompleted{"adsCompleted", &GameData::adsCompleted};
inline constexpr GameKey<std::int64_t> adClicks{"adClicks", &GameData::adClicks};
inline constexpr GameKey<bool> soundOn{"soundOn", &GameData::soundOn};
inline constexpr GameKey<bool> notifications{"notifications", &GameData::notifications};
}  // namespace gameKeys

class StateManager {
 public:
  static constexpr const char* kFileName = "gameData.json";

  StateManager(StoreContext context, const GameConfigs& configs);

  // --- typed use (the game) ---------------------------------------------------------
  template <class T>
  const T& get(const GameKey<T>& key) const {
    return table_.*(key.field);
  }
  template <class T>
  void set(const GameKey<T>& key, T value) {
    table_.*(key.field) = std::move(value);
    afterSet(key.name);
  }
  // setData("credits", amount): adds to the balance and the period totals, saves.
  void addCredits(double amount);
  // setData("restoreCredits", value): a number or numeric text becomes the balance;
  // anything else changes nothing. Saves either way.
  void restoreCredits(const nlohmann::ordered_json& value);
  double credits() const { return table_.credits; }

  // --- by name (the edges: restore from the server, the debug panel) ----------------
  // The field's value as stored in the file, or nothing when absent. An empty key
  // sends the analytics event "Error" and gives nothing.
  std::optional<nlohmann::ordered_json> getData(std::string_view key) const;
  // As described above for "credits" and "restoreCredits"; a known field takes a value
  // of its type, a number field also a text that reads as a number (other values are
  // refused and change nothing); an unknown field is kept as given. A change that would
  // make the balance or a total infinite or NaN, or the file too deep or too large to
  // load again, is refused and reported. Saves.
  void setData(std::string_view key, const nlohmann::ordered_json& value);

  // Writes the whole record, unless the automatic player runs. False when nothing was
  // written (automatic player, or the write failed: the next change tries again).
  bool saveGameData();
  // The live record.
  const GameData& getTable() const { return table_; }
  // The record as the file holds it (fields in table order, then the extra ones).
  nlohmann::ordered_json toJson() const;

  // The name the file was kept under, if it had to be moved aside: unreadable
  // ("gameData.json.unreadable"), or holding values the load reset to defaults
  // ("gameData.json.original"). Such a file is never written over: until it could be
  // moved, nothing is saved (the game runs on the record in memory).
  const std::optional<std::string>& keptAside() const { return file_.keptAs(); }

 private:
  void load();
  void afterSet(std::string_view key);
  // A change refused: an always-seen console line and the analytics event "Error".
  void refuse(const std::string& why);

  StoreContext context_;
  const GameConfigs& configs_;
  GameData table_;
  StoreFile file_;
};

// Decodes a gameData record from its JSON (defaults for absent or ill-typed fields).
// `username` is only drawn when the record has none. `reset`, when given, receives the
// names of the fields that were present but could not be taken as they stood.
GameData gameDataFromJson(const nlohmann::ordered_json& record, const GameConfigs& configs,
                          const std::function<std::int64_t(std::int64_t, std::int64_t)>& random,
                          std::vector<std::string>* reset = nullptr);

}  // namespace dn7::game

/*
 * Keeps the game record in memory and mirrors it to a JSON file after changes. Loading decodes the
 * file over the defaults, and a field table drives decoding, encoding and access by name, so these
 * agree on keys and types. Period totals and unknown fields lie outside that table and are handled
 * separately. Setters change the live record first and then save it whole; while the automatic
 * player runs, the change stays in memory and the write is skipped.
 */
#include "game/core/state_manager.h"

#include <cmath>

#include "common/game_zone_clock.h"

namespace dn7::game {
namespace {

using Json = nlohmann::ordered_json;
using Field = std::variant<double GameData::*, std::int64_t GameData::*, bool GameData::*,
                           std::string GameData::*, Avatar GameData::*>;

// One row of the field table. A new field of a type in Field is loaded, saved and reachable by
// name once it has a row; typed access also needs a constant in gameKeys.
struct Entry {
  const char* key;
  Field field;
};

// Table order: the order of the defaults and of the fields in the file.
const Entry kFields[] = {
    {"credits", &GameData::credits},
    {"bonusTime", &GameData::bonusTime},
    {"videoTime", &GameData::videoTime},
    {"timesPlayed", &GameData::timesPlayed},
    {"bet", &GameData::bet},
    {"spinNumber", &GameData::spinNumber},
    {"doubleTime", &GameData::doubleTime},
    {"rateUsSeen", &GameData::rateUsSeen},
    {"username", &GameData::username},
    {"avatar", &GameData::avatar},
    {"agreedTOS", &GameData::agreedTOS},
    {"PR", &GameData::PR},
    {"adPopupsShown", &GameData::adPopupsShown},
    {"adsCompleted", &GameData::adsCompleted},
    {"adClicks", &GameData::adClicks},
    {"soundOn", &GameData::soundOn},
    {"notifications", &GameData::notifications},
};
// Kept out of the table because the totals can be absent, so each place that goes by name tests
// for this key itself.
constexpr const char* kScores = "scores";

// Nothing for "scores" as well as for unknown names, so callers must test kScores before treating
// a key as an extra field.
const Entry* findField(std::string_view key) {
  for (const auto& e : kFields) {
    if (key == e.key) return &e;
  }
  return nullptr;
}

// Sets the field from JSON; false when the value is not of the field's type.
bool assign(GameData& d, const Field& field, const Json& v) {
  // A number field also takes a text that reads as a number: the game server's copy of
  // the record may hold numbers as texts ("12"), and a restore must not drop them.
  if (auto* p = std::get_if<double GameData::*>(&field)) {
    const auto x = readNumber(v);
    if (!x) return false;
    d.*(*p) = *x;
  } else if (auto* p = std::get_if<std::int64_t GameData::*>(&field)) {
    const auto x = readNumber(v);
    // The limit lies below the 64-bit maximum of about 9.22e18, so the rounding below cannot
    // overflow.
    if (!x || !std::isfinite(*x) || std::fabs(*x) > 9.0e18) return false;
    // A JSON integer is read directly, as a double would lose digits above 2^53: 9007199254740993
    // would become 9007199254740992. Other numbers are rounded, so 2.5 gives 3.
    d.*(*p) = v.is_number_integer() ? v.get<std::int64_t>() : static_cast<std::int64_t>(std::llround(*x));
  } else if (auto* p = std::get_if<bool GameData::*>(&field)) {
    if (!v.is_boolean()) return false;
    d.*(*p) = v.get<bool>();
  } else if (auto* p = std::get_if<std::string GameData::*>(&field)) {
    if (!v.is_string()) return false;
    d.*(*p) = v.get<std::string>();
  } else if (auto* p = std::get_if<Avatar GameData::*>(&field)) {
    // Text is not converted here: "12" stays a text and 12 stays a number, so the record is
    // written back in the form it came in.
    if (v.is_string()) d.*(*p) = v.get<std::string>();
    else if (v.is_number()) d.*(*p) = v.get<double>();
    else return false;
  }
  return true;
}

// The reverse of assign. The last case takes the field to be an Avatar, and std::get throws for
// anything else, so a type added to Field needs its own line before it.
Json fieldJson(const GameData& d, const Field& field) {
  if (auto* p = std::get_if<double GameData::*>(&field)) return numberJson(d.*(*p));
  if (auto* p = std::get_if<std::int64_t GameData::*>(&field)) return d.*(*p);
  if (auto* p = std::get_if<bool GameData::*>(&field)) return d.*(*p);
  if (auto* p = std::get_if<std::string GameData::*>(&field)) return d.*(*p);
  const Avatar& a = d.*(std::get<Avatar GameData::*>(field));
  if (auto* s = std::get_if<std::string>(&a)) return *s;
  return numberJson(std::get<double>(a));
}

// Lenient inside the object: a missing or ill-typed period leaves its map empty, and entries that
// are not numbers are dropped. Unlike the number fields, a total held as a text is not accepted.
std::optional<Scores> scoresFromJson(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  Scores s;
  for (auto [name, map] : {std::pair{"daily", &s.daily}, {"weekly", &s.weekly}, {"monthly", &s.monthly}}) {
    auto it = v.find(name);
    if (it == v.end() || !it->is_object()) continue;
    for (const auto& [k, n] : it->items()) {
      if (n.is_number()) (*map)[k] = n.get<double>();
    }
  }
  return s;
}

Json scoresJson(const Scores& s) {
  Json out = Json::object();
  for (auto [name, map] : {std::pair{"daily", &s.daily}, {"weekly", &s.weekly}, {"monthly", &s.monthly}}) {
    Json m = Json::object();
    for (const auto& [k, n] : *map) m[k] = numberJson(n);
    out[name] = std::move(m);
  }
  return out;
}

// Keeps only the current period once it has an entry; otherwise opens it at 0 and
// leaves the previous one (it goes at the next change).
void rollPeriod(std::map<std::string, double>& map, const std::string& key) {
  // With {A: 40} and new key B, the first call gives {A: 40, B: 0}; the next call with B finds it
  // and leaves B alone.
  if (map.count(key)) {
    const double current = map[key];
    map.clear();
    map[key] = current;
  } else {
    map[key] = 0;
  }
}

}  // namespace

GameData gameDataFromJson(const Json& record, const GameConfigs& configs,
                          const std::function<std::int64_t(std::int64_t, std::int64_t)>& random) {
  GameData d;
  // Defaults, in table order, for every absent (or ill-typed) field.
  d.credits = static_cast<double>(configs.startingCredits);
  // The first bet on the list is the default, or 1 when the list is empty.
  d.bet = configs.betAmounts.empty() ? 1 : configs.betAmounts.front();
  bool hasUsername = false;
  for (const auto& e : kFields) {
    auto it = record.find(e.key);
    // assign writes only on success, so an absent or refused value leaves the default in place.
    const bool ok = it != record.end() && assign(d, e.field, *it);
    if (std::string_view(e.key) == "username") hasUsername = ok;
  }
  if (!hasUsername) {
    // 50000 at least, so a generated name is never the debug user name.
    d.username = "Player" + std::to_string(random ? random(50000, 1000000) : 50000);
  }
  if (auto it = record.find(kScores); it != record.end()) d.scores = scoresFromJson(*it);
  for (const auto& [k, v] : record.items()) {
    // A known key with an ill-typed value is not kept here either; otherwise toJson would write
    // the bad value over the good default.
    if (!findField(k) && k != kScores) d.extra[k] = v;
  }
  return d;
}

// Loading runs inside the constructor, so the context's callbacks must already work. The
// configuration is held by reference and must outlive this object.
StateManager::StateManager(StoreContext context, const GameConfigs& configs)
    : context_(std::move(context)), configs_(configs) {
  load();
}

void StateManager::load() {
  StateFileLoad file;
  if (context_.files) file = loadStateFile(*context_.files, kFileName);
  keptAside_ = file.keptAs;
  if (file.keptAs && context_.print) {
    context_.print(std::string("stateManager: ") + kFileName + " could not be read; kept as " + *file.keptAs);
  }
  table_ = gameDataFromJson(file.record, configs_, context_.random);
  if (file.keepAsideFailed) {
    // The unreadable file could not be moved: writing the defaults now would destroy it.
    if (context_.print) context_.print(std::string("stateManager: ") + kFileName + " unreadable and not movable");
    return;
  }
  // Writes back at once so that defaults just filled in, above all a randomly drawn user name, are
  // the same at the next start.
  saveGameData();
}

// The totals are left out while absent, so a record without them loads back without them.
Json StateManager::toJson() const {
  Json out = Json::object();
  for (const auto& e : kFields) out[e.key] = fieldJson(table_, e.field);
  if (table_.scores) out[kScores] = scoresJson(*table_.scores);
  for (const auto& [k, v] : table_.extra.items()) out[k] = v;
  return out;
}

bool StateManager::saveGameData() {
  // Asked at every save, so writing resumes with the first save after the automatic player stops,
  // and that save holds the whole live record.
  if (context_.isFakePlayerActive && context_.isFakePlayerActive()) return false;
  if (!context_.files) return false;
  const bool ok = context_.files->writeAtomic(kFileName, jsonText(toJson()));
  if (!ok && context_.print) context_.print(std::string("stateManager: could not write ") + kFileName);
  return ok;
}

// The amount may be negative: with a balance of 1000, adding -3 gives 997 and lowers the day, week
// and month totals by 3 each.
void StateManager::addCredits(double amount) {
  // An infinity or NaN would stay in the balance and totals through every later addition, so it is
  // not added.
  if (!std::isfinite(amount)) {
    saveGameData();
    return;
  }
  // One clock reading serves all three keys, so they cannot fall on different sides of midnight.
  const double now = context_.wallClock ? context_.wallClock() : 0;
  const auto keys = common::periodKeys(common::gameZoneDate(static_cast<std::int64_t>(std::floor(now))));
  if (!table_.scores) table_.scores = Scores{};
  Scores& s = *table_.scores;
  // Rolling comes before adding: it makes sure the current key exists and drops older periods once
  // it does.
  rollPeriod(s.daily, keys.day);
  rollPeriod(s.weekly, keys.week);
  rollPeriod(s.monthly, keys.month);
  s.daily[keys.day] += amount;
  s.weekly[keys.week] += amount;
  s.monthly[keys.month] += amount;
  table_.credits += amount;
  saveGameData();
}

// The period totals stay as they are, so a restored balance does not count as a gain or loss of
// the current day.
void StateManager::restoreCredits(const Json& value) {
  if (auto n = readNumber(value)) table_.credits = *n;
  saveGameData();
}

// For "credits" this gives the balance, while setData takes an amount to add, so passing the
// result back to setData would double the balance.
std::optional<Json> StateManager::getData(std::string_view key) const {
  if (key.empty()) {
    if (context_.logEvent) context_.logEvent("Error", {{"error", "State Manager getData called without a key"}});
    return std::nullopt;
  }
  if (const Entry* e = findField(key)) return fieldJson(table_, e->field);
  if (key == kScores) {
    if (!table_.scores) return std::nullopt;
    return scoresJson(*table_.scores);
  }
  auto it = table_.extra.find(std::string(key));
  if (it == table_.extra.end()) return std::nullopt;
  return *it;
}

void StateManager::setData(std::string_view key, const Json& value) {
  // Tested before the table lookup, because "credits" is also a table field and would otherwise be
  // overwritten: with a balance of 1000, a value of 50 must give 1050.
  if (key == "credits") {
    if (auto n = readNumber(value)) addCredits(*n);
    else saveGameData();
    return;
  }
  if (key == "restoreCredits") {
    restoreCredits(value);
    return;
  }
  if (const Entry* e = findField(key)) {
    if (!assign(table_, e->field, value)) {
      if (context_.print) {
        context_.print("stateManager: " + std::string(key) + " refused a value of the wrong type: " + jsonText(value));
      }
      // Nothing was set, so a user name that already was the debug name does not
      // open the debug panel again; the record is still saved, as after every setData.
      saveGameData();
      return;
    }
  } else if (key == kScores) {
    // Null clears the totals; any other value that is not an object leaves them unchanged.
    if (value.is_null()) table_.scores.reset();
    else if (auto s = scoresFromJson(value)) table_.scores = std::move(s);
  } else if (!key.empty()) {
    // No type check is possible for an unknown name; the value is stored as it is and toJson
    // writes it after the known fields.
    table_.extra[std::string(key)] = value;
  }
  afterSet(key);
}

// Shared by the typed setter and setData, and called once the field holds its new value. An empty
// debug name is ruled out first, or an empty user name would match it. Loading does not pass
// through here, so a stored debug name does not open the panel at start.
void StateManager::afterSet(std::string_view key) {
  if (key == "username" && !context_.debugUserName.empty() && table_.username == context_.debugUserName &&
      context_.showDebugger) {
    context_.showDebugger();
  }
  saveGameData();
}

}  // namespace dn7::game

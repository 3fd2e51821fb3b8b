#include "game/core/state_manager.h"

#include <cmath>
#include <utility>
#include <vector>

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

// What setting a field from JSON did.
enum class Assigned {
  exact,    // the value as given (a number field also takes a numeric text)
  changed,  // set, but not to exactly that value (a fraction in a whole-number field)
  refused,  // not of the field's type: nothing set
};

Assigned assign(GameData& d, const Field& field, const Json& v) {
  // A number field also takes a text that reads as a number: the game server's copy of
  // the record may hold numbers as texts ("12"), and a restore must not drop them.
  if (auto* p = std::get_if<double GameData::*>(&field)) {
    const auto x = readNumber(v);
    if (!x) return Assigned::refused;
    d.*(*p) = *x;
  } else if (auto* p = std::get_if<std::int64_t GameData::*>(&field)) {
    const auto x = readNumber(v);
    if (!x || std::fabs(*x) > 9.0e18) return Assigned::refused;
    if (v.is_number_integer()) {
      d.*(*p) = v.get<std::int64_t>();
    } else {
      d.*(*p) = static_cast<std::int64_t>(std::llround(*x));
      if (*x != std::floor(*x)) return Assigned::changed;
    }
  } else if (auto* p = std::get_if<bool GameData::*>(&field)) {
    if (!v.is_boolean()) return Assigned::refused;
    d.*(*p) = v.get<bool>();
  } else if (auto* p = std::get_if<std::string GameData::*>(&field)) {
    if (!v.is_string()) return Assigned::refused;
    d.*(*p) = v.get<std::string>();
  } else if (auto* p = std::get_if<Avatar GameData::*>(&field)) {
    if (v.is_string()) d.*(*p) = v.get<std::string>();
    else if (auto x = v.is_number() ? readNumber(v) : std::nullopt) d.*(*p) = *x;
    else return Assigned::refused;
  }
  return Assigned::exact;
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

// The score maps of a record; `dropped` is set when anything in it was not a map of
// finite numbers under "daily", "weekly" or "monthly".
std::optional<Scores> scoresFromJson(const Json& v, bool* dropped = nullptr) {
  const auto drop = [dropped] {
    if (dropped) *dropped = true;
  };
  if (!v.is_object()) {
    drop();
    return std::nullopt;
  }
  Scores s;
  for (const auto& [name, maps] : v.items()) {
    std::map<std::string, double>* map = name == "daily"    ? &s.daily
                                         : name == "weekly" ? &s.weekly
                                         : name == "monthly" ? &s.monthly
                                                             : nullptr;
    if (!map || !maps.is_object()) {
      drop();
      continue;
    }
    for (const auto& [k, n] : maps.items()) {
      if (auto x = n.is_number() ? readNumber(n) : std::nullopt) (*map)[k] = *x;
      else drop();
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
                          const std::function<std::int64_t(std::int64_t, std::int64_t)>& random,
                          std::vector<std::string>* reset) {
  GameData d;
  // Defaults, in table order, for every absent (or ill-typed) field.
  d.credits = static_cast<double>(configs.startingCredits);
  d.bet = configs.betAmounts.empty() ? 1 : configs.betAmounts.front();
  bool hasUsername = false;
  for (const auto& e : kFields) {
    auto it = record.find(e.key);
    if (it == record.end()) continue;
    const Assigned a = assign(d, e.field, *it);  // refused: the default stays
    if (a != Assigned::exact && reset) reset->push_back(e.key);
    if (std::string_view(e.key) == "username") hasUsername = a != Assigned::refused;
  }
  if (!hasUsername) {
    // 50000 at least, so a generated name is never the debug user name.
    d.username = "Player" + std::to_string(random ? random(50000, 1000000) : 50000);
  }
  if (auto it = record.find(kScores); it != record.end()) {
    bool dropped = false;
    d.scores = scoresFromJson(*it, &dropped);
    if (dropped && reset) reset->push_back(kScores);
  }
  for (const auto& [k, v] : record.items()) {
    if (!findField(k) && k != kScores) d.extra[k] = v;
  }
  return d;
}

StateManager::StateManager(StoreContext context, const GameConfigs& configs)
    : context_(std::move(context)), configs_(configs), file_("stateManager", kFileName, StoreReport::of(context_)) {
  load();
}

void StateManager::load() {
  StateFileLoad loaded;
  if (context_.files) loaded = loadStateFile(*context_.files, file_);
  std::vector<std::string> reset;
  table_ = gameDataFromJson(loaded.record, configs_, context_.random, &reset);
  if (!reset.empty() && context_.files) {
    // The save below would drop what the load could not use: keep the file as it was.
    std::string fields;
    for (const auto& f : reset) fields += (fields.empty() ? "" : ", ") + f;
    file_.keepAside(*context_.files, "original", "held values the game cannot use (" + fields + "), reset to defaults");
  }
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
  if (context_.isFakePlayerActive && context_.isFakePlayerActive()) return false;
  if (!context_.files) return false;
  return file_.write(*context_.files, jsonText(toJson()));
}

void StateManager::refuse(const std::string& why) {
  const std::string line = "stateManager: " + why;
  if (context_.report) context_.report(line);
  if (context_.logEvent) context_.logEvent("Error", {{"error", line}});
}

void StateManager::addCredits(double amount) {
  const double now = context_.wallClock ? context_.wallClock() : 0;
  const auto keys = common::periodKeys(common::gameZoneDate(static_cast<std::int64_t>(std::floor(now))));
  Scores s = table_.scores.value_or(Scores{});
  rollPeriod(s.daily, keys.day);
  rollPeriod(s.weekly, keys.week);
  rollPeriod(s.monthly, keys.month);
  s.daily[keys.day] += amount;
  s.weekly[keys.week] += amount;
  s.monthly[keys.month] += amount;
  const double credits = table_.credits + amount;
  // JSON has no infinity: a balance or total that overflows would be saved as null and
  // read back as the default. The change is refused, and the record stays as it was.
  if (!std::isfinite(credits) || !std::isfinite(s.daily[keys.day]) || !std::isfinite(s.weekly[keys.week]) ||
      !std::isfinite(s.monthly[keys.month])) {
    refuse("credits change of " + numberJson(amount).dump() + " refused: the balance or a total would not be a finite number");
  } else {
    table_.scores = std::move(s);
    table_.credits = credits;
  }
  saveGameData();
}

void StateManager::restoreCredits(const Json& value) {
  if (auto n = readNumber(value)) {
    table_.credits = *n;
  } else if (value.is_number()) {
    refuse("restoreCredits of a number that is not finite refused");
  }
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
  if (key == "credits") {
    if (auto n = readNumber(value)) {
      addCredits(*n);
      return;
    }
    if (value.is_number()) refuse("credits change by a number that is not finite refused");
    saveGameData();
    return;
  }
  if (key == "restoreCredits") {
    restoreCredits(value);
    return;
  }
  if (const Entry* e = findField(key)) {
    if (assign(table_, e->field, value) == Assigned::refused) {
      if (context_.print) {
        context_.print("stateManager: " + std::string(key) + " refused a value of the wrong type: " + jsonText(value));
      }
      // Nothing was set, so a user name that already was the debug name does not
      // open the debug panel again; the record is still saved, as after every setData.
      saveGameData();
      return;
    }
  } else if (key == kScores) {
    if (value.is_null()) table_.scores.reset();
    else if (auto s = scoresFromJson(value)) table_.scores = std::move(s);
  } else if (!key.empty()) {
    // A value that would make the file too deep or too large to load again is refused
    // here, so that the rest of the record still saves.
    const std::string k(key);
    if (!setWithinLimits(table_.extra, k, value, [this] { return jsonText(toJson()); })) {
      refuse(k + " refused: the record would be too deep or too large to load again");
      saveGameData();
      return;
    }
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

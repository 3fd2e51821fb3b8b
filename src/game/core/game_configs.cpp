/*
 * Builds the configuration record in two steps: loadGameConfigs fills in the shipped values and
 * the service keys, then lays the deployment's overrides for the three bonus scenes on top. The
 * scene readers walk the override JSON and hand its keys to one shared OverrideReader, each with a
 * reference to the field it may replace. A field is written only once its value has passed the
 * checks, so a refusal leaves the shipped value standing and adds a line to the problem list.
 */
#include "game/core/game_configs.h"

#include <cmath>
#include <regex>

#include <nlohmann/json.hpp>

namespace dn7::game {

namespace {

using nlohmann::json;

// The largest prize a deployment may configure: three wild multipliers and the
// double-credits doubling later, it still fits every counter exactly.
constexpr double kMaxPrize = 1e9;

// Whole values go through an integer because the JSON library writes a double of 300 as "300.0";
// this way a refusal line reads 300, while 0.9 stays 0.9. The 1e15 limit keeps the cast well
// inside the range of int64.
std::string shown(double v) {
  json j = v;
  if (std::floor(v) == v && std::fabs(v) < 1e15) j = static_cast<std::int64_t>(v);
  return j.dump();
}

// Applies one override record onto the typed entry, refusing what does not fit. Each
// refusal is one line naming the entry and the shipped value kept.
class OverrideReader {
 public:
  explicit OverrideReader(std::vector<std::string>& problems) : problems_(problems) {}

  // Calls `fields` with the record at `key` of `parent` when there is one.
  template <class Fields>
  void record(const json& parent, const std::string& path, const char* key, Fields fields) {
    const json* v = present(parent, path, key);
    if (!v) return;
    if (!v->is_object()) return refuse(path + key, "a record", "its shipped values are used");
    // The trailing dot lets paths grow with the nesting, so a refusal inside headText names
    // matchScene.headText.size.
    fields(*v, path + key + ".");
  }

  // Reports every key of `record` that is not in `known`.
  void unknownKeys(const json& record, const std::string& path, std::initializer_list<const char*> known) {
    unknownKeys(record, path, std::vector<const char*>(known));
  }
  void unknownKeys(const json& record, const std::string& path, const std::vector<const char*>& known) {
    for (const auto& [key, value] : record.items()) {
      bool found = false;
      for (const char* k : known) found = found || key == k;
      if (!found) problems_.push_back("gameConfigs: unknown key \"" + path + key + "\" is ignored");
    }
  }

  // With `positive`, 0 is refused as well as negative values. The refusal can quote `field` as the
  // shipped value because nothing has been written to it yet.
  void number(const json& record, const std::string& path, const char* key, double& field,
              bool positive = false) {
    const json* v = present(record, path, key);
    if (!v) return;
    const bool ok = v->is_number() && std::isfinite(v->get<double>()) && (!positive || v->get<double>() > 0);
    if (!ok) return refuse(path + key, positive ? "a positive number" : "a number", "the shipped value " + shown(field) + " is used");
    field = v->get<double>();
  }

  void color(const json& record, const std::string& path, const char* key, Rgb& field) {
    const json* v = present(record, path, key);
    if (!v) return;
    // A wrong shape leaves `ok` false, so the loop never indexes a short list. [1, 1, 0] passes,
    // both ends included; [255, 255, 0] stops at its first number.
    bool ok = v->is_array() && v->size() == 3;
    for (std::size_t i = 0; ok && i < 3; ++i) {
      const json& c = (*v)[i];
      ok = c.is_number() && c.get<double>() >= 0 && c.get<double>() <= 1;
    }
    if (!ok) return refuse(path + key, "three numbers from 0 to 1", "the shipped colour is used");
    field = Rgb{(*v)[0].get<double>(), (*v)[1].get<double>(), (*v)[2].get<double>()};
  }

  // A prize list of the match game: whole numbers of credits and texts of digits then
  // "fs" for free spins; one unknown entry refuses the whole list.
  void matchPrizes(const json& record, const std::string& path, std::vector<MatchPrize>& field) {
    const json* v = present(record, path, "prizes");
    if (!v) return;
    const std::string where = path + "prizes";
    if (!v->is_array() || v->empty()) return refuse(where, "a list of prizes", "the shipped prizes are used");
    std::vector<MatchPrize> prizes;
    // At most six digits keep std::stoll far from overflow. The match covers the whole text, so
    // "5fs" passes while "5 fs" and "fs" do not.
    static const std::regex freeSpins("([0-9]{1,6})fs");
    for (const json& entry : *v) {
      std::optional<MatchPrize> prize;
      // Zero is a whole number to wholePrize but no prize here: it enters this branch, leaves
      // `prize` empty and is refused below. "0fs" ends the same way.
      if (auto credits = wholePrize(entry)) {
        if (*credits > 0) prize = MatchPrize{MatchPrize::Kind::credits, *credits};
      } else if (entry.is_string()) {
        std::smatch m;
        // The match results point into `text`, so it has to stay alive while `m` is read.
        const std::string text = entry.get<std::string>();
        if (std::regex_match(text, m, freeSpins) && std::stoll(m[1]) > 0)
          prize = MatchPrize{MatchPrize::Kind::freeSpins, std::stoll(m[1])};
      }
      if (!prize) {
        problems_.push_back("gameConfigs: " + where + ": unknown prize " + entry.dump() +
                            " (a whole number of credits, or digits then \"fs\" for free spins); the shipped prizes are used");
        return;
      }
      prizes.push_back(*prize);
    }
    // Reached only when every entry passed. The order is kept, and as the last entry is the top
    // prize, the deployment's order decides which one that is.
    field = std::move(prizes);
  }

  void wheelPrizes(const json& record, const std::string& path, std::vector<std::int64_t>& field) {
    const json* v = present(record, path, "prizes");
    if (!v) return;
    // Unlike the match game, the wheel accepts 0: [180, 45, 225, 72, 135, 300, 0] replaces the
    // shipped list, while a 2.5 in any place, or an eighth number, keeps it.
    bool ok = v->is_array() && v->size() == 7;
    std::vector<std::int64_t> prizes;
    for (std::size_t i = 0; ok && i < v->size(); ++i) {
      auto p = wholePrize((*v)[i]);
      ok = p.has_value();
      if (ok) prizes.push_back(*p);
    }
    if (!ok) return refuse(path + "prizes", "a list of seven whole numbers of credits", "the shipped prizes are used");
    field = std::move(prizes);
  }

 private:
  // The value at `key`, or nothing when absent; null counts as missing and is refused.
  const json* present(const json& record, const std::string& path, const char* key) {
    // A missing key stays silent, since overrides may name just a few fields. The pointer returned
    // looks into `record`, so it holds only while that record is alive and unchanged.
    auto it = record.find(key);
    if (it == record.end()) return nullptr;
    if (it->is_null()) {
      problems_.push_back("gameConfigs: \"" + path + key + "\" is null; the shipped value is used");
      return nullptr;
    }
    return &*it;
  }

  static std::optional<std::int64_t> wholePrize(const json& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    // The range is checked before the cast, because converting a double that int64 cannot hold is
    // undefined. 1000 and 1000.0 both give 1000; 2.5, -1 and 1000000001 give nothing.
    if (!std::isfinite(d) || d < 0 || d > kMaxPrize || std::floor(d) != d) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }

  void refuse(const std::string& where, const std::string& expected, const std::string& fallback) {
    problems_.push_back("gameConfigs: \"" + where + "\" must be " + expected + "; " + fallback);
  }

  std::vector<std::string>& problems_;
};

// The key list has to name whatever is read below it, nested records included: a key read but not
// listed would take effect and still be reported as ignored.
void readMatchScene(OverrideReader& r, const json& m, const std::string& p, MatchSceneConfig& c) {
  r.unknownKeys(m, p, {"prizes", "scale", "backgroundScale", "backgroundY", "boxX", "boxY", "boxSpacing",
                       "textBuffer", "flippedTextSize", "headText", "forceWildY", "endMatchLocations",
                       "collectScale"});
  r.matchPrizes(m, p, c.prizes);
  r.number(m, p, "scale", c.scale, true);
  r.number(m, p, "backgroundScale", c.backgroundScale, true);
  r.number(m, p, "backgroundY", c.backgroundY);
  r.number(m, p, "boxX", c.boxX);
  r.number(m, p, "boxY", c.boxY);
  r.number(m, p, "boxSpacing", c.boxSpacing);
  r.number(m, p, "textBuffer", c.textBuffer);
  r.number(m, p, "flippedTextSize", c.flippedTextSize, true);
  r.number(m, p, "forceWildY", c.forceWildY);
  r.number(m, p, "collectScale", c.collectScale, true);
  r.record(m, p, "headText", [&](const json& h, const std::string& hp) {
    r.unknownKeys(h, hp, {"y", "size", "subTextSize", "color"});
    r.number(h, hp, "y", c.headText.y);
    r.number(h, hp, "size", c.headText.size, true);
    r.number(h, hp, "subTextSize", c.headText.subTextSize, true);
    r.color(h, hp, "color", c.headText.color);
  });
  r.record(m, p, "endMatchLocations", [&](const json& e, const std::string& ep) {
    EndMatchLocations& l = c.endMatchLocations;
    struct Field {
      const char* key;
      double* value;
      bool positive;
    };
    // One table gives both the accepted keys and the fields to set, so a new row cannot leave the
    // two out of step. The pointers lead into `c`, so number() writes straight to the
    // configuration.
    const Field fields[] = {
        {"winTextSize", &l.winTextSize, true},       {"winTextX", &l.winTextX, false},
        {"winTextY", &l.winTextY, false},            {"maxWinTextY", &l.maxWinTextY, false},
        {"multiWinTextyBuffer", &l.multiWinTextyBuffer, false}, {"wildPrizeBoxX", &l.wildPrizeBoxX, false},
        {"prizeBoxX", &l.prizeBoxX, false},          {"prizeBoxXBuffer", &l.prizeBoxXBuffer, false},
        {"prizeBoxY", &l.prizeBoxY, false},          {"prizeBoxMaxWinY", &l.prizeBoxMaxWinY, false},
        {"prizeYBuffer", &l.prizeYBuffer, false},    {"totalTextSize", &l.totalTextSize, true},
        {"totalWonTextSize", &l.totalWonTextSize, true}, {"tsTextX", &l.tsTextX, false},
        {"tcTextX", &l.tcTextX, false},              {"totalTextY", &l.totalTextY, false},
        {"totalTextBuffer", &l.totalTextBuffer, false},
    };
    std::vector<const char*> known;
    for (const Field& f : fields) known.push_back(f.key);
    r.unknownKeys(e, ep, known);
    for (const Field& f : fields) r.number(e, ep, f.key, *f.value, f.positive);
  });
}

void readWheelScene(OverrideReader& r, const json& w, const std::string& p, WheelSceneConfig& c) {
  r.unknownKeys(w, p, {"prizes", "scale", "prizeWonX", "prizeWonY", "ballsX", "ballsY", "circumference",
                       "buttonX", "buttonY", "labelX", "labelY", "labelFontSize"});
  r.wheelPrizes(w, p, c.prizes);
  r.number(w, p, "scale", c.scale, true);
  r.number(w, p, "prizeWonX", c.prizeWonX);
  r.number(w, p, "prizeWonY", c.prizeWonY);
  r.number(w, p, "ballsX", c.ballsX);
  r.number(w, p, "ballsY", c.ballsY);
  r.number(w, p, "circumference", c.circumference, true);
  r.number(w, p, "buttonX", c.buttonX);
  r.number(w, p, "buttonY", c.buttonY);
  r.number(w, p, "labelX", c.labelX);
  r.number(w, p, "labelY", c.labelY);
  r.number(w, p, "labelFontSize", c.labelFontSize, true);
}

// `c` comes in with its shipped values, so a partial record is enough: {"x": -100} for
// deckLocation leaves y at -210 and scale at 0.85.
void readPlacement(OverrideReader& r, const json& g, const std::string& p, const char* key, Placement& c) {
  r.record(g, p, key, [&](const json& v, const std::string& vp) {
    r.unknownKeys(v, vp, {"x", "y", "scale"});
    r.number(v, vp, "x", c.x);
    r.number(v, vp, "y", c.y);
    r.number(v, vp, "scale", c.scale, true);
  });
}

void readGambleScene(OverrideReader& r, const json& g, const std::string& p, GambleSceneConfig& c) {
  r.unknownKeys(g, p, {"buttonLocations", "takeWinButtonLocation", "deckLocation", "discardLocation"});
  // The red and black buttons share one y and one scale, so this record has its own shape and does
  // not go through readPlacement.
  r.record(g, p, "buttonLocations", [&](const json& b, const std::string& bp) {
    r.unknownKeys(b, bp, {"redX", "blackX", "y", "scale"});
    r.number(b, bp, "redX", c.buttonLocations.redX);
    r.number(b, bp, "blackX", c.buttonLocations.blackX);
    r.number(b, bp, "y", c.buttonLocations.y);
    r.number(b, bp, "scale", c.buttonLocations.scale, true);
  });
  readPlacement(r, g, p, "takeWinButtonLocation", c.takeWinButtonLocation);
  readPlacement(r, g, p, "deckLocation", c.deckLocation);
  readPlacement(r, g, p, "discardLocation", c.discardLocation);
}

}  // namespace

// Free spins come out in the form matchPrizes reads, such as "3fs". Credits come out as bare
// digits, which an override has to give as a number, not as a text.
std::string MatchPrize::label() const {
  return kind == Kind::freeSpins ? std::to_string(amount) + "fs" : std::to_string(amount);
}

// The first match wins, so payoutTimes has to run from the highest winAmount down. With the
// shipped list a win of 201 gives 1750; exactly 200 falls through to the 50 entry and gives 1250;
// a win of 1 exceeds no entry and gets the fallback of 500.
double GameConfigs::payoutTimeFor(double win) const {
  for (const auto& entry : payoutTimes) {
    if (static_cast<double>(entry.winAmount) < win) return entry.payoutTime;
  }
  return kFallbackPayoutTime;
}

GameConfigsLoad loadGameConfigs(const Settings& settings) {
  GameConfigsLoad out;
  GameConfigs& c = out.configs;
  c.countlyID = settings.countlyID;
  c.iosID = settings.iosID;
  c.betAmounts = {1, 2, 3};
  c.leaderboardButtons = {"All Time"};
  c.adCodes.android.mediator.appKey = settings.androidAdAppKey;
  c.adCodes.ios.mediator.appKey = settings.iosAdAppKey;
  c.payoutTimes = {{200, 1750}, {50, 1250}, {20, 750}, {1, 250}};
  using K = MatchPrize::Kind;
  // The prize lists are empty in a fresh record, so they are filled before the readers below run;
  // otherwise a refused list would leave the scene without prizes.
  c.matchScene.prizes = {{K::freeSpins, 3}, {K::freeSpins, 5}, {K::credits, 1000},
                         {K::credits, 2000}, {K::credits, 5000}, {K::credits, 10000}};
  c.wheelScene.prizes = {180, 45, 225, 72, 135, 300, 90};

  const json& overrides = settings.gameConfigs;
  if (overrides.is_null() || (overrides.is_object() && overrides.empty())) return out;
  if (!overrides.is_object()) {
    out.problems.push_back("gameConfigs: must be a record; the shipped configuration is used");
    return out;
  }
  OverrideReader r(out.problems);
  // The path is empty at the top level, so keys are reported without a prefix. Other entries of
  // GameConfigs cannot be overridden: payoutTimes named here is reported as unknown.
  r.unknownKeys(overrides, "", {"matchScene", "wheelScene", "gambleScene"});
  r.record(overrides, "", "matchScene", [&](const json& m, const std::string& p) { readMatchScene(r, m, p, c.matchScene); });
  r.record(overrides, "", "wheelScene", [&](const json& w, const std::string& p) { readWheelScene(r, w, p, c.wheelScene); });
  r.record(overrides, "", "gambleScene", [&](const json& g, const std::string& p) { readGambleScene(r, g, p, c.gambleScene); });
  return out;
}

GameConfigs makeGameConfigs(const Settings& settings) { return loadGameConfigs(settings).configs; }

}  // namespace dn7::game

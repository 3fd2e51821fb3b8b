/*
 * Turns a settings record into a checked HouseAdsConfig, or into one line saying why there is
 * none. parseHouseAdsConfig starts from the defaults and lets small helpers overwrite the fields
 * that are present; a helper returns an empty string for success, else the problem as text. The
 * first problem ends the parse and the half-filled config is dropped, so the caller gets a
 * complete config or nothing.
 */
#include "platform/houseads/house_ads_config.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace dn7::platform::houseads {

// The pointer leads into this config, so it is good only while the config lives. Names are matched
// exactly; others give null, which callers must check.
const AdTypeConfig* HouseAdsConfig::forType(const std::string& type) const {
  if (type == "banner") return &banner;
  if (type == "interstitial") return &interstitial;
  if (type == "rewardedVideo") return &rewardedVideo;
  return nullptr;
}

namespace {

constexpr double kLongestDelayMs = 600000;  // ten minutes

// Sets `into` from record[key] when present. Empty when fine, else the problem.
std::string number(const nlohmann::json& record, const char* key, const std::string& where, double low,
                   double high, double& into) {
  auto it = record.find(key);
  if (it == record.end()) return "";
  // The type test comes first because get<double>() throws on a string or a record. On a problem
  // the target keeps its default. A fillRate of 1.5 under "banner" gives: "banner.fillRate" must
  // be a number from 0 to 1.
  if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < low || it->get<double>() > high) {
    char range[64];
    std::snprintf(range, sizeof range, "a number from %g to %g", low, high);
    return "\"" + where + key + "\" must be " + range;
  }
  into = it->get<double>();
  return "";
}

// Catches misspelt names, which would otherwise leave a default in force unnoticed. Fields the
// caller does not list, such as "creatives" or "seed", are refused too.
std::string unknownField(const nlohmann::json& record, std::initializer_list<const char*> known,
                         const std::string& where) {
  for (auto it = record.begin(); it != record.end(); ++it) {
    bool found = false;
    for (const char* k : known) found = found || it.key() == k;
    if (!found) return "unknown field \"" + where + it.key() + "\"";
  }
  return "";
}

std::string adType(const nlohmann::json& record, const char* key, AdTypeConfig& into) {
  auto it = record.find(key);
  if (it == record.end()) return "";
  const std::string where = std::string(key) + ".";
  if (!it->is_object()) return "\"" + std::string(key) + "\" must be a record";
  if (auto p = unknownField(*it, {"fillRate", "loadDelayMs"}, where); !p.empty()) return p;
  if (auto p = number(*it, "fillRate", where, 0, 1, into.fillRate); !p.empty()) return p;
  return number(*it, "loadDelayMs", where, 0, kLongestDelayMs, into.loadDelayMs);
}

}  // namespace

HouseAdsConfigLoad parseHouseAdsConfig(const nlohmann::json& record) {
  const auto refuse = [](const std::string& why) {
    return HouseAdsConfigLoad{std::nullopt, "houseads: " + why + "; no ads are shown"};
  };
  if (record.is_null()) return refuse("the settings have no \"houseAds\" record");
  if (!record.is_object()) return refuse("the \"houseAds\" setting must be a record");
  HouseAdsConfig c;
  if (auto p = unknownField(record,
                            {"banner", "interstitial", "rewardedVideo", "initDelayMs", "loadRetryMs",
                             "interstitialCloseAfterMs", "rewardedVideoLengthMs"},
                            "");
      !p.empty())
    return refuse(p);
  // The pairs carry pointers into c, so adType writes straight to the config although each pair is
  // a copy.
  for (auto [key, into] : {std::pair{"banner", &c.banner}, std::pair{"interstitial", &c.interstitial},
                           std::pair{"rewardedVideo", &c.rewardedVideo}}) {
    if (auto p = adType(record, key, *into); !p.empty()) return refuse(p);
  }
  const struct {
    const char* key;
    double low, high;
    double* into;
  } numbers[] = {
      {"initDelayMs", 0, kLongestDelayMs, &c.initDelayMs},
      {"loadRetryMs", 1000, kLongestDelayMs, &c.loadRetryMs},
      {"interstitialCloseAfterMs", 0, 60000, &c.interstitialCloseAfterMs},
      {"rewardedVideoLengthMs", 1000, 120000, &c.rewardedVideoLengthMs},
  };
  for (const auto& n : numbers) {
    if (auto p = number(record, n.key, "", n.low, n.high, *n.into); !p.empty()) return refuse(p);
  }
  return {c, ""};
}

}  // namespace dn7::platform::houseads

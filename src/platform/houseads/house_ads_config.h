// What the house-ads service is told by its deployment: how often each ad type fills
// and how long a load takes (so "no ad", late ads and failures happen as on a phone),
// how long an interstitial holds the player, how long a rewarded video runs, and the
// creatives it shows. Read from the "houseAds" record of the settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dn7::platform::houseads {

struct AdTypeConfig {
  double fillRate = 1;        // 0..1: the share of loads that bring an ad
  double loadDelayMs = 1000;  // from the request to "loaded" or "failed"
  // The pictures shown, in turn (paths under the resource folder).
  std::vector<std::string> creatives{};
};

struct HouseAdsConfig {
  AdTypeConfig banner{.fillRate = 1, .loadDelayMs = 500,
                      .creatives = {"images/houseads/banner1.png", "images/houseads/banner2.png",
                                    "images/houseads/banner3.png"}};
  AdTypeConfig interstitial{.fillRate = 0.9, .loadDelayMs = 1500,
                            .creatives = {"images/houseads/interstitial1.png", "images/houseads/interstitial2.png",
                                          "images/houseads/interstitial3.png"}};
  AdTypeConfig rewardedVideo{.fillRate = 0.8, .loadDelayMs = 2500,
                             .creatives = {"images/houseads/video1.png", "images/houseads/video2.png",
                                           "images/houseads/video3.png"}};
  double initDelayMs = 300;                // from init() to the "init" event
  double loadRetryMs = 30000;              // after a failed load, the next try
  double interstitialCloseAfterMs = 3000;  // the close button appears after this
  double rewardedVideoLengthMs = 15000;    // watched to the end after this
  double bannerHeight = 70;                // content units, the full content width
  std::uint64_t seed = 0x4a0d5;            // of the fill draws

  const AdTypeConfig* forType(const std::string& type) const;
};

struct HouseAdsConfigLoad {
  std::optional<HouseAdsConfig> config;  // nothing: no ads
  std::string problem;                   // one line when there is no config
};

// Reads the "houseAds" settings record: absent fields keep the defaults above; a
// missing record (null), a field of the wrong type or out of its range, or an unknown
// field gives no config and one line saying which.
HouseAdsConfigLoad parseHouseAdsConfig(const nlohmann::json& record);

}  // namespace dn7::platform::houseads

// The house ads' creatives: every picture the service shows by default was generated,
// at the size it is shown at, and opaque (nothing of the game shows through an ad).
#include <gtest/gtest.h>

#include "asset_files.h"
#include "platform/houseads/house_ads_config.h"

namespace dn7::assets_test {
namespace {

TEST(GeneratedHouseAds, EveryCreativeIsThereAtItsSizeAndOpaque) {
  const platform::houseads::HouseAdsConfig config;
  const struct {
    const platform::houseads::AdTypeConfig& type;
    int width, height;
  } kinds[] = {{config.banner, 480, static_cast<int>(config.bannerHeight)},
               {config.interstitial, 480, 800},
               {config.rewardedVideo, 480, 800}};
  for (const auto& k : kinds) {
    EXPECT_GE(k.type.creatives.size(), 3u);
    for (const std::string& file : k.type.creatives) {
      SCOPED_TRACE(file);
      std::optional<Image> png = loadPng(assetsDir() / file);
      ASSERT_TRUE(png);
      EXPECT_EQ(png->width, k.width);
      EXPECT_EQ(png->height, k.height);
      for (int y = 0; y < png->height; y += 7)
        for (int x = 0; x < png->width; x += 7) ASSERT_EQ(png->alpha(x, y), 255) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace dn7::assets_test

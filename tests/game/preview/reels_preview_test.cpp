// The reels preview on the headless runtime with the generated assets: a touch on the
// spin button bets, spins, lands, pays with its count-up and plays the machine's sounds
// in order; touches while it spins are refused.
#include "game/preview/reels_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

const std::string kAssets = DN7_TEST_ASSETS_DIR;
constexpr double kSpinX = 388 + 34, kSpinY = 621 + 34;  // centre of the spin button

class ReelsPreviewTest : public ::testing::Test {
 protected:
  platform::headless::HeadlessApp app{platform::headless::HeadlessOptions{.resourceDir = kAssets}};

  void SetUp() override {
    app.audio().setLength("sounds/reelStopSound.ogg", 300);  // a short click: every landing sounds
    ReelsPreviewOptions options;
    slot::SpinResult sevens;  // three sevens on the payline: 80 credits at bet 1
    sevens.reels = {slot::Column{11, 9, 7}, slot::Column{10, 9, 3}, slot::Column{8, 9, 12}};
    options.scriptedResults = {sevens};
    options.seed = 3;
    startReelsPreview(app.runtime(), kAssets, options);
    app.advance(100);
  }

  std::vector<std::string> soundsPlayed() {
    std::vector<std::string> out;
    for (const auto& p : app.audio().plays()) out.push_back(p.path + (p.loops == -1 ? " (loop)" : ""));
    return out;
  }
  bool shows(const std::string& text) const {
    const std::vector<std::string> texts = app.visibleTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
};

TEST_F(ReelsPreviewTest, SpinButtonPlaysASpinThroughItsPayout) {
  EXPECT_TRUE(shows("1000"));
  app.tap(kSpinX, kSpinY);
  EXPECT_TRUE(shows("999"));  // the bet is taken at once
  app.advance(500);
  app.tap(kSpinX, kSpinY);  // refused while the reels spin
  app.advance(2100);        // all three reels have landed and waited their 150 ms
  EXPECT_EQ(soundsPlayed(), (std::vector<std::string>{
                                "sounds/spinStartSound.ogg", "sounds/reelSpinSound.ogg (loop)",
                                "sounds/reelStopSound.ogg", "sounds/reelStopSound.ogg",
                                "sounds/reelStopSound.ogg", "sounds/winCount.ogg (loop)"}));
  // 80 credits count up over 1250 ms.
  app.advance(1300);
  EXPECT_TRUE(shows("80"));
  EXPECT_TRUE(shows("1079"));
  ASSERT_FALSE(soundsPlayed().empty());
  EXPECT_EQ(soundsPlayed().back(), "sounds/spinEnded.ogg");

  // The buttons work again: the next touch spins a drawn result.
  const std::size_t before = soundsPlayed().size();
  app.tap(kSpinX, kSpinY);
  EXPECT_TRUE(shows("1078"));
  ASSERT_GT(soundsPlayed().size(), before);
  EXPECT_EQ(soundsPlayed()[before], "sounds/spinStartSound.ogg");
}

}  // namespace
}  // namespace dn7::game

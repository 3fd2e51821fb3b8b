#include "game/menus/terms_screen.h"

#include <gtest/gtest.h>

#include "game/core/overlays.h"
#include "menu_fixture.h"

namespace dn7::game {
namespace {

class TermsScreenTest : public test::MenuFixture {
 protected:
  void SetUp() override {
    registerTermsScreen(game);
    game.stateManager.set(gameKeys::agreedTOS, std::int64_t{0});
    ASSERT_TRUE(app.runtime().scenes().showOverlay(std::string(scenes::firstTimeTerms)));
    app.advance(20);
  }
  // The "TOS:Screen" events so far: "view" for one without segmentation, else the button.
  std::vector<std::string> tosEvents() const {
    std::vector<std::string> out;
    for (const auto& e : events) {
      EXPECT_EQ(e.key, "TOS:Screen");
      EXPECT_EQ(e.count, 1);
      out.push_back(e.segmentation ? e.segmentation->at("buttonPressed") : "view");
    }
    return out;
  }
};

TEST_F(TermsScreenTest, AgreeingStoresConsentOpensTheGiftAndStartsAdsLater) {
  tapObject("tosAgree");
  EXPECT_EQ(overlay(), "");
  EXPECT_EQ(game.stateManager.get(gameKeys::agreedTOS), 1);
  EXPECT_NE(files.files.at("gameData.json").find("\"agreedTOS\":1"), std::string::npos);
  EXPECT_EQ(machineIntents, std::vector<std::string>{"showGiftPopup"});
  EXPECT_EQ(tosEvents(), (std::vector<std::string>{"view", "agree"}));
  app.advance(149);
  EXPECT_TRUE(adIntents.empty());
  app.advance(1);
  EXPECT_EQ(adIntents, std::vector<std::string>{"init:nil"});
}

TEST_F(TermsScreenTest, DisagreeChangesTheTextOnceAndIsCountedOnce) {
  tapObject("tosDisagree");
  const auto afterFirst = app.visibleTexts();
  EXPECT_NE(std::find(afterFirst.begin(), afterFirst.end(),
                      "You must agree to the terms of service in order to play the game"),
            afterFirst.end());
  tapObject("tosDisagree");
  EXPECT_EQ(overlay(), std::string(scenes::firstTimeTerms)) << "the screen stays until the player agrees";
  EXPECT_EQ(game.stateManager.get(gameKeys::agreedTOS), 0);
  EXPECT_EQ(tosEvents(), (std::vector<std::string>{"view", "disagree"}));
  tapObject("tosAgree");
  EXPECT_EQ(tosEvents(), (std::vector<std::string>{"view", "disagree", "agree", "disagree_agree"}));
}

TEST_F(TermsScreenTest, LinkOpensThePrivacyPageAndBackKeyIsLeftAlone) {
  tapObject("tosLink");
  EXPECT_EQ(app.browser().opened, std::vector<std::string>{game.settings.privacyPageBaseUrl + "/privacy.html"});
  EXPECT_EQ(overlay(), std::string(scenes::firstTimeTerms));
  bool reached = false;
  app.runtime().addKeyListener([&](const platform::KeyEvent& e) {
    reached = reached || e.keyName == "back";
    return false;
  });
  app.key("back");
  EXPECT_EQ(overlay(), std::string(scenes::firstTimeTerms));
  EXPECT_TRUE(reached) << "the terms screen has no back-key handling";
}

}  // namespace
}  // namespace dn7::game

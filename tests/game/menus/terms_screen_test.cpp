/*
 * Shows the terms of service screen and checks what agreeing, disagreeing, following the link and
 * scrolling do. Outcomes are read from the stored consent, the recorded events and the messages
 * sent to the machine and the ads. Most tests begin with the screen already open and consent
 * stored as 0, so the "view" event comes first in their event lists. The last test builds its own
 * app without resources to cover a terms file that cannot be read.
 */
#include "game/menus/terms_screen.h"

#include <gtest/gtest.h>

#include "game/core/overlays.h"
#include "platform/widgets/scroll_view.h"
#include "menu_fixture.h"

namespace dn7::game {
namespace {

class TermsScreenTest : public test::MenuFixture {
 protected:
  void SetUp() override {
    registerTermsScreen(game);
    // Consent is stored as an integer, 0 before agreeing and 1 after, and is set before the screen
    // opens.
    game.stateManager.set(gameKeys::agreedTOS, std::int64_t{0});
    ASSERT_TRUE(app.runtime().scenes().showOverlay(std::string(scenes::firstTimeTerms)));
    app.advance(20);
  }
  // The "TOS:Screen" events so far: "view" for one without segmentation, else the button.
  std::vector<std::string> tosEvents() const {
    std::vector<std::string> out;
    for (const auto& e : events) {
      // Checked for every recorded event, so an event under another key fails any test that calls
      // this.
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
  // Pins the delay from both sides: nothing after 149, the ad message once 150 is reached.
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
  // The second tap must add no event, so the list below still holds a single "disagree".
  tapObject("tosDisagree");
  EXPECT_EQ(overlay(), std::string(scenes::firstTimeTerms)) << "the screen stays until the player agrees";
  EXPECT_EQ(game.stateManager.get(gameKeys::agreedTOS), 0);
  EXPECT_EQ(tosEvents(), (std::vector<std::string>{"view", "disagree"}));
  tapObject("tosAgree");
  // Agreeing after a disagree sends "agree" and then an extra "disagree_agree"; agreeing straight
  // away sends "agree" alone.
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
  // Unlike the options menu, this screen stays open on the back key.
  EXPECT_EQ(overlay(), std::string(scenes::firstTimeTerms));
  EXPECT_TRUE(reached) << "the terms screen has no back-key handling";
}

TEST_F(TermsScreenTest, TheTermsTextIsShownFromTheResourcesAndScrolls) {
  auto area = std::dynamic_pointer_cast<platform::ScrollView>(app.findByName("tosTerms"));
  ASSERT_TRUE(area);
  auto body = std::dynamic_pointer_cast<platform::Text>(app.findByName("tosTermsText"));
  ASSERT_TRUE(body);
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // the text begins with this title.
  EXPECT_EQ(body->text().rfind("DIAMOND NUDGE 7 - TERMS OF SERVICE", 0), 0u);
  EXPECT_GT(body->wrapWidth(), 0);
  // The drag below proves nothing unless the text overflows its box, so the test stops here if it
  // fits.
  ASSERT_GT(area->scrollHeight(), area->viewportHeight()) << "longer than its box";
  const platform::Bounds b = area->contentBounds();
  const double x = (b.xMin + b.xMax) / 2;
  app.touch(platform::TouchPhase::began, x, b.yMax - 10, 7);
  // Ten steps of 12 units carry the touch from 10 to 130 units above the bottom edge, the point
  // where it ends.
  for (int k = 1; k <= 10; ++k) {
    app.advance(16);
    app.touch(platform::TouchPhase::moved, x, b.yMax - 10 - 12 * k, 7);
  }
  app.touch(platform::TouchPhase::ended, x, b.yMax - 130, 7);
  app.advance(2000);
  // contentY falls as the text moves up. Reading it after a long wait shows that the text stays
  // scrolled and does not spring back.
  EXPECT_LT(area->contentY(), -50) << "a drag up scrolls the text";
  EXPECT_EQ(overlay(), std::string(scenes::firstTimeTerms));
}

// Does not use the fixture, which sets a resource folder and opens the screen before a test could
// capture the printed lines.
TEST(TermsScreenResources, AMissingTermsFileIsOneLineAndNoBox) {
  platform::MemoryFiles files;
  platform::headless::HeadlessApp app({.files = &files});  // no resource folder
  Game game(app.runtime(), loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings, {.seed = 3});
  game.isDebug = true;
  std::vector<std::string> printed;
  // Installed before the screen is registered, so the line is caught whether the file is read at
  // registration or on showing.
  game.printCapture = [&](const std::string& line) { printed.push_back(line); };
  registerTermsScreen(game);
  // The screen must still open without its text; only the scrolling box is left out.
  ASSERT_TRUE(app.runtime().scenes().showOverlay(std::string(scenes::firstTimeTerms)));
  EXPECT_FALSE(app.findByName("tosTerms"));
  EXPECT_EQ(std::count(printed.begin(), printed.end(), "terms of service: cannot read text/terms_of_service.txt"), 1);
}

}  // namespace
}  // namespace dn7::game

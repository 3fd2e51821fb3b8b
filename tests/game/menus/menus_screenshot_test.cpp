// The options menu and the terms screen drawn in the real window over the machine
// picture; the captures stay in the build folder for a look, and their pixels are
// checked where the controls must be.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/core/game.h"
#include "game/core/overlays.h"
#include "game/menus/options_menu.h"
#include "game/menus/terms_screen.h"
#include "support/pixels.h"
#include "support/screen_window.h"

namespace dn7::game {
namespace {

using pixels::Picture;

TEST(MenusScreenshot, OptionsMenuOverTheMachine) {
  DN7_SKIP_WITHOUT_DISPLAY();
  test::ScreenWindow s;
  ASSERT_TRUE(s.open()) << "the window did not open";
  registerOptionsMenu(*s.game);
  s.game->stateManager.set(gameKeys::notifications, false);
  ASSERT_TRUE(s.runtime().scenes().showOverlay(std::string(scenes::menu), {.params = scenes::MenuParams{}}));
  s.frames(10);
  Picture shot(s.capture("options_menu.png"));
  Picture bare((std::filesystem::path(DN7_ASSETS_DIR) / "images/background.png").string());
  ASSERT_TRUE(shot.loaded() && bare.loaded());
  // Outside the menu the machine is darkened, not covered.
  EXPECT_GT(shot.differing(bare, 5, 700, 35, 790), 500);
  // Every control stands on the panel (the close button overhangs its corner).
  for (const char* name : {"menuClose", "notificationsToggle", "soundToggle", "leaderboardsButton", "supportButton",
                           "privacyLink", "menuVersion"}) {
    SCOPED_TRACE(name);
    platform::Ref o = s.runtime().stage()->findByName(name);
    ASSERT_TRUE(o);
    const platform::Bounds b = o->contentBounds();
    const double margin = std::string(name) == "menuClose" ? b.width() / 2 : 0;
    EXPECT_GE(b.xMin, 40 - margin);
    EXPECT_LE(b.xMax, 440 + margin);
    EXPECT_GE(b.yMin, 115 - margin);
    EXPECT_LE(b.yMax, 585 + margin);
  }
}

TEST(MenusScreenshot, TermsScreenBeforeAndAfterADisagree) {
  DN7_SKIP_WITHOUT_DISPLAY();
  test::ScreenWindow s;
  ASSERT_TRUE(s.open()) << "the window did not open";
  registerTermsScreen(*s.game);
  ASSERT_TRUE(s.runtime().scenes().showOverlay(std::string(scenes::firstTimeTerms)));
  s.frames(10);
  Picture first(s.capture("terms_screen.png"));
  platform::Ref text = s.runtime().stage()->findByName("tosText");
  ASSERT_TRUE(text);
  const platform::Bounds tb = text->contentBounds();
  EXPECT_GT(first.countNear({255, 255, 255}, int(tb.xMin), int(tb.yMin), int(tb.xMax), int(tb.yMax), 40), 200);
  s.tap("tosDisagree");
  s.frames(10);
  Picture second(s.capture("terms_screen_disagreed.png"));
  const platform::Bounds nb = text->contentBounds();
  EXPECT_GT(second.differing(first, int(nb.xMin), int(nb.yMin), int(nb.xMax), int(nb.yMax)), 200);
}

}  // namespace
}  // namespace dn7::game

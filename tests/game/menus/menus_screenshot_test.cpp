// The options menu and the terms screen drawn in the real window over the machine
// picture; the captures stay in the build folder for a look, and their pixels are
// checked where the controls must be.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/core/game.h"
#include "game/core/overlays.h"
#include "game/menus/options_menu.h"
#include "game/menus/terms_screen.h"
#include "platform/files/memory_files.h"
#include "platform/sdl/window_app.h"
#include "support/pixels.h"

namespace dn7::game {
namespace {

using pixels::Picture;

struct Shot {
  std::unique_ptr<platform::sdl::WindowApp> window;
  std::unique_ptr<Game> game;
  platform::MemoryFiles files;
  double now = 0;

  bool open() {
    platform::sdl::WindowOptions options;
    options.resourceDir = DN7_ASSETS_DIR;
    options.audio = false;
    options.fontAliases = loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings.fontAliases;
    platform::Services services;
    services.files = &files;
    window = platform::sdl::WindowApp::open(options, services);
    if (!window) return false;
    game = std::make_unique<Game>(window->runtime(), loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings,
                                  GameOptions{.seed = 5});
    auto machine = window->runtime().display().newImage(window->runtime().scenes().sceneLayer().get(),
                                                        "images/background.png");
    if (machine) {
      machine->x = 240;
      machine->y = 400;
    }
    return true;
  }
  void frames(int n) {
    for (int k = 0; k < n; ++k) window->frame(now += 1000.0 / 60);
  }
  std::string capture(const char* name) {
    std::filesystem::create_directories(DN7_SCREENSHOT_DIR);
    const std::string file = (std::filesystem::path(DN7_SCREENSHOT_DIR) / name).string();
    EXPECT_TRUE(window->capture(file));
    return file;
  }
};

TEST(MenusScreenshot, OptionsMenuOverTheMachine) {
  Shot s;
  ASSERT_TRUE(s.open()) << "needs a display: run under a virtual X server";
  registerOptionsMenu(*s.game);
  s.game->stateManager.set(gameKeys::notifications, false);
  ASSERT_TRUE(s.window->runtime().scenes().showOverlay(std::string(scenes::menu), {.params = scenes::MenuParams{}}));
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
    platform::Ref o = s.window->runtime().stage()->findByName(name);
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
  Shot s;
  ASSERT_TRUE(s.open()) << "needs a display: run under a virtual X server";
  registerTermsScreen(*s.game);
  ASSERT_TRUE(s.window->runtime().scenes().showOverlay(std::string(scenes::firstTimeTerms)));
  s.frames(10);
  Picture first(s.capture("terms_screen.png"));
  platform::Ref text = s.window->runtime().stage()->findByName("tosText");
  ASSERT_TRUE(text);
  const platform::Bounds tb = text->contentBounds();
  EXPECT_GT(first.countNear({255, 255, 255}, int(tb.xMin), int(tb.yMin), int(tb.xMax), int(tb.yMax), 40), 200);
  platform::Ref disagree = s.window->runtime().stage()->findByName("tosDisagree");
  ASSERT_TRUE(disagree);
  const platform::Bounds db = disagree->contentBounds();
  s.window->runtime().queueTouch(platform::TouchPhase::began, (db.xMin + db.xMax) / 2, (db.yMin + db.yMax) / 2, 1);
  s.window->runtime().queueTouch(platform::TouchPhase::ended, (db.xMin + db.xMax) / 2, (db.yMin + db.yMax) / 2, 1);
  s.frames(10);
  Picture second(s.capture("terms_screen_disagreed.png"));
  const platform::Bounds nb = text->contentBounds();
  EXPECT_GT(second.differing(first, int(nb.xMin), int(nb.yMin), int(nb.xMax), int(nb.yMax)), 200);
}

}  // namespace
}  // namespace dn7::game

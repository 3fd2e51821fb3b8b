// The debug panel pulled down and the on-screen log's view in the real window, over
// the machine picture; the captures stay in the build folder for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/debug/debugger.h"
#include "game/debug/on_screen_print.h"
#include "platform/files/memory_files.h"
#include "platform/sdl/window_app.h"
#include "support/pixels.h"

namespace dn7::game {
namespace {

TEST(DebugScreenshot, PanelAndLog) {
  const Settings settings = loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings;
  platform::sdl::WindowOptions options;
  options.resourceDir = DN7_ASSETS_DIR;
  options.audio = false;
  options.fontAliases = settings.fontAliases;
  platform::MemoryFiles files;
  platform::Services services;
  services.files = &files;
  auto window = platform::sdl::WindowApp::open(options, services);
  ASSERT_TRUE(window) << "needs a display: run under a virtual X server";
  platform::Runtime& rt = window->runtime();
  Game game(rt, settings, {.seed = 5});
  OnScreenPrint log(game);
  Debugger debugger(game, log);
  auto machine = rt.display().newImage(rt.scenes().sceneLayer().get(), "images/background.png");
  machine->x = 240;
  machine->y = 400;
  double now = 0;
  auto frames = [&](int n) {
    for (int k = 0; k < n; ++k) window->frame(now += 1000.0 / 60);
  };
  auto tap = [&](const char* name) {
    const platform::Bounds b = rt.stage()->findByName(name)->contentBounds();
    rt.queueTouch(platform::TouchPhase::began, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 1);
    rt.queueTouch(platform::TouchPhase::ended, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 1);
  };
  game.stateManager.set(gameKeys::username, settings.debugUserName);  // builds the panel
  ASSERT_TRUE(debugger.isBuilt());
  frames(2);
  tap("debugPullTab");
  frames(20);
  std::filesystem::create_directories(DN7_SCREENSHOT_DIR);
  const std::filesystem::path dir = DN7_SCREENSHOT_DIR;
  ASSERT_TRUE(window->capture((dir / "debug_panel.png").string()));
  pixels::Picture panel((dir / "debug_panel.png").string());
  // The strip covers the top of the machine once pulled down.
  EXPECT_GT(panel.countNear({26, 26, 31}, 0, 0, 480, 100, 30), 5000);

  game.isDebug = true;
  game.print("Countly: session began");
  for (int i = 0; i < 40; ++i) game.print("spin " + std::to_string(i) + " paid " + std::to_string(i * 7));
  const std::string dashes(50, '-');
  for (const std::string& l : {dashes, std::string("-- applovin START AD LISTENER"), dashes,
                               std::string("  [phase] => \"loaded\""), dashes, std::string("-- applovin END AD LISTENER"),
                               dashes})
    game.print(l);
  tap("debugShowPrints");
  frames(30);
  ASSERT_TRUE(window->capture((dir / "debug_log.png").string()));
  pixels::Picture view((dir / "debug_log.png").string());
  // The last lines are in sight: yellow of the ad block near the bottom of the area.
  EXPECT_GT(view.countNear({255, 255, 51}, 20, 500, 460, 760, 60), 20);
}

}  // namespace
}  // namespace dn7::game

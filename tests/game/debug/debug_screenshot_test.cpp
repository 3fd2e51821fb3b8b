// The debug panel pulled down and the on-screen log's view in the real window, over
// the machine picture; the captures stay in the build folder for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/debug/debugger.h"
#include "game/debug/on_screen_print.h"
#include "support/pixels.h"
#include "support/screen_window.h"

namespace dn7::game {
namespace {

TEST(DebugScreenshot, PanelAndLog) {
  DN7_SKIP_WITHOUT_DISPLAY();
  test::ScreenWindow s;
  ASSERT_TRUE(s.open()) << "the window did not open";
  Game& game = *s.game;
  const Settings& settings = game.settings;
  OnScreenPrint log(game);
  Debugger debugger(game, log);
  auto frames = [&](int n) { s.frames(n); };
  auto tap = [&](const char* name) { s.tap(name); };
  game.stateManager.set(gameKeys::username, settings.debugUserName);  // builds the panel
  ASSERT_TRUE(debugger.isBuilt());
  frames(2);
  tap("debugPullTab");
  frames(20);
  pixels::Picture panel(s.capture("debug_panel.png"));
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
  pixels::Picture view(s.capture("debug_log.png"));
  // The last lines are in sight: yellow of the ad block near the bottom of the area.
  EXPECT_GT(view.countNear({255, 255, 51}, 20, 500, 460, 760, 60), 20);
}

}  // namespace
}  // namespace dn7::game

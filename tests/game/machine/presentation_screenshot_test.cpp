// The machine's controls, displays, a toast and a coin shower drawn in the real window
// over the machine picture; the capture is kept in the build folder for a look and its
// pixels are checked against the bare machine picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/machine/buttons_manager.h"
#include "game/machine/coin_explode.h"
#include "game/machine/image_sheets.h"
#include "game/machine/text_areas_manager.h"
#include "game/services/audio_class.h"
#include "game/services/toast.h"
#include "platform/sdl/window_app.h"
#include "support/pixels.h"

namespace dn7::game {
namespace {

using pixels::Picture;

TEST(PresentationScreenshot, ButtonsDisplaysAndAToastOverTheMachinePicture) {
  const std::filesystem::path assets = DN7_ASSETS_DIR;
  const std::filesystem::path out = DN7_SCREENSHOT_DIR;
  platform::sdl::WindowOptions options;
  options.resourceDir = assets.string();
  options.audio = false;
  auto window = platform::sdl::WindowApp::open(options, platform::Services{});
  ASSERT_TRUE(window) << "no window: run under a virtual X server";
  platform::Runtime& rt = window->runtime();

  auto machine = rt.display().newImage(nullptr, "images/background.png");
  ASSERT_TRUE(machine);
  machine->x = 240;
  machine->y = 400;

  const ImageSheetDefinition def = ImageSheetDefinition::load(assets / "images/buttons/buttons.json");
  ASSERT_FALSE(def.empty());
  bool soundOn = true;
  AudioClass audio(*rt.services().audio, rt.timers(), [&] { return soundOn; }, [&](bool on) { soundOn = on; });
  ButtonsManagerContext bc;
  bc.runtime = &rt;
  bc.sheet = rt.display().newImageSheet("images/buttons/buttons.png", def.getSheet());
  bc.frameIndex = [&](const std::string& name) { return def.getFrameIndex(name); };
  bc.toggleSound = [&] { return audio.toggleSound(); };
  ButtonsManager buttons(bc);
  auto controls = buttons.initialize([](const MachineButtonEvent&) { return true; });
  ASSERT_EQ(controls->numChildren(), 7u);
  buttons.showGambleButton();

  TextAreasContext tc;
  tc.runtime = &rt;
  tc.storedBet = [] { return 3.0; };
  TextAreasManager displays(tc);
  displays.initialize(12345);
  displays.setWinningsText(250);

  ToastContext toastContext;
  toastContext.runtime = &rt;
  Toast toast(toastContext);
  auto shown = toast.newToast("Submitting Score");
  ASSERT_TRUE(shown);

  for (int k = 1; k <= 70; ++k) window->frame(k * 1000.0 / 60);  // past the pop-up and the slide
  std::filesystem::create_directories(out);
  const std::string file = (out / "presentation_screenshot.png").string();
  ASSERT_TRUE(window->capture(file));

  Picture shot(file), bare((assets / "images/background.png").string());
  ASSERT_TRUE(shot.loaded() && bare.loaded());
  // Each push button on the screen covers its slot of the machine picture.
  for (const char* id : {"spinButton", "betButton", "maxBetButton", "optionsButton"}) {
    SCOPED_TRACE(id);
    const platform::Bounds b = buttons.button(id)->contentBounds();
    EXPECT_GT(shot.differing(bare, int(b.xMin) + 4, int(b.yMin) + 4, int(b.xMax) - 4, int(b.yMax) - 4), 200);
  }
  // The sound toggle and the popped-up gamble button.
  EXPECT_GT(shot.differing(bare, 340, 581, 366, 607), 100);
  const platform::Bounds g = buttons.gambleButton()->contentBounds();
  EXPECT_GT(shot.differing(bare, int(g.xMin), int(g.yMin), int(g.xMax), int(g.yMax)), 300);
  // White digits, right-aligned on the display positions.
  for (const auto& text : {displays.credits(), displays.bet(), displays.winnings()}) {
    SCOPED_TRACE(text->name);
    const platform::Bounds b = text->contentBounds();
    EXPECT_GT(shot.countNear({255, 255, 255}, int(b.xMin), int(b.yMin), int(b.xMax), int(b.yMax), 60), 20);
    EXPECT_EQ(shot.countNear({255, 255, 255}, int(b.xMax) + 2, int(b.yMin), int(b.xMax) + 12, int(b.yMax), 20), 0)
        << "nothing drawn right of the anchor";
  }
  // The toast's dark grey panel hangs from the top edge, centred.
  const platform::Bounds t = shown->contentBounds();
  EXPECT_NEAR(t.yMin, -2, 1e-6);
  EXPECT_NEAR((t.xMin + t.xMax) / 2, 240, 1e-6);
  EXPECT_GT(shot.countNear({26, 26, 26}, int(t.xMin) + 4, 2, int(t.xMin) + 14, int(t.yMax) - 4, 12), 50);

  // A coin shower for the eye: the left emitter's coins fall into the top of the screen.
  CoinExplode coins(rt);
  coins.rain(2, 5000, 70);
  for (int k = 71; k <= 130; ++k) window->frame(k * 1000.0 / 60);
  const std::string rainFile = (out / "presentation_screenshot_rain.png").string();
  ASSERT_TRUE(window->capture(rainFile));
  Picture rain(rainFile);
  EXPECT_GT(rain.differing(shot, 0, 0, 240, 300), 500);
}

}  // namespace
}  // namespace dn7::game

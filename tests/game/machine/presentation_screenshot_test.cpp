// The machine's controls, displays, a toast and a coin shower drawn in the real window
// over the machine picture; the capture is kept in the build folder for a look and its
// pixels are checked against the bare machine picture.
#include <SDL.h>
#include <SDL_image.h>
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

namespace dn7::game {
namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
  int distance(const Rgb& o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};

class Picture {
 public:
  explicit Picture(const std::string& path) {
    if (SDL_Surface* raw = IMG_Load(path.c_str())) {
      s_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
      SDL_FreeSurface(raw);
    }
  }
  ~Picture() {
    if (s_) SDL_FreeSurface(s_);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  bool loaded() const { return s_ != nullptr; }
  Rgb at(int x, int y) const {
    const auto* p = static_cast<const std::uint8_t*>(s_->pixels) + y * s_->pitch + x * 4;
    return Rgb{p[0], p[1], p[2]};
  }
  // Pixels of a rectangle that differ from `other` by more than `tolerance`.
  int differing(const Picture& other, int x0, int y0, int x1, int y1, int tolerance = 30) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += at(x, y).distance(other.at(x, y)) > tolerance;
    }
    return n;
  }
  // Pixels of a rectangle close to `color`.
  int near(const Rgb& color, int x0, int y0, int x1, int y1, int tolerance = 30) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += at(x, y).distance(color) <= tolerance;
    }
    return n;
  }

 private:
  SDL_Surface* s_ = nullptr;
};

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
    EXPECT_GT(shot.near({255, 255, 255}, int(b.xMin), int(b.yMin), int(b.xMax), int(b.yMax), 60), 20);
    EXPECT_EQ(shot.near({255, 255, 255}, int(b.xMax) + 2, int(b.yMin), int(b.xMax) + 12, int(b.yMax), 20), 0)
        << "nothing drawn right of the anchor";
  }
  // The toast's dark grey panel hangs from the top edge, centred.
  const platform::Bounds t = shown->contentBounds();
  EXPECT_NEAR(t.yMin, -2, 1e-6);
  EXPECT_NEAR((t.xMin + t.xMax) / 2, 240, 1e-6);
  EXPECT_GT(shot.near({26, 26, 26}, int(t.xMin) + 4, 2, int(t.xMin) + 14, int(t.yMax) - 4, 12), 50);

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

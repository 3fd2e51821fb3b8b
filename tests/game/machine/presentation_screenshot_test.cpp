// The machine's controls, displays, a toast and a coin shower drawn in the real window
// over the machine picture; the capture is kept in the build folder for a look and its
// pixels are checked against the bare machine picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "slot/random_source.h"

#include "game/machine/buttons_manager.h"
#include "game/machine/coin_explode.h"
#include "game/core/settings.h"
#include "game/machine/idle_prompt.h"
#include "game/machine/image_sheets.h"
#include "game/machine/pay_table_display.h"
#include "game/machine/reels_manager.h"
#include "game/machine/text_areas_manager.h"
#include "game/services/audio_class.h"
#include "game/services/toast.h"
#include "platform/sdl/window_app.h"
#include "support/pixels.h"
#include "support/display.h"

namespace dn7::game {
namespace {

using pixels::Picture;

TEST(PresentationScreenshot, ButtonsDisplaysAndAToastOverTheMachinePicture) {
  DN7_SKIP_WITHOUT_DISPLAY();
  const std::filesystem::path assets = DN7_ASSETS_DIR;
  const std::filesystem::path out = DN7_SCREENSHOT_DIR;
  platform::sdl::WindowOptions options;
  options.resourceDir = assets.string();
  options.audio = false;
  options.fontAliases = loadSettingsFiles((assets / "settings.json").string(), std::nullopt).settings.fontAliases;
  auto window = platform::sdl::WindowApp::open(options, platform::Services{});
  ASSERT_TRUE(window) << "no window: run under a virtual X server";
  platform::Runtime& rt = window->runtime();

  auto machine = rt.display().newImage(nullptr, "images/background.png");
  ASSERT_TRUE(machine);
  machine->x = 240;
  machine->y = 400;

  const ImageSheetDefinition def =
      ImageSheetDefinition::load(*rt.services().resources, "images/buttons/buttons.json", [](std::string_view line) {
        ADD_FAILURE() << line;
      });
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
  const platform::Bounds sb = buttons.soundButton()->contentBounds();
  EXPECT_GT(shot.differing(bare, int(sb.xMin) + 4, int(sb.yMin) + 4, int(sb.xMax) - 4, int(sb.yMax) - 4), 100);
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

bool apart(const platform::Bounds& a, const platform::Bounds& b, double gap = 0) {
  return a.xMax + gap <= b.xMin || b.xMax + gap <= a.xMin || a.yMax + gap <= b.yMin || b.yMax + gap <= a.yMin;
}
bool inside(const platform::Bounds& inner, double x0, double y0, double x1, double y1) {
  return inner.xMin >= x0 && inner.xMax <= x1 && inner.yMin >= y0 && inner.yMax <= y1;
}

// The machine as the scene shows it, at bets 1 and 3, waiting and spinning, in the real
// window with the real fonts: the pay table shows the current bet's amounts inside its
// panel, the call to play only while the machine waits (between the double-credits
// countdown and the free-spins badge), the numbers in their labelled windows below the
// buttons and the sound switch in its own recess; nothing overlaps. The four captures
// are kept in the build folder for a look.
TEST(PresentationScreenshot, TheCabinetAtBetsOneAndThreeWaitingAndSpinning) {
  DN7_SKIP_WITHOUT_DISPLAY();
  const std::filesystem::path assets = DN7_ASSETS_DIR;
  const std::filesystem::path out = DN7_SCREENSHOT_DIR;
  std::filesystem::create_directories(out);
  platform::sdl::WindowOptions options;
  options.resourceDir = assets.string();
  options.audio = false;
  options.fontAliases = loadSettingsFiles((assets / "settings.json").string(), std::nullopt).settings.fontAliases;
  auto window = platform::sdl::WindowApp::open(options, platform::Services{});
  ASSERT_TRUE(window) << "no window: run under a virtual X server";
  platform::Runtime& rt = window->runtime();

  rt.display().newRect(nullptr, 240, 400, 480, 800);  // the white behind the reels
  const auto fail = [](std::string_view line) { ADD_FAILURE() << line; };
  const ImageSheetDefinition items = ImageSheetDefinition::load(rt.services().resources, "images/items/items.json", fail);
  ASSERT_FALSE(items.empty());
  ReelPictures pictures;
  pictures.sheet = rt.display().newImageSheet("images/items/items.png", items.getSheet());
  pictures.frameIndex = [&](const std::string& name) { return items.getFrameIndex(name); };
  slot::Xoshiro256Random stripRandom{3};
  slot::SpinResult result;
  result.reels = {slot::Column{11, 9, 7}, slot::Column{10, 9, 3}, slot::Column{8, 9, 12}};
  ReelsManager reels(rt, slot::ReelDefinition{}, pictures, stripRandom, [&] { return result; }, ReelsSounds{});
  rt.stage()->insert(reels.initialize());
  auto machine = rt.display().newImage(nullptr, "images/background.png");
  ASSERT_TRUE(machine);
  machine->x = 240;
  machine->y = 400;

  PayTableContext pc;
  pc.runtime = &rt;
  PayTableDisplay payTable(pc);
  payTable.initialize(1);
  IdlePrompt prompt(rt);
  prompt.initialize();

  const ImageSheetDefinition def = ImageSheetDefinition::load(rt.services().resources, "images/buttons/buttons.json", fail);
  ButtonsManagerContext bc;
  bc.runtime = &rt;
  bc.sheet = rt.display().newImageSheet("images/buttons/buttons.png", def.getSheet());
  bc.frameIndex = [&](const std::string& name) { return def.getFrameIndex(name); };
  bc.toggleSound = [] { return true; };
  ButtonsManager buttons(bc);
  buttons.initialize([](const MachineButtonEvent&) { return true; });
  buttons.hideGambleButton();
  double bet = 1;
  TextAreasContext tc;
  tc.runtime = &rt;
  tc.storedBet = [&] { return bet; };
  TextAreasManager displays(tc);
  displays.initialize(1234567);  // a long balance: it must still fit its window
  displays.setWinningsText(9000);

  double now = 0;
  const auto run = [&](double ms) {
    for (const double end = now + ms; now < end;) {
      now += 1000.0 / 60;
      window->frame(now);
      reels.updateHandler(1.0 / 60);
    }
  };
  Picture bare((assets / "images/background.png").string());
  ASSERT_TRUE(bare.loaded());
  const auto glass = [&](int x, int y) {
    const pixels::Rgb c = bare.at(x, y);
    return bare.alpha(x, y) == 255 && std::max({c.r, c.g, c.b}) < 45;
  };
  std::vector<std::shared_ptr<platform::Text>> tableTexts{payTable.heading()};
  for (const auto* list : {&payTable.labels(), &payTable.amounts(), &payTable.rules()})
    tableTexts.insert(tableTexts.end(), list->begin(), list->end());
  const auto sound = buttons.soundButton()->contentBounds();

  const auto shoot = [&](const std::string& name) {
    const std::string file = (out / ("cabinet_" + name + ".png")).string();
    EXPECT_TRUE(window->capture(file));
    return std::make_unique<Picture>(file);
  };
  std::unique_ptr<Picture> shots[2][2];  // [bet 1, bet 3][waiting, spinning]
  for (int b = 0; b < 2; ++b) {
    bet = b == 0 ? 1 : 3;
    SCOPED_TRACE("bet " + std::to_string(int(bet)));
    displays.setBetText(bet);
    payTable.setBet(static_cast<std::int64_t>(bet));
    prompt.show();
    run(200);
    shots[b][0] = shoot("bet" + std::to_string(int(bet)) + "_waiting");
    prompt.hide();
    reels.spinListener(SpinListenerParams{});
    run(1000);
    shots[b][1] = shoot("bet" + std::to_string(int(bet)) + "_spinning");
    run(2000);  // to the end of the spin

    for (int w = 0; w < 2; ++w) {
      const Picture& shot = *shots[b][w];
      ASSERT_TRUE(shot.loaded());
      // The numbers: white digits on their windows' dark glass only; outside the glass
      // and the sound switch the base shows as drawn.
      int offGlass = 0, digits = 0;
      for (int y = 700; y < 792; ++y)
        for (int x = 20; x < 460; ++x) {
          if (x >= sound.xMin - 1 && x <= sound.xMax + 1 && y >= sound.yMin - 1 && y <= sound.yMax + 1) continue;
          if (shot.at(x, y).distance(bare.at(x, y)) <= 30) continue;
          if (!glass(x, y)) ++offGlass;
          else if (shot.at(x, y).distance({255, 255, 255}) < 90) ++digits;
        }
      EXPECT_EQ(offGlass, 0) << "drawn over the base outside the display windows";
      EXPECT_GT(digits, 600);
      for (const auto& text : {displays.credits(), displays.bet(), displays.winnings()})
        EXPECT_TRUE(apart(text->contentBounds(), sound, 8)) << text->name;
    }
    // The call to play shows while the machine waits, and only then, clear of the
    // countdown box (15..150) and the badge (from 330) in the strip (106..154).
    const platform::Bounds p = prompt.text()->contentBounds();
    EXPECT_TRUE(inside(p, 152, 108, 328, 152));
    EXPECT_GT(shots[b][0]->differing(bare, int(p.xMin), int(p.yMin), int(p.xMax), int(p.yMax)), 200);
    EXPECT_EQ(shots[b][1]->differing(bare, 14, 108, 466, 152), 0);
  }
  // The ink of every text of the pay table (at bet 3, its widest amounts) lies inside
  // the panel, and no two texts' inks touch: each text drawn alone against none.
  for (const auto& t : tableTexts) t->isVisible = false;
  run(20);
  const auto none = shoot("table_none");
  struct Ink {
    std::string text;
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  };
  std::vector<Ink> inks;
  for (const auto& t : tableTexts) {
    t->isVisible = true;
    run(20);
    const auto alone = shoot("table_one");
    t->isVisible = false;
    Ink ink{t->text()};
    for (int y = 150; y < 315; ++y)
      for (int x = 0; x < 480; ++x) {
        if (alone->at(x, y).distance(none->at(x, y)) <= 30) continue;
        ink.x0 = std::min(ink.x0, x), ink.y0 = std::min(ink.y0, y);
        ink.x1 = std::max(ink.x1, x), ink.y1 = std::max(ink.y1, y);
      }
    inks.push_back(ink);
  }
  for (const auto& t : tableTexts) t->isVisible = true;
  for (std::size_t i = 0; i < inks.size(); ++i) {
    const Ink& a = inks[i];
    SCOPED_TRACE(a.text);
    ASSERT_GE(a.x1, 0) << "nothing drawn";
    EXPECT_GE(a.x0, PayTableDisplay::kLeft + 6);
    EXPECT_LE(a.x1, PayTableDisplay::kLeft + PayTableDisplay::kWidth - 6);
    EXPECT_GE(a.y0, PayTableDisplay::kTop + 4);
    EXPECT_LE(a.y1, PayTableDisplay::kTop + PayTableDisplay::kHeight - 4);
    for (std::size_t j = i + 1; j < inks.size(); ++j) {
      const Ink& b = inks[j];
      const bool clear = a.x1 + 2 <= b.x0 || b.x1 + 2 <= a.x0 || a.y1 + 2 <= b.y0 || b.y1 + 2 <= a.y0;
      EXPECT_TRUE(clear) << "touches " << b.text;
    }
  }
  std::filesystem::remove(out / "cabinet_table_none.png");
  std::filesystem::remove(out / "cabinet_table_one.png");

  // Between the bets only the amounts and the heading of the pay table change.
  const Picture& one = *shots[0][0];
  const Picture& three = *shots[1][0];
  for (std::size_t i = 0; i < 8; ++i) {
    const platform::Bounds l = payTable.labels()[i]->contentBounds();
    const platform::Bounds a = payTable.amounts()[i]->contentBounds();
    EXPECT_EQ(one.differing(three, int(l.xMin), int(l.yMin), int(l.xMax), int(l.yMax)), 0) << payTable.labels()[i]->text();
    EXPECT_GT(one.differing(three, int(a.xMin) - 30, int(a.yMin), int(a.xMax), int(a.yMax)), 20)
        << payTable.labels()[i]->text();
  }
}

}  // namespace
}  // namespace dn7::game

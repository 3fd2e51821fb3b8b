// The window under a virtual X server: a scene of known objects (and the engine demo)
// is rendered for a few frames, captured as a PNG, and pixels are probed where each
// object must show and where it must not.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "app/demo_scene.h"
#include "platform/headless/headless_app.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/window_app.h"
#include "support/pixels.h"
#include "support/display.h"

namespace dn7::platform::sdl {
namespace {

using pixels::Picture;
using pixels::Rgb;

const Rgb kBackground{26, 26, 26};
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0}, kWhite{255, 255, 255},
    kMagenta{255, 0, 255};

struct Probe {
  const char* what;
  int x, y;
  Rgb expected;
  int tolerance;
};

class WindowScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    DN7_SKIP_WITHOUT_DISPLAY();
    std::filesystem::create_directories(folder.path() + "/images");
    // 40 x 20: left half red, right half blue, so mirroring shows.
    ASSERT_TRUE(pixels::writePng(folder.path() + "/images/halves.png", 40, 20,
                                  {{0, 0, 20, 20, kRed}, {20, 0, 20, 20, kBlue}}));
    // A 64 x 32 sheet: frame 1 a green 16 x 16 square (trimmed out of a 64 x 32
    // picture, where it sat at 24, 8), frame 2 a magenta square, untrimmed.
    ASSERT_TRUE(pixels::writePng(folder.path() + "/images/sheet.png", 64, 32,
                                  {{0, 0, 16, 16, kGreen}, {32, 0, 16, 16, kMagenta}}));
    options.resourceDir = folder.path();
    // The faces the scene and the demo name.
    options.fontAliases = {{"Arial", {"Liberation Sans", false}}, {"BebasNeue", {"Bebas Neue", false}}};
    options.screenshotFile = folder.path() + "/shot.png";
    options.frames = 3;
    options.audio = false;
  }

  headless::TempFolder folder;
  WindowOptions options;
};

void buildScene(Runtime& rt, std::map<std::string, Bounds>& bounds) {
  Display& d = rt.display();
  auto bg = d.newRect(nullptr, 240, 400, 480, 800);
  bg->fill = Paint::solid({26 / 255.f, 26 / 255.f, 26 / 255.f, 1});

  d.newRect(nullptr, 60, 60, 80, 80)->fill = Paint::solid({1, 0, 0, 1});
  d.newRect(nullptr, 240, 100, 100, 160)->fill = Paint::vertical({0, 0, 1, 1}, {0, 1, 0, 1});
  d.newCircle(nullptr, 400, 80, 40)->fill = Paint::solid({1, 1, 0, 1});

  auto turned = d.newRect(nullptr, 80, 300, 120, 20);
  turned->fill = Paint::solid({1, 1, 1, 1});
  turned->rotation = 90;

  // Turned, so drawn as triangles rather than copied: the same circle must come out.
  auto turnedCircle = d.newCircle(nullptr, 400, 200, 30);
  turnedCircle->fill = Paint::solid({0, 1, 1, 1});
  turnedCircle->rotation = 45;

  auto faded = d.newGroup(nullptr);
  faded->alpha = 0.5;
  d.newRect(faded.get(), 240, 300, 60, 60)->fill = Paint::solid({1, 1, 1, 1});

  auto mirrored = d.newImage(nullptr, "images/halves.png");
  ASSERT_TRUE(mirrored);
  mirrored->x = 400;
  mirrored->y = 300;
  mirrored->xScale = -2;
  mirrored->yScale = 2;

  SheetOptions sheet;
  sheet.frames.push_back(SheetFrame{0, 0, 16, 16, 24, 8, 64, 32});
  sheet.frames.push_back(SheetFrame{32, 0, 16, 16});
  sheet.sheetContentWidth = 64;
  sheet.sheetContentHeight = 32;
  auto s = d.newImageSheet("images/sheet.png", sheet);
  auto trimmed = d.newSheetImage(nullptr, s, 1);
  ASSERT_TRUE(trimmed);
  trimmed->x = 240;
  trimmed->y = 450;
  auto plain = d.newSheetImage(nullptr, s, 2);
  ASSERT_TRUE(plain);
  plain->x = 400;
  plain->y = 450;
  plain->xScale = plain->yScale = 2;

  auto text = d.newText(nullptr, {.text = "HELLO", .font = "Arial", .fontSize = 72, .x = 240, .y = 580});
  text->name = "text";
  text->fill = Paint::vertical({1, 0, 0, 1}, {1, 1, 0, 1});

  auto ring = d.newRoundedRect(nullptr, 100, 700, 120, 60, 12);
  ring->fill = Paint::none();
  ring->stroke = Paint::solid({1, 1, 1, 1});
  ring->strokeWidth = 6;

  EmitterParams still;
  still.maxParticles = 50;
  still.particleLifespan = 1;
  still.startParticleSize = still.finishParticleSize = 30;
  still.startColorGreen = still.startColorBlue = still.finishColorGreen = still.finishColorBlue = 0;
  auto emitter = d.newEmitter(nullptr, still);
  emitter->x = 400;
  emitter->y = 700;

  // Where the text ended up, read while the runtime lives.
  std::weak_ptr<Text> weak = text;
  rt.addEnterFrameListener([weak, &bounds](const FrameEvent&) {
    if (auto t = weak.lock()) bounds["text"] = t->contentBounds();
  });
}

TEST_F(WindowScreenshot, ShapesImagesFramesAndTextLandWhereTheyBelong) {
  std::map<std::string, Bounds> bounds;
  int framesRun = 0;
  double lastFrameMs = -1;
  ASSERT_EQ(runWindow(options, {},
                      [&](Runtime& rt) {
                        buildScene(rt, bounds);
                        rt.addEnterFrameListener([&](const FrameEvent&) {
                          ++framesRun;
                          lastFrameMs = rt.getTimer();
                        });
                      }),
            0);
  // `--frames N`: N frames on the 60 fps frame clock, whatever the machine's speed.
  EXPECT_EQ(framesRun, options.frames);
  EXPECT_NEAR(lastFrameMs, options.frames * 1000.0 / 60, 1e-6);
  Picture shot(options.screenshotFile);
  ASSERT_TRUE(shot.loaded());
  EXPECT_EQ(shot.width(), 480);
  EXPECT_EQ(shot.height(), 800);

  const Probe probes[] = {
      {"rect inside", 60, 60, kRed, 8},
      {"beside the rect", 110, 60, kBackground, 8},
      {"gradient top", 240, 23, kBlue, 20},
      {"gradient bottom", 240, 177, kGreen, 20},
      {"circle centre", 400, 80, kYellow, 8},
      {"circle's box corner (outside the circle)", 364, 44, kBackground, 8},
      {"turned circle centre", 400, 200, {0, 255, 255}, 8},
      {"turned circle's box corner", 373, 173, kBackground, 8},
      {"rotated rect, along its turned length", 80, 250, kWhite, 8},
      {"rotated rect, where it lay unturned", 132, 300, kBackground, 8},
      {"half-transparent group", 240, 300, {140, 140, 140}, 10},
      {"mirrored image, left on screen", 385, 300, kBlue, 8},
      {"mirrored image, right on screen", 415, 300, kRed, 8},
      {"trimmed frame at its offset", 240, 450, kGreen, 8},
      {"trimmed frame's cut border", 212, 438, kBackground, 8},
      {"untrimmed frame, scaled", 400 + 14, 450 + 14, kMagenta, 8},
      {"rounded stroke, top edge", 100, 670, kWhite, 20},
      {"inside the stroke", 100, 700, kBackground, 8},
      {"particle at the emitter", 400, 700, kRed, 30},
      {"bar below the content, still inside", 5, 795, kBackground, 8},
  };
  for (const Probe& p : probes) {
    const Rgb got = shot.at(p.x, p.y);
    EXPECT_TRUE(pixels::near(got, p.expected, p.tolerance))
        << p.what << " at (" << p.x << ", " << p.y << "): got " << pixels::str(got) << ", want "
        << pixels::str(p.expected);
  }

  // The text: lit pixels inside its box only, red at the top turning yellow below.
  ASSERT_TRUE(bounds.count("text"));
  const Bounds b = bounds["text"];
  EXPECT_GT(b.width(), 150);
  int lit = 0, litOutside = 0;
  double greenTop = 0, greenBottom = 0;
  int nTop = 0, nBottom = 0;
  for (int y = static_cast<int>(b.yMin) - 20; y < static_cast<int>(b.yMax) + 20; ++y) {
    for (int x = static_cast<int>(b.xMin) - 20; x < static_cast<int>(b.xMax) + 20; ++x) {
      const Rgb c = shot.at(x, y);
      if (c.r < 200) continue;  // only strongly lit text pixels
      const bool inside = x >= b.xMin - 1 && x <= b.xMax + 1 && y >= b.yMin - 1 && y <= b.yMax + 1;
      (inside ? lit : litOutside)++;
      const double t = (y - b.yMin) / b.height();
      if (t < 0.4) greenTop += c.g, ++nTop;
      if (t > 0.6) greenBottom += c.g, ++nBottom;
    }
  }
  EXPECT_GT(lit, 500);
  EXPECT_EQ(litOutside, 0);
  ASSERT_GT(nTop, 0);
  ASSERT_GT(nBottom, 0);
  EXPECT_LT(greenTop / nTop + 60, greenBottom / nBottom) << "the fill should run from red down to yellow";
}

TEST_F(WindowScreenshot, TheDemoRendersItsShapesAndTexts) {
  std::map<std::string, Bounds> bounds;
  ASSERT_EQ(runWindow(options, {},
                      [&](Runtime& rt) {
                        app::registerDemoScene(rt);
                        rt.scenes().gotoScene(app::kDemoSceneName);
                        rt.addEnterFrameListener([&rt, &bounds](const FrameEvent&) {
                          for (const char* name : {"demoTitle", "demoRect", "demoRounded", "demoCircle"}) {
                            if (auto o = rt.stage()->findByName(name)) bounds[name] = o->contentBounds();
                          }
                        });
                      }),
            0);
  Picture shot(options.screenshotFile);
  ASSERT_TRUE(shot.loaded());
  EXPECT_EQ(shot.width(), 480);
  EXPECT_EQ(shot.height(), 800);
  ASSERT_EQ(bounds.size(), 4u);
  const Probe probes[] = {
      {"red rect", 90, 370, {217, 38, 51}, 10},
      {"blue circle", 390, 370, {51, 115, 242}, 10},
      {"rounded rect, green", 240, 372, {32, 153, 77}, 40},
  };
  for (const Probe& p : probes) {
    const Rgb got = shot.at(p.x, p.y);
    EXPECT_TRUE(pixels::near(got, p.expected, p.tolerance))
        << p.what << ": got " << pixels::str(got) << ", want " << pixels::str(p.expected);
  }
  // The circle is round: its bounding box corner shows the background, not blue.
  const Bounds c = bounds["demoCircle"];
  const Rgb corner = shot.at(static_cast<int>(c.xMin) + 3, static_cast<int>(c.yMin) + 3);
  EXPECT_LT(corner.b, 120) << pixels::str(corner);
  // The gold title is drawn in its box: bright warm pixels there.
  const Bounds t = bounds["demoTitle"];
  int gold = 0;
  for (int y = static_cast<int>(t.yMin); y < static_cast<int>(t.yMax); ++y) {
    for (int x = static_cast<int>(t.xMin); x < static_cast<int>(t.xMax); ++x) {
      const Rgb p = shot.at(x, y);
      if (p.r > 200 && p.g > 100 && p.b < 150) ++gold;
    }
  }
  EXPECT_GT(gold, 300);
}

// Real SDL events through the window's queue: a click on the demo's button sends the
// ball across, one Escape shows the exit hint.
TEST_F(WindowScreenshot, TheDemoReactsToAClickAndToEscape) {
  options.frames = 90;  // 1.5 s: the ball's 1 s move is over
  int frames = 0;
  ASSERT_EQ(runWindow(options, {},
                      [&](Runtime& rt) {
                        app::registerDemoScene(rt);
                        rt.scenes().gotoScene(app::kDemoSceneName);
                        rt.addEnterFrameListener([&frames](const FrameEvent&) {
                          if (++frames != 2) return;
                          // The window shows the content at 1:1, so window points are
                          // content units: the button is at (240, 620).
                          SDL_Event e{};
                          e.type = SDL_MOUSEBUTTONDOWN;
                          e.button.button = SDL_BUTTON_LEFT;
                          e.button.x = 240;
                          e.button.y = 620;
                          SDL_PushEvent(&e);
                          e.type = SDL_MOUSEBUTTONUP;
                          SDL_PushEvent(&e);
                          SDL_Event k{};
                          k.type = SDL_KEYDOWN;
                          k.key.keysym.sym = SDLK_ESCAPE;
                          SDL_PushEvent(&k);
                          k.type = SDL_KEYUP;
                          SDL_PushEvent(&k);
                        });
                      }),
            0);
  Picture shot(options.screenshotFile);
  ASSERT_TRUE(shot.loaded());
  const Rgb ball{255, 217, 51};
  EXPECT_TRUE(pixels::near(shot.at(static_cast<int>(app::kDemoMoverRight), 480), ball, 12))
      << pixels::str(shot.at(static_cast<int>(app::kDemoMoverRight), 480));
  EXPECT_FALSE(pixels::near(shot.at(static_cast<int>(app::kDemoMoverLeft), 480), ball, 60));
  // The hint "Press back again to exit" is white text around y = 700.
  int white = 0;
  for (int y = 690; y < 712; ++y) {
    for (int x = 100; x < 380; ++x) {
      const Rgb p = shot.at(x, y);
      if (p.r > 200 && p.g > 200 && p.b > 200) ++white;
    }
  }
  EXPECT_GT(white, 100);
}

// A window wider than the content: the 480 x 800 area is scaled to the height and
// centred, black bars beside it, and a click in the window lands in content units.
TEST_F(WindowScreenshot, AWideWindowLetterboxesTheContentAndMapsClicksIntoIt) {
  options.screenshotFile.clear();
  auto app = WindowApp::open(options, {});
  ASSERT_TRUE(app);
  Runtime& rt = app->runtime();
  auto white = rt.display().newRect(nullptr, 240, 400, 480, 800);
  white->fill = Paint::solid({1, 1, 1, 1});
  std::vector<std::pair<double, double>> began;
  white->onTouch = [&](const TouchEvent& e) {
    if (e.phase == TouchPhase::began) began.emplace_back(e.x, e.y);
    return true;
  };
  SDL_SetWindowSize(app->window(), 960, 800);
  // The window system takes a moment to apply the size.
  for (int i = 0; i < 200; ++i) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(app->renderer(), &w, &h);
    if (w == 960 && h == 800) break;
    SDL_Delay(5);
    app->pumpEvents();
  }
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(app->renderer(), &w, &h);
  ASSERT_EQ(w, 960);
  ASSERT_EQ(h, 800);
  // A couple of presented frames let the window system settle the new drawable size.
  app->frame(rt.frameMs());
  app->frame(2 * rt.frameMs());
  rt.advanceTo(3 * rt.frameMs());
  app->render();  // read back before presenting: a presented buffer is undefined

  std::vector<Uint32> pixels(static_cast<std::size_t>(w) * h);
  ASSERT_EQ(SDL_RenderReadPixels(app->renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4), 0);
  auto rgb = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * w + x] & 0xFFFFFFu; };
  EXPECT_EQ(rgb(100, 400), 0x000000u);  // left bar
  EXPECT_EQ(rgb(860, 400), 0x000000u);  // right bar
  EXPECT_EQ(rgb(245, 400), 0xFFFFFFu);  // the content starts at 240
  EXPECT_EQ(rgb(715, 400), 0xFFFFFFu);  // and ends at 720

  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 480;  // the window's centre
  e.button.y = 100;
  SDL_PushEvent(&e);
  app->pumpEvents();
  app->frame(4 * rt.frameMs());
  ASSERT_EQ(began.size(), 1u);
  EXPECT_DOUBLE_EQ(began[0].first, 240);
  EXPECT_DOUBLE_EQ(began[0].second, 100);
}

// The screen and renderer reach the device facts once the window is open.
TEST_F(WindowScreenshot, TheOpenWindowReportsTheScreenAndTheGraphicsLibrary) {
  struct Reported {
    int width = 0, height = 0;
    std::string graphics;
  };
  std::vector<Reported> reports;
  options.onDisplay = [&](int w, int h, const std::string& graphics) { reports.push_back({w, h, graphics}); };
  auto app = WindowApp::open(options, {});
  ASSERT_TRUE(app);
  ASSERT_EQ(reports.size(), 1u);
  SDL_DisplayMode mode;
  ASSERT_EQ(SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(app->window()), &mode), 0);
  EXPECT_EQ(reports[0].width, mode.w);
  EXPECT_EQ(reports[0].height, mode.h);
  SDL_RendererInfo info;
  ASSERT_EQ(SDL_GetRendererInfo(app->renderer(), &info), 0);
  EXPECT_NE(reports[0].graphics.find(info.name), std::string::npos) << reports[0].graphics;
}

// A still stage is drawn once; a change draws the next frame; a resize draws again
// whatever the stage shows.
TEST_F(WindowScreenshot, OnlyFramesThatShowSomethingNewAreDrawn) {
  options.screenshotFile.clear();
  auto app = WindowApp::open(options, {});
  ASSERT_TRUE(app);
  Runtime& rt = app->runtime();
  auto box = rt.display().newRect(nullptr, 240, 400, 100, 100);
  int k = 0;
  auto framesDrawn = [&](int n) {
    const std::uint64_t before = app->drawnFrames();
    for (int i = 0; i < n; ++i) {
      app->pumpEvents();
      app->frame(++k * rt.frameMs());
    }
    return app->drawnFrames() - before;
  };
  framesDrawn(30);  // the first frame, and whatever the window system sends at opening
  EXPECT_EQ(framesDrawn(30), 0u);
  box->x = 250;
  EXPECT_EQ(framesDrawn(30), 1u);
  SDL_SetWindowSize(app->window(), 600, 900);
  for (int i = 0; i < 200; ++i) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(app->renderer(), &w, &h);
    if (w == 600 && h == 900) break;
    SDL_Delay(5);
    app->pumpEvents();
  }
  EXPECT_GE(framesDrawn(30), 1u);
  EXPECT_EQ(framesDrawn(30), 0u);
}

// The screenshot holds the last frame, even when only that frame changed the stage.
TEST_F(WindowScreenshot, TheScreenshotShowsTheLastFramesChange) {
  options.frames = 5;
  ASSERT_EQ(runWindow(options, {},
                      [](Runtime& rt) {
                        auto box = rt.display().newRect(nullptr, 240, 400, 480, 800);
                        box->fill = Paint::solid({1, 0, 0, 1});
                        rt.addEnterFrameListener([box](const FrameEvent& e) {
                          if (e.frame == 5) box->fill = Paint::solid({0, 0, 1, 1});
                        });
                      }),
            0);
  Picture shot(options.screenshotFile);
  ASSERT_TRUE(shot.loaded());
  EXPECT_TRUE(pixels::near(shot.at(240, 400), kBlue, 2)) << pixels::str(shot.at(240, 400));
}

// The screenshot key's capture: saved under the next free number in the captures folder
// (nothing written over), and shown again as a picture from the path it gave.
TEST_F(WindowScreenshot, AScreenCaptureIsSavedUnderTheNextNumberAndCanBeShown) {
  options.frames = 5;
  options.capturesFolder = folder.path() + "/captures";
  std::filesystem::create_directories(options.capturesFolder);
  ASSERT_TRUE(pixels::writePng(options.capturesFolder + "/screenshot-7.png", 4, 4, {{0, 0, 4, 4, kGreen}}));
  std::vector<std::optional<std::string>> paths;
  ASSERT_EQ(runWindow(options, {},
                      [&paths](Runtime& rt) {
                        auto box = rt.display().newRect(nullptr, 240, 400, 480, 800);
                        box->fill = Paint::solid({1, 0, 0, 1});
                        rt.addEnterFrameListener([&rt, &paths, box](const FrameEvent& e) {
                          ScreenCapture* capture = rt.services().screenCapture;
                          if (!capture) return;
                          if (e.frame == 2) {
                            paths.push_back(capture->captureScreen());
                            paths.push_back(capture->captureScreen());
                          } else if (e.frame == 3 && paths.front()) {
                            box->fill = Paint::solid({0, 0, 1, 1});
                            auto shown = rt.display().newImageRect(nullptr, *paths.front(), 240, 400);
                            if (shown) {
                              shown->x = 120;
                              shown->y = 200;
                            }
                          }
                        });
                      }),
            0);
  ASSERT_EQ(paths.size(), 2u);
  ASSERT_TRUE(paths[0] && paths[1]);
  EXPECT_EQ(*paths[0], options.capturesFolder + "/screenshot-8.png");
  EXPECT_EQ(*paths[1], options.capturesFolder + "/screenshot-9.png");
  Picture kept(options.capturesFolder + "/screenshot-7.png");
  ASSERT_TRUE(kept.loaded());
  EXPECT_TRUE(pixels::near(kept.at(1, 1), kGreen, 2)) << "the older picture stays as it was";
  Picture capture(*paths[0]);
  ASSERT_TRUE(capture.loaded());
  EXPECT_EQ(capture.width(), 480);
  EXPECT_EQ(capture.height(), 800);
  EXPECT_TRUE(pixels::near(capture.at(240, 400), kRed, 2)) << pixels::str(capture.at(240, 400));
  Picture shot(options.screenshotFile);
  ASSERT_TRUE(shot.loaded());
  EXPECT_TRUE(pixels::near(shot.at(120, 200), kRed, 2)) << "the capture shown: " << pixels::str(shot.at(120, 200));
  EXPECT_TRUE(pixels::near(shot.at(360, 600), kBlue, 2)) << pixels::str(shot.at(360, 600));
}

TEST_F(WindowScreenshot, AnUnwritableScreenshotIsAFailureStatus) {
  options.screenshotFile = folder.path() + "/no/such/folder/shot.png";
  EXPECT_NE(runWindow(options, {}, [](Runtime&) {}), 0);
}

}  // namespace
}  // namespace dn7::platform::sdl

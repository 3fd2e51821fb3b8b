// The renderer's caches on SDL's software renderer drawing into a plain surface (no
// window): what changes is drawn anew, and animation does not pile up textures.
#include "platform/sdl/stage_renderer.h"

#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <filesystem>
#include <memory>

#include "support/pixels.h"

namespace dn7::platform::sdl {
namespace {

class StageRendererTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0); }
  static void TearDownTestSuite() { TTF_Quit(); }

  void SetUp() override {
    surface = SDL_CreateRGBSurfaceWithFormat(0, 480, 800, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(surface);
    renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(renderer) << SDL_GetError();
    textures = std::make_unique<TextureCache>(renderer, "");
    stage = std::make_unique<StageRenderer>(renderer, *textures, text);
    runtime = std::make_unique<Runtime>(RuntimeConfig{}, Services{}, text, *textures);
  }
  void TearDown() override {
    if (!folder.empty()) std::filesystem::remove_all(folder);
    runtime.reset();
    stage.reset();
    textures.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }

  // Draws `times` frames (a shape becomes a cached sprite on its second frame).
  void draw(int times = 3) {
    for (int i = 0; i < times; ++i) stage->draw(*runtime->stage(), Viewport{}, 480, 800);
    SDL_RenderPresent(renderer);
  }
  // A picture file of this test (removed with the folder in TearDown).
  std::string picture(const std::string& name, int w, int h, const std::vector<pixels::Patch>& patches) {
    if (folder.empty()) {
      folder = std::filesystem::temp_directory_path() /
               ("stage_renderer_test_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
      std::filesystem::create_directories(folder);
    }
    const std::string path = (folder / name).string();
    EXPECT_TRUE(pixels::writePng(path, w, h, patches));
    return path;
  }
  Uint32 at(int x, int y) const {
    return static_cast<const Uint32*>(surface->pixels)[y * (surface->pitch / 4) + x] & 0xFFFFFFu;
  }
  // Lit pixels and the leftmost lit column in a band of rows.
  std::pair<int, int> lit(int y0, int y1) const {
    int count = 0, left = -1;
    for (int x = 0; x < 480; ++x) {
      for (int y = y0; y < y1; ++y) {
        if ((at(x, y) & 0xFF) > 128) {
          ++count;
          if (left < 0) left = x;
        }
      }
    }
    return {count, left};
  }

  std::filesystem::path folder;
  FontResolver fonts{{}, [](const std::string&) {}};
  TextEngine text{fonts};
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<TextureCache> textures;
  std::unique_ptr<StageRenderer> stage;
  std::unique_ptr<Runtime> runtime;
};

TEST_F(StageRendererTest, ChangedPaintsAndTextsAreDrawnAnew) {
  Display& d = runtime->display();
  auto box = d.newRoundedRect(nullptr, 100, 100, 80, 80, 10);
  box->fill = Paint::solid({1, 0, 0, 1});
  auto label = d.newText(nullptr, {.text = "iii", .font = "Arial", .fontSize = 40, .width = 400, .x = 240, .y = 400});
  label->fill = Paint::solid({1, 1, 1, 1});
  draw();
  EXPECT_EQ(at(100, 100), 0xFF0000u);
  const auto narrow = lit(370, 430);

  box->fill = Paint::solid({0, 1, 0, 1});
  label->setText("WWW");
  draw();
  EXPECT_EQ(at(100, 100), 0x00FF00u);
  const auto wide = lit(370, 430);
  EXPECT_GT(wide.first, narrow.first);

  label->align = TextAlign::right;  // no text change: only the alignment
  draw();
  EXPECT_GT(lit(370, 430).second, wide.second + 100);
  EXPECT_GT(stage->cachedSpriteCount(), 0u);
}

// Every way an object is drawn (a plain fill, a cached sprite, a copied picture, a
// turned mesh) keeps inside the clip of its group and of every group around it; what
// follows the group is drawn unclipped again.
TEST_F(StageRendererTest, ClippedGroupsDrawNothingOutsideTheirClip) {
  Display& d = runtime->display();
  auto outer = d.newGroup(nullptr);
  outer->clip = Bounds{0, 0, 300, 800};
  auto list = d.newGroup(outer.get());
  list->x = 100;
  list->y = 100;
  list->clip = Bounds{0, 0, 300, 200};  // x 100..400 on the screen, cut to 100..300 by the outer clip
  const std::string pic = picture("white.png", 8, 8, {{0, 0, 8, 8, {255, 255, 255}}});
  auto plain = d.newRect(list.get(), 150, 100, 400, 400);  // covers far more than the clip
  auto rounded = d.newRoundedRect(list.get(), 150, 175, 300, 100, 10);  // only its top 75 inside
  auto image = d.newImageRect(list.get(), pic, 40, 400);
  ASSERT_TRUE(image);
  image->x = 20;
  image->y = 0;
  auto turned = d.newRect(list.get(), 250, 0, 60, 60);
  turned->rotation = 45;
  for (auto* s : {static_cast<Shape*>(plain.get()), static_cast<Shape*>(rounded.get()), static_cast<Shape*>(turned.get())})
    s->fill = Paint::solid({1, 1, 1, 1});
  plain->fill = Paint::solid({0, 0, 1, 1});
  auto after = d.newRect(nullptr, 440, 700, 40, 40);
  after->fill = Paint::solid({0, 1, 0, 1});
  draw();
  EXPECT_EQ(at(150, 150), 0x0000FFu);
  EXPECT_EQ(at(120, 101), 0xFFFFFFu) << "the picture inside";
  EXPECT_EQ(at(120, 98), 0u) << "the picture above the clip";
  EXPECT_EQ(at(150, 299), 0xFFFFFFu) << "the rounded rectangle's inside part";
  for (auto [x, y] : std::vector<std::pair<int, int>>{{150, 302}, {150, 330}, {99, 150}, {305, 150}, {350, 120}})
    EXPECT_EQ(at(x, y), 0u) << x << ", " << y;
  EXPECT_EQ(at(440, 700), 0x00FF00u) << "a later sibling is not clipped";

  // Rows scrolled far out of the clip cost no drawing at all.
  const int before = stage->lastDrawCalls();
  for (int i = 0; i < 100; ++i) d.newRect(list.get(), 150, 1000 + i * 50, 300, 40)->fill = Paint::solid({1, 0, 0, 1});
  draw();
  EXPECT_EQ(stage->lastDrawCalls(), before);

  list->clip = Bounds{500, 0, 600, 100};  // wholly outside the outer clip
  draw();
  EXPECT_EQ(at(150, 150), 0u);
  EXPECT_EQ(at(440, 700), 0x00FF00u);
}

TEST_F(StageRendererTest, HiddenAndTransparentObjectsAreNotDrawn) {
  Display& d = runtime->display();
  auto group = d.newGroup(nullptr);
  auto a = d.newRect(group.get(), 100, 100, 50, 50);
  auto b = d.newCircle(nullptr, 300, 100, 25);
  a->fill = b->fill = Paint::solid({1, 1, 1, 1});
  group->alpha = 0;
  b->isVisible = false;
  draw();
  EXPECT_EQ(at(100, 100), 0u);
  EXPECT_EQ(at(300, 100), 0u);
  group->alpha = 1;
  b->isVisible = true;
  draw();
  EXPECT_EQ(at(100, 100), 0xFFFFFFu);
  EXPECT_EQ(at(300, 100), 0xFFFFFFu);
}

// Objects drawn as triangles (turned) and as copies (axis-aligned) must agree on where
// a trimmed frame sits, where an anchor puts an object, how alpha multiplies down the
// tree and how a particle blends.
TEST_F(StageRendererTest, TurnedAnchoredFadedAndBlendedObjectsLandAsTheTreeSays) {
  Display& d = runtime->display();
  auto bg = d.newRect(nullptr, 240, 400, 480, 800);
  bg->fill = Paint::solid({1, 0, 0, 1});

  // A 16 x 16 green frame trimmed out of a 64 x 32 picture, where it sat at (4, 4): its
  // centre is 20 left of and 4 above the picture's centre. Turned 90° clockwise that
  // offset becomes 4 right and 20 up.
  const std::string sheetFile = picture("sheet.png", 32, 16, {{0, 0, 16, 16, {0, 255, 0}}});
  SheetOptions options;
  options.frames.push_back(SheetFrame{0, 0, 16, 16, 4, 4, 64, 32});
  auto sheet = d.newImageSheet(sheetFile, options);
  auto turnedFrame = d.newSheetImage(nullptr, sheet, 1);
  ASSERT_TRUE(turnedFrame);
  turnedFrame->x = 100;
  turnedFrame->y = 100;
  turnedFrame->rotation = 90;
  auto flatFrame = d.newSheetImage(nullptr, sheet, 1);
  flatFrame->x = 300;
  flatFrame->y = 100;

  // Anchored at its top-left corner: it covers (100, 300)-(140, 340).
  auto corner = d.newRect(nullptr, 100, 300, 40, 40);
  corner->anchorX = corner->anchorY = 0;
  corner->fill = Paint::solid({0, 0, 1, 1});

  // A white image at alpha 0.5 in a group at alpha 0.5, over black: a quarter lit.
  auto black = d.newRect(nullptr, 350, 320, 100, 100);
  black->fill = Paint::solid({0, 0, 0, 1});
  auto faded = d.newGroup(nullptr);
  faded->alpha = 0.5;
  auto white = d.newImage(faded.get(), picture("white.png", 20, 20, {{0, 0, 20, 20, {255, 255, 255}}}));
  ASSERT_TRUE(white);
  white->x = 330;
  white->y = 320;
  white->alpha = 0.5;
  auto turnedWhite = d.newImage(faded.get(), white->file);
  turnedWhite->x = 370;
  turnedWhite->y = 320;
  turnedWhite->alpha = 0.5;
  turnedWhite->rotation = 30;

  // Green particles over the red ground: destination factor one adds (yellow), the
  // ordinary factors cover (green).
  EmitterParams still;
  still.maxParticles = 50;
  still.particleLifespan = 1;
  still.startParticleSize = still.finishParticleSize = 30;
  still.startColorRed = still.finishColorRed = 0;
  still.startColorBlue = still.finishColorBlue = 0;
  auto added = d.newEmitter(nullptr, [&] {
    EmitterParams p = still;
    p.blendFuncDestination = 1;
    return p;
  }());
  added->x = 100;
  added->y = 500;
  auto covered = d.newEmitter(nullptr, still);
  covered->x = 300;
  covered->y = 500;
  runtime->advanceTo(100);
  ASSERT_FALSE(added->particles().empty());
  ASSERT_FALSE(covered->particles().empty());
  draw();

  struct Probe {
    const char* what;
    int x, y;
    Uint32 expected;
  };
  const Probe probes[] = {
      {"turned trimmed frame, at its turned offset", 104, 80, 0x00FF00u},
      {"turned trimmed frame, just inside its offset edge", 104, 86, 0x00FF00u},
      {"turned trimmed frame, not where it lay unturned", 80, 96, 0xFF0000u},
      {"turned trimmed frame, not at the picture's centre", 100, 100, 0xFF0000u},
      {"flat trimmed frame at its offset", 280, 96, 0x00FF00u},
      {"flat trimmed frame, just inside its offset edge", 286, 96, 0x00FF00u},
      {"flat trimmed frame, not at the picture's centre", 300, 100, 0xFF0000u},
      {"top-left anchored rect inside", 135, 335, 0x0000FFu},
      {"top-left anchored rect, not around its point", 95, 295, 0xFF0000u},
      {"additive particle", 100, 500, 0xFFFF00u},
      {"ordinary particle", 300, 500, 0x00FF00u},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(at(p.x, p.y), p.expected) << p.what << " at (" << p.x << ", " << p.y << ")";
  }
  for (int x : {330, 370}) {
    const Uint32 c = at(x, 320);
    for (int shift : {0, 8, 16}) {
      EXPECT_NEAR(static_cast<int>((c >> shift) & 0xFF), 64, 6) << "image at x " << x << ": " << std::hex << c;
    }
  }
}

TEST_F(StageRendererTest, AnAnimatedScaleDoesNotPileUpCachedTextures) {
  auto pulse = runtime->display().newRoundedRect(nullptr, 240, 400, 300, 300, 40);
  pulse->fill = Paint::vertical({1, 1, 0, 1}, {1, 0, 0, 1});
  for (int frame = 0; frame < 30; ++frame) {
    pulse->xScale = pulse->yScale = 1 + frame * 0.02;
    draw(1);
  }
  EXPECT_LE(stage->cachedSpriteCount(), 2u);
  // Still drawn every frame, as triangles.
  EXPECT_NE(at(240, 400), 0u);
}

}  // namespace
}  // namespace dn7::platform::sdl

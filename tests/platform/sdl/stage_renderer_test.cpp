// The renderer's caches on SDL's software renderer drawing into a plain surface (no
// window): what changes is drawn anew, and animation does not pile up textures.
#include "platform/sdl/stage_renderer.h"

#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <memory>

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

  FontResolver fonts{[](const std::string&) {}};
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

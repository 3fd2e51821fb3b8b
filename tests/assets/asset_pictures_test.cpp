// The single pictures: present, of the size the screens show them at, and the machine
// cabinet's windows exactly where the reels turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "asset_files.h"
#include "game/machine/button_definition.h"
#include "game/machine/text_definition.h"

namespace dn7::assets_test {
namespace {

TEST(GeneratedPictures, EveryPictureIsThere) {
  struct Expect {
    const char* file;
    int width, height;  // 0: any size
  };
  const std::vector<Expect> pictures = {
      {"splash.png", 480, 800},  // stretched over the content area
      {"images/background.png", 480, 800},  // centred on the content area
      {"images/gamble/background.png", 480, 800},
      {"images/new-adpopup.png", 0, 0},
      {"images/tos/tos.png", 0, 0},
      {"images/tos/agree.png", 0, 0},
      {"images/tos/close.png", 0, 0},
      {"images/menu/bg.png", 0, 0},
      {"images/loading.png", 0, 0},
      {"images/myprofile/back-button.png", 0, 0},
      {"images/myprofile/next-button.png", 0, 0},
      {"images/coins/coin.png", 0, 0},
      {"images/coins/coinRain.png", 0, 0},
      {"images/contact_sheet.png", 0, 0},
  };
  for (const Expect& e : pictures) {
    SCOPED_TRACE(e.file);
    std::optional<Image> png = loadPng(assetsDir() / e.file);
    ASSERT_TRUE(png);
    if (e.width) {
      EXPECT_EQ(png->width, e.width);
      EXPECT_EQ(png->height, e.height);
    }
    EXPECT_GT(png->width, 0);
  }
  // Particle textures are square with clear corners, so a coin shows round at any size.
  for (const char* coin : {"images/coins/coin.png", "images/coins/coinRain.png"}) {
    SCOPED_TRACE(coin);
    std::optional<Image> png = loadPng(assetsDir() / coin);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, png->height);
    EXPECT_EQ(png->alpha(0, 0), 0);
    EXPECT_EQ(png->alpha(png->width - 1, png->height - 1), 0);
    EXPECT_EQ(png->alpha(png->width / 2, png->height / 2), 255);
  }
}

// The reels (left edges 11, 167, 323, 150 wide, rows centred on 361, 458 and 555) show
// through the cabinet whole: inside each window no art but a faint shade along the top
// and bottom edges, so all three rows show in full; round the windows the cabinet is
// solid.
TEST(GeneratedPictures, CabinetWindowsShowTheReels) {
  std::optional<Image> png = loadPng(assetsDir() / "images/background.png");
  ASSERT_TRUE(png);
  const int lefts[3] = {11, 167, 323};
  const int top = 313, bottom = 603;  // whole pixels inside 312.5 .. 603.5
  for (int left : lefts) {
    SCOPED_TRACE(left);
    int shaded = 0, maxAlpha = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < left + 150; ++x) {
        const int a = png->alpha(x, y);
        maxAlpha = std::max(maxAlpha, a);
        if (y > top + 14 && y < bottom - 14 && a != 0) ++shaded;
      }
    EXPECT_EQ(shaded, 0);
    EXPECT_LT(maxAlpha, 128);
    // Solid just outside the window on every side.
    EXPECT_EQ(png->alpha(left - 1, 458), 255);
    EXPECT_EQ(png->alpha(left + 150, 458), 255);
    EXPECT_EQ(png->alpha(left + 75, 310), 255);
    EXPECT_EQ(png->alpha(left + 75, 605), 255);
  }
  // Above and below the reel housing the cabinet is opaque throughout.
  for (int y : {0, 150, 300, 620, 700, 760, 799})
    for (int x = 0; x < 480; x += 7) ASSERT_EQ(png->alpha(x, y), 255) << x << "," << y;
}

// Below the buttons each number display has a dark window under its gold label, placed
// from the display's definition: the digits (38.4 units high, standing from 43 to 3
// units above the text's bottom edge) fall on dark glass from the widest the number may
// be to its right edge; past the window's margins the base shows. The sound switch's
// picture lies clear of every window.
TEST(GeneratedPictures, CabinetBaseHoldsTheNumberDisplaysUnderTheirLabels) {
  std::optional<Image> png = loadPng(assetsDir() / "images/background.png");
  ASSERT_TRUE(png);
  const auto rgb = [&](int x, int y) {
    const std::uint32_t p = png->at(x, y);
    return std::array<int, 3>{int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
  };
  const auto glass = [&](int x, int y) {
    const auto c = rgb(x, y);
    return png->alpha(x, y) == 255 && std::max({c[0], c[1], c[2]}) < 45;
  };
  const auto goldInk = [&](int x, int y) {
    const auto c = rgb(x, y);
    return c[0] > 200 && c[1] > 140 && c[0] - c[2] > 40;
  };
  struct Window {
    double left, right;
  };
  std::vector<Window> windows;
  for (const game::TextDefinition& d : game::textDefinition()) {
    SCOPED_TRACE(d.id);
    const double right = d.xFraction * 480, bottom = d.yFraction * 800 - game::kTextRaise;
    const double left = right - d.maxWidthFraction * 480;
    windows.push_back({left - 9, right + 9});
    int notGlass = 0;
    for (int y = int(bottom) - 43; y <= int(bottom) - 3; ++y)
      for (int x = int(left); x <= int(right); ++x) notGlass += glass(x, y) ? 0 : 1;
    EXPECT_EQ(notGlass, 0);
    EXPECT_FALSE(glass(int(right) + 13, int(bottom) - 20));
    EXPECT_FALSE(glass(int(left) - 13, int(bottom) - 20));
    // The label: gold lettering above the window.
    int ink = 0;
    for (int y = 704; y < 720; ++y)
      for (int x = int(left); x <= int(right); ++x) ink += goldInk(x, y);
    EXPECT_GT(ink, 20);
  }
  for (const game::ButtonDefinition& b : game::buttonDefinition()) {
    if (!b.isToggle) continue;
    const double cx = b.x + 34, cy = b.y + 34;
    for (const Window& w : windows) EXPECT_TRUE(cx + 17 < w.left || cx - 17 > w.right) << w.left;
    EXPECT_GT(cy - 17, 722);
    EXPECT_LT(cy + 17, 776);
  }
}

// The popup stands centred at (240, 350). Its three choices are drawn on their touch
// areas: just inside each edge of an area lies the choice's button, just outside it
// the popup's purple face.
TEST(GeneratedPictures, AdPopupChoicesFillTheirTouchAreas) {
  std::optional<Image> png = loadPng(assetsDir() / "images/new-adpopup.png");
  ASSERT_TRUE(png);
  const int ox = 240 - png->width / 2, oy = 350 - png->height / 2;
  auto face = [&](int sx, int sy) {
    std::uint32_t p = png->at(sx - ox, sy - oy);
    int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    return (p >> 24) == 255 && b > g + 40 && r > g;
  };
  struct Area {
    const char* name;
    int lowX, highX, lowY, highY;
  };
  const Area areas[] = {{"double credits", 63, 214, 450, 510},
                        {"free spins", 279, 432, 452, 510},
                        {"no thanks", 100, 382, 543, 601}};
  for (const Area& a : areas) {
    SCOPED_TRACE(a.name);
    const int mx = (a.lowX + a.highX) / 2, my = (a.lowY + a.highY) / 2;
    EXPECT_FALSE(face(a.lowX + 10, my));
    EXPECT_FALSE(face(a.highX - 10, my));
    EXPECT_FALSE(face(mx, a.lowY + 10));
    EXPECT_FALSE(face(mx, a.highY - 10));
    EXPECT_TRUE(face(a.lowX - 2, my));
    EXPECT_TRUE(face(a.highX + 2, my));
    EXPECT_TRUE(face(mx, a.lowY - 2));
    EXPECT_TRUE(face(mx, a.highY + 2));
  }
}

}  // namespace
}  // namespace dn7::assets_test

// The reels preview in the real window (run under Xvfb): a chosen spin of three sevens
// plays out by itself, and the picture taken once it has landed and paid proves that
// every icon sits on its row, the payline sevens in their lit form, with the cabinet
// showing between the columns and nothing between the rows.
#include "game/preview/reels_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "game/core/settings.h"
#include "game/machine/image_sheets.h"
#include "platform/files/resource_folder.h"
#include "platform/sdl/sdl_app.h"
#include "support/pixels.h"

namespace dn7::game {
namespace {

const std::string kAssets = DN7_TEST_ASSETS_DIR;

using pixels::Picture;
using pixels::Rgb;

bool close(Rgb a, Rgb b, int tolerance = 24) { return pixels::near(a, b, tolerance); }

// The spin photographed: sevens on the payline, other icons above and below.
// Columns are rows 1 (bottom), 2 (payline), 3 (top).
const slot::Column kColumns[3] = {{11, 9, 7}, {10, 9, 3}, {8, 9, 12}};
constexpr double kColumnCentres[3] = {86, 242, 398};
constexpr double kRowCentres[3] = {361, 458, 555};  // top, payline, bottom

class ReelsPreviewWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One picture per process (ctest may run the cases side by side); the last one is
    // kept as reels_preview.png for people to look at.
    shot_ = std::string(DN7_TEST_SHOT_DIR) + "/reels_preview_" + std::to_string(::getpid()) + ".png";
    const std::string& shot = shot_;
    std::error_code ignored;
    std::filesystem::remove(shot, ignored);  // never judge an old picture
    platform::sdl::WindowOptions window;
    window.resourceDir = kAssets;
    window.fontAliases = loadSettingsFiles(std::string(kAssets) + "/settings.json", std::nullopt).settings.fontAliases;
    window.screenshotFile = shot;
    window.frames = 300;  // 5 s: the spin starts at 0.1 s, lands at about 2.5 s, pays 1.25 s
    window.audio = false;
    ReelsPreviewOptions options;
    slot::SpinResult result;
    result.reels = {kColumns[0], kColumns[1], kColumns[2]};
    options.scriptedResults = {result};
    options.autoSpinAfterMs = 100;
    options.seed = 1;
    status_ = platform::sdl::runWindow(window, platform::Services{}, [options](platform::Runtime& runtime) {
      startReelsPreview(runtime, kAssets, options);
    });
    screen_ = std::make_unique<Picture>(shot);
    sheet_ = std::make_unique<Picture>(kAssets + "/images/items/items.png");
    cabinet_ = std::make_unique<Picture>(kAssets + "/images/background.png");
    platform::ResourceFolder resources(kAssets);
    items_ = ImageSheetDefinition::load(resources, "images/items/items.json",
                                        [](std::string_view line) { ADD_FAILURE() << line; });
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::rename(shot_, std::string(DN7_TEST_SHOT_DIR) + "/reels_preview.png", ignored);
    screen_.reset();
    sheet_.reset();
    cabinet_.reset();
  }

  void SetUp() override {
    ASSERT_EQ(status_, 0);
    ASSERT_TRUE(screen_->loaded());
    ASSERT_EQ(screen_->width(), 480);
    ASSERT_EQ(screen_->height(), 800);
    ASSERT_TRUE(sheet_->loaded());
    ASSERT_TRUE(cabinet_->loaded());
    ASSERT_FALSE(items_.empty());
  }

  // How far the screen is from the frame centred on (cx, cy): the mean difference, summed
  // over red, green and blue, of the frame's opaque pixels that the cabinet's windows
  // let through (the cabinet lies over the reels); the best of the positions
  // within one pixel (the row centres lie half a pixel off the pixel grid, so the
  // renderer blends neighbouring rows).
  static double distance(const std::string& frameName, double cx, double cy) {
    const std::optional<int> index = items_.getFrameIndex(frameName);
    if (!index) return 1e9;
    const platform::SheetFrame& f = items_.getSheet().frames[static_cast<std::size_t>(*index - 1)];
    const double left = cx - f.displayWidth() / 2.0 + f.sourceX.value_or(0);
    const double top = cy - f.displayHeight() / 2.0 + f.sourceY.value_or(0);
    double best = 1e9;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        int opaque = 0;
        double sum = 0;
        for (int y = 0; y < f.height; ++y) {
          for (int x = 0; x < f.width; ++x) {
            if (sheet_->alpha(f.x + x, f.y + y) < 250) continue;
            const Rgb p = sheet_->at(f.x + x, f.y + y);
            const int sx = static_cast<int>(std::floor(left)) + x + dx;
            const int sy = static_cast<int>(std::floor(top)) + y + dy;
            if (cabinet_->alpha(sx, sy) > 5) continue;
            ++opaque;
            sum += p.distance(screen_->at(sx, sy));
          }
        }
        if (opaque > 0) best = std::min(best, sum / opaque);
      }
    }
    return best;
  }

  static inline std::string shot_;
  static inline int status_ = -1;
  static inline std::unique_ptr<Picture> screen_, sheet_, cabinet_;
  static inline ImageSheetDefinition items_;
};

TEST_F(ReelsPreviewWindowTest, EveryIconSitsOnItsRowWithTheLitSevensOnThePayline) {
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) {
      const int id = kColumns[c][static_cast<std::size_t>(2 - k)];  // the top slot shows row 3
      const bool payline = k == 1;
      const std::string frame = "item" + std::to_string(id) + (payline ? "lit" : "");
      const double x = kColumnCentres[c], y = kRowCentres[k];
      const double onRow = distance(frame, x, y);
      const double above = distance(frame, x, y - 48.5), below = distance(frame, x, y + 48.5);
      SCOPED_TRACE(frame + " at column " + std::to_string(c + 1) + ", row centre " + std::to_string(y) +
                   ": on the row " + std::to_string(onRow) + ", half a row up " + std::to_string(above) +
                   ", down " + std::to_string(below));
      // About 25 to 45: the edges blend with what lies around them.
      EXPECT_LE(onRow, 60);
      // Half a row up or down the picture does not fit at all: the icon is on its row.
      EXPECT_GT(above, std::max(200.0, 3 * onRow));
      EXPECT_GT(below, std::max(200.0, 3 * onRow));
      if (payline) {
        const double plain = distance("item" + std::to_string(id), x, y);
        EXPECT_LT(onRow, plain) << "the payline seven shows plain (" << plain << ")";
      }
    }
  }
}

TEST_F(ReelsPreviewWindowTest, CabinetShowsBetweenTheColumnsAndTheWindowBetweenTheRows) {
  // Between the windows, on each row centre line, the cabinet picture is what shows.
  for (double x : {164.0, 320.0}) {
    for (double y : kRowCentres) {
      const Rgb cabinet = cabinet_->at(static_cast<int>(x), static_cast<int>(y));
      ASSERT_GT(cabinet_->alpha(static_cast<int>(x), static_cast<int>(y)), 250) << "the cabinet is not opaque at " << x << "," << y;
      EXPECT_TRUE(close(screen_->at(static_cast<int>(x), static_cast<int>(y)), cabinet)) << x << "," << y;
    }
  }
  // Midway between two rows no icon lies at the column centre: the window's white
  // background shows (the icons are 75 units high, the rows 97 apart).
  for (double x : kColumnCentres) {
    for (double y : {409.0, 507.0}) {
      EXPECT_TRUE(close(screen_->at(static_cast<int>(x), static_cast<int>(y)), Rgb{255, 255, 255}, 8))
          << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace dn7::game

// The game in the real window (run under Xvfb). One session plays itself frame by frame
// on the frame clock and photographs it: the splash, the idle machine, a spin of three
// sevens once it has landed and paid, a jackpot celebration (the development key of the
// simulator), double credits counting
// down and the free-spins badge. The pictures stay in the build folder for people to
// look at; the checks below prove that every icon sits on its row and that each
// screen shows what it should where it should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "game/app/game_app.h"
#include "game/core/channels.h"
#include "game/machine/image_sheets.h"
#include "game/scenes/machine_scene.h"
#include "platform/files/memory_files.h"
#include "platform/files/resource_folder.h"
#include "platform/sdl/window_app.h"
#include "support/pixels.h"
#include "support/display.h"

namespace dn7::game {
namespace {

const std::string kAssets = DN7_TEST_ASSETS_DIR;
const std::string kShotDir = DN7_TEST_SHOT_DIR;

using pixels::Picture;
using pixels::Rgb;

// The spin photographed: sevens on the payline, other icons above and below.
// Columns are rows 1 (bottom), 2 (payline), 3 (top).
const slot::Column kColumns[3] = {{11, 9, 7}, {10, 9, 3}, {8, 9, 12}};
constexpr double kColumnCentres[3] = {86, 242, 398};
constexpr double kRowCentres[3] = {361, 458, 555};  // top, payline, bottom

// When each picture is taken, in ms of the frame clock, and what happens before it.
constexpr double kSplashShot = 500;
constexpr double kIdleShot = 3600;
constexpr double kSpinAt = 3700;
constexpr double kSpinShot = kSpinAt + 4900;   // landed at about 2.5 s, paid 80 in 1.25 s
constexpr double kJackpotAt = 9000;
constexpr double kJackpotShot = kJackpotAt + 2800;  // grown to full size, coins falling
constexpr double kDoubleAt = 16000;
constexpr double kDoubleShot = kDoubleAt + 1200;
constexpr double kFreeSpinsAt = 18000;
constexpr double kFreeSpinsShot = kFreeSpinsAt + 1500;

class GameWindowTest : public ::testing::Test {
 protected:
  static std::string shotPath(const std::string& name) { return kShotDir + "/game_" + name + ".png"; }

  static void SetUpTestSuite() {
    if (!dn7::test::haveDisplay()) return;  // each test skips in SetUp
    // One session per process; ctest may run the cases side by side, so each process
    // writes its own pictures first and renames them into place at the end.
    const std::string tag = "_" + std::to_string(::getpid());
    Settings settings = loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings;
    settings.developmentSimulator = true;  // for the jackpot key (the splash then stands 1 s)
    platform::sdl::WindowOptions window;
    window.resourceDir = kAssets;
    window.fontAliases = settings.fontAliases;  // the game's faces
    window.audio = false;
    platform::Services services;
    services.files = &files_;
    auto app = platform::sdl::WindowApp::open(window, services);
    if (!app) return;
    platform::Runtime& rt = app->runtime();
    // Gift and ad popup not due: nothing opens over the machine.
    const auto now = static_cast<std::int64_t>(rt.wallClock());
    files_.files["gameData.json"] =
        nlohmann::json{{"bonusTime", now + 3600}, {"videoTime", now + 3600}, {"timesPlayed", 1}}.dump();
    GameAppOptions options;
    options.game.seed = 7;
    auto game = std::make_unique<GameApp>(rt, settings, options);
    slot::SpinResult sevens;
    sevens.reels = {kColumns[0], kColumns[1], kColumns[2]};
    game->spinResults().script({sevens});
    game->start();
    rt.queueSystem(platform::SystemEventType::applicationStart);

    const std::map<double, std::string> shots = {{kSplashShot, "splash"}, {kIdleShot, "idle"},
                                                 {kSpinShot, "spin"},     {kJackpotShot, "jackpot"},
                                                 {kDoubleShot, "double"}, {kFreeSpinsShot, "freespins"}};
    bool spun = false, jackpot = false, doubled = false, freeSpins = false, panelHidden = false;
    const double last = kFreeSpinsShot + 100;
    for (int k = 1; k * rt.frameMs() <= last; ++k) {
      const double t = k * rt.frameMs();
      app->pumpEvents();
      app->frame(t);
      MachineScene* machine = game->machineScene();
      // The simulator opens the debug panel as the splash goes; the pictures show the
      // game without it.
      if (machine && !panelHidden) {
        channels::send(rt.dispatcher(), channels::debugger::Hide{});
        panelHidden = true;
      }
      if (machine && !spun && t >= kSpinAt) spun = machine->spin();
      // The gamble button pops up over the bottom-right icon after the win; it goes
      // for the picture of the icons.
      if (machine && t >= kSpinShot - 50 && t < kSpinShot) machine->buttons().hideGambleButton();
      if (machine && !jackpot && t >= kJackpotAt) {
        rt.queueKey(platform::KeyPhase::down, "3");  // the development key of the jackpot
        rt.queueKey(platform::KeyPhase::up, "3");
        jackpot = true;
      }
      if (machine && !doubled && t >= kDoubleAt) {
        machine->setDoubleTime(300);
        doubled = true;
      }
      if (machine && !freeSpins && t >= kFreeSpinsAt) {
        machine->adWatched("freeSpins", 20);
        freeSpins = true;
      }
      for (const auto& [at, name] : shots) {
        if (t >= at && t - rt.frameMs() < at) taken_[name] = app->capture(shotPath(name + tag));
      }
      if (machine && t < kFreeSpinsAt) badgeText_ = "";
      if (machine && machine->freeSpinsBadge()) badgeText_ = machine->freeSpinsBadge()->count->text();
      if (machine && machine->countdown()) boxText_ = machine->countdown()->shownTime();
    }
    opened_ = true;
    game.reset();
    for (const auto& [at, name] : shots) {
      std::error_code ignored;
      std::filesystem::rename(shotPath(name + tag), shotPath(name), ignored);
      pictures_[name] = std::make_unique<Picture>(shotPath(name));
    }
    sheet_ = std::make_unique<Picture>(kAssets + "/images/items/items.png");
    cabinet_ = std::make_unique<Picture>(kAssets + "/images/background.png");
    platform::ResourceFolder resources(kAssets);
    items_ = ImageSheetDefinition::load(resources, "images/items/items.json",
                                        [](std::string_view line) { ADD_FAILURE() << line; });
  }
  static void TearDownTestSuite() {
    pictures_.clear();
    sheet_.reset();
    cabinet_.reset();
  }

  void SetUp() override {
    DN7_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(opened_) << "no window";
    for (const auto& [name, picture] : pictures_) {
      ASSERT_TRUE(taken_[name]) << name;
      ASSERT_TRUE(picture->loaded()) << name;
      ASSERT_EQ(picture->width(), 480);
      ASSERT_EQ(picture->height(), 800);
    }
  }

  static const Picture& shot(const std::string& name) { return *pictures_.at(name); }

  // Mean colour distance between two pictures over a rectangle.
  static double difference(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; y += 2) {
      for (int x = x0; x < x1; x += 2) {
        sum += a.at(x, y).distance(b.at(x, y));
        ++n;
      }
    }
    return sum / n;
  }

  // How far the spin picture is from the frame centred on (cx, cy): the mean
  // difference of the frame's opaque pixels that the cabinet's windows let through; the
  // best of the positions within one pixel (row centres lie half a pixel off the grid).
  static double distance(const std::string& frameName, double cx, double cy) {
    const Picture& screen = shot("spin");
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
            const int sx = static_cast<int>(std::floor(left)) + x + dx;
            const int sy = static_cast<int>(std::floor(top)) + y + dy;
            if (cabinet_->alpha(sx, sy) > 5) continue;
            ++opaque;
            sum += sheet_->at(f.x + x, f.y + y).distance(screen.at(sx, sy));
          }
        }
        if (opaque > 0) best = std::min(best, sum / opaque);
      }
    }
    return best;
  }

  static inline platform::MemoryFiles files_;
  static inline bool opened_ = false;
  static inline std::map<std::string, bool> taken_;
  static inline std::map<std::string, std::unique_ptr<Picture>> pictures_;
  static inline std::unique_ptr<Picture> sheet_, cabinet_;
  static inline ImageSheetDefinition items_;
  static inline std::string badgeText_, boxText_;
};

TEST_F(GameWindowTest, EveryIconOfTheSpinSitsOnItsRowWithTheLitSevensOnThePayline) {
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
      EXPECT_LE(onRow, 60);  // about 25 to 45: the edges blend with what lies around them
      EXPECT_GT(above, std::max(200.0, 3 * onRow));
      EXPECT_GT(below, std::max(200.0, 3 * onRow));
      if (payline) {
        EXPECT_LT(onRow, distance("item" + std::to_string(id), x, y)) << "the payline seven shows plain";
      }
    }
  }
}

TEST_F(GameWindowTest, SplashThenTheIdleMachineWithTheCabinetBetweenTheColumns) {
  // The splash covers the whole screen: it differs from the machine everywhere.
  EXPECT_GT(difference(shot("splash"), shot("idle"), 0, 0, 480, 800), 60);
  for (double x : {164.0, 320.0}) {
    for (double y : kRowCentres) {
      const int px = static_cast<int>(x), py = static_cast<int>(y);
      ASSERT_GT(cabinet_->alpha(px, py), 250);
      EXPECT_TRUE(pixels::near(shot("idle").at(px, py), cabinet_->at(px, py), 24)) << x << "," << y;
    }
  }
}

TEST_F(GameWindowTest, JackpotDarkensTheMachineUnderItsPicture) {
  // The picture stands over the reels around y = 375; the rest of the machine is dimmed
  // (30 % black), so the buttons' row is darker than when idle.
  EXPECT_GT(difference(shot("jackpot"), shot("idle"), 60, 300, 420, 450), 40);
  // Most of the buttons' row is darker than when idle (the falling coins brighten a few
  // spots); only spots bright enough to dim are counted.
  int bright = 0, dimmed = 0;
  for (int y = 620; y < 800; y += 3) {
    for (int x = 0; x < 480; x += 3) {
      const Rgb idle = shot("idle").at(x, y), now = shot("jackpot").at(x, y);
      const int before = idle.r + idle.g + idle.b, after = now.r + now.g + now.b;
      if (before < 150) continue;
      ++bright;
      if (after < 0.85 * before) ++dimmed;
    }
  }
  ASSERT_GT(bright, 100);
  EXPECT_GT(dimmed, bright * 6 / 10) << dimmed << " of " << bright;
}

TEST_F(GameWindowTest, DoubleCreditsBoxAndFreeSpinsBadgeStandWhereTheyBelong) {
  // The countdown box at (15, 110), 135 x 40; the badge at (330, 110), 130 x 40. Both are
  // dark boxes where the idle machine shows neither.
  EXPECT_GT(difference(shot("double"), shot("idle"), 20, 115, 145, 145), 60);
  EXPECT_LT(difference(shot("double"), shot("idle"), 335, 115, 455, 145), 5);
  EXPECT_GT(difference(shot("freespins"), shot("idle"), 335, 115, 455, 145), 60);
  EXPECT_EQ(boxText_.size(), 5u);  // "mm:ss"
  EXPECT_EQ(badgeText_, "20");
}

}  // namespace
}  // namespace dn7::game

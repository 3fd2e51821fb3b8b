// The three bonus games in the real window over the generated assets (run under Xvfb):
// each photographed in mid-play and at its result, the pictures kept in the build
// folder for people to look at. Every shown text must lie on the screen and clear of
// every other text and of the buttons, measured with the real fonts.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bonus_fixture.h"
#include "game/bonus/gamble/gamble_scene.h"
#include "game/bonus/match_scene.h"
#include "game/bonus/wheel_scene.h"
#include "platform/files/memory_files.h"
#include "platform/sdl/window_app.h"
#include "support/pixels.h"
#include "support/display.h"

namespace dn7::game {
namespace {

const std::filesystem::path kAssets = DN7_ASSETS_DIR;
const std::filesystem::path kShots = DN7_SCREENSHOT_DIR;

// The inked boxes of a text's lines in content units: as wide as the font measures
// the line, placed by its alignment inside the object's box, and as high as capitals
// and digits (0.72 of the size) about the middle of the line's own band.
std::vector<platform::Bounds> inkOf(platform::Runtime& rt, const platform::Text& t) {
  const platform::Bounds box = t.contentBounds();
  std::vector<std::string> lines(1);
  for (char c : t.text()) {
    if (c == '\n') lines.emplace_back();
    else lines.back() += c;
  }
  const platform::Transform m = t.localToContentTransform();
  const double lineHeight = box.height() / static_cast<double>(lines.size());
  std::vector<platform::Bounds> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const double w = rt.display().measurer().measure(lines[i], t.font(), t.fontSize(), 0).width * std::abs(m.a);
    double x0 = box.xMin;
    if (t.align == platform::TextAlign::center) x0 = (box.xMin + box.xMax - w) / 2;
    if (t.align == platform::TextAlign::right) x0 = box.xMax - w;
    const double middle = box.yMin + lineHeight * (static_cast<double>(i) + 0.5);
    const double half = 0.36 * t.fontSize() * std::abs(m.d);
    out.push_back({x0, middle - half, x0 + w, middle + half});
  }
  return out;
}

bool overlap(const platform::Bounds& a, const platform::Bounds& b) {
  return a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax;
}

// A group whose texts belong together (a tile, a button).
bool isUnit(const platform::DisplayObject& o) {
  return o.name.starts_with("tile") || o.name.starts_with("wildCopy") || o.name == "forceWildButton";
}

struct Shown {
  std::string label;
  platform::Bounds ink;
  const platform::DisplayObject* unit;  // the tile it stands on, if any
};

void collect(platform::Runtime& rt, const platform::Ref& o, const platform::DisplayObject* unit,
             std::vector<Shown>& texts, std::vector<Shown>& buttons) {
  if (!o->isShown() || o->effectiveAlpha() <= 0.05) return;
  if (isUnit(*o)) unit = o.get();
  if (auto* b = dynamic_cast<platform::Button*>(o.get())) {
    buttons.push_back({b->id(), b->contentBounds(), nullptr});
    return;
  }
  if (o->name == "startButton") buttons.push_back({o->name, o->contentBounds(), nullptr});
  if (auto* t = dynamic_cast<platform::Text*>(o.get())) {
    const bool shadow = t->fill.color.r == 0 && t->fill.color.g == 0 && t->fill.color.b == 0;
    if (!shadow) {
      for (const platform::Bounds& line : inkOf(rt, *t)) texts.push_back({t->name + " \"" + t->text() + "\"", line, unit});
    }
  }
  if (auto* g = dynamic_cast<platform::Group*>(o.get())) {
    for (const auto& child : g->children()) collect(rt, child, unit, texts, buttons);
  }
}

// Every text on the screen, clear of the others and of the buttons. Texts of tiles
// stacked in a row may lie under the next tile, as cards in a fan: only those of one
// tile are held apart.
void expectReadable(platform::Runtime& rt, const platform::Ref& view) {
  std::vector<Shown> texts, buttons;
  collect(rt, view, nullptr, texts, buttons);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const Shown& a = texts[i];
    EXPECT_GE(a.ink.xMin, 0) << a.label;
    EXPECT_LE(a.ink.xMax, 480) << a.label;
    EXPECT_GE(a.ink.yMin, 0) << a.label;
    EXPECT_LE(a.ink.yMax, 800) << a.label;
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      const Shown& b = texts[j];
      if (a.unit != b.unit && (a.unit || b.unit)) continue;
      if (a.label == b.label) continue;  // lines of one text
      EXPECT_FALSE(overlap(a.ink, b.ink)) << a.label << " overlaps " << b.label;
    }
    if (a.unit) continue;
    for (const Shown& b : buttons) EXPECT_FALSE(overlap(a.ink, b.ink)) << a.label << " overlaps the button " << b.label;
  }
}

class BonusWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DN7_SKIP_WITHOUT_DISPLAY();
    platform::sdl::WindowOptions options;
    options.resourceDir = kAssets.string();
    options.audio = false;
    // The shipped settings name the faces behind the game's fonts.
    options.fontAliases = loadSettingsFiles((kAssets / "settings.json").string(), std::nullopt).settings.fontAliases;
    platform::Services services;
    services.files = &files_;
    window_ = platform::sdl::WindowApp::open(options, services);
    ASSERT_TRUE(window_) << "no window: run under a virtual X server";
    game_ = std::make_unique<Game>(window_->runtime(), Settings{}, GameOptions{.seed = 11});
    game_->audioClass.loadStream("matchBackground", "sounds/mBackground.ogg");
    game_->audioClass.loadSound("matchBoxTouch", "sounds/mBoxTouch.ogg");
    game_->audioClass.loadSound("matchWin", "sounds/matchWin.ogg");
    rt().scenes().registerScene("machineScene", [] { return std::make_unique<platform::Scene>(); });
    rt().scenes().gotoScene("machineScene");
    std::filesystem::create_directories(kShots);
  }
  void TearDown() override {
    game_.reset();
    window_.reset();
  }
  platform::Runtime& rt() { return window_->runtime(); }
  // Runs the window's frames until `ms` more have passed.
  void advance(double ms) {
    const double end = now_ + ms;
    while (now_ < end) {
      now_ = std::min(end, now_ + 1000.0 / 60);
      window_->frame(now_);
    }
  }
  void tap(double x, double y) {
    rt().queueTouch(platform::TouchPhase::began, x, y, ++touch_);
    rt().queueTouch(platform::TouchPhase::ended, x, y, touch_);
    advance(1);
  }
  void tapNamed(const std::string& name) {
    platform::Ref o = rt().scenes().overlay()->view()->findByName(name);
    ASSERT_TRUE(o) << name;
    const platform::Bounds b = o->contentBounds();
    tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
  // Takes the picture and checks it against the display tree.
  void shoot(const std::string& name) {
    const std::string file = (kShots / (name + ".png")).string();
    ASSERT_TRUE(window_->capture(file));
    pixels::Picture shot(file);
    ASSERT_TRUE(shot.loaded());
    SCOPED_TRACE(name);
    expectReadable(rt(), rt().scenes().overlay()->view());
  }

  platform::MemoryFiles files_;
  std::unique_ptr<platform::sdl::WindowApp> window_;
  std::unique_ptr<Game> game_;
  testing::ScriptedRandom random_;
  double now_ = 0;
  std::uint64_t touch_ = 0;
};

TEST_F(BonusWindowTest, MatchGameInPlayAndAtItsResult) {
  game_->stateManager.set(gameKeys::doubleTime, std::int64_t{2000000000});
  auto sheet = std::make_shared<BonusSheet>("images/match/match");
  rt().scenes().registerScene(std::string(scenes::matchScene),
                              [this, sheet] { return std::make_unique<MatchScene>(*game_, sheet, random_.source()); });
  // Boxes: 3 free spins, 1000, 10000, 3 free spins, 1000, then a 2x wild completes
  // both pairs.
  random_.script = {1, 10, 3, 10, 6, 10, 1, 10, 3, 10, 2, 1, 65};
  rt().scenes().showOverlay(std::string(scenes::matchScene));
  advance(100);
  for (int box : {1, 6, 11, 16}) {
    tap(60 + 90.0 * ((box - 1) / 4), 265 + 90.0 * ((box - 1) % 4));
    advance(600);
  }
  shoot("match_in_play");
  for (int box : {19, 20}) {  // 1000, then the wild
    tap(60 + 90.0 * ((box - 1) / 4), 265 + 90.0 * ((box - 1) % 4));
    advance(600);
  }
  advance(1500 + 2600 + 400);
  auto* s = dynamic_cast<MatchScene*>(rt().scenes().overlay());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->wonList().size(), 2u);
  EXPECT_EQ(s->countUpValue(), 4000);
  shoot("match_result");
}

TEST_F(BonusWindowTest, WheelSpinningAndAtItsResult) {
  registerWheelScene(*game_);
  rt().scenes().showOverlay(std::string(scenes::wheelScene), {.params = scenes::WheelSceneParams{}});
  advance(100);
  shoot("wheel_waiting");
  tapNamed("startButton");
  advance(900);
  shoot("wheel_spinning");
  advance(1400);
  auto* s = dynamic_cast<WheelScene*>(rt().scenes().overlay());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->spin().phase(), WheelSpin::Phase::ended);
  shoot("wheel_result");
}

TEST_F(BonusWindowTest, GambleWaitingAndAtItsResult) {
  auto sheet = std::make_shared<BonusSheet>("images/gamble/gamble");
  rt().scenes().registerScene(std::string(scenes::gambleScene),
                              [this, sheet] { return std::make_unique<GambleScene>(*game_, sheet, random_.source()); });
  for (bool win : {true, false}) {
    random_.script = {1};  // the dealer's card is red
    scenes::GambleSceneParams params;
    params.credits = 1250;
    params.onComplete = [](double, bool) {};
    rt().scenes().showOverlay(std::string(scenes::gambleScene), {.params = params});
    advance(100);
    if (win) shoot("gamble_waiting");
    tapNamed(win ? "red" : "black");
    advance(700);
    shoot(win ? "gamble_won" : "gamble_lost");
    advance(2200);
    EXPECT_FALSE(rt().scenes().isOverlayOpen());
  }
}

}  // namespace
}  // namespace dn7::game

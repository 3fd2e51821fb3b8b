// Shared set-up of the bonus game tests: a headless app whose resource folder holds the
// three sheet definitions (frame sizes as the generator draws them, no pictures), a
// Game on it, the match sounds the splash would register, a recording machine on
// machineListener, and a scripted stand-in for the game's random source.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/core/channels.h"
#include "game/core/game.h"
#include "game/core/overlays.h"
#include "platform/headless/headless_app.h"

namespace dn7::game::testing {

struct Frame {
  const char* name;
  int width, height;
};

inline void writeSheet(const std::filesystem::path& root, const std::string& base, std::vector<Frame> frames) {
  nlohmann::json j;
  int y = 0, width = 1;
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    list.push_back({{"x", 0}, {"y", y}, {"width", frames[i].width}, {"height", frames[i].height}});
    j["frameIndex"][frames[i].name] = i + 1;
    y += frames[i].height;
    width = std::max(width, frames[i].width);
  }
  j["sheet"] = {{"frames", list}, {"sheetContentWidth", width}, {"sheetContentHeight", y}};
  const std::filesystem::path file = root / (base + ".json");
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << j.dump();
}

// Whole numbers in [a, b] from a script; a draw outside the script or its range fails
// the test. `fallback`, when set, answers once the script has run out.
class ScriptedRandom {
 public:
  std::deque<std::int64_t> script;
  std::function<std::int64_t(std::int64_t, std::int64_t)> fallback;
  int calls = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;  // every draw's [a, b]

  std::int64_t operator()(std::int64_t a, std::int64_t b) {
    ++calls;
    ranges.emplace_back(a, b);
    if (script.empty()) {
      if (fallback) return fallback(a, b);
      ADD_FAILURE() << "an unscripted draw from " << a << " to " << b;
      return a;
    }
    const std::int64_t v = script.front();
    script.pop_front();
    EXPECT_GE(v, a) << "scripted " << v << " for a draw from " << a << " to " << b;
    EXPECT_LE(v, b) << "scripted " << v << " for a draw from " << a << " to " << b;
    return v;
  }
  std::function<std::int64_t(std::int64_t, std::int64_t)> source() {
    return [this](std::int64_t a, std::int64_t b) { return (*this)(a, b); };
  }
};

// What the machine hears on machineListener.
struct MachineRecord {
  std::vector<std::string> intents;
  std::optional<channels::machine::MatchWinnings> winnings;
  int closeMatchCount = 0;
};

class BonusTest : public ::testing::Test {
 protected:
  explicit BonusTest(std::uint64_t seed = 7) : seed_(seed) {}

  void SetUp() override {
    machine_ = {};
    random_.script.clear();
    random_.calls = 0;
    random_.ranges.clear();
    random_.fallback = nullptr;
    const std::filesystem::path root = resources_.path();
    writeSheet(root, "images/match/match",
               {{"board", 480, 440}, {"collect", 150, 56}, {"cover", 90, 90}, {"prizeBg", 90, 90}, {"top", 480, 60}});
    writeSheet(root, "images/wheel/wheel",
               {{"arrow", 24, 40}, {"back", 460, 340}, {"bulb1", 22, 22}, {"bulb2", 22, 22}, {"bulb3", 22, 22},
                {"bulb4", 22, 22}, {"bulb5", 22, 22}, {"button", 84, 84}});
    writeSheet(root, "images/gamble/gamble",
               {{"black1", 176, 246}, {"black2", 176, 246}, {"blackdefault", 164, 78}, {"blackpress", 164, 78},
                {"cardback", 176, 246}, {"red1", 176, 246}, {"red2", 176, 246}, {"reddefault", 164, 78},
                {"redpress", 164, 78}, {"takedefault", 164, 80}, {"takepress", 164, 80}});
    platform::headless::HeadlessOptions options;
    options.resourceDir = root.string();
    app_ = std::make_unique<platform::headless::HeadlessApp>(options);
    app_->images().setSize("images/gamble/background.png", 480, 800);
    game_ = std::make_unique<Game>(app_->runtime(), settings(), GameOptions{.seed = seed_});
    // The splash registers the match game's sounds.
    game_->audioClass.loadStream("matchBackground", "sounds/mBackground.ogg");
    game_->audioClass.loadSound("matchBoxTouch", "sounds/mBoxTouch.ogg");
    game_->audioClass.loadSound("matchWin", "sounds/matchWin.ogg");
    channels::listen<channels::MachineListener>(
        app_->runtime().dispatcher(), [this](const channels::Message<channels::MachineListener>& m) -> std::any {
          machine_.intents.emplace_back(channels::intentOf<channels::MachineListener>(m));
          if (const auto* c = std::get_if<channels::machine::CloseMatch>(&m)) {
            machine_.winnings = c->winningsOrDefault();
            ++machine_.closeMatchCount;
          }
          return {};
        });
    // A scene under the overlays, as the machine scene is.
    app_->runtime().scenes().registerScene("machineScene", [] { return std::make_unique<platform::Scene>(); });
    app_->runtime().scenes().gotoScene("machineScene");
  }

  void TearDown() override {
    game_.reset();
    app_.reset();
  }

  virtual Settings settings() const { return Settings{}; }

  platform::headless::HeadlessApp& app() { return *app_; }
  Game& game() { return *game_; }
  platform::SceneManager& scenes() { return app_->runtime().scenes(); }
  bool overlayOpen() { return scenes().isOverlayOpen(); }
  void setFakePlayer(bool on) { session::set(scenes(), session::fakePlayerActive, on); }
  // The content centre of a named object.
  std::pair<double, double> centreOf(const std::string& name) {
    platform::Ref o = app_->findByName(name);
    EXPECT_TRUE(o) << name;
    if (!o) return {0, 0};
    const platform::Bounds b = o->contentBounds();
    return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
  }
  void tapNamed(const std::string& name) {
    auto [x, y] = centreOf(name);
    app_->tap(x, y);
  }
  bool shown(const std::string& name) {
    platform::Ref o = app_->findByName(name);
    return o && o->isShown() && o->effectiveAlpha() > 0;
  }
  std::string textOf(const std::string& name) {
    auto t = std::dynamic_pointer_cast<platform::Text>(app_->findByName(name));
    return t ? t->text() : std::string("<no text " + name + ">");
  }
  std::optional<int> channelOf(const std::string& sound) { return game_->audioClass.channelOf(sound); }
  // Plays of a sound id's file since the start of the test.
  int playsOf(const std::string& path) {
    int n = 0;
    for (const auto& p : app_->audio().plays()) n += p.path == path ? 1 : 0;
    return n;
  }

  MachineRecord machine_;
  ScriptedRandom random_;

 private:
  std::uint64_t seed_;
  platform::headless::TempFolder resources_;
  std::unique_ptr<platform::headless::HeadlessApp> app_;
  std::unique_ptr<Game> game_;
};

}  // namespace dn7::game::testing

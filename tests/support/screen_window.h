// A game in the real window for the screens' screenshot tests: the window over the
// generated art with the shipped font table, a Game on in-memory documents, the machine
// picture under the overlays, frames on a steady 60 Hz clock and captures kept in the
// test's build folder. Needs DN7_ASSETS_DIR, DN7_SHIPPED_SETTINGS and DN7_SCREENSHOT_DIR.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game/core/game.h"
#include "platform/files/memory_files.h"
#include "platform/sdl/window_app.h"
#include "support/display.h"

namespace dn7::test {

struct ScreenWindow {
  std::unique_ptr<platform::sdl::WindowApp> window;
  std::unique_ptr<game::Game> game;
  platform::MemoryFiles files;
  double now = 0;
  // Changes to the shipped settings before the game is made (such as the server's address).
  std::function<void(game::Settings&)> adjustSettings;

  // False when no window can be had (no display).
  bool open(platform::Services services = {}) {
    game::Settings settings = game::loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings;
    if (adjustSettings) adjustSettings(settings);
    platform::sdl::WindowOptions options;
    options.resourceDir = DN7_ASSETS_DIR;
    options.audio = false;
    options.fontAliases = settings.fontAliases;
    services.files = &files;
    window = platform::sdl::WindowApp::open(options, services);
    if (!window) return false;
    game = std::make_unique<game::Game>(window->runtime(), settings, game::GameOptions{.seed = 5});
    auto machine = runtime().display().newImage(runtime().scenes().sceneLayer().get(), "images/background.png");
    if (machine) {
      machine->x = 240;
      machine->y = 400;
    }
    return true;
  }
  platform::Runtime& runtime() { return window->runtime(); }
  void frames(int n) {
    for (int k = 0; k < n; ++k) window->frame(now += 1000.0 / 60);
  }
  // A tap at the middle of a named object, delivered with the next frame.
  void tap(const std::string& name) {
    platform::Ref o = runtime().stage()->findByName(name);
    ASSERT_TRUE(o) << name;
    const platform::Bounds b = o->contentBounds();
    runtime().queueTouch(platform::TouchPhase::began, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 1);
    runtime().queueTouch(platform::TouchPhase::ended, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 1);
  }
  // Writes the content area as `name` in the test's folder; the file's path.
  std::string capture(const char* name) {
    std::filesystem::create_directories(DN7_SCREENSHOT_DIR);
    const std::string file = (std::filesystem::path(DN7_SCREENSHOT_DIR) / name).string();
    EXPECT_TRUE(window->capture(file));
    return file;
  }
};

}  // namespace dn7::test

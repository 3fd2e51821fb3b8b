// The leaderboard (loading, its rows with the user's own, the offline text) and the
// profile (an avatar page, the name field while typing) in the real window; the
// captures stay in the build folder for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/core/channels.h"
#include "game/core/overlays.h"
#include "game/online/leaderboard.h"
#include "game/online/network_calls.h"
#include "game/online/profile.h"
#include "platform/files/memory_files.h"
#include "platform/headless/fake_services.h"
#include "platform/sdl/window_app.h"
#include "support/pixels.h"

namespace dn7::game {
namespace {

struct NoHttp : platform::Http {
  platform::HttpRequestId request(platform::HttpRequest, std::function<void(const platform::HttpResponse&)>) override {
    return ++id;
  }
  void cancel(platform::HttpRequestId) override {}
  platform::HttpRequestId id = 0;
};

struct Shot {
  std::unique_ptr<platform::sdl::WindowApp> window;
  std::unique_ptr<Game> game;
  std::unique_ptr<NetworkCalls> calls;
  platform::MemoryFiles files;
  NoHttp http;
  double now = 0;

  bool open() {
    platform::sdl::WindowOptions options;
    options.resourceDir = DN7_ASSETS_DIR;
    options.audio = false;
    options.fontAliases = loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings.fontAliases;
    platform::Services services;
    services.files = &files;
    services.http = &http;
    window = platform::sdl::WindowApp::open(options, services);
    if (!window) return false;
    game = std::make_unique<Game>(window->runtime(), loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings,
                                  GameOptions{.seed = 5});
    calls = std::make_unique<NetworkCalls>(*game);
    game->networkCalls = calls.get();
    game->deviceTable["deviceID"] = "me";
    game->stateManager.set(gameKeys::username, std::string("Lucky Me"));
    game->stateManager.addCredits(1250);
    registerLeaderboard(*game);
    registerProfile(*game);
    auto machine = window->runtime().display().newImage(window->runtime().scenes().sceneLayer().get(),
                                                        "images/background.png");
    if (machine) {
      machine->x = 240;
      machine->y = 400;
    }
    return true;
  }
  void frames(int n) {
    for (int k = 0; k < n; ++k) window->frame(now += 1000.0 / 60);
  }
  std::string capture(const char* name) {
    std::filesystem::create_directories(DN7_SCREENSHOT_DIR);
    const std::string file = (std::filesystem::path(DN7_SCREENSHOT_DIR) / name).string();
    EXPECT_TRUE(window->capture(file));
    return file;
  }
  void deliver(const nlohmann::json& value) {
    channels::send(window->runtime().dispatcher(), channels::leaderboard::UpdateResults{value});
  }
};

TEST(OnlineScreenshot, LeaderboardLoadingRowsAndOffline) {
  Shot s;
  ASSERT_TRUE(s.open()) << "needs a display: run under a virtual X server";
  s.calls->showLeaderboards();
  s.frames(10);
  s.capture("leaderboard_loading.png");
  nlohmann::json rows = nlohmann::json::array();
  const char* names[] = {"Ace High", "Cherry Pop", "", "Me Again", "Seven Up", "Bar None", "Wild One", "Nudge Master",
                         "Diamond Dan", "Lucky Lou", "Spin Queen", "Reel Deal"};
  for (int i = 0; i < 12; ++i)
    rows.push_back({{"deviceID", i == 3 ? "me" : "r" + std::to_string(i)},
                    {"username", names[i]},
                    {"avatar", (i * 9) % 111},
                    {"score", 1000000 / (i + 1)}});
  s.deliver({{"usersRank", "4"}, {"leaderboards", {{"leaderboardData", rows}}}});
  s.frames(10);
  pixels::Picture board(s.capture("leaderboard_rows.png"));
  ASSERT_TRUE(board.loaded());
  // The own row is the light green one.
  const platform::Bounds own = s.window->runtime().stage()->findByName("row4")->contentBounds();
  EXPECT_GT(board.countNear({199, 242, 199}, int(own.xMin) + 2, int(own.yMin) + 2, int(own.xMin) + 20,
                            int(own.yMax) - 2, 12),
            50);
  s.deliver({{"error", "You device is currently offline"}});
  s.frames(5);
  s.capture("leaderboard_offline.png");
}

TEST(OnlineScreenshot, ProfileWhileTyping) {
  Shot s;
  ASSERT_TRUE(s.open()) << "needs a display: run under a virtual X server";
  ASSERT_TRUE(s.window->runtime().scenes().showOverlay(std::string(scenes::profile)));
  s.frames(5);
  auto field = s.window->runtime().stage()->findByName("profileName");
  ASSERT_TRUE(field);
  const platform::Bounds b = field->contentBounds();
  auto& rt = s.window->runtime();
  rt.queueTouch(platform::TouchPhase::began, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 1);
  rt.queueTouch(platform::TouchPhase::ended, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 1);
  s.frames(5);
  s.capture("profile_typing.png");
}

}  // namespace
}  // namespace dn7::game

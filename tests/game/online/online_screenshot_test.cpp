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
#include "support/pixels.h"
#include "support/screen_window.h"

namespace dn7::game {
namespace {

struct NoHttp : platform::Http {
  platform::HttpRequestId request(platform::HttpRequest, std::function<void(const platform::HttpResponse&)>) override {
    return ++id;
  }
  void cancel(platform::HttpRequestId) override {}
  platform::HttpRequestId id = 0;
};

// A game in the window with the game server client over an HTTP service that never
// answers, the leaderboard and the profile, and a player with a name and credits.
struct Shot : test::ScreenWindow {
  NoHttp http;
  std::unique_ptr<NetworkCalls> calls;
  bool open() {
    platform::Services services;
    services.http = &http;
    if (!ScreenWindow::open(services)) return false;
    calls = std::make_unique<NetworkCalls>(*game);
    game->networkCalls = calls.get();
    game->deviceTable["deviceID"] = "me";
    game->stateManager.set(gameKeys::username, std::string("Lucky Me"));
    game->stateManager.addCredits(1250);
    registerLeaderboard(*game);
    registerProfile(*game);
    return true;
  }
  void deliver(const nlohmann::json& value) {
    channels::send(runtime().dispatcher(), channels::leaderboard::UpdateResults{value});
  }
};

TEST(OnlineScreenshot, LeaderboardLoadingRowsAndOffline) {
  DN7_SKIP_WITHOUT_DISPLAY();
  Shot s;
  ASSERT_TRUE(s.open()) << "the window did not open";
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
  const platform::Bounds own = s.runtime().stage()->findByName("row4")->contentBounds();
  EXPECT_GT(board.countNear({199, 242, 199}, int(own.xMin) + 2, int(own.yMin) + 2, int(own.xMin) + 20,
                            int(own.yMax) - 2, 12),
            50);
  s.deliver({{"error", "You device is currently offline"}});
  s.frames(5);
  s.capture("leaderboard_offline.png");
}

TEST(OnlineScreenshot, ProfileWhileTyping) {
  DN7_SKIP_WITHOUT_DISPLAY();
  Shot s;
  ASSERT_TRUE(s.open()) << "the window did not open";
  ASSERT_TRUE(s.runtime().scenes().showOverlay(std::string(scenes::profile)));
  s.frames(5);
  s.tap("profileName");
  s.frames(5);
  s.capture("profile_typing.png");
}

}  // namespace
}  // namespace dn7::game

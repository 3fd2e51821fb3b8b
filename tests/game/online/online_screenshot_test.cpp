// The leaderboard (loading, its rows with the user's own, the offline text) and the
// profile (the name field while typing, the first, second and last avatar pages) in the
// real window; the captures stay in the build folder for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include <SDL.h>

#include "game/core/channels.h"
#include "game/core/overlays.h"
#include "game/online/leaderboard.h"
#include "game/online/network_calls.h"
#include "game/online/profile.h"
#include "platform/font_aliases.h"
#include "platform/widgets/text_field.h"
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

// Typed text arrives as the window's own text events, one per character, while the
// name field holds the focus; the arrows then walk the avatar pages to the last one.
TEST(OnlineScreenshot, ProfileWhileTypingAndItsAvatarPages) {
  DN7_SKIP_WITHOUT_DISPLAY();
  Shot s;
  ASSERT_TRUE(s.open()) << "the window did not open";
  ASSERT_TRUE(s.runtime().scenes().showOverlay(std::string(scenes::profile)));
  s.frames(5);
  auto field = std::dynamic_pointer_cast<platform::TextField>(s.runtime().stage()->findByName("profileName"));
  ASSERT_TRUE(field);
  s.tap("profileName");
  s.frames(5);
  ASSERT_EQ(s.runtime().keyboardFocus().get(), static_cast<platform::KeyboardTarget*>(field.get()));
  auto type = [&s](const std::string& text) {
    for (char ch : text) {
      SDL_Event e{};
      e.type = SDL_TEXTINPUT;
      e.text.text[0] = ch;
      ASSERT_EQ(SDL_PushEvent(&e), 1) << "the window takes no text";
      ASSERT_TRUE(s.window->pumpEvents());
      s.frames(1);
    }
  };
  // The whole name is selected when editing begins: the first character replaces it.
  type("Diamond Dave");
  s.frames(5);
  EXPECT_EQ(field->text(), "Diamond Dave");
  s.capture("profile_typing.png");
  type(" the Great");
  s.frames(5);
  EXPECT_EQ(field->text(), "Diamond Dave th") << "cut back to 15 characters";
  // A name of the full length shows whole, inside the field's inner margins.
  const double fontSize = 30 * s.game->gameConfigs.profileScene.scale;
  const double nameWidth =
      s.runtime().display().measurer().measure(field->text(), std::string(platform::kSystemFontBold), fontSize, 0).width;
  EXPECT_LE(nameWidth + 2 * 0.25 * fontSize, field->fieldWidth());
  s.capture("profile_typing_full.png");

  s.tap("profileNext");
  s.frames(5);
  ASSERT_TRUE(s.runtime().stage()->findByName("avatar12"));
  EXPECT_TRUE(s.runtime().stage()->findByName("profileBack"));
  s.capture("profile_page2.png");
  // Both arrows stay clear of the avatars' faces (drawn 90 x 0.9 units at the grid's
  // 1.2, in the middle of their frames) and inside the white panel.
  const platform::Bounds panel = s.runtime().stage()->findByName("onlinePanel")->contentBounds();
  const double face = 90 * s.game->gameConfigs.profileScene.scale * 1.2;
  for (const char* name : {"profileBack", "profileNext"}) {
    SCOPED_TRACE(name);
    const platform::Bounds arrow = s.runtime().stage()->findByName(name)->contentBounds();
    for (int n = 12; n < 24; ++n) {
      const platform::Bounds a = s.runtime().stage()->findByName("avatar" + std::to_string(n))->contentBounds();
      const double cx = (a.xMin + a.xMax) / 2, cy = (a.yMin + a.yMax) / 2;
      EXPECT_TRUE(arrow.yMin >= cy + face / 2 || arrow.xMin >= cx + face / 2 || arrow.xMax <= cx - face / 2)
          << "avatar " << n << " face to y " << cy + face / 2 << ", arrow from y " << arrow.yMin;
    }
    EXPECT_GE(arrow.xMin, panel.xMin);
    EXPECT_LE(arrow.xMax, panel.xMax);
    EXPECT_LE(arrow.yMax, panel.yMax);
  }
  for (int page = 3; page <= 10; ++page) {
    s.tap("profileNext");
    s.frames(3);
  }
  EXPECT_TRUE(s.runtime().stage()->findByName("avatar110"));
  EXPECT_FALSE(s.runtime().stage()->findByName("avatar107"));
  EXPECT_FALSE(s.runtime().stage()->findByName("profileNext")) << "no page after the last";
  s.capture("profile_page10.png");
  EXPECT_EQ(field->text(), "Diamond Dave th") << "the name stays while the pages change";
}

}  // namespace
}  // namespace dn7::game

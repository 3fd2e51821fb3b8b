// A game over the generated art with the real game server client on the fake HTTP
// service, the leaderboard and the profile registered, and recorders on the channels
// the two screens send on.
#pragma once

#include <gtest/gtest.h>

#include "game/core/channels.h"
#include "game/core/overlays.h"
#include "game/online/leaderboard.h"
#include "game/online/network_calls.h"
#include "game/online/profile.h"
#include "platform/files/memory_files.h"
#include "platform/headless/headless_app.h"

namespace dn7::game::test {

// Members are built from top to bottom and each leans on those above: the app on files, the game
// on the app, the client on the game. Keep that order when adding one.
class OnlineScreens : public ::testing::Test {
 public:
  std::vector<std::string> adIntents, countlyIntents, debuggerIntents;
  platform::MemoryFiles files;
  platform::headless::HeadlessApp app{[this] {
    platform::headless::HeadlessOptions o;
    o.files = &files;
    o.resourceDir = DN7_ASSETS_DIR;
    o.wallClock = 1710100800;  // 2024-03-10 in the game zone: week key 9, month 3, day 69
    return o;
  }()};
  Game game{app.runtime(), loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings, {.seed = 6}};
  NetworkCalls calls{game};

  OnlineScreens() {
    game.networkCalls = &calls;
    // Boards in the tests use "me" as the device id of the player's own row, and 57 is the number
    // expected when an answer brings no usable rank.
    game.deviceTable["deviceID"] = "me";
    game.storeTable["currentRank"] = 57;
    registerLeaderboard(game);
    registerProfile(game);
    auto& d = app.runtime().dispatcher();
    channels::listen<channels::AdListener>(d, [this](const channels::Message<channels::AdListener>& m) {
      std::visit([this](const auto& r) {
        // Gives entries such as "hide:banner"; the visitor needs both an intent and an adType in
        // each kind of ad message.
        adIntents.push_back(std::string(r.intent) + ":" + std::string(channels::toString(r.adType)));
      }, m);
      return std::any{};
    });
    channels::listen<channels::CountlyListener>(d, [this](const channels::Message<channels::CountlyListener>& m) {
      countlyIntents.emplace_back(channels::intentOf<channels::CountlyListener>(m));
      return std::any{};
    });
    channels::listen<channels::Debugger>(d, [this](const channels::Message<channels::Debugger>& m) {
      debuggerIntents.emplace_back(channels::intentOf<channels::Debugger>(m));
      return std::any{};
    });
  }
  // Call this before opening the board. The delay runs on the app's clock, so it passes through
  // advance and not in real time.
  void answerBoard(const std::string& body, double delayMs = 0) {
    app.http().answer("event=leaderboard", platform::headless::FakeHttp::ok(body), delayMs);
  }
  void tapObject(const std::string& name) {
    platform::Ref o = app.findByName(name);
    // A failed ASSERT leaves this helper but not the calling test, which goes on without the tap.
    ASSERT_TRUE(o) << name;
    const platform::Bounds b = o->contentBounds();
    app.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
  // Compares whole texts: "250" is not found in "1,250".
  bool shows(const std::string& text) {
    const auto texts = app.visibleTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  std::string overlay() { return app.runtime().scenes().overlayName(); }
};

}  // namespace dn7::game::test

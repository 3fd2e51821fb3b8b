// A game on the headless runtime over the generated art, with recorders on the
// channels the menus send on and a recording game server client.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/channels.h"
#include "game/core/game.h"
#include "platform/files/memory_files.h"
#include "platform/headless/headless_app.h"

namespace dn7::game::test {

// Each override appends one string to calls and does nothing else, so a test can compare the whole
// sequence of requests, in order, with a plain vector of strings.
class RecordingServer : public GameServerClient {
 public:
  // The flag is folded into the text: true records "submit+board", false records "submit".
  void submitUsersData(bool showLeaderboard) override { calls.push_back(showLeaderboard ? "submit+board" : "submit"); }
  void currentRank() override { calls.push_back("currentRank"); }
  void restoreData() override { calls.push_back("restoreData"); }
  void getMachineConfigs() override { calls.push_back("getMachineConfigs"); }
  // An absent category is recorded like an empty one, so std::nullopt with force set gives
  // "showLeaderboards:+force".
  void showLeaderboards(std::optional<std::string> category, bool force) override {
    calls.push_back("showLeaderboards:" + category.value_or("") + (force ? "+force" : ""));
  }
  void resetUpdateTime(const std::string& category) override { calls.push_back("resetUpdateTime:" + category); }
  void deleteUser() override { calls.push_back("deleteUser"); }
  void showSupportOverlay() override { calls.push_back("showSupportOverlay"); }
  // The Answer argument is never called, here or in deleteOtherUser, so whatever a caller does on
  // a reply does not run in these tests.
  void usersScores(const std::string& id, Answer) override { calls.push_back("usersScores:" + id); }
  void deleteOtherUser(const std::string& id, Answer) override { calls.push_back("deleteOtherUser:" + id); }
  std::vector<std::string> calls;
};

class MenuFixture : public ::testing::Test {
 public:
  // Must stay above app, whose options keep a pointer to it: members are built in this order and
  // destroyed in reverse, so the files outlive the app.
  platform::MemoryFiles files;
  platform::headless::HeadlessApp app{[this] {
    platform::headless::HeadlessOptions o;
    o.files = &files;
    o.resourceDir = DN7_ASSETS_DIR;
    return o;
  }()};
  // Built on app's runtime, so it has to follow app. The seed is fixed to keep runs alike.
  Game game{app.runtime(), loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings, {.seed = 3}};
  RecordingServer server;
  std::vector<std::string> machineIntents, adIntents;  // adIntents: "intent:adType"
  std::vector<channels::countly::RecordEventParams> events;

  MenuFixture() {
    game.networkCalls = &server;
    auto& d = app.runtime().dispatcher();
    channels::listen<channels::MachineListener>(d, [this](const channels::Message<channels::MachineListener>& m) {
      machineIntents.emplace_back(channels::intentOf<channels::MachineListener>(m));
      return std::any{};
    });
    channels::listen<channels::AdListener>(d, [this](const channels::Message<channels::AdListener>& m) {
      // The message is a variant, and one generic lambda serves its alternatives because they
      // share intent and adType. An init message without an ad type ends up as "init:nil".
      std::visit([this](const auto& r) { adIntents.push_back(std::string(r.intent) + ":" +
                                                             std::string(channels::toString(r.adType))); }, m);
      return std::any{};
    });
    channels::listen<channels::CountlyListener>(d, [this](const channels::Message<channels::CountlyListener>& m) {
      // Other Countly messages are dropped, so events holds recorded events only.
      if (auto* r = std::get_if<channels::countly::RecordEvent>(&m)) events.push_back(r->params);
      return std::any{};
    });
  }

  // Taps the centre of a shown object; fails the test when there is none.
  void tapObject(const std::string& name) {
    platform::Ref o = app.findByName(name);
    // A failed ASSERT returns from this helper only; the calling test carries on without the tap.
    ASSERT_TRUE(o) << name;
    ASSERT_TRUE(o->isShown()) << name;
    const platform::Bounds b = o->contentBounds();
    app.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
  // Empty when no overlay is open, which is how the tests check that a screen has closed.
  std::string overlay() { return app.runtime().scenes().overlayName(); }
};

}  // namespace dn7::game::test

/*
 * Drives the debug panel through channel messages, the username state and taps on its named
 * objects, then checks the display, the session switch, the recorded requests and the saved
 * tables. A test first becomes the debug user, since no panel exists to tap before that. Where it
 * needs the buttons, it pulls the panel down and lets 200 ms pass so that the slide is over before
 * the next tap.
 */
#include "game/debug/debugger.h"

#include <gtest/gtest.h>

#include "debug_fixture.h"

namespace dn7::game {
namespace {

class DebuggerTest : public test::DebugFixture {
 protected:
  void becomeDebugUser() { game.stateManager.set(gameKeys::username, game.settings.debugUserName); }
};

TEST_F(DebuggerTest, ShowBuildsThePanelOnlyForTheDebugUser) {
  channels::send(app.runtime().dispatcher(), channels::debugger::Show{});
  EXPECT_FALSE(debugger.isBuilt()) << "an ordinary player gets no panel";
  // Setting the debug name sends "show" itself.
  becomeDebugUser();
  EXPECT_TRUE(debugger.isBuilt());
  // A second Show with the panel already up must leave it built rather than toggle it away.
  channels::send(app.runtime().dispatcher(), channels::debugger::Show{});
  EXPECT_TRUE(debugger.isBuilt());
  // The check follows another Show, so what is proven is that Show itself removes a panel whose
  // user no longer qualifies.
  game.stateManager.set(gameKeys::username, std::string("Player70000"));
  channels::send(app.runtime().dispatcher(), channels::debugger::Show{});
  EXPECT_FALSE(debugger.isBuilt()) << "removed once the user is no longer a debug user";
  becomeDebugUser();
  channels::send(app.runtime().dispatcher(), channels::debugger::Hide{});
  EXPECT_FALSE(debugger.isBuilt());
  // The flag and the display tree are checked apart, so a panel that merely calls itself gone
  // while its group stays on screen fails here.
  EXPECT_FALSE(app.findByName("debugPanel"));
}

TEST_F(DebuggerTest, PullTabSlidesThePanelDownAndUp) {
  becomeDebugUser();
  platform::Ref panel = app.findByName("debugPanel");
  ASSERT_TRUE(panel);
  EXPECT_LT(panel->y, 0) << "starts out of sight";
  EXPECT_TRUE(showsText("Debug"));
  tapObject("debugPullTab");
  app.advance(200);
  // An exact comparison: after 200 ms the slide must have ended on 0, not just come near it.
  EXPECT_EQ(panel->y, 0);
  EXPECT_TRUE(showsText("Close"));
  EXPECT_EQ(app.findByName("debugPullTab")->alpha, 1);
  tapObject("debugPullTab");
  app.advance(200);
  EXPECT_LT(panel->y, 0);
  EXPECT_EQ(app.findByName("debugPullTab")->alpha, 0.75);
}

TEST_F(DebuggerTest, PlayerTabSwitchesTheAutomaticPlayer) {
  becomeDebugUser();
  EXPECT_TRUE(showsText("PlayerOff"));
  tapObject("debugPlayerTab");
  EXPECT_TRUE(session::isOn(app.runtime().scenes(), session::fakePlayerActive));
  EXPECT_EQ(machineIntents, std::vector<std::string>{"fakePlayerStart"});
  EXPECT_TRUE(showsText("Player: On"));
  EXPECT_TRUE(showsText("Credits/Rank wont be saved in this mode"));
  tapObject("debugPlayerTab");
  EXPECT_FALSE(session::isOn(app.runtime().scenes(), session::fakePlayerActive));
  EXPECT_TRUE(showsText("Player: Off"));
  // Still the one start message from the first tap. Switching the player off changes the session
  // flag and sends nothing on the machine channel.
  EXPECT_EQ(machineIntents.size(), 1u);
  // Rebuilt after a hide, the tab reads PlayerOff whatever the switch.
  tapObject("debugPlayerTab");
  channels::send(app.runtime().dispatcher(), channels::debugger::Hide{});
  channels::send(app.runtime().dispatcher(), channels::debugger::Show{});
  EXPECT_TRUE(showsText("PlayerOff"));
  EXPECT_TRUE(debugger.playerOn());
}

TEST_F(DebuggerTest, ButtonsAskForAdsAndReadoutsRefresh) {
  becomeDebugUser();
  tapObject("debugPullTab");
  app.advance(200);
  tapObject("debugShowInter");
  tapObject("debugShowVideo");
  EXPECT_EQ(adIntents, (std::vector<std::string>{"show:inter", "show:video"}));
  app.device().memoryReading = {.textureMemoryMb = 2, .systemMemoryKb = 123456};
  // The new reading reaches the panel at a timed refresh, so time has to pass first. The system
  // figure is 123456 x 0.001 = 123.456, shown as 123.46.
  app.advance(250);
  EXPECT_TRUE(showsText("System Mem: 123.46"));
  EXPECT_TRUE(showsText("Texture Mem: 2.05"));  // 2 MiB in bytes / 1024 x 0.001
  EXPECT_TRUE(showsText("Show Video (1)"));
  EXPECT_TRUE(showsText("Show Inter (0)"));
}

TEST_F(DebuggerTest, TestAdsSwitchIsStoredAndClosesTheApp) {
  becomeDebugUser();
  EXPECT_TRUE(showsText("Test Ads:false"));
  tapObject("debugPullTab");
  app.advance(200);
  tapObject("debugTestAds");
  EXPECT_EQ(game.deviceTable["areTestAdsRunning"], true);
  // The table is read back from its file as well as from memory, because the app is asked to exit
  // and a value kept in memory alone would be lost.
  EXPECT_EQ(game.utility.loadTable(Game::kDeviceTableFile).value()["areTestAdsRunning"], true);
  EXPECT_TRUE(app.runtime().exitRequested());
}

TEST_F(DebuggerTest, DeleteUserEmptiesTheLocalRecordsEitherWay) {
  struct RecordingServer : GameServerClient {
    void submitUsersData(bool) override {}
    void currentRank() override {}
    void restoreData() override {}
    void getMachineConfigs() override {}
    void showLeaderboards(std::optional<std::string>, bool) override {}
    void resetUpdateTime(const std::string&) override {}
    // The one call that leaves a trace. The other overrides exist because the interface demands
    // them.
    void deleteUser() override { ++deletes; }
    void showSupportOverlay() override {}
    void usersScores(const std::string&, Answer) override {}
    void deleteOtherUser(const std::string&, Answer) override {}
    int deletes = 0;
  } server;
  game.networkCalls = &server;
  becomeDebugUser();
  game.storeTable["currentRank"] = 12;
  // Saved so that the file holds a record before the first round. Otherwise the check that answer
  // 0 leaves it alone would have nothing to find.
  game.saveStoreTable();
  tapObject("debugPullTab");
  app.advance(200);
  // The rounds share one game and one server, so their order matters. Answer 0 keeps the records,
  // 1 empties them and calls the server, 2 empties them and asks to exit without a server call.
  // The delete count therefore runs 0, 1, 1, and the exit request, which would stay set, comes in
  // the last round.
  for (int answer : {0, 1, 2}) {
    SCOPED_TRACE(answer);
    app.alerts().scriptAnswers({answer});
    tapObject("debugDeleteUser");
    app.advance(1);
    ASSERT_FALSE(app.alerts().shown().empty());
    EXPECT_EQ(app.alerts().shown().back().title, "Delete user?");
    const bool emptied = answer != 0;
    EXPECT_EQ(files.files.at("gameData.json") == "{}", emptied);
    EXPECT_EQ(game.utility.loadTable(Game::kStoreTableFile).value().empty(), emptied);
    EXPECT_EQ(server.deletes, answer == 1 ? 1 : (answer == 2 ? 1 : 0));
    EXPECT_EQ(app.runtime().exitRequested(), answer == 2);
  }
}

}  // namespace
}  // namespace dn7::game

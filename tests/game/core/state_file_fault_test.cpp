// The game state over a real folder whose file layer fails at one step of a write:
// after each failure the file loads as the old or the new record, never torn and
// never as defaults, and the record in memory stays valid and is written later.
#include <gtest/gtest.h>

#include "faulty_file_ops.h"
#include "game/core/state_manager.h"
#include "platform/files/documents_folder.h"
#include "store_fixture.h"

namespace dn7::game {
namespace {

using platform::testing::FaultStep;

TEST(StateFileFaults, EveryFailedWriteStepLeavesTheOldOrTheNewRecord) {
  struct Case {
    FaultStep step;
    bool newRecordOnDisk;  // the folder sync fails after the rename
    const char* reported;  // the start of the console line, "" for none
  };
  const Case cases[] = {
      {FaultStep::open, false, "stateManager: could not save gameData.json: could not create "},
      {FaultStep::write, false, "stateManager: could not save gameData.json: could not write "},
      {FaultStep::shortWrite, false, "stateManager: could not save gameData.json: could not write "},
      {FaultStep::flush, false, "stateManager: could not save gameData.json: could not sync "},
      {FaultStep::close, false, "stateManager: could not save gameData.json: could not close "},
      {FaultStep::rename, false, "stateManager: could not save gameData.json: could not rename the new content over "},
      {FaultStep::folderSync, true, "stateManager: saved gameData.json, but it may not survive a power cut: wrote "},
      {FaultStep::shortWriteThenOk, true, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.step));
    platform::testing::TempFolder dir;
    platform::testing::FaultyFileOps ops;
    platform::DocumentsFolder folder(dir.path(), ops);
    testing::StoreRun run;
    {
      StateManager state(run.context(&folder), run.configs);
      state.set(gameKeys::username, std::string("Ann"));
      state.addCredits(234);  // old record: 1234 credits
      ops.fail = c.step;
      state.addCredits(-34);  // new record: 1200
      EXPECT_EQ(state.credits(), 1200);
      EXPECT_EQ(state.getTable().scores->daily.at("69"), 200);
      EXPECT_EQ(dir.names(), std::vector<std::string>{"gameData.json"});
      if (*c.reported) {
        ASSERT_EQ(run.reported.size(), 1u);
        EXPECT_EQ(run.reported[0].rfind(c.reported, 0), 0u) << run.reported[0];
        EXPECT_NE(run.reported[0].find(dir.path()), std::string::npos) << run.reported[0];
        EXPECT_EQ(run.errors().size(), 1u);
      } else {
        EXPECT_EQ(run.reported, std::vector<std::string>{});
      }

      // A fresh load sees a whole record: the old one or the new one.
      platform::DocumentsFolder reader(dir.path());
      StateManager loaded(run.context(&reader), run.configs);
      EXPECT_FALSE(loaded.keptAside());
      EXPECT_EQ(loaded.get(gameKeys::username), "Ann");
      EXPECT_EQ(loaded.credits(), c.newRecordOnDisk ? 1200 : 1234);

      // Once the fault is gone the next change writes the whole in-memory record.
      ops.fail = FaultStep::none;
      state.set(gameKeys::bet, std::int64_t{3});
    }
    platform::DocumentsFolder reader(dir.path());
    StateManager loaded(run.context(&reader), run.configs);
    EXPECT_EQ(loaded.credits(), 1200);
    EXPECT_EQ(loaded.get(gameKeys::bet), 3);
  }
}

TEST(StateFileFaults, UnreadableFileOnDiskIsKeptAsideAndDefaultsWritten) {
  struct Case {
    const char* what;
    std::string content;
    bool readFails;  // the file is there, but reading it fails (EIO)
  };
  const Case cases[] = {{"torn by hand", "{\"credits\": 5000, \"username\": \"Ann\"", false},
                        {"read fails", "{\"credits\": 5000, \"username\": \"Ann\"}", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::testing::TempFolder dir;
    dir.writeFile("gameData.json", c.content);
    platform::testing::FaultyFileOps ops;
    ops.failReads = c.readFails;
    platform::DocumentsFolder folder(dir.path(), ops);
    testing::StoreRun run;
    StateManager state(run.context(&folder), run.configs);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"gameData.json", "gameData.json.unreadable"}));
    EXPECT_EQ(dir.readFile("gameData.json.unreadable"), c.content);
    EXPECT_EQ(state.credits(), 1000);
    EXPECT_EQ(nlohmann::json::parse(dir.readFile("gameData.json"))["credits"], 1000);
  }
}

TEST(StateFileFaults, UnreadableFileThatCannotBeRenamedStaysUntilItCanBe) {
  platform::testing::TempFolder dir;
  dir.writeFile("gameData.json", "{\"credits\": 5000, \"username\": \"Ann\"");
  platform::testing::FaultyFileOps ops;
  ops.fail = FaultStep::rename;
  platform::DocumentsFolder folder(dir.path(), ops);
  testing::StoreRun run;
  StateManager state(run.context(&folder), run.configs);
  for (int i = 0; i < 3; ++i) state.addCredits(1);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"gameData.json"});
  EXPECT_EQ(dir.readFile("gameData.json"), "{\"credits\": 5000, \"username\": \"Ann\"");
  ASSERT_EQ(run.errors().size(), 1u);
  EXPECT_NE(run.errors()[0].find("Invalid cross-device link"), std::string::npos) << run.errors()[0];

  ops.fail = FaultStep::none;
  state.addCredits(1);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"gameData.json", "gameData.json.unreadable"}));
  EXPECT_EQ(nlohmann::json::parse(dir.readFile("gameData.json"))["credits"], 1004);
}

}  // namespace
}  // namespace dn7::game

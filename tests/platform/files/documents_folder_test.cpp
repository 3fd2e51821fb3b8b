/*
 * Checks DocumentsFolder on real temporary folders: ordinary file work, refusal of names that are
 * not plain, and what an atomic write leaves behind when one step fails. FaultyFileOps stands
 * between the folder and the POSIX calls to fail a chosen step or count syncs. The folder works on
 * the very object it is given, so a test can set a fault or read a counter after construction, and
 * the ops must outlive the folder.
 */
#include "platform/files/documents_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "faulty_file_ops.h"

namespace dn7::platform {
namespace {

using testing::FaultStep;
using testing::FaultyFileOps;
using testing::TempFolder;

TEST(DocumentsFolder, WritesReadsRenamesAndRemoves) {
  TempFolder dir;
  DocumentsFolder folder(dir.path());
  EXPECT_FALSE(folder.exists("gameData.json"));
  // A missing file reads as nullopt, while an existing empty file, further down, reads as "".
  EXPECT_EQ(folder.read("gameData.json"), std::nullopt);
  ASSERT_TRUE(folder.writeAtomic("gameData.json", "{\"a\":1}"));
  ASSERT_TRUE(folder.writeAtomic("gameData.json", std::string(100000, 'x')));
  EXPECT_EQ(folder.read("gameData.json"), std::string(100000, 'x'));
  ASSERT_TRUE(folder.writeAtomic("empty.json", ""));
  EXPECT_EQ(folder.read("empty.json"), "");
  // The exact list also shows that the three writes left no temporary files.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"empty.json", "gameData.json"}));
  ASSERT_TRUE(folder.rename("gameData.json", "gameData.json.unreadable"));
  EXPECT_FALSE(folder.exists("gameData.json"));
  EXPECT_TRUE(folder.exists("gameData.json.unreadable"));
  EXPECT_TRUE(folder.remove("gameData.json.unreadable"));
  // The first remove took the file, so removing a missing one reports false.
  EXPECT_FALSE(folder.remove("gameData.json.unreadable"));
  EXPECT_EQ(folder.pathOf("a.json"), dir.path() + "/a.json");
}

TEST(DocumentsFolder, RefusesNamesThatLeaveTheFolder) {
  TempFolder dir;
  DocumentsFolder folder(dir.path() + "/inner");  // the names must not reach dir either
  ::mkdir((dir.path() + "/inner").c_str(), 0755);
  // This file really exists one level up, so "../outside.json" would reach it if the name were let
  // through.
  dir.writeFile("outside.json", "secret");
  // "x..y" has no separator and is still refused. The explicit length 3 keeps the zero byte inside
  // the last name; a C call would see just "a".
  const std::string bad[] = {"../outside.json", "..", ".", "", "a/b", "/etc/passwd", "x..y",
                             std::string("a\0b", 3)};
  for (const auto& name : bad) {
    EXPECT_FALSE(folder.writeAtomic(name, "x")) << name;
    EXPECT_EQ(folder.read(name), std::nullopt) << name;
    EXPECT_FALSE(folder.exists(name)) << name;
    EXPECT_FALSE(folder.remove(name)) << name;
    EXPECT_FALSE(folder.rename("a.json", name)) << name;
    EXPECT_FALSE(folder.rename(name, "a.json")) << name;
  }
  EXPECT_EQ(dir.readFile("outside.json"), "secret");
  // Several single dots are fine; only names like those above are refused.
  EXPECT_TRUE(DocumentsFolder::isPlainName("gameData.json.unreadable.2"));
  ::rmdir((dir.path() + "/inner").c_str());
}

TEST(DocumentsFolder, FailedStepLeavesTheOldFileAndNoTemporaryFile) {
  // The result and the file's content are separate columns because they can disagree, as in the
  // folder sync case.
  struct Case {
    FaultStep step;
    bool returns;
    bool newContentInPlace;
  };
  const Case cases[] = {
      {FaultStep::none, true, true},
      {FaultStep::open, false, false},
      {FaultStep::write, false, false},
      {FaultStep::shortWrite, false, false},
      {FaultStep::shortWriteThenOk, true, true},  // a short write is resumed, not an error
      {FaultStep::flush, false, false},
      {FaultStep::close, false, false},
      {FaultStep::rename, false, false},
      // The folder sync comes after the rename: the new content is there, but the call
      // reports that it is not known to be durable.
      {FaultStep::folderSync, false, true},
  };
  const std::string oldContent = "{\"credits\":1000}";
  // 5012 bytes against 16 in the old content, so a partly written file could match neither.
  const std::string newContent = "{\"credits\":" + std::string(5000, '7') + "}";
  for (const auto& c : cases) {
    TempFolder dir;
    dir.writeFile("gameData.json", oldContent);
    FaultyFileOps ops;
    DocumentsFolder folder(dir.path(), ops);
    ops.fail = c.step;
    EXPECT_EQ(folder.writeAtomic("gameData.json", newContent), c.returns) << toString(c.step);
    EXPECT_EQ(dir.readFile("gameData.json"), c.newContentInPlace ? newContent : oldContent) << toString(c.step);
    // An exact match on the one name catches a temporary file left by a step that failed after it
    // was created.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"gameData.json"}) << toString(c.step);
  }
}

TEST(DocumentsFolder, SyncsTheFileAndTheFolderUnlessToldNot) {
  TempFolder dir;
  struct Case {
    DocumentsFolderOptions options;
    int fsyncs;
  };
  // Each option switches one fsync, so the counts go from 2 with both on to 0 with both off.
  const Case cases[] = {{{true, true}, 2}, {{false, true}, 1}, {{true, false}, 1}, {{false, false}, 0}};
  for (const auto& c : cases) {
    // A new object per case starts the count at zero, while a.json stays in the shared folder and
    // is overwritten.
    FaultyFileOps ops;
    DocumentsFolder folder(dir.path(), ops, c.options);
    ASSERT_TRUE(folder.writeAtomic("a.json", "x"));
    EXPECT_EQ(ops.fsyncCalls, c.fsyncs);
  }
}

TEST(DocumentsFolder, UnreadableFileExistsButReadsAsNothing) {
  TempFolder dir;
  dir.writeFile("gameData.json", "{}");
  FaultyFileOps ops;
  // Only read() fails here; opening still works. A caller therefore needs exists() to tell an
  // unreadable file from a missing one, since read() gives nullopt for both.
  ops.failReads = true;
  DocumentsFolder folder(dir.path(), ops);
  EXPECT_TRUE(folder.exists("gameData.json"));
  EXPECT_EQ(folder.read("gameData.json"), std::nullopt);
}

}  // namespace
}  // namespace dn7::platform

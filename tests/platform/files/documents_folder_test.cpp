/*
 * Exercises DocumentsFolder against real temporary directories: atomic writes, name checks,
 * injected system call failures, leftover temporary files and the folder lock. Tests that need a
 * failure pass a FaultyFileOps to the constructor, which forwards to the POSIX calls except for
 * the chosen step. Results are then checked from outside through TempFolder, which reads and lists
 * the directory without going through DocumentsFolder. Tests share no folder, so they can run in
 * any order.
 */
#include "platform/files/documents_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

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
  EXPECT_EQ(folder.read("gameData.json"), std::nullopt);
  ASSERT_TRUE(folder.writeAtomic("gameData.json", "{\"a\":1}"));
  // Written over the file from the line before, so this covers replacing existing content as well
  // as a larger size.
  ASSERT_TRUE(folder.writeAtomic("gameData.json", std::string(100000, 'x')));
  EXPECT_EQ(folder.read("gameData.json"), std::string(100000, 'x'));
  // An empty file must read as an empty string, while a missing one reads as nullopt; callers can
  // tell the two apart.
  ASSERT_TRUE(folder.writeAtomic("empty.json", ""));
  EXPECT_EQ(folder.read("empty.json"), "");
  // The comparison is exact, so a temporary file left behind by any of the three writes would fail
  // it.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"empty.json", "gameData.json"}));
  ASSERT_TRUE(folder.rename("gameData.json", "gameData.json.unreadable"));
  EXPECT_EQ(folder.size("gameData.json.unreadable"), 100000u);
  EXPECT_EQ(folder.size("missing.json"), std::nullopt);
  EXPECT_FALSE(folder.exists("gameData.json"));
  EXPECT_TRUE(folder.exists("gameData.json.unreadable"));
  EXPECT_TRUE(folder.remove("gameData.json.unreadable"));
  EXPECT_FALSE(folder.remove("gameData.json.unreadable"));
  EXPECT_EQ(folder.pathOf("a.json"), dir.path() + "/a.json");
}

TEST(DocumentsFolder, RefusesNamesThatLeaveTheFolder) {
  TempFolder dir;
  DocumentsFolder folder(dir.path() + "/inner");  // the names must not reach dir either
  ::mkdir((dir.path() + "/inner").c_str(), 0755);
  dir.writeFile("outside.json", "secret");
  // Plain names with two dots inside, such as x..y, are refused too. The last entry needs its
  // explicit length of 3: built from the bare literal it would end at the NUL and become the
  // acceptable name "a".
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
  // Every "../outside.json" call above would have hit this file if the name had been joined to the
  // inner folder's path, so its content shows that none got through.
  EXPECT_EQ(dir.readFile("outside.json"), "secret");
  EXPECT_TRUE(DocumentsFolder::isPlainName("gameData.json.unreadable.2"));
  ::rmdir((dir.path() + "/inner").c_str());
}

TEST(DocumentsFolder, FailedStepLeavesTheOldFileAndNoTemporaryFile) {
  using Status = FileResult::Status;
  struct Case {
    FaultStep step;
    Status status;
    const char* errorText;  // the system's text for the error the fault injects
  };
  // For shortWrite the first call really stores half of its bytes and the second fails, so a torn
  // temporary file exists and has to be cleaned up. With shortWriteThenOk every call for more than
  // one byte stores only half, so the writer must keep looping until the last single byte. The
  // close fault really closes the descriptor first and then reports an error.
  const Case cases[] = {
      {FaultStep::none, Status::done, ""},
      {FaultStep::open, Status::failed, "Permission denied"},
      {FaultStep::write, Status::failed, "Input/output error"},
      {FaultStep::shortWrite, Status::failed, "No space left on device"},
      {FaultStep::shortWriteThenOk, Status::done, ""},  // a short write is resumed, not an error
      {FaultStep::flush, Status::failed, "Input/output error"},
      {FaultStep::close, Status::failed, "Input/output error"},
      {FaultStep::rename, Status::failed, "Invalid cross-device link"},
      // The folder sync comes after the rename: the new content is there, but the call
      // reports that it is not known to be durable.
      {FaultStep::folderSync, Status::notDurable, "Input/output error"},
  };
  const std::string oldContent = "{\"credits\":1000}";
  const std::string newContent = "{\"credits\":" + std::string(5000, '7') + "}";
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.step));
    TempFolder dir;
    dir.writeFile("gameData.json", oldContent);
    FaultyFileOps ops;
    DocumentsFolder folder(dir.path(), ops);
    // Set after construction, so only the write meets the fault.
    ops.fail = c.step;
    const FileResult result = folder.writeAtomic("gameData.json", newContent);
    EXPECT_EQ(result.status, c.status);
    // Only a failed status keeps the old content; notDurable already shows the new one, because
    // the rename has taken place.
    EXPECT_EQ(dir.readFile("gameData.json"), c.status == Status::failed ? oldContent : newContent);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"gameData.json"});
    if (c.status == Status::done) {
      EXPECT_EQ(result.error, "");
    } else {
      // Says which file (or folder) and what the system said.
      EXPECT_NE(result.error.find(dir.path()), std::string::npos) << result.error;
      EXPECT_NE(result.error.find(c.errorText), std::string::npos) << result.error;
    }
  }
}

TEST(DocumentsFolder, SyncsTheFileAndTheFolderUnlessToldNot) {
  TempFolder dir;
  struct Case {
    DocumentsFolderOptions options;
    int fsyncs;
  };
  const Case cases[] = {{{true, true}, 2}, {{false, true}, 1}, {{true, false}, 1}, {{false, false}, 0}};
  for (const auto& c : cases) {
    // A new object for each case starts the fsync count at zero. Each option accounts for one
    // call: both on gives 2, either one alone gives 1.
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
  // Reads fail with EIO while the file stays in place, so exists() is what separates an unreadable
  // file from a missing one.
  ops.failReads = true;
  DocumentsFolder folder(dir.path(), ops);
  EXPECT_TRUE(folder.exists("gameData.json"));
  EXPECT_EQ(folder.read("gameData.json"), std::nullopt);
}

// A temporary file left by a crashed run (or planted) under the old fixed name, of every
// kind: the write neither fails, nor hangs, nor writes through it.
TEST(DocumentsFolder, StaleTemporaryFileOfAnyKindNeitherBlocksNorRedirectsTheWrite) {
  enum class Kind { regular, directory, fifo, symlink };
  const std::pair<Kind, const char*> kinds[] = {
      {Kind::regular, "regular file"}, {Kind::directory, "directory"}, {Kind::fifo, "FIFO"}, {Kind::symlink, "symlink"}};
  for (const auto& [kind, what] : kinds) {
    SCOPED_TRACE(what);
    // The second folder holds the symlink's target, outside the folder being written.
    TempFolder dir, outside;
    outside.writeFile("victim.json", "secret");
    const std::string stale = dir.path() + "/gameData.json.tmp";
    int fifoReader = -1;
    switch (kind) {
      case Kind::regular: dir.writeFile("gameData.json.tmp", "{\"credits\""); break;
      case Kind::directory: ASSERT_EQ(::mkdir(stale.c_str(), 0755), 0); break;
      case Kind::fifo:
        ASSERT_EQ(::mkfifo(stale.c_str(), 0644), 0);
        // A reader, so that a writer opening the FIFO does not block this test for ever.
        fifoReader = ::open(stale.c_str(), O_RDONLY | O_NONBLOCK);
        break;
      case Kind::symlink: ASSERT_EQ(::symlink((outside.path() + "/victim.json").c_str(), stale.c_str()), 0); break;
    }
    DocumentsFolder folder(dir.path());
    EXPECT_TRUE(folder.writeAtomic("gameData.json", "{\"credits\":1}"));
    // lstat does not follow links, so a symlink under the final name would show up as a link here
    // instead of passing as its regular target.
    struct stat st {};
    EXPECT_EQ(::lstat((dir.path() + "/gameData.json").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(dir.readFile("gameData.json"), "{\"credits\":1}");
    EXPECT_EQ(outside.readFile("victim.json"), "secret");
    if (fifoReader >= 0) ::close(fifoReader);
    ::rmdir(stale.c_str());
  }
}

TEST(DocumentsFolder, OneRunHoldsTheFolderAndASecondIsToldSo) {
  TempFolder dir;
  // Held by pointer so that the holder can be destroyed in the middle of the test while the second
  // object lives on.
  auto first = std::make_unique<DocumentsFolder>(dir.path());
  DocumentsFolder second(dir.path());
  ASSERT_TRUE(first->lock());
  EXPECT_TRUE(first->lock());  // asked again while held: still fine
  const FileResult refused = second.lock();
  EXPECT_FALSE(refused);
  EXPECT_FALSE(second.locked());
  EXPECT_NE(refused.error.find(dir.path()), std::string::npos) << refused.error;
  EXPECT_NE(refused.error.find("in use"), std::string::npos) << refused.error;

  // Another process is refused as well.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code, 3 for refused and 0 for taken. It leaves with _exit
  // so that no destructors run there; the copied TempFolder would otherwise clean up the directory
  // the parent is still using.
  if (child == 0) {
    DocumentsFolder other(dir.path());
    ::_exit(other.lock() ? 0 : 3);
  }
  int status = 0;
  // Waiting here keeps the first holder alive until the child has made its attempt. WIFEXITED
  // rules out a child killed by a signal, whose status carries no exit code.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);

  // Once the holder is gone, the folder can be taken.
  first.reset();
  EXPECT_TRUE(second.lock());
}

TEST(DocumentsFolder, TakingTheFolderRemovesTemporaryFilesOfKilledRuns) {
  TempFolder dir, outside;
  outside.writeFile("victim.json", "secret");
  dir.writeFile("gameData.json", "{}");
  dir.writeFile("gameData.json.unreadable", "kept");
  dir.writeFile("notes.tmp.txt", "not ours");
  dir.writeFile("gameData.json.tmp.123.4", "{torn");
  dir.writeFile("deviceData.json.tmp", "{");
  // Removing this entry must delete the link itself and leave its target alone, which the last
  // check confirms.
  ASSERT_EQ(::symlink((outside.path() + "/victim.json").c_str(), (dir.path() + "/gamestore.json.tmp.9.1").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir.path() + "/cacheTable.json.tmp").c_str(), 0644), 0);
  DocumentsFolder folder(dir.path());
  ASSERT_TRUE(folder.lock());
  // Names ending in .tmp or in .tmp plus two numbers are gone, whatever kind of file they were. A
  // .tmp in the middle, as in notes.tmp.txt, is not enough. The lock file stays, and is listed
  // first because names() sorts.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{DocumentsFolder::kLockFile, "gameData.json",
                                                   "gameData.json.unreadable", "notes.tmp.txt"}));
  EXPECT_EQ(outside.readFile("victim.json"), "secret");
}

}  // namespace
}  // namespace dn7::platform

// The kill soak's verdict on a folder after a kill: each file as its last "file" line
// said, only the file of the very last line allowed to be one state behind.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "folder_model.h"

namespace dn7::soak {
namespace {

using nlohmann::json;

// Hashing goes through stateOf(), as it does in states(), so a line and the folder compared with
// it are measured the same way.
FileLine write(const std::string& name, const std::string& bytes) {
  FileLine l;
  l.kind = FileLine::Kind::write;
  l.name = name;
  l.written = stateOf(bytes);
  return l;
}
FileLine removal(const std::string& name) {
  FileLine l;
  l.kind = FileLine::Kind::remove;
  l.name = name;
  return l;
}
FileLine renaming(const std::string& from, const std::string& to) {
  FileLine l;
  l.kind = FileLine::Kind::rename;
  l.name = from;
  l.to = to;
  return l;
}
// `of` names the action that went wrong, such as "write". The model ties the failure to the change
// said just before it: the same call for a file that was not just written is refused by apply(),
// as the next test shows.
FileLine failure(const std::string& name, const char* of) {
  FileLine l;
  l.kind = FileLine::Kind::failed;
  l.name = name;
  l.of = of;
  return l;
}

using Folder = std::map<std::string, std::string>;
// Used for the folder before the first line as well as the one found after the kill, so the cases
// can be written as plain name and bytes.
std::map<std::string, FileState> states(const Folder& folder) {
  std::map<std::string, FileState> out;
  for (const auto& [name, bytes] : folder) out[name] = stateOf(bytes);
  return out;
}

TEST(FolderModel, OnlyTheLastChangeMayBeMissing) {
  // Shared by all cases. A case that gives `start` as its `after` folder says that nothing of its
  // lines reached the disk.
  const Folder start = {{"gameData.json", "A"}, {"deviceData.json", "d"}};
  struct Case {
    const char* what;
    std::vector<FileLine> lines;
    Folder after;
    bool ok;
    // Compared only where the folder is accepted and the verdict names a last change, so the cases
    // that expect a failure leave it out.
    bool landed = false;
  } cases[] = {
      {"the write landed", {write("gameData.json", "B")}, {{"gameData.json", "B"}, {"deviceData.json", "d"}}, true, true},
      {"the write said last did not land", {write("gameData.json", "B")}, start, true, false},
      {"a write followed by another line must have landed",
       {write("gameData.json", "B"), write("deviceData.json", "e")}, {{"gameData.json", "A"}, {"deviceData.json", "e"}},
       false},
      {"two writes back is too old", {write("gameData.json", "B"), write("gameData.json", "C")}, start, false},
      {"a torn file", {write("gameData.json", "B")}, {{"gameData.json", "B!"}, {"deviceData.json", "d"}}, false},
      {"a file changed with no line", {}, {{"gameData.json", "A"}, {"deviceData.json", "x"}}, false},
      {"a file lost with no line", {}, {{"gameData.json", "A"}}, false},
      {"a file that no line made", {}, {{"gameData.json", "A"}, {"deviceData.json", "d"}, {"stray.json", "s"}}, false},
      {"a new file not yet written", {write("cacheTable.json", "c")}, start, true, false},
      {"a removal", {removal("deviceData.json")}, {{"gameData.json", "A"}}, true, true},
      {"a failed write changes nothing", {write("gameData.json", "B"), failure("gameData.json", "write")}, start, true},
      {"yet the file changed after a failed write",
       {write("gameData.json", "B"), failure("gameData.json", "write")}, {{"gameData.json", "B"}, {"deviceData.json", "d"}},
       false},
      {"a rename made", {renaming("gameData.json", "gameData.bad")}, {{"gameData.bad", "A"}, {"deviceData.json", "d"}},
       true, true},
      {"a rename not yet made", {renaming("gameData.json", "gameData.bad")}, start, true, false},
      {"a rename half made", {renaming("gameData.json", "gameData.bad")}, {{"deviceData.json", "d"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model for each case, since apply() moves its state on and the lines of one case must
    // not count in the next.
    FolderModel model(states(start));
    // An empty string means the line was accepted. A refused line ends the test here, because a
    // verdict on a history with a gap would prove nothing.
    for (const FileLine& l : c.lines) ASSERT_EQ(model.apply(l), "");
    // Example: from "A", the lines say "B" and then "C". The folder may hold "C", or "B" if the
    // last write did not land, but "A" is two states back and gives a failure.
    const FolderModel::Verdict v = model.check(states(c.after));
    EXPECT_EQ(v.failure.empty(), c.ok) << v.failure;
    if (c.ok && !v.last.empty()) {
      EXPECT_EQ(v.lastLanded, c.landed);
    }
  }
}

// The line says 7 credits while the folder still holds 10. That is allowed for the last change,
// and the matched state must then carry the 10 that was found, not the 7 that was announced.
TEST(FolderModel, MatchedStatesCarryTheContentOfTheWriteFound) {
  FolderModel model(states({{"gameData.json", R"({"credits":10})"}}));
  ASSERT_EQ(model.apply(write("gameData.json", R"({"credits":7})")), "");
  const auto v = model.check(states({{"gameData.json", R"({"credits":10})"}}));
  ASSERT_EQ(v.failure, "");
  // Checked before the next line dereferences it, as a state may come without its content.
  ASSERT_TRUE(v.matched.at("gameData.json").content);
  EXPECT_EQ(*v.matched.at("gameData.json").content, R"({"credits":10})");
  EXPECT_EQ(v.last, std::vector<std::string>{"gameData.json"});
  EXPECT_FALSE(v.lastLanded);
  // A failed line for a change that was not just said is wrong in itself.
  EXPECT_NE(model.apply(failure("deviceData.json", "write")), "");
}

TEST(FolderModel, FileLinesParseOrSayWhatIsWrong) {
  std::string error;
  const auto w = parseFileLine(json::parse(R"({"event":"file","action":"write","name":"gameData.json","bytes":1,
                                               "fnv1a64":"af63dc4c8601ec8c","content":"a"})"),
                               error);
  ASSERT_TRUE(w) << error;
  // The hash and byte count in the text are those of the single byte "a", so a parsed line must
  // equal what stateOf() computes from the real bytes.
  EXPECT_EQ(w->written, stateOf("a"));
  EXPECT_EQ(w->written.content, "a");
  // In order: a write with no hash, a negative byte count, a rename with no target, a failure that
  // does not say what failed, an unknown action, and no action at all. Each is valid JSON, so the
  // refusal has to come from parseFileLine().
  const char* bad[] = {
      R"({"event":"file","action":"write","name":"a","bytes":1})",
      R"({"event":"file","action":"write","name":"a","bytes":-1,"fnv1a64":"af63dc4c8601ec8c"})",
      R"({"event":"file","action":"rename","name":"a"})",
      R"({"event":"file","action":"failed","name":"a"})",
      R"({"event":"file","action":"truncate","name":"a"})",
      R"({"event":"file","name":"a"})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // The string is shared by all calls. Without clearing it, a message from an earlier text would
    // satisfy the last check even if this refusal gave no reason.
    error.clear();
    EXPECT_FALSE(parseFileLine(json::parse(text), error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace dn7::soak

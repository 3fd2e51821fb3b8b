/*
 * Checks how a sheet definition is read: JSON text goes to parse, directly or by way of load, and
 * comes back as frames, a content size and a table from names to frame numbers. A definition with
 * a fault comes back empty as a whole, with one line sent to the log sink the caller passed. The
 * static asserts settle which argument types a name lookup accepts, so a change there stops the
 * build before any test runs.
 */
#include "game/machine/image_sheets.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

// Calls getFrameIndex with any argument, when that call compiles at all.
struct AskFrameIndex {
  // The call stands in the return type, so an argument that does not fit removes this operator
  // from overload resolution and is_invocable_v yields false. With a plain auto return type the
  // error would arise in the body and stop the build instead.
  template <class T>
  auto operator()(const ImageSheetDefinition& d, T&& v) const
      -> decltype(d.getFrameIndex(std::forward<T>(v))) {
    return d.getFrameIndex(std::forward<T>(v));
  }
};
static_assert(std::is_invocable_v<AskFrameIndex, const ImageSheetDefinition&, const char*>);
static_assert(std::is_invocable_v<AskFrameIndex, const ImageSheetDefinition&, std::string>);
// A number is not a name: avatar 5 must be asked for as "5".
static_assert(!std::is_invocable_v<AskFrameIndex, const ImageSheetDefinition&, int>);
// The other integer types get checks of their own, since overload resolution ranks their
// conversions differently from those of int.
static_assert(!std::is_invocable_v<AskFrameIndex, const ImageSheetDefinition&, long>);
static_assert(!std::is_invocable_v<AskFrameIndex, const ImageSheetDefinition&, unsigned>);
// A literal 0 would otherwise become a null text pointer and a crash.
template <class D>
concept AcceptsLiteralZero = requires(const D& d) { d.getFrameIndex(0); };
// The struct above cannot test this: a 0 passed through its parameter is an ordinary int and no
// longer converts to a null pointer. The concept therefore writes the literal in the call itself.
static_assert(!AcceptsLiteralZero<ImageSheetDefinition>);

// The third frame ends exactly on the content's edges, 36 + 80 = 116 and 62 + 80 = 142, so
// touching the edge must be accepted. The name "0" stands for frame 3, which shows that a name
// made of digits is looked up as text and not taken as a frame number.
constexpr const char* kGood = R"({
  "sheet": {
    "frames": [
      {"x": 0, "y": 0, "width": 100, "height": 60,
       "sourceX": 25, "sourceY": 7, "sourceWidth": 150, "sourceHeight": 75},
      {"x": 0, "y": 62, "width": 34, "height": 34},
      {"x": 36, "y": 62, "width": 80, "height": 80}
    ],
    "sheetContentWidth": 116,
    "sheetContentHeight": 142
  },
  "frameIndex": {"item1": 1, "sound": 2, "0": 3, "alsoSound": 2}
})";

struct Logged {
  std::vector<std::string> lines;
  // The returned function holds a pointer to this object, so the Logged must outlive it and stay
  // where it is.
  SheetLog sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

TEST(ImageSheetDefinition, ReadsFramesTrimmingContentSizeAndNames) {
  Logged log;
  ImageSheetDefinition d = ImageSheetDefinition::parse(kGood, "good.json", log.sink());
  EXPECT_TRUE(log.lines.empty());
  ASSERT_FALSE(d.empty());
  const platform::SheetOptions& sheet = d.getSheet();
  EXPECT_EQ(sheet.sheetContentWidth, 116);
  EXPECT_EQ(sheet.sheetContentHeight, 142);
  ASSERT_EQ(sheet.frames.size(), 3u);
  // The vector counts from 0 but frame numbers count from 1, so this is the frame that "item1"
  // names.
  const platform::SheetFrame& trimmed = sheet.frames[0];
  EXPECT_TRUE(trimmed.trimmed());
  EXPECT_EQ(trimmed.width, 100);
  EXPECT_EQ(*trimmed.sourceX, 25);
  EXPECT_EQ(*trimmed.sourceY, 7);
  // A trimmed frame is shown at the size of its source picture, 150 x 75, although just 100 x 60
  // of it is stored in the sheet.
  EXPECT_EQ(trimmed.displayWidth(), 150);
  EXPECT_EQ(trimmed.displayHeight(), 75);
  EXPECT_FALSE(sheet.frames[1].trimmed());
  EXPECT_EQ(sheet.frames[2].x, 36);
  EXPECT_EQ(sheet.frames[2].y, 62);

  EXPECT_EQ(d.getFrameIndex("item1"), 1);
  EXPECT_EQ(d.getFrameIndex(std::string("0")), 3);
  // Two names may show the same frame.
  EXPECT_EQ(d.getFrameIndex("sound"), d.getFrameIndex("alsoSound"));
  // Names match whole and with their case: neither the longer "item13" nor "Item1" finds "item1".
  EXPECT_EQ(d.getFrameIndex("item13"), std::nullopt);
  EXPECT_EQ(d.getFrameIndex(""), std::nullopt);
  EXPECT_EQ(d.getFrameIndex("Item1"), std::nullopt);
}

struct BadCase {
  const char* label;
  std::string text;
  const char* fault;  // part of the log line
};

// Gives a definition that is valid apart from what the caller changes, so a case fails for the
// fault it is named after. Both strings go in as raw JSON, and the default index needs at least
// one frame to be valid.
std::string withFrames(const std::string& frames, const std::string& index = R"({"a": 1})",
                       int w = 100, int h = 100) {
  return R"({"sheet": {"frames": )" + frames + R"(, "sheetContentWidth": )" + std::to_string(w) +
         R"(, "sheetContentHeight": )" + std::to_string(h) + R"(}, "frameIndex": )" + index + "}";
}

TEST(ImageSheetDefinition, RejectsABadDefinitionWholeWithOneLogLine) {
  const std::string ok = R"({"x": 0, "y": 0, "width": 10, "height": 10})";
  // Frames are numbered from 1 in the messages. In "outside content" the second frame reaches 95 +
  // 10 = 105 in a sheet 100 wide, hence "frame 2". The width 4294967297 is 2^32 + 1, which cut to
  // 32 bits would become 1 and pass as a good frame. In "trimmed from smaller" the frame needs 5 +
  // 10 = 15 of a source picture 12 wide.
  const std::vector<BadCase> cases = {
      {"not json", "{\"sheet\": ", "not valid JSON"},
      {"array", "[1, 2]", "not a JSON object"},
      {"no sheet", R"({"frameIndex": {}})", "no \"sheet\""},
      {"no content size", R"({"sheet": {"frames": [)" + ok + R"(]}, "frameIndex": {}})",
       "sheetContentWidth"},
      {"zero content size", withFrames("[" + ok + "]", R"({"a": 1})", 0, 100),
       "sheetContentWidth"},
      {"no frames", withFrames("[]"), "no frames"},
      {"frame without height", withFrames(R"([{"x": 0, "y": 0, "width": 10}])"), "frame 1"},
      {"fractional x", withFrames(R"([{"x": 0.5, "y": 0, "width": 10, "height": 10}])"),
       "frame 1"},
      {"empty frame", withFrames(R"([{"x": 0, "y": 0, "width": 0, "height": 10}])"),
       "negative or empty"},
      {"negative y", withFrames(R"([{"x": 0, "y": -1, "width": 10, "height": 10}])"),
       "negative or empty"},
      {"outside content",
       withFrames("[" + ok + R"(, {"x": 95, "y": 0, "width": 10, "height": 10}])"),
       "frame 2 lies outside"},
      {"huge size beyond int",
       withFrames(R"([{"x": 0, "y": 0, "width": 4294967297, "height": 10}])"), "frame 1"},
      {"half trimmed",
       withFrames(R"([{"x": 0, "y": 0, "width": 10, "height": 10, "sourceX": 1, "sourceY": 1}])"),
       "part of its trimming"},
      {"trimmed from smaller",
       withFrames(R"([{"x": 0, "y": 0, "width": 10, "height": 10, "sourceX": 5, "sourceY": 0,
                      "sourceWidth": 12, "sourceHeight": 10}])"),
       "smaller picture"},
      {"no frame index", R"({"sheet": {"frames": [)" + ok +
                             R"(], "sheetContentWidth": 10, "sheetContentHeight": 10}})",
       "frameIndex"},
      {"frame number zero", withFrames("[" + ok + "]", R"({"a": 0})"), "\"a\" frame 0 of 1"},
      {"frame number past the end", withFrames("[" + ok + "]", R"({"a": 2})"),
       "\"a\" frame 2 of 1"},
      {"frame number as text", withFrames("[" + ok + "]", R"({"a": "1"})"),
       "without a frame number"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.label);
    Logged log;
    ImageSheetDefinition d = ImageSheetDefinition::parse(c.text, "bad.json", log.sink());
    EXPECT_TRUE(d.empty());
    // The last cases have sound frames and a fault in the index alone, so a width of 0 shows that
    // parts already read are not kept.
    EXPECT_EQ(d.getSheet().sheetContentWidth, 0);
    EXPECT_EQ(d.getFrameIndex("a"), std::nullopt);
    // Stops this test when there is no line, as the checks below read the first one.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("bad.json"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(c.fault), std::string::npos) << log.lines[0];
  }
}

TEST(ImageSheetDefinition, LoadsFromTheResourcesAndReportsAMissingOneToTheGivenConsole) {
  platform::headless::HeadlessResources resources("");
  resources.put("images/items/items.json", kGood);
  Logged log;
  ImageSheetDefinition d = ImageSheetDefinition::load(resources, "images/items/items.json", log.sink());
  EXPECT_EQ(d.frameCount(), 3);
  EXPECT_EQ(d.getFrameIndex("0"), 3);
  EXPECT_TRUE(log.lines.empty());

  // A path that climbs out with ".." and an absolute one must end like a missing file: an empty
  // definition and a line that names the path.
  for (const char* path : {"images/missing.json", "../settings.json", "/etc/passwd"}) {
    ImageSheetDefinition none = ImageSheetDefinition::load(resources, path, log.sink());
    EXPECT_TRUE(none.empty()) << path;
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find(path), std::string::npos);
    EXPECT_NE(log.lines.back().find("cannot be read"), std::string::npos);
  }
  // The log is shared by the three paths, so this means one line for each.
  EXPECT_EQ(log.lines.size(), 3u);
  // No console given: nothing is said (the game's console decides what is shown, not
  // the loader), and still nothing is thrown.
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(ImageSheetDefinition::load(resources, "images/missing.json", {}).empty());
  EXPECT_TRUE(ImageSheetDefinition::parse("{", "broken.json", {}).empty());
  // Capture began before both calls, so a fallback message from either load or parse would appear
  // here.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace dn7::game

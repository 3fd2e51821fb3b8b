// The headless backend's own parts: PNG sizes, text metrics, the in-memory and
// temporary documents folders, the virtual clock and the tree queries.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/headless/headless_app.h"

namespace dn7::platform::headless {
namespace {

// Builds the first 29 bytes of a PNG, enough for its size: the 8-byte signature, the length and
// name of the IHDR chunk, width and height high byte first, then five more bytes of the chunk. A
// width of 70000 becomes 00 01 11 70 at offset 16. No checksum follows.
std::string pngHeader(std::uint32_t w, std::uint32_t h) {
  std::string b = "\x89PNG\r\n\x1a\n";
  // The length is given because the text begins with zero bytes. 0x0d is 13, the size of the
  // chunk's data: 4 + 4 + 5.
  b += std::string("\0\0\0\x0d", 4) + "IHDR";
  for (std::uint32_t v : {w, h}) {
    for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xff);
  }
  b += std::string("\x08\x06\0\0\0", 5);
  return b;
}

TEST(PngImageInfo, ReadsTheSizeFromTheHeader) {
  // The cut at 20 bytes keeps the whole width, at offsets 16 to 19, but no height, so half a size
  // must not count as one.
  struct Case {
    const char* what;
    std::string bytes;
    int width, height;  // 0 x 0: not readable
  } cases[] = {
      {"a PNG", pngHeader(150, 75), 150, 75},
      {"a big PNG", pngHeader(70000, 2), 70000, 2},
      {"cut short", pngHeader(150, 75).substr(0, 20), 0, 0},
      {"not a PNG", "GIF89a" + pngHeader(1, 1), 0, 0},
      {"zero width", pngHeader(0, 10), 0, 0},
      {"no IHDR first", [] {
         std::string b = pngHeader(5, 5);
         // Offset 12 is the chunk's name, after 8 bytes of signature and 4 of length; the size
         // behind it stays whole, so only the name can be what is refused.
         b.replace(12, 4, "tEXt");
         return b;
       }(),
       0, 0},
      {"empty", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto size = PngImageInfo::parsePngHeader(c.bytes);
    ASSERT_EQ(size.has_value(), c.width > 0);
    if (size) {
      EXPECT_EQ(size->width, c.width);
      EXPECT_EQ(size->height, c.height);
    }
  }
}

TEST(PngImageInfo, LooksFilesUpUnderTheResourceFolder) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  std::filesystem::create_directories(dir.path() + "/images/coins");
  std::ofstream(dir.path() + "/images/coins/coin.png", std::ios::binary) << pngHeader(64, 48);
  PngImageInfo info(dir.path());
  EXPECT_EQ(info.imageSize("images/coins/coin.png").width, 64);
  EXPECT_EQ(info.imageSize("images/coins/coin.png").height, 48);
  EXPECT_EQ(info.imageSize("images/coins/none.png").width, 0);
  info.setSize("images/made-up.png", 3, 4);
  EXPECT_EQ(info.imageSize("images/made-up.png").height, 4);

  // The app takes image sizes from the same folder, so an image object gets the file's real width.
  HeadlessApp app({.resourceDir = dir.path()});
  auto coin = app.display().newImage(nullptr, "images/coins/coin.png");
  ASSERT_TRUE(coin);
  EXPECT_EQ(coin->width(), 64);
}

TEST(TempFolder, IsFreshAndGoesAwayWithEverythingInIt) {
  std::string path;
  {
    TempFolder a, b;
    EXPECT_NE(a.path(), b.path());
    ASSERT_TRUE(std::filesystem::is_directory(a.path()));
    std::ofstream(a.path() + "/gameData.json") << "{}";
    // Kept apart from the object, which is gone when the folder is looked for. The file in it
    // makes sure that a folder with content is removed too.
    path = a.path();
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(HeadlessTextMeasurer, WrapsBetweenWords) {
  HeadlessTextMeasurer m;
  // Widths are in characters. A wrap of 0 means no wrapping, and an empty text still has the
  // height of one line.
  struct Case {
    std::string text;
    double wrap;
    double width, lines;
  } cases[] = {
      {"", 0, 0, 1},
      {"abc", 0, 3, 1},
      {"ab\ncdef", 0, 4, 2},
      {"aa bb cc", 5, 5, 2},      // "aa bb" / "cc"
      {"aa bb cc", 4.9, 2, 3},    // one word a line
      {"toolongword x", 5, 11, 2},  // a long word stands alone
      {"\xc3\xa9t\xc3\xa9", 0, 3, 1},  // code points, not bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Font size 1 / 0.55 makes one character exactly one unit wide.
    const double size = 1 / HeadlessTextMeasurer::kCharWidth;
    auto s = m.measure(c.text, "", size, c.wrap);
    EXPECT_NEAR(s.width, c.width, 1e-9);
    EXPECT_NEAR(s.height, c.lines * HeadlessTextMeasurer::kLineHeight * size, 1e-9);
  }
}

TEST(InMemoryFiles, PlainNamesOnly) {
  InMemoryFiles f;
  EXPECT_TRUE(f.writeAtomic("gameData.json", "{}"));
  EXPECT_EQ(f.read("gameData.json"), "{}");
  // A name has to stay in the one folder: empty text, dots alone and both kinds of slash are
  // refused, in reads as in writes.
  for (const char* bad : {"", ".", "../x", "a/b", "a\\b", ".."}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(f.writeAtomic(bad, "x"));
    EXPECT_FALSE(f.read(bad));
  }
  EXPECT_TRUE(f.rename("gameData.json", "gameData.bad"));
  EXPECT_FALSE(f.exists("gameData.json"));
  EXPECT_TRUE(f.remove("gameData.bad"));
  f.failWrites = true;
  EXPECT_FALSE(f.writeAtomic("a", "b"));
  EXPECT_FALSE(f.exists("a"));
}

TEST(HeadlessApp, DocumentsGoWhereTheyAreAsked) {
  HeadlessApp memory;
  EXPECT_TRUE(memory.files().writeAtomic("deviceData.json", "{}"));
  // Written through the game's service and read through the app's own: with no folder given, the
  // app keeps both in one store in memory.
  EXPECT_TRUE(memory.runtime().services().files->writeAtomic("gameData.json", "{}"));
  EXPECT_EQ(memory.files().read("gameData.json"), "{}");

  // The app works on this object through the pointer, so it is declared first and outlives the
  // app.
  InMemoryFiles mine;
  HeadlessApp given({.files = &mine});
  given.runtime().services().files->writeAtomic("gamestore.json", "abc");
  EXPECT_EQ(mine.files.at("gamestore.json"), "abc");

  TempFolder dir;
  std::ofstream(dir.path() + "/gameData.json") << R"({"credits":5})";
  HeadlessApp onDisk({.documentsDir = dir.path()});
  EXPECT_EQ(onDisk.files().read("gameData.json"), R"({"credits":5})");
}

// The game's changes of the documents folder are told before they are made, with what
// they will write; a failed one is told again. A test's own writes are not told.
TEST(HeadlessApp, FileChangesAreToldBeforeTheyAreMade) {
  InMemoryFiles files;
  HeadlessApp app({.files = &files});
  std::vector<std::string> told;
  // Runs before the change is made, so reading the file here still gives the old content: the
  // first game write finds the 0 put there below.
  app.onFileChange = [&](const FileChange& c) {
    std::string line = c.name + " held " + files.read(c.name).value_or("nothing");
    if (c.kind == FileChange::Kind::write) line += ", will hold " + *c.data;
    if (c.kind == FileChange::Kind::rename) line += ", renamed to " + c.to;
    if (c.kind == FileChange::Kind::remove) line += ", removed";
    told.push_back(line);
  };
  app.onFileChangeFailed = [&](const FileChange& c, const std::string& error) {
    told.push_back(c.name + " failed: " + error);
  };
  Files& game = *app.runtime().services().files;
  // Not told, yet it changes the folder: the next write reports that a held 0.
  app.files().writeAtomic("a", "0");  // not the game's
  EXPECT_TRUE(game.writeAtomic("a", "1"));
  EXPECT_TRUE(game.writeAtomic("a", "2"));
  EXPECT_TRUE(game.rename("a", "b"));
  EXPECT_TRUE(game.remove("b"));
  // Nothing is left to remove, so this call gives two lines: the one before the attempt and the
  // one for its failure.
  EXPECT_FALSE(game.remove("b"));
  files.failWrites = true;
  EXPECT_FALSE(game.writeAtomic("c", "3"));
  // Six calls of the game and two failures make eight lines.
  EXPECT_EQ(told, (std::vector<std::string>{"a held 0, will hold 1", "a held 1, will hold 2", "a held 2, renamed to b",
                                            "b held 2, removed", "b held nothing, removed", "b failed: not removed",
                                            "c held nothing, will hold 3",
                                            "c failed: could not write /memory/c: failing on purpose"}));
}

// Resources: what a test put in memory first, then the resource folder; the app's name
// is whatever the game gives (the engine knows none of its own).
TEST(HeadlessApp, ResourcesAndTheAppsNameComeFromWhoStartsIt) {
  TempFolder dir;
  std::filesystem::create_directories(dir.path() + "/images");
  std::ofstream(dir.path() + "/images/a.json") << "disk";
  std::ofstream(dir.path() + "/images/b.json") << "disk";
  HeadlessApp app({.resourceDir = dir.path(), .displayName = "Some Game"});
  // b.json is now in both places, and the copy in memory is to win; a.json is found only on disk.
  app.resources().put("images/b.json", "memory");
  Resources& r = *app.runtime().services().resources;
  EXPECT_EQ(r.read("images/a.json"), "disk");
  EXPECT_EQ(r.read("images/b.json"), "memory");
  EXPECT_FALSE(r.read("images/../images/a.json"));
  EXPECT_EQ(app.runtime().config().displayName, "Some Game");
  EXPECT_EQ(HeadlessApp().runtime().config().displayName, "");
}

TEST(HeadlessApp, DeliveriesAndTimersInterleaveInTimeOrder) {
  HeadlessApp app;
  std::vector<std::string> log;
  // Asked for before the timer but due after it: the order of the log must come from the times, 20
  // and 30, also inside one advance of 100.
  app.after(30, [&] { log.push_back("delivery@" + std::to_string(static_cast<int>(app.now()))); });
  app.runtime().timers().performWithDelay(20, [&](const TimerEvent&) {
    log.push_back("timer@" + std::to_string(static_cast<int>(app.now())));
  });
  const auto id = app.after(25, [&] { log.push_back("cancelled"); });
  app.cancel(id);
  app.advance(100);
  EXPECT_EQ(log, (std::vector<std::string>{"timer@20", "delivery@30"}));
}

TEST(HeadlessApp, TreeQueries) {
  HeadlessApp app;
  Display& d = app.display();
  auto g = d.newGroup();
  g->name = "panel";
  // Moves the children: the text at x 10 stands at 110 in content coordinates.
  g->x = 100;
  auto label = d.newText(g.get(), {.text = "Credits", .fontSize = 20, .x = 10, .y = 20});
  label->name = "creditsText";
  auto hidden = d.newText(g.get(), {.text = "Hidden"});
  hidden->isVisible = false;
  auto clear = d.newText(g.get(), {.text = "Clear"});
  clear->alpha = 0;
  auto box = d.newRect(nullptr, 5, 6, 10, 10);
  box->name = "box";
  box->rotation = 45;

  // Hidden is out because it is not visible, Clear because its alpha is 0.
  EXPECT_EQ(app.visibleTexts(), (std::vector<std::string>{"Credits"}));
  EXPECT_EQ(app.findByName("creditsText"), label);
  EXPECT_EQ(app.findByName("nothing"), nullptr);

  const nlohmann::json tree = app.dumpTree();
  EXPECT_EQ(tree["kind"], "group");
  EXPECT_EQ(tree["name"], "stage");
  const auto& top = tree["children"];
  // sceneLayer, overlayLayer, panel, box
  ASSERT_EQ(top.size(), 4u);
  const auto& panel = top[2];
  EXPECT_EQ(panel["name"], "panel");
  ASSERT_EQ(panel["children"].size(), 2u);  // the hidden text is left out, the clear one kept
  const auto& text = panel["children"][0];
  EXPECT_EQ(text["kind"], "text");
  EXPECT_EQ(text["text"], "Credits");
  EXPECT_EQ(text["x"], 10);
  // Content bounds: 7 characters of 11 units centred on (110, 20), 24 high.
  EXPECT_EQ(text["bounds"], nlohmann::json({71.5, 8, 148.5, 32}));
  EXPECT_EQ(panel["children"][1]["alpha"], 0);
  EXPECT_EQ(top[3]["rotation"], 45);
  // Turned by 45 degrees, the 10 by 10 square reaches half its diagonal, 5 * sqrt(2) or about
  // 7.07, to each side of x 5, so its left edge is near -2.07.
  EXPECT_NEAR(top[3]["bounds"][0].get<double>(), 5 - 5 * std::sqrt(2.0), 1e-3);
}

}  // namespace
}  // namespace dn7::platform::headless

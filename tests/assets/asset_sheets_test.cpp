// The generated image sheets: names, order and counts of the frames, content sizes,
// frame sizes and trimming, and each definition against the pixels of its PNG.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "asset_files.h"
#include "game/machine/image_sheets.h"
#include "platform/files/resource_folder.h"

namespace dn7::assets_test {
namespace {

// Holds a hand-written table of expected sheets against what the generator wrote into the assets
// folder. sheets() supplies the table, load() reads a sheet's JSON through the game's own
// ImageSheetDefinition, and loadPng() gives the pixels that the frame rectangles are checked on.
// frameOf() leads from a frame name to its rectangle, and untrimmed() puts a frame back into its
// full box so that two pictures can be compared. The table is the only state the tests share; each
// test loads its sheets afresh.
struct ExpectedSheet {
  std::string folder;  // under images/
  // File name without extension, shared by the .json and the .png. It can differ from the folder,
  // as in bigWin/bigWins.
  std::string base;
  // Checked twice: against the content size in the definition and against the real size of the
  // PNG.
  int width, height;
  std::vector<std::string> names;  // frame order
};

// Plain and lit names alternate, so item k is frame 2k - 1 and its lit form frame 2k: item12lit is
// frame 24.
std::vector<std::string> itemNames() {
  std::vector<std::string> n;
  for (int k = 1; k <= 12; ++k) {
    n.push_back("item" + std::to_string(k));
    n.push_back("item" + std::to_string(k) + "lit");
  }
  return n;
}

// Names count from 0 but frames from 1, so avatar "110" is frame 111.
std::vector<std::string> avatarNames() {
  std::vector<std::string> n;
  for (int k = 0; k <= 110; ++k) n.push_back(std::to_string(k));
  return n;
}

// Tests pick rows by position: 0 bigWin, 1 buttons, 4 items, 6 menu, 7 avatars. A row put in
// before one of these shifts the tests onto the wrong sheet; one added at the end does not.
const std::vector<ExpectedSheet>& sheets() {
  static const std::vector<ExpectedSheet> expected = {
      {"bigWin", "bigWins", 444, 944, {"awesome", "bigwin", "doubleawesome", "jackpotwin"}},
      {"buttons", "buttons", 472, 215,
       {"betdefaultfile", "betmaxdefaultfile", "betmaxoverfile", "betoverfile", "gambledefault",
        "gamblepressed", "leaderboarddefaultfile", "leaderboardoverfile", "optionsdefaultfile",
        "optionsoverfile", "sounddefaultfile", "soundoverfile", "spindefaultfile", "spinoverfile",
        "support"}},
      {"gamble", "gamble", 182, 1725,
       {"black1", "black2", "blackdefault", "blackpress", "cardback", "red1", "red2",
        "reddefault", "redpress", "takedefault", "takepress"}},
      {"giftPopup", "giftPopup", 981, 260,
       {"coins", "doublemoney", "gift1", "gift2", "gift3", "gift4", "giftbg", "giftselectedbg",
        "jackpot"}},
      {"items", "items", 116, 1722, itemNames()},
      {"match", "match", 482, 608, {"board", "collect", "cover", "prizeBg", "top"}},
      {"menu", "menu", 981, 97,
       {"close", "leader", "leaderover", "notifcationsoff", "notificationson", "privacy",
        "soundoff", "soundon"}},
      {"myprofile/avatars", "avatars", 2012, 510, avatarNames()},
      {"wheel", "wheel", 576, 495,
       {"arrow", "back", "bulb1", "bulb2", "bulb3", "bulb4", "bulb5", "button", "label1",
        "label2", "v0", "v1", "v2", "v3", "v4", "v5", "v6"}},
  };
  return expected;
}

std::filesystem::path sheetFile(const ExpectedSheet& s, const char* extension) {
  return assetsDir() / "images" / s.folder / (s.base + extension);
}

struct Loaded {
  game::ImageSheetDefinition definition;
  // Whatever the loader reports while reading; empty after a load without complaint.
  std::vector<std::string> log;
};

Loaded load(const ExpectedSheet& s) {
  Loaded l;
  platform::ResourceFolder resources(assetsDir().string());
  // The path is relative, because the resource folder is already rooted at the assets folder. Each
  // reported line is copied into a string, so the log does not depend on the loader's buffer.
  l.definition = game::ImageSheetDefinition::load(resources, "images/" + s.folder + "/" + s.base + ".json",
                                                  [&](std::string_view line) { l.log.emplace_back(line); });
  return l;
}

// Frame numbers start at 1 and the vector at 0, hence the - 1: "item12lit" is number 24 and sits
// at frames[23]. The name must exist, since the optional is dereferenced unchecked. The reference
// points into d, which must outlive it.
const platform::SheetFrame& frameOf(const game::ImageSheetDefinition& d, const std::string& name) {
  return d.getSheet().frames.at(static_cast<size_t>(*d.getFrameIndex(name)) - 1);
}

// Compares only the place in the sheet, not the trimming offsets.
bool sameRect(const platform::SheetFrame& a, const platform::SheetFrame& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(GeneratedSheets, HaveTheGamesFrameNamesInOrderAndContentSizes) {
  for (const ExpectedSheet& s : sheets()) {
    SCOPED_TRACE(s.base);
    Loaded l = load(s);
    ASSERT_TRUE(l.log.empty()) << l.log.front();
    const game::ImageSheetDefinition& d = l.definition;
    EXPECT_EQ(d.getSheet().sheetContentWidth, s.width);
    EXPECT_EQ(d.getSheet().sheetContentHeight, s.height);
    ASSERT_EQ(d.frameCount(), static_cast<int>(s.names.size()));
    for (size_t i = 0; i < s.names.size(); ++i)
      EXPECT_EQ(d.getFrameIndex(s.names[i]), static_cast<int>(i + 1)) << s.names[i];
    // No name beyond the game's, in the file's own order.
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(readFile(sheetFile(s, ".json")));
    // ordered_json keeps the keys as the file has them; the default json type sorts them, which
    // would hide a wrong order. Comparing whole lists also catches an extra name, which the
    // lookups above would not ask for.
    std::vector<std::string> written;
    for (const auto& [name, number] : doc["frameIndex"].items()) written.push_back(name);
    EXPECT_EQ(written, s.names);
  }
}

TEST(GeneratedSheets, NamedLookupsTheScreensRelyOn) {
  const auto& expected = sheets();
  Loaded items = load(expected[4]), avatars = load(expected[7]), big = load(expected[0]),
         menu = load(expected[6]);
  EXPECT_EQ(items.definition.getFrameIndex("item12lit"), 24);
  EXPECT_EQ(items.definition.getFrameIndex("item1"), 1);
  // A name past the last frame must give no number at all, not the nearest frame.
  EXPECT_EQ(items.definition.getFrameIndex("item13"), std::nullopt);
  EXPECT_EQ(avatars.definition.getFrameIndex("0"), 1);
  EXPECT_EQ(avatars.definition.getFrameIndex("110"), 111);
  EXPECT_EQ(avatars.definition.getFrameIndex("111"), std::nullopt);
  // Two names, two frame numbers, one picture.
  EXPECT_EQ(big.definition.getFrameIndex("bigwin"), 2);
  EXPECT_EQ(big.definition.getFrameIndex("doubleawesome"), 3);
  EXPECT_TRUE(sameRect(frameOf(big.definition, "bigwin"), frameOf(big.definition, "doubleawesome")));
  EXPECT_TRUE(sameRect(frameOf(menu.definition, "leader"), frameOf(menu.definition, "leaderover")));
}

// Frames lie inside the image, only the declared pairs share a rectangle, every frame
// shows something, and a trimmed frame is cut tight: each of its four edges touches
// a visible pixel.
TEST(GeneratedSheets, EachDefinitionMatchesItsImage) {
  // Each pair is written in frame order, earlier name first, because the lookup below asks for
  // {names[j], names[i]} with j < i. A reversed pair would never match, and its shared rectangle
  // would then fail as an overlap.
  const std::set<std::pair<std::string, std::string>> shared = {{"bigwin", "doubleawesome"},
                                                                {"leader", "leaderover"}};
  for (const ExpectedSheet& s : sheets()) {
    SCOPED_TRACE(s.base);
    Loaded l = load(s);
    std::optional<Image> png = loadPng(sheetFile(s, ".png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, s.width);
    EXPECT_EQ(png->height, s.height);
    const auto& frames = l.definition.getSheet().frames;
    ASSERT_EQ(frames.size(), s.names.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      const platform::SheetFrame& f = frames[i];
      SCOPED_TRACE(s.names[i]);
      // These stop the test instead of only noting a failure: Image::at() does no bounds check, so
      // the pixel loop below must not run past the image.
      ASSERT_LE(f.x + f.width, png->width);
      ASSERT_LE(f.y + f.height, png->height);
      for (size_t j = 0; j < i; ++j) {
        const platform::SheetFrame& g = frames[j];
        // Right and bottom edges are exclusive, so frames that merely touch do not overlap: one at
        // x 0 with width 68 and one at x 68 are apart.
        bool overlap = f.x < g.x + g.width && g.x < f.x + f.width && f.y < g.y + g.height &&
                       g.y < f.y + f.height;
        if (shared.count({s.names[j], s.names[i]})) {
          EXPECT_TRUE(sameRect(f, g));
        } else {
          EXPECT_FALSE(overlap) << "overlaps " << s.names[j];
        }
      }
      int visible = 0;
      bool top = false, bottom = false, left = false, right = false;
      for (int y = f.y; y < f.y + f.height; ++y)
        for (int x = f.x; x < f.x + f.width; ++x)
          if (png->alpha(x, y) > 0) {
            ++visible;
            // One pixel may count for two edges, as a corner does; each flag stays set once any
            // pixel on its edge is visible.
            top |= y == f.y;
            bottom |= y == f.y + f.height - 1;
            left |= x == f.x;
            right |= x == f.x + f.width - 1;
          }
      // More than a fiftieth of the area must show: a 68 by 68 frame has 4624 pixels, so at least
      // 93.
      EXPECT_GT(visible, f.width * f.height / 50) << "nearly empty";
      // An untrimmed frame may have clear borders, so the edges are checked only on trimmed ones.
      if (f.trimmed()) {
        EXPECT_TRUE(top && bottom && left && right) << "not trimmed tight";
      }
    }
  }
}

TEST(GeneratedSheets, FrameSizesOfTheGame) {
  const auto& expected = sheets();
  Loaded items = load(expected[4]);
  for (int k = 1; k <= 12; ++k)
    for (const char* suffix : {"", "lit"}) {
      std::string name = "item" + std::to_string(k) + suffix;
      SCOPED_TRACE(name);
      const platform::SheetFrame& f = frameOf(items.definition, name);
      ASSERT_TRUE(f.trimmed());
      // The display size is the box before trimming, not the cut rectangle in the sheet. Item 11
      // alone is square.
      EXPECT_EQ(f.displayWidth(), k == 11 ? 100 : 150);
      EXPECT_EQ(f.displayHeight(), k == 11 ? 100 : 75);
    }

  Loaded buttons = load(expected[1]);
  // Only the buttons that are not 68 by 68 are listed; a name missing here is held to that size.
  const std::map<std::string, std::pair<int, int>> odd = {{"sounddefaultfile", {34, 34}},
                                                          {"soundoverfile", {34, 34}},
                                                          {"support", {250, 73}},
                                                          {"gambledefault", {190, 68}},
                                                          {"gamblepressed", {190, 68}}};
  for (const std::string& name : expected[1].names) {
    SCOPED_TRACE(name);
    const platform::SheetFrame& f = frameOf(buttons.definition, name);
    auto it = odd.find(name);
    std::pair<int, int> size = it == odd.end() ? std::pair{68, 68} : it->second;
    EXPECT_FALSE(f.trimmed());
    EXPECT_EQ(f.width, size.first);
    EXPECT_EQ(f.height, size.second);
  }

  Loaded avatars = load(expected[7]);
  // Avatar 0 is the exception: an uncut 80 by 80 picture, while the others are trimmed from boxes
  // of 100 by 100.
  const platform::SheetFrame& zero = frameOf(avatars.definition, "0");
  EXPECT_FALSE(zero.trimmed());
  EXPECT_EQ(zero.width, 80);
  EXPECT_EQ(zero.height, 80);
  for (int k = 1; k <= 110; ++k) {
    const platform::SheetFrame& f = frameOf(avatars.definition, std::to_string(k));
    ASSERT_TRUE(f.trimmed()) << k;
    EXPECT_EQ(f.displayWidth(), 100) << k;
    EXPECT_EQ(f.displayHeight(), 100) << k;
  }
}

// The pixels of one frame in its untrimmed box, for comparing pictures.
std::vector<std::uint32_t> untrimmed(const Image& png, const platform::SheetFrame& f) {
  // Starts fully clear, so whatever trimming cut away reads as transparent.
  std::vector<std::uint32_t> out(static_cast<size_t>(f.displayWidth()) * f.displayHeight(), 0);
  // A frame without source offsets goes in at the corner. With offsets 10 and 5 in a box 150 wide,
  // the frame's first pixel lands at index 5 * 150 + 10 = 760.
  int ox = f.sourceX.value_or(0), oy = f.sourceY.value_or(0);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      out[static_cast<size_t>(y + oy) * f.displayWidth() + x + ox] = png.at(f.x + x, f.y + y);
  return out;
}

// A lit icon is its plain icon glowing: it covers every pixel of the plain one (the
// glow only adds round it) and is not the same picture.
TEST(GeneratedSheets, LitIconsAreTheirPlainIconGlowing) {
  const ExpectedSheet& s = sheets()[4];
  Loaded items = load(s);
  std::optional<Image> png = loadPng(sheetFile(s, ".png"));
  ASSERT_TRUE(png);
  for (int k = 1; k <= 12; ++k) {
    SCOPED_TRACE(k);
    // The glow makes the lit frame's cut rectangle differ from the plain one's, so pixels can be
    // matched by index only in the full box, which both share.
    auto plain = untrimmed(*png, frameOf(items.definition, "item" + std::to_string(k)));
    auto lit = untrimmed(*png, frameOf(items.definition, "item" + std::to_string(k) + "lit"));
    ASSERT_EQ(plain.size(), lit.size());
    size_t uncovered = 0, glowOnly = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
      int pa = plain[i] >> 24, la = lit[i] >> 24;
      // Only fully opaque pixels of the plain icon must stay covered, with a little slack in the
      // lit alpha; its soft edge pixels are not counted.
      if (pa == 255 && la < 250) ++uncovered;
      if (pa == 0 && la > 0) ++glowOnly;
    }
    EXPECT_EQ(uncovered, 0u);
    // For a 150 by 75 box that means more than 225 glowing pixels, for item 11's 100 by 100 more
    // than 200.
    EXPECT_GT(glowOnly, plain.size() / 50) << "no glow round the icon";
    // The glow fades out inside the picture's box instead of being cut flat at its edge.
    const platform::SheetFrame& f =
        frameOf(items.definition, "item" + std::to_string(k) + "lit");
    // The strict comparisons leave at least one clear row or column on each side: in a box 150
    // wide the frame may cover columns 1 to 148 at most.
    EXPECT_GT(*f.sourceX, 0);
    EXPECT_GT(*f.sourceY, 0);
    EXPECT_LT(*f.sourceX + f.width, *f.sourceWidth);
    EXPECT_LT(*f.sourceY + f.height, *f.sourceHeight);
  }
}

TEST(GeneratedSheets, AllAvatarsDiffer) {
  const ExpectedSheet& s = sheets()[7];
  Loaded avatars = load(s);
  std::optional<Image> png = loadPng(sheetFile(s, ".png"));
  ASSERT_TRUE(png);
  // Holds whole pictures, not hashes, so a failed insert means every pixel is equal. The same
  // drawing at another offset in its box counts as different.
  std::set<std::vector<std::uint32_t>> seen;
  for (const std::string& name : s.names)
    EXPECT_TRUE(seen.insert(untrimmed(*png, frameOf(avatars.definition, name))).second)
        << "avatar " << name << " repeats an earlier one";
}

}  // namespace
}  // namespace dn7::assets_test

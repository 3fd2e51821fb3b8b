// Font names to files through fontconfig, and texts measured and drawn with SDL_ttf.
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <filesystem>

#include "game/core/settings.h"
#include "platform/sdl/font_resolver.h"
#include "platform/sdl/text_engine.h"

namespace dn7::platform::sdl {
namespace {

// Drops the directory, so the tests compare faces by file name and do not depend on where the
// system keeps its fonts.
std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The game's table from its shipped settings: every name finds the face the setup
// script installs.
TEST(FontResolver, EveryShippedFontNameFindsItsInstalledFace) {
  std::vector<std::string> warnings;
  const auto settings = game::loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt);
  // Stops here if the settings did not load, as the table would then be unreliable. The streamed
  // front() is evaluated only on failure, so it is not called on an empty list.
  ASSERT_TRUE(settings.problems.empty()) << settings.problems.front();
  FontResolver fonts(FontAliases(settings.settings.fontAliases), [&](const std::string& l) { warnings.push_back(l); });
  const struct {
    const char* name;
    // Matched as a part of the file name, so an entry without an extension accepts any. With
    // ".ttf" included, "DejaVuSans.ttf" does not match "DejaVuSans-Bold.ttf".
    const char* file;
  } cases[] = {
      {"DS-Digital", "DSEG7Classic-Regular.ttf"},
      {"BebasNeue", "BebasNeue"},
      {"Arial", "LiberationSans-Regular.ttf"},
      {"Arial-Rounded", "Quicksand-Bold.ttf"},
      {"Arial Rounded MT Bold", "Quicksand-Bold.ttf"},
      {"ChunkFive Ex", "RobotoSlab-Bold"},
      {"Star Jedi", "Jura-Bold"},
      {"native.systemFont", "DejaVuSans.ttf"},
      {"native.systemFontBold", "DejaVuSans-Bold.ttf"},
      {"", "DejaVuSans.ttf"},
  };
  for (const auto& c : cases) {
    const std::string path = fonts.pathFor(c.name);
    EXPECT_NE(fileName(path).find(c.file), std::string::npos) << c.name << " -> " << path;
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
  // Falling back to the default would also give an existing file, but with a warning, so silence
  // shows that the names were really resolved.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST(FontResolver, WithoutAGameTableOnlyTheSystemFontIsKnown) {
  std::vector<std::string> warnings;
  // An empty alias table: what resolves here comes from the resolver itself.
  FontResolver fonts({}, [&](const std::string& l) { warnings.push_back(l); });
  EXPECT_NE(fileName(fonts.pathFor("native.systemFontBold")).find("DejaVuSans-Bold"), std::string::npos);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(fonts.pathFor("BebasNeue"), fonts.defaultPath()) << "the engine knows no game's fonts";
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("unknown font \"BebasNeue\""), std::string::npos);

  // A game's table can give the system font a face of its own.
  FontResolver own(FontAliases({{"native.systemFont", {"Liberation Sans", false}}}), [](const std::string&) {});
  EXPECT_NE(fileName(own.pathFor("native.systemFont")).find("LiberationSans"), std::string::npos);
}

TEST(FontResolver, AMissingFaceFallsBackToTheDefaultWithOneWarning) {
  std::vector<std::string> warnings;
  FontResolver fonts({}, [&](const std::string& l) { warnings.push_back(l); });
  const std::string fallback = fonts.defaultPath();
  // Guards the comparisons below, which would hold trivially if both sides were empty.
  ASSERT_FALSE(fallback.empty());
  EXPECT_EQ(fonts.pathForFace({"No Such Family Qx", false}, "Comic Qx"), fallback);
  // Asked a second time to show that the answer stays the same and the warning is not repeated.
  // The warning quotes the requested name, not the missing family.
  EXPECT_EQ(fonts.pathForFace({"No Such Family Qx", false}, "Comic Qx"), fallback);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Comic Qx"), std::string::npos);
  // A name the game does not know also gets the default, and one line.
  EXPECT_EQ(fonts.pathFor("Wingdings Qx"), fallback);
  EXPECT_EQ(fonts.pathFor("Wingdings Qx"), fallback);
  // One line for each of the two unknown names, though each was asked for twice.
  EXPECT_EQ(warnings.size(), 2u);
}

// The library is started once for the suite, while the resolver and engine are built anew for each
// test. They are gone again before the library shuts down, and the warnings start empty each time.
class TextEngineTest : public ::testing::Test {
 protected:
  // TTF_Init returns 0 on success.
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0); }
  static void TearDownTestSuite() { TTF_Quit(); }
  // Declared before the resolver, whose callback appends to it.
  std::vector<std::string> warnings;
  FontResolver fonts{FontAliases({{"Arial", {"Liberation Sans", false}}}),
                     [this](const std::string& l) { warnings.push_back(l); }};
  // Takes the resolver, so it has to be declared after it.
  TextEngine text{fonts};
};

TEST_F(TextEngineTest, MeasuresGrowWithTextAndSizeAndLineFeedsAddLines) {
  // A wrap width of 0 means no wrapping: only line feeds start a new line.
  const auto one = text.measure("Spin", "Arial", 20, 0);
  const auto longer = text.measure("Spin again", "Arial", 20, 0);
  const auto bigger = text.measure("Spin", "Arial", 40, 0);
  const auto twoLines = text.measure("Spin\nWin", "Arial", 20, 0);
  EXPECT_GT(one.width, 20);
  EXPECT_GT(longer.width, one.width);
  // Glyph widths are rounded at each size, so doubling the size only roughly doubles the width.
  EXPECT_NEAR(bigger.width, 2 * one.width, 0.15 * one.width);
  EXPECT_NEAR(twoLines.height, 2 * one.height, 1);
  EXPECT_LE(twoLines.width, one.width);  // "Win" is no wider than "Spin"
}

TEST_F(TextEngineTest, WrappingKeepsEveryLineWithinTheWidthUnlessOneWordIsWider) {
  const std::string s = "Your bonus is ready, tap here to claim!";
  const auto lines = text.layout(s, "Arial", 20, 150);
  // With a single line the loop below would prove little about wrapping.
  ASSERT_GT(lines.size(), 1u);
  std::string joined;
  for (const auto& l : lines) {
    EXPECT_LE(text.measure(l, "Arial", 20, 0).width, 150) << l;
    // A wrap uses up the space it breaks at. Joining the lines with single spaces must therefore
    // give the original text back.
    joined += (joined.empty() ? "" : " ") + l;
  }
  EXPECT_EQ(joined, s);  // nothing lost or repeated
  const auto box = text.measure(s, "Arial", 20, 150);
  // The block's height is the number of lines times the height of one, so measure has to break the
  // text in the same places as layout.
  EXPECT_NEAR(box.height, lines.size() * text.measure("X", "Arial", 20, 0).height, 1);
  // A word wider than the wrap width sits alone on its line.
  const auto wide = text.layout("a Supercalifragilistic b", "Arial", 20, 40);
  EXPECT_EQ(wide, (std::vector<std::string>{"a", "Supercalifragilistic", "b"}));
}

TEST_F(TextEngineTest, RenderedBlockIsWhiteAndAlignedInsideTheWrapWidth) {
  // Leftmost lit column of the one short line, for each alignment.
  auto leftmost = [&](TextAlign align) {
    SDL_Surface* s = text.render("ab", "Arial", 20, 200, align, 1);
    // No surface gives -1, which fails the first check on the left alignment.
    if (!s) return -1;
    // The surface is as wide as the wrap width, not the text. That is what leaves room for the
    // alignment to show.
    EXPECT_EQ(s->w, 200);
    int found = -1;
    // SDL asks for the lock before the pixels of some kinds of surface are accessed directly.
    SDL_LockSurface(s);
    // Goes column by column from the left, so the first lit pixel found is the leftmost. The inner
    // break leaves only the row loop; the test on found ends this one.
    for (int x = 0; x < s->w && found < 0; ++x) {
      for (int y = 0; y < s->h; ++y) {
        Uint8 r, g, b, a;
        // The pitch is in bytes and may include padding, so the row step is pitch / 4 pixels and
        // not the width. This relies on 32-bit pixels.
        SDL_GetRGBA(static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x], s->format, &r, &g, &b, &a);
        // Skips the faint edge pixels left by antialiasing.
        if (a > 128) {
          EXPECT_EQ(r, 255);
          EXPECT_EQ(b, 255);
          found = x;
          break;
        }
      }
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return found;
  };
  // For a text 24 wide in a block of 200, the three alignments would start it near 0, 88 and 176.
  // The limits below leave room for the real glyph widths.
  const int left = leftmost(TextAlign::left), centre = leftmost(TextAlign::center),
            right = leftmost(TextAlign::right);
  EXPECT_GE(left, 0);
  EXPECT_LT(left, 5);
  EXPECT_GT(centre, 70);
  EXPECT_LT(centre, 100);
  EXPECT_GT(right, 160);
  // Scale 2 gives a block twice the size.
  SDL_Surface* big = text.render("ab", "Arial", 20, 0, TextAlign::left, 2);
  SDL_Surface* small = text.render("ab", "Arial", 20, 0, TextAlign::left, 1);
  ASSERT_TRUE(big && small);
  // Both sizes are rounded to whole pixels, hence the margin.
  EXPECT_NEAR(big->w, 2 * small->w, 3);
  // The caller owns the rendered surfaces and must free them.
  SDL_FreeSurface(big);
  SDL_FreeSurface(small);
  EXPECT_EQ(text.render("", "Arial", 20, 0, TextAlign::left, 1), nullptr);
}

TEST_F(TextEngineTest, AnUnknownFontMeasuresAndDrawsWithTheDefaultFace) {
  const auto unknown = text.measure("Spin", "Made Up Face", 20, 0);
  const auto fallback = text.measure("Spin", "", 20, 0);
  EXPECT_DOUBLE_EQ(unknown.width, fallback.width);
  SDL_Surface* s = text.render("Spin", "Made Up Face", 20, 0, TextAlign::left, 1);
  EXPECT_NE(s, nullptr);
  // The check above does not stop the test when it fails, so the pointer is tested before use.
  if (s) SDL_FreeSurface(s);
  // Measuring and drawing with the same unknown name warn once between them.
  EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
}  // namespace dn7::platform::sdl

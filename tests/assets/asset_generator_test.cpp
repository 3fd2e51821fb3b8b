// The generator itself: two runs into two fresh folders give the same files byte for
// byte, the PNGs carry no time stamp, the whole output stays small, and a bad output
// folder is an error, not a half-written success.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <map>
#include <string>

#include "asset_files.h"

namespace dn7::assets_test {
namespace {

namespace fs = std::filesystem;

// The process id keeps test processes that run side by side out of each other's folders. The
// remove_all clears what an earlier process with the same id may have left, so stale files can't
// be counted as output.
fs::path freshDir(const char* name) {
  fs::path dir = fs::path(::testing::TempDir()) / (std::string(name) + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The arguments reach the shell as they stand, so callers put single quotes round paths. The
// result is the exit code, or -1 when the shell did not exit normally, which matches none of the
// expected codes.
int run(const std::string& args) {
  std::string command = std::string("'") + DN7_MAKE_ASSETS + "' " + args + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keys are paths relative to the root, so the maps of two different folders can be compared name
// by name.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = readFile(e.path());
  return files;
}

// The chunk types of a PNG file, in order.
std::vector<std::string> pngChunks(const std::string& bytes) {
  std::vector<std::string> chunks;
  // Chunks start after the 8-byte PNG signature.
  size_t at = 8;
  while (at + 8 <= bytes.size()) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    size_t length = (size_t(b(at)) << 24) | (size_t(b(at + 1)) << 16) | (size_t(b(at + 2)) << 8) |
                    b(at + 3);
    chunks.push_back(bytes.substr(at + 4, 4));
    // A chunk is 4 bytes of length, 4 of type, the data and 4 of checksum. A header chunk with 13
    // data bytes moves the position from 8 to 33.
    at += 12 + length;
  }
  return chunks;
}

TEST(AssetGenerator, TwoRunsWriteTheSameBytes) {
  fs::path a = freshDir("assets_run_a"), b = freshDir("assets_run_b");
  ASSERT_EQ(run("'" + a.string() + "'"), 0);
  ASSERT_EQ(run("'" + b.string() + "'"), 0);
  std::map<std::string, std::string> first = filesUnder(a), second = filesUnder(b);
  // Both outputs are in memory by now, so the folders go before an assertion can end the test
  // early.
  fs::remove_all(a);
  fs::remove_all(b);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), second.size());
  size_t total = 0;
  for (const auto& [name, bytes] : first) {
    SCOPED_TRACE(name);
    // With equal counts, finding each first name in the second map proves the name sets equal. It
    // also stops the lookup below from inserting an empty entry.
    ASSERT_TRUE(second.count(name)) << "only in the first run";
    EXPECT_TRUE(bytes == second[name]) << "differs between runs";
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << "temporary file left behind";
    total += bytes.size();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".png") {
      for (const std::string& chunk : pngChunks(bytes)) {
        EXPECT_NE(chunk, "tIME");
        EXPECT_NE(chunk, "tEXt");
      }
    }
  }
  EXPECT_EQ(first.count("images/items/items.png"), 1u);
  EXPECT_EQ(first.count("images/items/items.json"), 1u);
  EXPECT_EQ(first.count("sounds/jackpot.ogg"), 1u);
  EXPECT_LT(total, 20u * 1000 * 1000);
}

// Bad command lines make nothing: an option it does not know is not a folder name, and
// only the last folder of the output path is made, never a tree of them.
TEST(AssetGenerator, RefusesAMissingOrUnwritableFolder) {
  EXPECT_EQ(run(""), 2);
  fs::path dir = freshDir("assets_blocked");
  fs::path blocker = dir / "file";
  { std::ofstream(blocker) << "not a folder"; }
  EXPECT_EQ(run("'" + (blocker / "out").string() + "'"), 1);
  const std::string cd = "cd '" + dir.string() + "' && ";
  for (const char* option : {"--force", "-x", "-"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(std::system((cd + "'" + DN7_MAKE_ASSETS + "' " + option + " >/dev/null 2>&1; test $? -eq 2").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir / option));
  }
  EXPECT_EQ(run("'" + (dir / "out").string() + "' --verbose"), 2);
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_EQ(run("'" + (dir / "deep" / "er" / "out").string() + "'"), 1);
  EXPECT_FALSE(fs::exists(dir / "deep"));
  fs::remove_all(dir);
}

// The art's fonts come from the settings' font table: one it lacks stops the generator
// before it draws anything with a stand-in face.
TEST(AssetGenerator, RefusesSettingsWhoseFontTableLacksAFontOfTheArt) {
  fs::path dir = freshDir("assets_fonts");
  const fs::path settings = dir / "settings.json";
  { std::ofstream(settings) << R"({"fontAliases": {"BebasNeue": {"family": "Bebas Neue"}}})"; }
  EXPECT_EQ(run("'" + (dir / "out").string() + "' '" + settings.string() + "'"), 1);
  EXPECT_FALSE(fs::exists(dir / "out" / "images"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dn7::assets_test

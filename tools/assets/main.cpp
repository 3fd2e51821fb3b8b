// make_assets OUTDIR [SETTINGS] (--help for the usage): draws every picture and
// synthesises every sound of the game into OUTDIR/images and OUTDIR/sounds. The same program gives the same bytes on every run:
// no clock, no unseeded randomness, fixed stream serial numbers, fixed output order.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "art.h"
#include "canvas.h"
#include "game/core/settings.h"
#include "output.h"
#include "sounds.h"

namespace {

using dn7::tools::Output;
using dn7::tools::PackedSheet;

using SheetMaker = std::optional<PackedSheet> (*)(Output&, std::string&);

const char* kUsage =
    "usage: make_assets OUTDIR [SETTINGS]\n"
    "  Draws every picture and synthesises every sound of the game into OUTDIR (images/,\n"
    "  sounds/ and splash.png); the fonts of the art come from the font table of\n"
    "  SETTINGS (default: the shipped settings.json). OUTDIR may exist; if not, only\n"
    "  its last folder is made. The same program writes the same bytes on every run.\n"
    "  -h, --help  this text\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // An option it does not know is never taken for a folder ("make_assets --force"
    // must not make a folder "--force"); "./-name" names such a folder.
    if (a.empty() || a[0] == '-') {
      std::fprintf(stderr, "make_assets: unknown option \"%s\"\n%s", a.c_str(), kUsage);
      return 2;
    }
    paths.push_back(a);
  }
  if (paths.empty() || paths.size() > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  namespace fs = std::filesystem;
  // Only the last folder of OUTDIR is made: a typo in a parent ("buid/assets") is an
  // error, not a new tree of folders.
  fs::path root(paths[0]);
  if (!root.has_filename()) root = root.parent_path();  // "out/" is "out"
  {
    std::error_code ec;
    const fs::path parent = root.parent_path().empty() ? fs::path(".") : root.parent_path();
    if (!fs::exists(root, ec) && !fs::is_directory(parent, ec)) {
      std::fprintf(stderr, "make_assets: the folder %s for %s %s\n", parent.string().c_str(), paths[0].c_str(),
                   fs::exists(parent, ec) ? "is not a folder" : "does not exist; make it first");
      return 1;
    }
  }
  // The game's font table comes from its shipped settings, like the window's.
  const std::string settingsFile = paths.size() == 2 ? paths[1] : DN7_SHIPPED_SETTINGS;
  const dn7::game::SettingsLoad settings = dn7::game::loadSettingsFiles(settingsFile, std::nullopt);
  for (const std::string& line : settings.problems) std::fprintf(stderr, "make_assets: %s\n", line.c_str());
  dn7::tools::useFontAliases(dn7::platform::FontAliases(settings.settings.fontAliases));
  std::string fontError;
  if (!dn7::tools::checkFonts(fontError)) {
    std::fprintf(stderr, "make_assets: %s (see scripts/setup)\n", fontError.c_str());
    return 1;
  }
  Output out(root.string());
  {
    // Fail before drawing anything when the folder cannot be made.
    std::error_code ec;
    fs::create_directory(out.root(), ec);
    if (!fs::is_directory(out.root())) {
      std::fprintf(stderr, "make_assets: cannot create the output folder %s%s%s\n", paths[0].c_str(),
                   ec ? ": " : "", ec ? ec.message().c_str() : "");
      return 1;
    }
  }

  // Independent outputs run side by side; each writes only its own files, so the
  // bytes do not depend on the order in which the workers finish.
  const std::vector<SheetMaker> makers = {
      dn7::tools::makeBigWins, dn7::tools::makeButtons, dn7::tools::makeGamble,
      dn7::tools::makeGiftPopup, dn7::tools::makeItems, dn7::tools::makeMatch,
      dn7::tools::makeMenu, dn7::tools::makeAvatars, dn7::tools::makeWheel};
  struct SheetJob {
    std::future<std::optional<PackedSheet>> result;
    std::string error;
  };
  std::vector<SheetJob> jobs(makers.size());
  for (size_t i = 0; i < makers.size(); ++i)
    jobs[i].result = std::async(std::launch::async, makers[i], std::ref(out),
                                std::ref(jobs[i].error));
  std::string picturesError, soundsError, houseAdsError;
  auto pictures = std::async(std::launch::async, dn7::tools::makePictures, std::ref(out),
                             std::ref(picturesError));
  auto houseAds = std::async(std::launch::async, dn7::tools::makeHouseAds, std::ref(out),
                             std::ref(houseAdsError));
  auto sounds = std::async(std::launch::async, dn7::tools::makeSounds, std::ref(out),
                           std::ref(soundsError));

  std::vector<std::string> errors;
  std::vector<PackedSheet> sheets;
  for (SheetJob& job : jobs) {
    std::optional<PackedSheet> sheet = job.result.get();
    if (sheet) sheets.push_back(std::move(*sheet));
    else errors.push_back(job.error);
  }
  if (!pictures.get()) errors.push_back(picturesError);
  if (!houseAds.get()) errors.push_back(houseAdsError);
  if (!sounds.get()) errors.push_back(soundsError);
  std::string contactError;
  if (errors.empty() && !dn7::tools::makeContactSheet(out, sheets, contactError))
    errors.push_back(contactError);
  for (const std::string& f : out.failures()) errors.push_back("could not write " + f);

  if (!errors.empty()) {
    for (const std::string& e : errors) std::fprintf(stderr, "make_assets: %s\n", e.c_str());
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("make_assets: %zu files, %.2f MB in %s, %.2f s\n", out.fileCount(),
              out.byteCount() / 1e6, out.root().c_str(), seconds);
  return 0;
}

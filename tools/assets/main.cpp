// make_assets OUTDIR [SETTINGS]: draws every picture and synthesises every sound of the game into
// OUTDIR/images and OUTDIR/sounds. The same program gives the same bytes on every run:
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_assets OUTDIR [SETTINGS]\n");
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  // The game's font table comes from its shipped settings, like the window's.
  const std::string settingsFile = argc == 3 ? argv[2] : DN7_SHIPPED_SETTINGS;
  const dn7::game::SettingsLoad settings = dn7::game::loadSettingsFiles(settingsFile, std::nullopt);
  for (const std::string& line : settings.problems) std::fprintf(stderr, "make_assets: %s\n", line.c_str());
  dn7::tools::useFontAliases(dn7::platform::FontAliases(settings.settings.fontAliases));
  std::string fontError;
  if (!dn7::tools::checkFonts(fontError)) {
    std::fprintf(stderr, "make_assets: %s (see scripts/setup)\n", fontError.c_str());
    return 1;
  }
  Output out(argv[1]);
  {
    // Fail before drawing anything when the folder cannot be made.
    std::error_code ec;
    std::filesystem::create_directories(out.root(), ec);
    if (ec || !std::filesystem::is_directory(out.root())) {
      std::fprintf(stderr, "make_assets: cannot create the output folder %s\n", argv[1]);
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

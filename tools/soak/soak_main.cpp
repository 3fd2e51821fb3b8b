// dn7_soak: the whole-game soaks.
//
//   dn7_soak play [--spins N] [--seed S] [--bet B] [--resources DIR] [--progress N] [--console FILE]
//       The real game headless on the virtual clock with the automatic player on for N
//       spins (100000 by default), every frame checked; prints what it reached, the
//       spins per second and the memory figures. The game's console (in debug mode
//       every line it prints goes to standard error) goes to FILE, /dev/null by default.
//       --retap N: every N spins, at a moment drawn from the seed, the player tab is
//       tapped off and on again (the machine closes what is open and spins).
//   dn7_soak kill [--kills N] [--seed S] [--program FILE] [--resources DIR] [--folder DIR]
//       Runs the program on a scripted session and kills it with SIGKILL at random
//       moments N times (200 by default), checking the documents folder after each.
//
// Both exit 0 when every check held, 1 when one failed (the line says where and what),
// 2 for bad arguments.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "kill_soak.h"
#include "play_soak.h"

namespace {

const char* kUsage =
    "usage: dn7_soak play [--spins N] [--seed S] [--bet 1|2|3] [--retap N] [--resources DIR]\n"
    "                     [--progress N] [--console FILE]\n"
    "       dn7_soak kill [--kills N] [--seed S] [--program FILE] [--resources DIR] [--folder DIR]\n";

const char* kHelp =
    "  play: the game headless on the virtual clock, the automatic player on for N spins\n"
    "        (100000 by default), every frame checked; prints what it reached, spins per\n"
    "        second and memory. --retap N taps the player off and on every N spins; the\n"
    "        game's console goes to --console FILE (/dev/null by default).\n"
    "  kill: runs the program (--program, default diamondnudge beside this one) on a\n"
    "        scripted session, kills it with SIGKILL at N random moments (200 by default)\n"
    "        and checks its documents folder after each.\n"
    "  Exit status: 0 when every check held, 1 when one failed, 2 for bad arguments.\n";

std::filesystem::path programDir(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return self.parent_path();
}

std::optional<std::uint64_t> number(const std::string& text) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoull(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::cout << kUsage << kHelp;
      return 0;
    }
  }
  const std::string mode = argv[1];
  if (mode != "play" && mode != "kill") {
    std::cerr << "dn7_soak: unknown soak \"" << mode << "\"\n" << kUsage;
    return 2;
  }
  const std::filesystem::path bin = programDir(argv[0]);
  dn7::soak::PlaySoakOptions play;
  dn7::soak::KillSoakOptions kill;
  play.resources = kill.resources = (bin / ".." / "assets").lexically_normal().string();
  kill.program = (bin / "diamondnudge").string();
  play.progress = &std::cout;
  std::string console = "/dev/null";
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "dn7_soak: " << a << " needs a value\n" << kUsage;
      return 2;
    }
    const std::string v = argv[++i];
    const auto n = number(v);
    bool ok = true;
    if (a == "--seed") {
      ok = n.has_value();
      if (ok) play.seed = kill.seed = *n;
    } else if (a == "--resources") {
      play.resources = kill.resources = v;
    } else if (mode == "play" && a == "--spins") {
      ok = n && *n > 0;
      if (ok) play.spins = *n;
    } else if (mode == "play" && a == "--bet") {
      ok = n && *n >= 1 && *n <= 3;
      if (ok) play.bet = static_cast<std::int64_t>(*n);
    } else if (mode == "play" && a == "--retap") {
      ok = n.has_value();
      if (ok) play.retapEvery = *n;
    } else if (mode == "play" && a == "--console") {
      console = v;
    } else if (mode == "play" && a == "--progress") {
      ok = n.has_value();
      if (ok) play.progressEvery = *n;
    } else if (mode == "kill" && a == "--kills") {
      ok = n && *n > 0 && *n < 100000;
      if (ok) kill.kills = static_cast<int>(*n);
    } else if (mode == "kill" && a == "--program") {
      kill.program = v;
    } else if (mode == "kill" && a == "--folder") {
      kill.folder = v;
    } else {
      std::cerr << "dn7_soak: bad argument \"" << a << "\" for " << mode << "\n" << kUsage;
      return 2;
    }
    if (!ok) {
      std::cerr << "dn7_soak: bad value \"" << v << "\" for " << a << "\n" << kUsage;
      return 2;
    }
  }
  if (mode == "play") {
    if (!std::freopen(console.c_str(), "w", stderr)) {
      std::cout << "dn7_soak: cannot write the console to " << console << "\n";
      return 2;
    }
    const dn7::soak::PlaySoakReport report = dn7::soak::runPlaySoak(play);
    dn7::soak::printPlaySoakReport(play, report, std::cout);
    return report.ok ? 0 : 1;
  }
  kill.log = &std::cout;
  const dn7::soak::KillSoakReport report = dn7::soak::runKillSoak(kill);
  dn7::soak::printKillSoakReport(kill, report, std::cout);
  return report.ok ? 0 : 1;
}

// diamondnudge: the program. Picks the backends and starts the game on them: the
// window, or with --headless the virtual-clock runtime driven by a script of JSON
// lines. --demo opens the engine demo instead (a developer's example).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/demo_scene.h"
#include "platform/files/documents_folder.h"
#include "platform/headless/headless_app.h"
#include "platform/headless/script_runner.h"

#include "platform/sdl/sdl_app.h"
#include "platform/curl/curl_http.h"
#include "platform/desktop/desktop_browser.h"
#include "platform/desktop/desktop_device.h"
#include "platform/desktop/desktop_notifications.h"
#include "platform/desktop/desktop_store.h"
#include "platform/houseads/house_ads.h"
#include "game/app/game_app.h"
#include "game/core/settings.h"

namespace {

struct Options {
  bool headless = false;
  std::string script;     // "-" reads standard input
  std::string documents;
  std::string settings;   // a settings file over the shipped one
  std::string resources;
  std::string screenshot;  // window: render `frames` frames, save a PNG, exit
  int frames = 0;
  bool demo = false;       // the engine demo instead of the game
  std::optional<double> clock;  // headless: the wall clock at the start, seconds since the epoch
  bool help = false;       // prints the usage and the script reference
  bool fileEvents = false; // headless: a line before every change of the documents folder
};

// The game's folder under the user's data folder; its files live there, so the name
// never changes.
constexpr const char* kDataFolderName = "DiamondNudge7";

const char* kUsage =
    "usage: diamondnudge [--headless --script FILE [--clock EPOCH] [--file-events]] [--documents DIR]\n"
    "                    [--settings FILE] [--resources DIR] [--screenshot FILE --frames N] [--demo] [-h|--help]\n"
    "  --script, --clock and --file-events go with --headless; --screenshot and --frames with the window.\n"
    "  --resources DIR: the game's art, sounds and settings.json (default: ../assets beside the program).\n";

// The folder of the running program, for the default resource folder.
std::filesystem::path programDir(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return self.parent_path();
}

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    bool missing = false;
    const char* given = nullptr;  // the value taken, for the error line
    // An option's value is the next argument, unless there is none, it is empty or it
    // is the next option ("--documents --headless" must not make a folder "--headless").
    auto value = [&](std::string& into) {
      const std::string next = i + 1 < argc ? argv[i + 1] : "";
      if (next.empty() || next.rfind("--", 0) == 0) {
        missing = true;
        return false;
      }
      into = next;
      given = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--script") {
      ok = value(o.script);
    } else if (a == "--documents") {
      ok = value(o.documents);
    } else if (a == "--settings") {
      ok = value(o.settings);
    } else if (a == "--resources") {
      ok = value(o.resources);
    } else if (a == "--screenshot") {
      ok = value(o.screenshot);
    } else if (a == "--demo") {
      o.demo = true;
    } else if (a == "--file-events") {
      o.fileEvents = true;
    } else if (a == "--clock") {
      std::string n;
      ok = value(n) && n.size() < 16 && n.find_first_not_of("0123456789") == std::string::npos;
      if (ok) o.clock = std::stod(n);
    } else if (a == "--frames") {
      std::string n;
      ok = value(n) && !n.empty() && n.find_first_not_of("0123456789") == std::string::npos && n.size() < 9;
      if (ok) o.frames = std::stoi(n);
    } else {
      ok = false;
    }
    if (!ok) {
      if (missing) {
        std::cerr << "diamondnudge: " << a << " needs a value\n" << kUsage;
      } else if (given) {
        std::cerr << "diamondnudge: bad value \"" << given << "\" for " << a << "\n" << kUsage;
      } else {
        std::cerr << "diamondnudge: bad argument \"" << a << "\"\n" << kUsage;
      }
      return std::nullopt;
    }
  }
  // Options that mean nothing in the chosen mode are refused, not ignored: a screenshot
  // of a run without a window, or a script for the window, would be a silent no-op.
  auto refuse = [](const std::string& line) {
    std::cerr << "diamondnudge: " << line << "\n" << kUsage;
    return std::nullopt;
  };
  if (o.headless && !o.screenshot.empty()) return refuse("--screenshot draws the window; --headless has none");
  if (o.headless && o.frames > 0) return refuse("--frames counts the window's frames; --headless has none");
  if (!o.headless && !o.help) {
    if (!o.script.empty()) return refuse("--script goes with --headless");
    if (o.clock) return refuse("--clock goes with --headless");
    if (o.fileEvents) return refuse("--file-events goes with --headless");
    if (o.frames > 0 && o.screenshot.empty()) return refuse("--frames goes with --screenshot FILE");
  }
  if (o.resources.empty()) o.resources = (programDir(argv[0]) / ".." / "assets").lexically_normal().string();
  return o;
}

// Why `dir` cannot be the resource folder of the run, or "" when it can: without its
// files the window would open white and the headless game would run on nothing.
std::string resourceProblem(const Options& o) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir(o.resources);
  if (!fs::exists(dir, ec)) return "the resource folder " + o.resources + " does not exist (see --resources DIR)";
  if (!fs::is_directory(dir, ec)) return "the resource folder " + o.resources + " is not a folder";
  static const char* const kGame[] = {"settings.json", "splash.png", "images/background.png", "images/items/items.json",
                                      "images/buttons/buttons.json"};
  static const char* const kDemo[] = {"settings.json", "images/coins/coin.png"};
  const auto check = [&](const auto& files) -> std::string {
    for (const char* f : files)
      if (!fs::is_regular_file(dir / f, ec))
        return o.resources + " is not the game's resource folder: it has no " + f +
               " (build/bin/make_assets DIR makes one)";
    return "";
  };
  return o.demo ? check(kDemo) : check(kGame);
}

// Reads the shipped settings beside the assets and the user's file on top; every
// problem is one line on standard error and the defaults stand in.
dn7::game::Settings loadSettings(const Options& o, const std::string& dataFolder) {
  auto load = dn7::game::loadRunSettings(o.resources + "/settings.json", dataFolder,
                                         o.settings.empty() ? std::nullopt : std::optional<std::string>(o.settings));
  for (const auto& line : load.problems) std::cerr << "diamondnudge: " << line << "\n";
  return load.settings;
}

// The game on `runtime`, or the engine demo with --demo (then nothing is returned).
std::unique_ptr<dn7::game::GameApp> startFirstScreen(dn7::platform::Runtime& runtime, const Options& o,
                                                     dn7::game::Settings settings) {
  if (o.demo) {
    dn7::app::registerDemoScene(runtime);
    runtime.scenes().gotoScene(dn7::app::kDemoSceneName);
    return nullptr;
  }
  auto game = std::make_unique<dn7::game::GameApp>(runtime, std::move(settings));
  game->start();
  return game;
}

int runHeadless(const Options& o) {
  using namespace dn7::platform::headless;
  std::ifstream file;
  std::istream* script = &std::cin;
  if (o.script.empty()) {
    std::cerr << "diamondnudge: --headless needs --script FILE (\"-\" for standard input)\n" << kUsage;
    return 2;
  }
  if (o.script != "-") {
    std::error_code ec;
    if (std::filesystem::is_directory(o.script, ec)) {
      std::cerr << "diamondnudge: the script " << o.script << " is a folder, not a file\n";
      return 2;
    }
    file.open(o.script);
    if (!file) {
      std::cerr << "diamondnudge: cannot open script " << o.script << "\n";
      return 2;
    }
    script = &file;
  }
  if (!o.documents.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.documents, ec);
  }
  dn7::game::Settings settings = loadSettings(o, o.documents);
  std::unique_ptr<dn7::platform::DocumentsFolder> documents;
  if (!o.documents.empty()) {
    documents = std::make_unique<dn7::platform::DocumentsFolder>(o.documents);
    if (const auto taken = documents->lock(); !taken) {
      std::cerr << "diamondnudge: " << taken.error << "\n";
      return 1;
    }
  }
  // The runner's lines say what the services were asked: their own records keep only
  // the latest, so a long session stays the same size.
  HeadlessOptions headless{.resourceDir = o.resources, .files = documents.get(), .displayName = settings.displayName,
                           .historyLimit = 1000};
  if (o.clock) headless.wallClock = *o.clock;
  HeadlessApp app(headless);
  // The runner watches from the start: the splash's first requests are seen too, and
  // answered by the script's leading "http" steps.
  ScriptRunner runner(app, std::cout, std::cerr);
  if (o.fileEvents) runner.watchFiles();
  std::unique_ptr<dn7::game::GameApp> game;
  return runner.run(*script, [&] {
    game = startFirstScreen(app.runtime(), o, std::move(settings));
    app.system(dn7::platform::SystemEventType::applicationStart);
    if (game) {
      runner.addDump("vars", [&game] { return game->sessionVariables(); });
      runner.addDump("state", [&game] { return game->stateFiles(); });
    }
  });
}

int runWindowed(const Options& o) {
  namespace sdl = dn7::platform::sdl;
  using namespace dn7::platform;
  const std::string folder = o.documents.empty() ? sdl::preferencesFolder(kDataFolderName) : o.documents;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  dn7::game::Settings settings = loadSettings(o, folder);

  CurlHttp http;
  sdl::WindowOptions window;
  window.title = settings.displayName;
  window.fontAliases = settings.fontAliases;
  window.resourceDir = o.resources;
  window.screenshotFile = o.screenshot;
  window.frames = o.frames;
  window.renderer = settings.renderer;
  window.capturesFolder = folder + "/screenshots";
  // Our own ads; a bad "houseAds" setting is one line and no ads.
  const auto houseAdsConfig = houseads::parseHouseAdsConfig(settings.houseAds);
  if (!houseAdsConfig.config) std::cerr << "diamondnudge: " << houseAdsConfig.problem << "\n";
  houseads::HouseAds houseAds(houseAdsConfig.config, [](const std::string& line) {
    std::cerr << "diamondnudge: " << line << "\n";
  });
  // The game goes while the runtime still stands; the HTTP worker must not post into
  // the runtime once it is gone (setPoster waits for a hand-off in progress); the ads
  // leave the runtime's screen and timers too.
  std::unique_ptr<dn7::game::GameApp> game;
  window.beforeClose = [&http, &houseAds, &game](Runtime&) {
    game.reset();
    http.setPoster({});
    houseAds.detach();
  };

  // The desktop services; the window adds its own audio, alerts and web popup.
  DocumentsFolder documents(folder);
  // One game per folder: a second one would write the same files.
  if (const FileResult taken = documents.lock(); !taken) {
    std::cerr << "diamondnudge: " << taken.error << "\n";
    return 1;
  }
  DesktopDevice device(DN7_APP_VERSION, folder);
  window.onDisplay = [&device](int w, int h, const std::string& graphics) { device.setDisplay(w, h, graphics); };
  double wallClock = 0;  // the runtime's wall clock, read on the event thread
  DesktopNotifications notifications(window.title, [&wallClock] { return wallClock; });
  DesktopBrowser browser;
  DesktopStore store;
  DesktopAdvertisingId advertising;
  DesktopPermissions permissions;
  Services services;
  services.files = &documents;
  services.http = &http;
  services.device = &device;
  services.notifications = &notifications;
  services.browser = &browser;
  services.store = &store;
  services.advertising = &advertising;
  services.permissions = &permissions;
  services.ads = &houseAds;

  return sdl::runWindow(window, services, [&](Runtime& runtime) {
    http.setPoster([&runtime](std::function<void()> f) { runtime.post(std::move(f)); });
    houseAds.attach(runtime);
    wallClock = runtime.wallClock();
    runtime.addEnterFrameListener([&](const FrameEvent&) {
      wallClock = runtime.wallClock();
      notifications.poll(wallClock);
    });
    game = startFirstScreen(runtime, o, std::move(settings));
  });
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse(argc, argv);
  if (!options) return 2;
  if (options->help) {
    std::cout << kUsage << "\n" << dn7::platform::headless::ScriptRunner::help()
              << "The game's dumps: \"state\" (the four state files, decoded), \"vars\" (the session variables).\n";
    return 0;
  }
  if (const std::string problem = resourceProblem(*options); !problem.empty()) {
    std::cerr << "diamondnudge: " << problem << "\n";
    return 1;
  }
  if (options->headless) return runHeadless(*options);
  return runWindowed(*options);
}

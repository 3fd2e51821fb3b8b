// A run around the state stores: an in-memory documents folder, a settable wall
// clock, scripted random draws and a record of what the stores sent.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/core/game_configs.h"
#include "game/core/store_context.h"
#include "platform/files/memory_files.h"

namespace dn7::game::testing {

// 2024-03-10 12:00 in the game zone (20:00 UTC): yday 70, day key "69", week "9", month "3".
inline constexpr double kSunday10March = 1710100800;

struct StoreRun {
  platform::MemoryFiles files;
  double now = kSunday10March;
  bool fakePlayer = false;
  std::int64_t nextRandom = 123456;
  int debuggerShows = 0;
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> events;
  std::vector<std::string> toasts;
  std::vector<std::string> printed;
  std::vector<std::string> reported;  // the always-seen console lines
  GameConfigs configs = makeGameConfigs({});

  StoreContext context(platform::Files* f = nullptr) {
    StoreContext c;
    c.files = f ? f : &files;
    c.wallClock = [this] { return now; };
    c.random = [this](std::int64_t a, std::int64_t b) {
      EXPECT_EQ(a, 50000);
      EXPECT_EQ(b, 1000000);
      return nextRandom;
    };
    c.isFakePlayerActive = [this] { return fakePlayer; };
    c.showDebugger = [this] { ++debuggerShows; };
    c.logEvent = [this](const std::string& name, const std::map<std::string, std::string>& params) {
      events.emplace_back(name, params);
    };
    c.debugToast = [this](const std::string& t) { toasts.push_back(t); };
    c.print = [this](const std::string& line) { printed.push_back(line); };
    c.report = [this](const std::string& line) { reported.push_back(line); };
    c.debugUserName = "Hkmkyz62512";
    return c;
  }
  nlohmann::ordered_json file(const std::string& name) {
    return nlohmann::ordered_json::parse(files.files.at(name));
  }
  // The "Error" events sent, by their `error` text.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& [name, params] : events) {
      if (name == "Error" && params.count("error")) out.push_back(params.at("error"));
    }
    return out;
  }
};

// Files whose rename fails until told otherwise: a file cannot be moved aside.
class NoRenameFiles : public platform::MemoryFiles {
 public:
  bool renameWorks = false;
  platform::FileResult rename(const std::string& from, const std::string& to) override {
    if (!renameWorks) return platform::FileResult::failed("could not rename " + pathOf(from) + ": Permission denied");
    return MemoryFiles::rename(from, to);
  }
};

}  // namespace dn7::game::testing

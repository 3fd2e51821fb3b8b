// A game on the headless runtime with the on-screen log and the debug panel, and
// recorders on the channels they send on.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/channels.h"
#include "game/core/game.h"
#include "game/debug/debugger.h"
#include "game/debug/on_screen_print.h"
#include "platform/files/memory_files.h"
#include "platform/headless/headless_app.h"

namespace dn7::game::test {

// Members are built in the order they are declared, and that order matters: the app's options
// point at files, the game takes the app's runtime, and the log and the panel take the game.
// Destruction runs backwards, so the panel goes first and the file store last.
class DebugFixture : public ::testing::Test {
 public:
  platform::MemoryFiles files;
  platform::headless::HeadlessApp app{[this] {
    platform::headless::HeadlessOptions o;
    o.files = &files;
    return o;
  }()};
  // The recorders outlive the log, which shows the banner again when it goes.
  std::vector<std::string> adIntents, machineIntents;
  // Replies to the two count requests. The panel's button labels show them, so with these values
  // they read 1 for videos and 0 for inters.
  int videosAvailable = 1, intersAvailable = 0;
  Game game{app.runtime(), loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings, {.seed = 2}};
  OnScreenPrint log{game};
  Debugger debugger{game, log};

  DebugFixture() {
    auto& d = app.runtime().dispatcher();
    channels::listen<channels::AdListener>(d, [this](const channels::Message<channels::AdListener>& m) -> std::any {
      return std::visit(
          [this](const auto& r) -> std::any {
            using T = std::decay_t<decltype(r)>;
            // These checks have no else, so the code below them is compiled for the two count
            // types as well, and they too must have intent and adType. At run time they return
            // here and leave no entry.
            if constexpr (std::is_same_v<T, channels::ad::TotalVideosAvailable>) return videosAvailable;
            if constexpr (std::is_same_v<T, channels::ad::TotalIntersAvailable>) return intersAvailable;
            adIntents.push_back(std::string(r.intent) + ":" + std::string(channels::toString(r.adType)));
            return {};
          },
          m);
    });
    channels::listen<channels::MachineListener>(d, [this](const channels::Message<channels::MachineListener>& m) {
      machineIntents.emplace_back(channels::intentOf<channels::MachineListener>(m));
      return std::any{};
    });
  }
  // A failed ASSERT leaves this helper alone, not the calling test, which goes on without the tap.
  void tapObject(const std::string& name) {
    platform::Ref o = app.findByName(name);
    ASSERT_TRUE(o) << name;
    const platform::Bounds b = o->contentBounds();
    app.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
  bool showsText(const std::string& text) {
    const auto texts = app.visibleTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
};

}  // namespace dn7::game::test

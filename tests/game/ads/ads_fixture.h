// A game on the headless runtime for the ad tests: an in-memory documents folder, the
// scripted ad service, the analytics events sent on countlyListener and "log"s sent on
// analyticsListener, recorded.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/core/channels.h"
#include "game/core/game.h"
#include "platform/files/memory_files.h"
#include "platform/headless/headless_app.h"

namespace dn7::game::testing {

inline constexpr const char* kAndroidKey = "638a0f47195f9a79763af52a3b1cb1338406a833a2f5f7fb";

inline Settings adSettings() {
  Settings s;
  s.androidAdAppKey = kAndroidKey;
  s.iosAdAppKey = "";
  s.debugUserName = "Hkmkyz62512";
  s.disabledAdNetworks = {"chartboost", "startapp", "mytarget", "tapjoy"};
  return s;
}

// Member order matters: the app keeps a pointer to files and the game uses the app's runtime, so
// destruction has to run game, app, files.
struct AdsRun {
  platform::MemoryFiles files;
  std::unique_ptr<platform::headless::HeadlessApp> app;
  std::unique_ptr<Game> game;
  std::vector<channels::countly::RecordEventParams> recorded;
  std::vector<std::pair<std::string, channels::Segmentation>> logged;

  // A service passed in stays the caller's and must outlive the run.
  explicit AdsRun(Settings settings = adSettings(), platform::Ads* ads = nullptr,
                  const std::string& resourceDir = "") {
    platform::headless::HeadlessOptions o;
    o.files = &files;
    o.ads = ads;
    o.resourceDir = resourceDir;
    o.wallClock = 1710100800;
    app = std::make_unique<platform::headless::HeadlessApp>(o);
    // The fixed seed makes the game's random choices the same in each run.
    game = std::make_unique<Game>(app->runtime(), std::move(settings), GameOptions{.seed = 7});
    // Both listeners are added after the game is built, so events sent during its construction are
    // not recorded. They capture this, so an AdsRun must stay where it was built.
    channels::listen<channels::CountlyListener>(
        app->runtime().dispatcher(), [this](const channels::Message<channels::CountlyListener>& m) -> std::any {
          // Other messages on this channel are ignored, whereas the analytics handler below throws
          // on anything but a Log.
          if (auto* r = std::get_if<channels::countly::RecordEvent>(&m)) recorded.push_back(r->params);
          return {};
        });
    channels::listen<channels::AnalyticsListener>(
        app->runtime().dispatcher(), [this](const channels::Message<channels::AnalyticsListener>& m) -> std::any {
          const auto& log = std::get<channels::analytics::Log>(m);
          logged.emplace_back(log.eventName.value_or(""), log.eventParams.value_or(channels::Segmentation{}));
          return {};
        });
  }

  platform::headless::FakeAds& ads() { return app->ads(); }
  platform::SceneManager& scenes() { return app->runtime().scenes(); }
  template <class Intent>
  std::any send(Intent intent) {
    return channels::send(app->runtime().dispatcher(), std::move(intent));
  }
  // The "Ads:_ALL" segmentations recorded so far, as "field=value".
  std::vector<std::string> adEvents() const {
    std::vector<std::string> out;
    for (const auto& r : recorded) {
      EXPECT_EQ(r.key, "Ads:_ALL");
      EXPECT_EQ(r.count, 1);
      if (!r.segmentation || r.segmentation->size() != 1) {
        ADD_FAILURE() << "an Ads:_ALL event carries one field";
        continue;
      }
      out.push_back(r.segmentation->begin()->first + "=" + r.segmentation->begin()->second);
    }
    return out;
  }
  // Throws if the game never wrote that file.
  nlohmann::json file(const std::string& name) { return nlohmann::json::parse(files.files.at(name)); }
};

}  // namespace dn7::game::testing

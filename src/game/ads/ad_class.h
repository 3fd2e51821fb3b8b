// `adClass`: the one module that talks to the ad mediation service. It handles the
// `adListener` channel (initialise, show or hide the banner, show an interstitial or a
// rewarded video with a completion callback, availability questions), listens to the
// service's events (click and completion counters in the game state, "Ads:_ALL"
// analytics for ads shown and failures) and, after a full-screen ad has closed or
// failed, calls the pending completion callback with whether it was watched to the end.
// On resume it repairs a full-screen ad that never reported closing.
//
// Whoever loads it (the splash) owns it; it installs its channel handler and its
// system-event handler when built and removes them when destroyed.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/core/channels.h"
#include "game/core/game.h"

namespace dn7::game {

class AdClass {
 public:
  static constexpr double kCompletionDelayMs = 500;  // from an ad's outcome to the callback
  static constexpr double kResumeCheckMs = 500;      // from a resume to the repair check
  static constexpr double kBannerAfterInitMs = 2000;
  static constexpr const char* kVideoPlacement = "videoonly";
  static constexpr const char* kEventKey = "Ads:_ALL";

  explicit AdClass(Game& game);
  ~AdClass();
  AdClass(const AdClass&) = delete;
  AdClass& operator=(const AdClass&) = delete;

  // The `adListener` handler: the send's result (a bool for the availability
  // questions, an int for the totals), nothing otherwise and while the app is exiting.
  std::any adListener(const channels::Message<channels::AdListener>& event);
  // Asks the service to initialise, unless exiting, already initialised or in the
  // development simulator.
  void init();

  bool isInitialised() const { return initialised_; }
  bool isFullScreenAdOpen() const { return fullScreenAdOpen_; }
  bool hasPendingCallback() const { return static_cast<bool>(pending_); }

 private:
  // The service, or nothing in the development simulator or when the platform has none.
  platform::Ads* service() const;
  bool canShow(const std::string& type, const std::string& placement = "") const;
  // `checkGiftOwed`: the pending callback, if any, is called 500 ms later.
  void checkGiftOwed(std::optional<bool> didFinishAd);
  void showInterstitial(const std::string& placement);
  void showVideo(const std::string& placement);
  void onAdEvent(const platform::AdEvent& event);
  void onSystemEvent(platform::SystemEventType type);
  void record(const std::string& field, const std::string& value);
  void later(double ms, std::function<void()> fn);

  Game& game_;
  bool initialised_ = false;
  bool fullScreenAdOpen_ = false;
  std::function<void(bool didFinishAd)> pending_;
  std::uint64_t pendingRequest_ = 0;  // counts the callbacks that became pending
  platform::ListenerId systemListener_ = 0;
  std::vector<platform::TimerHandle> timers_;
  // The service keeps its event handler for the run; it reaches this object only
  // while it lives.
  std::shared_ptr<AdClass*> self_;
};

}  // namespace dn7::game

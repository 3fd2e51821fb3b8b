// House ads: the ad mediation service of the desktop build, serving the game's own
// creatives. Banners are a strip across the bottom (or top) of the content area;
// interstitials and rewarded videos cover the whole screen, the interstitial closable
// after a few seconds, the video with a countdown and a close button that cuts it
// short. Everything is drawn with the engine's display tree on a layer above every
// screen, so it runs in the window and headless alike.
//
// Loads behave as a phone's network does: each takes its type's delay and fills at its
// type's rate; a failed load is tried again later. Every step is reported to the
// listener as an event with the provider "houseads", on the event thread, never inside
// the call that caused it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/houseads/house_ads_config.h"
#include "platform/runtime.h"
#include "platform/services.h"

namespace dn7::platform::houseads {

class HouseAds : public Ads {
 public:
  static constexpr const char* kProvider = "houseads";
  // Names of the display objects, for tests and tree dumps.
  static constexpr const char* kLayerName = "houseAds";
  static constexpr const char* kBannerName = "houseAdsBanner";
  static constexpr const char* kFullScreenName = "houseAdsFullScreen";
  static constexpr const char* kCloseName = "houseAdsClose";
  static constexpr const char* kCountdownName = "houseAdsCountdown";

  using Log = std::function<void(const std::string& line)>;

  // Without a config the service is off: it never reports "init" and has no ads. Each
  // reason for having no ads is logged once.
  HouseAds(std::optional<HouseAdsConfig> config, Log log);
  ~HouseAds() override;
  HouseAds(const HouseAds&) = delete;
  HouseAds& operator=(const HouseAds&) = delete;

  // The runtime to draw and time with. An init() that came first starts now. detach()
  // takes everything off the screen and cancels every timer; call it before the
  // runtime goes.
  void attach(Runtime& runtime);
  void detach();

  // Ads
  void init(std::function<void(const AdEvent&)> listener, const AdOptions& options) override;
  void load(const std::string& type) override;
  void show(const std::string& type, const AdShowOptions& options) override;
  void hide() override;
  bool canShow(const std::string& type, const std::string& placement = "") override;
  bool isShowingFullScreen() override { return fullScreen_ != nullptr; }

  bool isInitialised() const { return initialised_; }
  bool isBannerShown() const { return banner_ != nullptr; }
  // The creative on the screen (banner or full screen), "" for none.
  std::string bannerCreative() const { return bannerFile_; }
  std::string fullScreenCreative() const;

  // Whether the key may name this service: hexadecimal digits, 16 to 128 of them.
  static bool isValidAppKey(const std::string& key);

 private:
  enum class LoadState { idle, loading, ready, failed };
  struct TypeState {
    LoadState state = LoadState::idle;
    std::size_t nextCreative = 0;
    TimerHandle timer{};  // the load in progress or the next try
    bool retryWhenFree = false;  // a retry fell due while a full-screen ad was up
  };
  struct FullScreen;

  void start();
  void emit(AdEvent event);
  TimerHandle after(double ms, std::function<void()> fn);
  void startLoad(const std::string& type);
  void finishLoad(const std::string& type);
  std::string takeCreative(const std::string& type);
  void showBanner();
  void removeBanner();
  void present(const std::string& type);
  void tick();
  void close();
  bool onKey(const KeyEvent& event);
  void onSystem(SystemEventType type);
  std::shared_ptr<DisplayObject> picture(Group* parent, const std::string& file, double width, double height);
  void logOnce(const std::string& line);

  std::optional<HouseAdsConfig> config_;
  Log log_;
  std::set<std::string> logged_;
  Runtime* runtime_ = nullptr;
  std::shared_ptr<Group> layer_;
  ListenerId systemListener_ = 0;
  std::vector<TimerHandle> timers_;

  bool initRequested_ = false;
  bool started_ = false;
  bool initialised_ = false;
  std::function<void(const AdEvent&)> listener_;
  AdOptions options_;
  std::map<std::string, TypeState> types_;
  std::mt19937_64 rng_;

  bool bannerWanted_ = false;
  AdAlign bannerAlign_ = AdAlign::bottom;
  std::shared_ptr<Group> banner_;
  std::string bannerFile_;

  std::unique_ptr<FullScreen> fullScreen_;
};

}  // namespace dn7::platform::houseads

/*
 * Connects the game's ad channel to the platform's ad service and settles the callback of a show
 * request. Messages enter through adListener, which initialises the service if that is still due
 * and forwards the request; the service answers later through onAdEvent. At most one callback is
 * pending at a time, and checkGiftOwed hands it the outcome after a delay. If no ad can be shown,
 * the callback still gets true. Once game_.isExiting is set, new messages and service events are
 * ignored.
 */
#include "game/ads/ad_class.h"

#include <variant>

namespace dn7::game {

namespace {
// Merges several lambdas into one callable for std::visit, which picks the overload by the type
// held. A message type without a matching lambda fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the compiler deduce the lambda types from the braces, as they cannot be written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// These strings are used both in calls to the service and in comparisons with the type of its
// events, so the two sides must agree.
constexpr const char* kBanner = "banner";
constexpr const char* kInterstitial = "interstitial";
constexpr const char* kRewardedVideo = "rewardedVideo";

// The event as a record, with the fields the service filled in.
nlohmann::json eventRecord(const platform::AdEvent& e) {
  nlohmann::json r = nlohmann::json::object();
  r["phase"] = e.phase;
  if (!e.type.empty()) r["type"] = e.type;
  r["isError"] = e.isError;
  if (!e.provider.empty()) r["provider"] = e.provider;
  if (!e.response.empty()) r["response"] = e.response;
  // An event with data but no known outcome gives an empty "data" object, which keeps it distinct
  // from an event without data.
  if (e.data) {
    nlohmann::json data = nlohmann::json::object();
    if (e.data->finished) data["finished"] = *e.data->finished;
    r["data"] = std::move(data);
  }
  return r;
}

// One event as a block of its own in the console, framed by dashed lines and named by
// the provider, so the on-screen log can colour it as a whole.
void printEvent(Game& game, const platform::AdEvent& e) {
  const std::string dashes(50, '-');
  game.print(" ");
  game.print(" ");
  game.print(dashes);
  game.print("-- " + e.provider + " START AD LISTENER");
  game.print(dashes);
  game.print(eventRecord(e));
  game.print(dashes);
  game.print("-- " + e.provider + " END AD LISTENER");
  game.print(dashes);
  game.print(" ");
  game.print(" ");
}
}  // namespace

// self_ is a shared cell holding this object's address. The service's callback keeps only a weak
// reference to it, so an event arriving after destruction finds nothing to call.
AdClass::AdClass(Game& game) : game_(game), self_(std::make_shared<AdClass*>(this)) {
  channels::listen<channels::AdListener>(game_.runtime.dispatcher(),
                                         [this](const channels::Message<channels::AdListener>& m) {
                                           return adListener(m);
                                         });
  systemListener_ = game_.runtime.addSystemListener([this](platform::SystemEventType t) { onSystemEvent(t); });
}

// The cell is cleared first, so even a callback that has already locked it sees null. The
// listeners and timers capture this and must be removed before the members go.
AdClass::~AdClass() {
  *self_ = nullptr;
  channels::unlisten<channels::AdListener>(game_.runtime.dispatcher());
  game_.runtime.removeListener(systemListener_);
  for (platform::TimerHandle t : timers_) game_.runtime.timers().cancel(t);
}

// Null in the simulator, and also when the runtime has no ad service; callers handle both as "no
// ads".
platform::Ads* AdClass::service() const {
  if (game_.isSimulator) return nullptr;
  return game_.runtime.services().ads;
}

bool AdClass::canShow(const std::string& type, const std::string& placement) const {
  platform::Ads* ads = service();
  return ads && ads->canShow(type, placement);
}

// Handles of timers that have already fired are dropped on each call, so the list does not grow
// over a long session. The rest are kept for the destructor to cancel.
void AdClass::later(double ms, std::function<void()> fn) {
  std::erase_if(timers_, [this](platform::TimerHandle t) { return !game_.runtime.timers().isPending(t); });
  timers_.push_back(game_.runtime.timers().performWithDelay(ms, [fn = std::move(fn)](const platform::TimerEvent&) {
    fn();
  }));
}

void AdClass::record(const std::string& field, const std::string& value) {
  channels::countly::RecordEvent event;
  event.params.key = kEventKey;
  event.params.count = 1;
  event.params.segmentation = channels::Segmentation{{field, value}};
  channels::send(game_.runtime.dispatcher(), std::move(event));
}

// --- the channel ---------------------------------------------------------------------

std::any AdClass::adListener(const channels::Message<channels::AdListener>& event) {
  using channels::AdType;
  namespace ad = channels::ad;
  if (game_.isExiting) return {};
  if (!initialised_) init();
  // A new callback replaces one still waiting, which is then never called. The higher number makes
  // any settlement already scheduled for the old request void. A show without a callback, such as
  // the automatic banner, leaves the pending one alone.
  if (const auto* show = std::get_if<ad::Show>(&event); show && show->onComplete) {
    pending_ = show->onComplete;
    ++pendingRequest_;
  }
  // Every record of the channel carries its intent and an ad type, so the "neither"
  // case of a loose record cannot arise here.
  const bool simulator = game_.isSimulator;
  // The type inside the std::any is part of the contract: bool for the two availability questions,
  // int for the two totals, empty for the rest. A caller casting to another type would fail.
  return std::visit(
      Overloaded{
          [&](const ad::IsVideoAvailable&) -> std::any { return simulator || canShow(kRewardedVideo, kVideoPlacement); },
          [&](const ad::IsInterstitialAvailable&) -> std::any { return simulator || canShow(kInterstitial); },
          [&](const ad::Show& s) -> std::any {
            const std::string placement = s.placement.value_or("");
            switch (s.adType) {
              case AdType::banner:
                if (platform::Ads* ads = service()) ads->show(kBanner, {.yAlign = platform::AdAlign::bottom});
                break;
              case AdType::inter: showInterstitial(placement); break;
              case AdType::video: showVideo(placement); break;
              default: break;  // "show" with "interstitial" or "nil" does nothing
            }
            return {};
          },
          [&](const ad::Hide& h) -> std::any {
            if (h.adType == AdType::banner) {
              if (platform::Ads* ads = service()) ads->hide();
            }
            return {};
          },
          [&](const ad::TotalVideosAvailable&) -> std::any {
            // The conditional applies to the whole "or", so the simulator answers 1, as does a
            // video that is ready; otherwise the answer is 0.
            return simulator || canShow(kRewardedVideo, kVideoPlacement) ? 1 : 0;
          },
          [&](const ad::TotalIntersAvailable&) -> std::any { return simulator || canShow(kInterstitial) ? 1 : 0; },
          // Initialisation was attempted above already, if it was still due.
          [&](const ad::Init&) -> std::any { return {}; },
      },
      event);
}

// --- initialisation ---------------------------------------------------------------------

void AdClass::init() {
  // initialised_ turns true only with the service's "init" event, not when this call returns.
  if (game_.isExiting || initialised_) return;
  platform::Ads* ads = service();
  if (!ads) return;
  platform::Device* device = game_.runtime.services().device;
  // Without a device service the Android codes are used.
  const bool ios = device && device->facts().platformName == "ios";
  const AdCode& code = ios ? game_.gameConfigs.adCodes.ios : game_.gameConfigs.adCodes.android;
  const nlohmann::json& table = game_.deviceTable;
  const auto testAds = table.is_object() ? table.find("areTestAdsRunning") : table.end();
  // Test ads need a configured debug name, that same name as the current user and a flag that is
  // really the boolean true. The first check stops an empty user name from matching an empty
  // setting.
  const bool testMode = !game_.settings.debugUserName.empty() &&
                        game_.stateManager.get(gameKeys::username) == game_.settings.debugUserName &&
                        testAds != table.end() && testAds->is_boolean() && testAds->get<bool>();
  std::weak_ptr<AdClass*> self = self_;
  ads->init(
      [self](const platform::AdEvent& e) {
        if (auto alive = self.lock(); alive && *alive) (*alive)->onAdEvent(e);
      },
      platform::AdOptions{.appKey = code.mediator.appKey,
                          .adTypes = {kBanner, kInterstitial, kRewardedVideo},
                          .bannerAnimation = true,
                          .testMode = testMode,
                          .smartBanners = true,
                          .hasUserConsent = true,
                          .disabledNetworks = game_.settings.disabledAdNetworks});
}

// --- full-screen requests ---------------------------------------------------------------

void AdClass::checkGiftOwed(std::optional<bool> didFinishAd) {
  // The outcome belongs to the request pending now: one that replaces it within the
  // delay waits for an outcome of its own instead of taking this one.
  later(kCompletionDelayMs, [this, finished = didFinishAd.value_or(true), request = pendingRequest_] {
    // If a settlement is scheduled for request 3 and a new callback makes the number 4 before the
    // delay ends, 3 != 4 and nothing is called. Two outcomes for the same request are harmless
    // too: the first empties pending_ and the second stops here.
    if (!pending_ || request != pendingRequest_) return;
    // Taken first: the callback may make a new request with a callback of its own.
    auto callback = std::move(pending_);
    // A moved-from std::function is not guaranteed to be empty, so it is cleared explicitly.
    pending_ = nullptr;
    callback(finished);
  });
}

void AdClass::showInterstitial(const std::string& placement) {
  if (game_.isExiting) return;
  platform::Ads* ads = service();
  // With no service, or with the fake player active, no ad is shown and the request is settled as
  // finished.
  if (!ads || session::isOn(game_.runtime.scenes(), session::fakePlayerActive)) {
    checkGiftOwed(true);
    return;
  }
  if (ads->canShow(kInterstitial, placement)) {
    ads->show(kInterstitial, {.placement = placement});
  } else {
    checkGiftOwed(true);
  }
}

// A video is always requested under kVideoPlacement; the caller's placement matters only for the
// interstitial tried when no video is ready. If that cannot show either, the callback gets true.
void AdClass::showVideo(const std::string& placement) {
  if (game_.isExiting) return;
  platform::Ads* ads = service();
  if (!ads || session::isOn(game_.runtime.scenes(), session::fakePlayerActive)) {
    checkGiftOwed(true);
    return;
  }
  if (ads->canShow(kRewardedVideo, kVideoPlacement)) {
    ads->show(kRewardedVideo, {.placement = kVideoPlacement});
  } else {
    showInterstitial(placement);
  }
}

// --- service and system events ---------------------------------------------------------

void AdClass::onAdEvent(const platform::AdEvent& e) {
  if (game_.isExiting) return;
  printEvent(game_, e);
  // The phase decides first: isError counts only for a phase that none of the earlier branches
  // handles.
  const std::string& phase = e.phase;
  const bool banner = e.type == kBanner;
  if (phase == "init") {
    initialised_ = true;
    // Sent through the channel, so the banner takes the same route through adListener as any other
    // request.
    later(kBannerAfterInitMs, [this] {
      channels::send(game_.runtime.dispatcher(), channels::ad::Show{.adType = channels::AdType::banner});
    });
  } else if (phase == "loaded") {
    // cached by the service
  } else if (phase == "displayed" || phase == "playbackBegan") {
    if (!banner) {
      fullScreenAdOpen_ = true;
      record("adShown", e.provider + " - " + e.type);
    }
  } else if (phase == "clicked") {
    game_.stateManager.set(gameKeys::adClicks, game_.stateManager.get(gameKeys::adClicks) + 1);
  } else if (phase == "playbackEnded") {
    // the close that follows tells how it ended
  } else if (phase == "closed" || phase == "hidden") {
    fullScreenAdOpen_ = false;
    if (banner) return;
    // An empty optional does not equal false, so only an explicit false counts as unfinished; an
    // unknown outcome goes on as completed.
    if (e.data && e.data->finished == false) {
      checkGiftOwed(false);
      return;
    }
    // A close without data still settles the request with true but is not added to the completed
    // count.
    if (e.data) game_.stateManager.set(gameKeys::adsCompleted, game_.stateManager.get(gameKeys::adsCompleted) + 1);
    checkGiftOwed(true);
  } else if (phase == "failed" || e.isError) {
    const std::string text = e.response.empty() ? "No error given" : e.response;
    // For provider "p", type "banner" and no response the text is "p(banner) - No error given";
    // without a type it is "p - No error given".
    record("errors", e.type.empty() ? e.provider + " - " + text : e.provider + "(" + e.type + ") - " + text);
    // A failed video settles the request with true, so the waiting callback is not left hanging.
    if (e.type == kRewardedVideo) checkGiftOwed(true);
  }
}

void AdClass::onSystemEvent(platform::SystemEventType type) {
  if (type == platform::SystemEventType::applicationExit) {
    // The flag is what makes adListener, onAdEvent and the show methods return early from here on.
    game_.isExiting = true;
    return;
  }
  if (type != platform::SystemEventType::applicationResume) return;
  // The delay gives a close event that comes with the resume time to arrive; it clears
  // fullScreenAdOpen_, and the check then does nothing.
  later(kResumeCheckMs, [this] {
    if (!fullScreenAdOpen_) return;
    // An ad the service still shows has simply not closed yet; only one that is gone
    // without a word (a black screen) is settled here.
    if (platform::Ads* ads = service(); ads && ads->isShowingFullScreen()) return;
    // The callback runs kCompletionDelayMs after this check, not at once. If a late close event
    // also settles the same request, only the first settlement reaches the callback.
    checkGiftOwed(true);
    record("errors", "Ad showed black sceen");
    fullScreenAdOpen_ = false;
  });
}

}  // namespace dn7::game

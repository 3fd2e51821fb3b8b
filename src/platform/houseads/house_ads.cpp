/*
 * Plays full-screen and banner ads from a configured list of pictures on a runtime's display,
 * imitating the timing and events of an ad network. Control runs on the runtime's timers: init
 * leads to a delayed start, which loads the wanted types, and a load ends ready or failed
 * according to a seeded random draw. Showing a full-screen ad uses up its ready state, and closing
 * it begins the next load. Both init() and attach() are needed, in either order, before anything
 * loads. Callbacks capture this object, so the runtime must still be alive when detach() or the
 * destructor runs.
 */
#include "platform/houseads/house_ads.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/font_aliases.h"

namespace dn7::platform::houseads {

namespace {
constexpr double kTickMs = 100;          // countdown and progress refresh
constexpr double kBannerSlideMs = 300;   // the banner's animation
constexpr double kCloseRadius = 20;
constexpr double kCloseMargin = 14;
// Pausing, resuming and cancelling the picture's zoom all find it by this tag, so the transition
// has to be started with the same one.
constexpr const char* kVideoTag = "houseAdsVideo";
// start() begins the loads in this order, skipping types left out of a non-empty adTypes.
constexpr const char* kTypes[] = {"banner", "interstitial", "rewardedVideo"};

const Color kWhite{1, 1, 1, 1};
}  // namespace

// A full-screen ad on the screen. Its time runs only while the app runs: a suspend
// stops the clock, the ticker and the picture's slow zoom.
struct HouseAds::FullScreen {
  std::string type, file;
  std::shared_ptr<Group> group;
  std::shared_ptr<DisplayObject> picture;
  std::shared_ptr<Group> closeButton;
  std::shared_ptr<Group> closeCross;
  std::shared_ptr<Text> countdown;  // the video's "Reward in 12 s", the interstitial's seconds
  std::shared_ptr<Rect> progress;   // the video's bar along the bottom
  double lengthMs = 0;              // the video's length, the interstitial's wait for its close
  double startedAt = 0;             // runtime ms
  // Total of the finished pauses only; a pause still under way is held in pausedAt and is added on
  // resume.
  double pausedFor = 0;
  std::optional<double> pausedAt;
  TimerHandle ticker{};
  ListenerId keyListener = 0;
  bool ended = false;  // the video ran to its end; the interstitial may be closed

  // While paused, the moment of pausing stands in for now, so the result stays still. Started at
  // 1000, paused at 4000 and resumed at 9000, the ad has run 3000 ms throughout the pause; at
  // 10000 it has run 10000 - 1000 - 5000 = 4000 ms.
  double elapsed(double now) const { return pausedAt.value_or(now) - startedAt - pausedFor; }
};

// The seed is read from config_, not from the moved-from parameter, so config_ must be declared
// before rng_ in the class. The same seed gives the same sequence of fills and failures.
HouseAds::HouseAds(std::optional<HouseAdsConfig> config, Log log)
    : config_(std::move(config)), log_(std::move(log)), rng_(config_ ? config_->seed : 0) {}

HouseAds::~HouseAds() { detach(); }

// Accepts upper and lower case digits. The unsigned char parameter matters: std::isxdigit has
// undefined behaviour for negative values, which a plain char can hold for bytes above 127.
bool HouseAds::isValidAppKey(const std::string& key) {
  if (key.size() < 16 || key.size() > 128) return false;
  return std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The set of lines already seen lasts as long as this object, so a line is not repeated after a
// detach and a new attach.
void HouseAds::logOnce(const std::string& line) {
  if (!logged_.insert(line).second) return;
  if (log_) log_(line);
}

// An init() that came before the runtime was there is carried out here. Attaching while already
// attached first clears away everything tied to the old runtime.
void HouseAds::attach(Runtime& runtime) {
  if (runtime_) detach();
  runtime_ = &runtime;
  layer_ = runtime.display().newGroup(nullptr);
  layer_->name = kLayerName;
  systemListener_ = runtime.addSystemListener([this](SystemEventType type) { onSystem(type); });
  if (initRequested_) start();
}

// Ends everything bound to the runtime, including events queued by emit() but not yet delivered.
// initRequested_, the listener, the options and bannerWanted_ are kept, so a later attach()
// initialises again and a banner asked for earlier comes back once loaded. Clearing types_ also
// sends each type back to its first creative, while rng_ carries on from where it was.
void HouseAds::detach() {
  if (!runtime_) return;
  if (fullScreen_ && fullScreen_->keyListener) runtime_->removeListener(fullScreen_->keyListener);
  runtime_->transitions().cancel(std::string(kVideoTag));
  // These timers call back into this object, so none may be left to fire after the detach.
  for (TimerHandle t : timers_) runtime_->timers().cancel(t);
  timers_.clear();
  runtime_->removeListener(systemListener_);
  if (layer_) layer_->removeSelf();
  layer_.reset();
  fullScreen_.reset();
  banner_.reset();
  bannerFile_.clear();
  types_.clear();
  started_ = initialised_ = false;
  runtime_ = nullptr;
}

// Timers started here are recorded in timers_ so that detach() can cancel them. A negative delay
// counts as zero.
TimerHandle HouseAds::after(double ms, std::function<void()> fn) {
  // Finished handles are swept out only once more than 64 have gathered, which keeps the list
  // short without a search on each call.
  if (timers_.size() > 64) {
    std::erase_if(timers_, [this](TimerHandle t) { return !runtime_->timers().isPending(t); });
  }
  TimerHandle t = runtime_->timers().performWithDelay(std::max(0.0, ms), [fn = std::move(fn)](const TimerEvent&) { fn(); });
  timers_.push_back(t);
  return t;
}

// Delivery goes through a timer, so the listener does not run in the middle of show(), close() or
// tick() and may call back into this object freely. The listener is looked up on delivery: one
// replaced in the meantime does not get the event, the new one does.
void HouseAds::emit(AdEvent event) {
  if (!runtime_) return;
  event.provider = kProvider;
  after(0, [this, event] {
    if (listener_) listener_(event);
  });
}

// --- initialisation and loading ---------------------------------------------------------

void HouseAds::init(std::function<void(const AdEvent&)> listener, const AdOptions& options) {
  if (!config_) return;  // the reason was logged when the settings were read
  if (!isValidAppKey(options.appKey)) {
    logOnce("houseads: the ad app key must be 16 to 128 hexadecimal digits; no ads are shown");
    return;
  }
  if (std::find(options.disabledNetworks.begin(), options.disabledNetworks.end(), kProvider) !=
      options.disabledNetworks.end()) {
    logOnce("houseads: \"houseads\" is among the disabled ad networks; no ads are shown");
    return;
  }
  // A second init while the first is under way only takes the newer listener.
  listener_ = std::move(listener);
  // The options are replaced as well. start() reads adTypes only when its delay has passed, so a
  // second init before then still changes which types are loaded.
  options_ = options;
  initRequested_ = true;
  if (runtime_ && !started_) start();
}

void HouseAds::start() {
  // Set before the delay, unlike initialised_, so that another init during the wait does not start
  // a second timer.
  started_ = true;
  after(config_->initDelayMs, [this] {
    initialised_ = true;
    // Called directly, since this already runs from a timer, and before the loads begin. A load
    // the listener starts here is not doubled, because startLoad() ignores a type that is loading.
    if (listener_) listener_(AdEvent{.phase = "init", .provider = kProvider});
    const std::vector<std::string>& wanted = options_.adTypes;
    for (const char* type : kTypes) {
      if (wanted.empty() || std::find(wanted.begin(), wanted.end(), type) != wanted.end()) startLoad(type);
    }
  });
}

void HouseAds::startLoad(const std::string& type) {
  const AdTypeConfig* c = config_ ? config_->forType(type) : nullptr;
  if (!c || !initialised_ || !runtime_) return;
  TypeState& s = types_[type];
  // A ready ad is kept until shown, so repeated requests cost no random draw.
  if (s.state == LoadState::loading || s.state == LoadState::ready) return;
  // The type may have failed and have a retry waiting; without this cancel the retry would still
  // fire and put a loading or ready type back to idle.
  runtime_->timers().cancel(s.timer);
  s.retryWhenFree = false;
  s.state = LoadState::loading;
  s.timer = after(c->loadDelayMs, [this, type] { finishLoad(type); });
}

void HouseAds::finishLoad(const std::string& type) {
  // startLoad() has already checked that this type is configured, so the pointer is not null.
  const AdTypeConfig& c = *config_->forType(type);
  TypeState& s = types_[type];
  // The top 53 bits as a fraction: the same draws with every standard library.
  const double draw = static_cast<double>(rng_() >> 11) * 0x1.0p-53;
  // The draw lies from 0 up to but not including 1, so a fillRate of 1 always fills and 0 never
  // does; at 0.25 a draw of 0.2 fills and 0.25 does not. It is taken even when there are no
  // creatives, so each finished load uses exactly one number of the sequence.
  if (!c.creatives.empty() && draw < c.fillRate) {
    s.state = LoadState::ready;
    emit({.phase = "loaded", .type = type});
    // Carries out a show("banner") that came before the banner was ready, unless hide() has
    // withdrawn it since.
    if (type == "banner" && bannerWanted_ && !banner_) showBanner();
    return;
  }
  s.state = LoadState::failed;
  emit({.phase = "failed", .type = type, .isError = true, .response = c.creatives.empty() ? "No creatives" : "No fill"});
  s.timer = after(config_->loadRetryMs, [this, type] {
    TypeState& t = types_[type];
    // No fetching behind a full-screen ad: the try waits for it to close.
    if (fullScreen_) {
      // The state stays failed; close() finds this flag and starts the load.
      t.retryWhenFree = true;
      return;
    }
    t.state = LoadState::idle;
    startLoad(type);
  });
}

void HouseAds::load(const std::string& type) {
  if (!initialised_ || !config_ || !config_->forType(type)) return;
  TypeState& s = types_[type];
  // Lets a caller try again at once instead of waiting for the retry timer, which startLoad() then
  // cancels.
  if (s.state == LoadState::failed) s.state = LoadState::idle;
  startLoad(type);
}

bool HouseAds::canShow(const std::string& type, const std::string&) {
  if (!initialised_) return false;
  auto it = types_.find(type);
  if (it == types_.end() || it->second.state != LoadState::ready) return false;
  // A banner can be shown beneath a full-screen ad, but only one full-screen ad can be up at a
  // time.
  return type == "banner" || !fullScreen_;
}

// Goes round the list in order: with three creatives the indices run 0, 1, 2, 0. The list must not
// be empty, or the remainder would divide by zero; only a type with creatives reaches the ready
// state that leads here.
std::string HouseAds::takeCreative(const std::string& type) {
  const std::vector<std::string>& list = config_->forType(type)->creatives;
  TypeState& s = types_[type];
  const std::string file = list[s.nextCreative % list.size()];
  s.nextCreative = (s.nextCreative + 1) % list.size();
  return file;
}

// A creative at its place; a plain panel when the picture cannot be read, so a build
// without its art still shows (and counts) the ad.
std::shared_ptr<DisplayObject> HouseAds::picture(Group* parent, const std::string& file, double width, double height) {
  Display& d = runtime_->display();
  if (auto image = d.newImageRect(parent, file, width, height)) return image;
  auto panel = d.newRect(parent, 0, 0, width, height);
  panel->fill = Paint::vertical({0.42f, 0.11f, 0.6f, 1}, {0.18f, 0.04f, 0.31f, 1});
  // The label shrinks with the ad: a height of 50 gives size 20, and from 70 upwards it stays at
  // 28.
  auto label = d.newText(parent, {.text = "Advertisement", .font = std::string(kSystemFontBold),
                                  .fontSize = std::min(28.0, height / 2.5)});
  label->align = TextAlign::center;
  label->name = "houseAdsPanelLabel";  // the caller puts it on the panel
  panel->name = "houseAdsPanel";
  return panel;
}

// --- banner -----------------------------------------------------------------------------

void HouseAds::show(const std::string& type, const AdShowOptions& options) {
  if (!runtime_) return;
  if (type == "banner") {
    // The wish is remembered even before init or a load has finished; finishLoad() acts on it.
    bannerWanted_ = true;
    bannerAlign_ = options.yAlign;
    if (banner_) return;
    auto it = types_.find(type);
    if (initialised_ && it != types_.end() && it->second.state == LoadState::ready) showBanner();
    return;  // otherwise it appears once it has loaded
  }
  if (!config_ || !config_->forType(type)) {
    emit({.phase = "failed", .type = type, .isError = true, .response = "Unknown ad type"});
    return;
  }
  // Tested before canShow(), which also refuses in this case, so that the event can name the real
  // reason.
  if (fullScreen_) {
    emit({.phase = "failed", .type = type, .isError = true, .response = "Another ad is on the screen"});
    return;
  }
  if (!canShow(type)) {
    emit({.phase = "failed", .type = type, .isError = true, .response = "No ad ready"});
    return;
  }
  present(type);
}

// The banner's state stays ready after showing, unlike that of a full-screen ad, so hide()
// followed by show() brings it back at once with the next creative.
void HouseAds::showBanner() {
  const double w = runtime_->config().contentWidth, h = runtime_->config().contentHeight;
  const double bh = config_->bannerHeight;
  bannerFile_ = takeCreative("banner");
  banner_ = runtime_->display().newGroup(layer_.get());
  banner_->toBack();  // under any full-screen ad
  banner_->name = kBannerName;
  // Positions are centres: with a content height of 480 and a banner of 50, the bottom banner sits
  // at 455 and the top one at 25.
  const double y = bannerAlign_ == AdAlign::bottom ? h - bh / 2 : bh / 2;
  auto pic = picture(banner_.get(), bannerFile_, w, bh);
  pic->x = w / 2;
  pic->y = y;
  if (auto label = banner_->findByName("houseAdsPanelLabel")) {
    label->x = w / 2;
    label->y = y;
  }
  pic->onTouch = [this](const TouchEvent& e) {
    if (e.phase == TouchPhase::ended) emit({.phase = "clicked", .type = "banner"});
    return true;
  };
  if (options_.bannerAnimation) {
    // The children already stand at their final places, so the group slides from one banner height
    // beyond its edge back to its own position.
    runtime_->transitions().from(banner_, {.time = kBannerSlideMs,
                                           .easing = Easing::outQuad,
                                           .y = bannerAlign_ == AdAlign::bottom ? bh : -bh});
  }
  layer_->toFront();
  emit({.phase = "displayed", .type = "banner"});
}

void HouseAds::removeBanner() {
  if (!banner_) return;
  // Cancelled first, since the slide may still be moving the group.
  runtime_->transitions().cancel(banner_.get());
  banner_->removeSelf();
  banner_.reset();
  bannerFile_.clear();
}

void HouseAds::hide() {
  bannerWanted_ = false;
  if (!banner_) return;
  removeBanner();
  emit({.phase = "hidden", .type = "banner"});
}

// --- full-screen ads --------------------------------------------------------------------

std::string HouseAds::fullScreenCreative() const { return fullScreen_ ? fullScreen_->file : ""; }

void HouseAds::present(const std::string& type) {
  Display& d = runtime_->display();
  const double w = runtime_->config().contentWidth, h = runtime_->config().contentHeight;
  const bool video = type == "rewardedVideo";
  // Makes canShow() false for this type until another load has succeeded.
  types_[type].state = LoadState::idle;  // used up by showing it

  auto fs = std::make_unique<FullScreen>();
  fs->type = type;
  fs->file = takeCreative(type);
  fs->group = d.newGroup(layer_.get());
  fs->group->name = kFullScreenName;
  fs->lengthMs = video ? config_->rewardedVideoLengthMs : config_->interstitialCloseAfterMs;
  fs->startedAt = runtime_->getTimer();

  // Nothing below the ad can be touched while it is up.
  auto backdrop = d.newRect(fs->group.get(), w / 2, h / 2, w, h);
  backdrop->fill = Paint::solid({0, 0, 0, 1});
  backdrop->onTouch = [](const TouchEvent&) { return true; };

  fs->picture = picture(fs->group.get(), fs->file, w, h);
  fs->picture->x = w / 2;
  fs->picture->y = h / 2;
  if (auto label = fs->group->findByName("houseAdsPanelLabel")) {
    label->x = w / 2;
    label->y = h / 2;
  }
  fs->picture->onTouch = [this, type](const TouchEvent& e) {
    if (e.phase == TouchPhase::ended) emit({.phase = "clicked", .type = type});
    return true;
  };
  if (video) {
    // Runs exactly as long as the video and is paused with it in onSystem().
    runtime_->transitions().to(fs->picture, {.time = fs->lengthMs, .xScale = 1.08, .yScale = 1.08, .tag = kVideoTag});
  }

  // The top band: the "Ad" mark, the video's countdown, the close button.
  auto band = d.newRect(fs->group.get(), w / 2, 34, w, 68);
  band->fill = Paint::vertical({0, 0, 0, 0.7f}, {0, 0, 0, 0});
  // A test ad says so, as a network's test creatives do.
  const double markWidth = options_.testMode ? 72 : 38;
  auto mark = d.newRoundedRect(fs->group.get(), 14 + markWidth / 2, 34, markWidth, 24, 6);
  mark->fill = Paint::solid({0.97f, 0.78f, 0.27f, 1});
  auto markText = d.newText(fs->group.get(), {.text = options_.testMode ? "Test ad" : "Ad",
                                              .font = std::string(kSystemFontBold), .fontSize = 15,
                                              .x = 14 + markWidth / 2, .y = 34});
  markText->align = TextAlign::center;
  markText->fill = Paint::solid({0.1f, 0.05f, 0.15f, 1});

  // Inset by the margin and the radius from the right edge: at a width of 320 the centre is at
  // 286.
  const double cx = w - kCloseMargin - kCloseRadius, cy = 34;
  fs->closeButton = d.newGroup(fs->group.get());
  fs->closeButton->name = kCloseName;
  auto disc = d.newCircle(fs->closeButton.get(), cx, cy, kCloseRadius);
  disc->fill = Paint::solid({0, 0, 0, 0.75f});
  disc->stroke = Paint::solid(kWhite);
  disc->strokeWidth = 2;
  disc->onTouch = [this](const TouchEvent& e) {
    // A video may be closed at any time, at the price of its reward; an interstitial only once its
    // wait is over.
    if (e.phase == TouchPhase::ended && fullScreen_ && (fullScreen_->ended || fullScreen_->type == "rewardedVideo"))
      close();
    return true;
  };
  fs->closeCross = d.newGroup(fs->closeButton.get());
  for (double angle : {45.0, -45.0}) {
    auto bar = d.newRect(fs->closeCross.get(), cx, cy, 20, 3);
    bar->fill = Paint::solid(kWhite);
    bar->rotation = angle;
  }

  if (video) {
    fs->countdown = d.newText(fs->group.get(), {.text = "", .font = std::string(kSystemFontBold), .fontSize = 18,
                                                .x = 14 + markWidth + 10, .y = 34});
    fs->countdown->anchorX = 0;
    fs->progress = d.newRect(fs->group.get(), 0, h - 3, 0, 6);
    // Anchored at its left end, the bar grows to the right from the screen's edge as tick() widens
    // it.
    fs->progress->anchorX = 0;
    fs->progress->fill = Paint::solid({0.97f, 0.78f, 0.27f, 1});
  } else {
    // Until it may be closed, the button shows the seconds left instead of its cross.
    fs->countdown = d.newText(fs->group.get(), {.text = "", .font = std::string(kSystemFontBold), .fontSize = 18,
                                                .x = cx, .y = cy});
    fs->countdown->align = TextAlign::center;
  }
  fs->countdown->name = kCountdownName;
  fs->countdown->fill = Paint::solid(kWhite);

  fs->keyListener = runtime_->addKeyListener([this](const KeyEvent& e) { return onKey(e); });
  // Must come before tick(), which works on fullScreen_ and would otherwise do nothing.
  fullScreen_ = std::move(fs);
  layer_->toFront();
  tick();
  // An ad with a length of zero has already ended in the first tick and needs no ticker.
  if (!fullScreen_->ended) {
    fullScreen_->ticker = runtime_->timers().performWithDelay(kTickMs, [this](const TimerEvent&) { tick(); }, 0);
    timers_.push_back(fullScreen_->ticker);
  }
  emit({.phase = "displayed", .type = type});
}

// Works from the elapsed time rather than by counting calls, so a late or missed tick does not
// shift the end. A video of 30000 ms at 12000 has its bar at 0.4 of the width and reads "Reward in
// 18 s".
void HouseAds::tick() {
  FullScreen* fs = fullScreen_.get();
  if (!fs || fs->ended) return;
  const double elapsed = fs->elapsed(runtime_->getTimer());
  const bool video = fs->type == "rewardedVideo";
  if (video) fs->progress->setWidth(runtime_->config().contentWidth * std::clamp(elapsed / fs->lengthMs, 0.0, 1.0));
  // The small allowance lets the ad end on this tick when rounding leaves the time a hair short of
  // the length.
  if (elapsed + 1e-6 >= fs->lengthMs) {
    fs->ended = true;
    runtime_->timers().cancel(fs->ticker);
    if (video) {
      fs->countdown->setText("Reward earned! Close to collect");
      emit({.phase = "playbackEnded", .type = fs->type});
    } else {
      fs->countdown->isVisible = false;
      fs->closeCross->isVisible = true;
    }
    return;
  }
  // Rounded up, so the count reaches 1 but not 0 before the end: 4900 ms left shows 5. The
  // subtraction keeps a rounding error just above 18 from showing as 19.
  const int seconds = static_cast<int>(std::ceil((fs->lengthMs - elapsed) / 1000 - 1e-9));
  if (video) {
    fs->countdown->setText("Reward in " + std::to_string(seconds) + " s");
  } else {
    fs->countdown->setText(std::to_string(seconds));
    fs->closeCross->isVisible = false;
  }
}

void HouseAds::close() {
  if (!fullScreen_) return;
  // Taken out of the member first, so canShow() and the retries see a free screen, while the local
  // pointer keeps the type and the ended flag for the event.
  std::unique_ptr<FullScreen> fs = std::move(fullScreen_);
  runtime_->timers().cancel(fs->ticker);
  runtime_->transitions().cancel(std::string(kVideoTag));
  runtime_->removeListener(fs->keyListener);
  fs->group->removeSelf();
  AdEvent closed{.phase = "closed", .type = fs->type};
  // finished tells the listener whether the reward was earned: true only if tick() saw the video
  // reach its end.
  if (fs->type == "rewardedVideo") closed.data = AdEventData{.finished = fs->ended};
  emit(closed);
  // Fetches the replacement at once, so that the next show has an ad ready as early as possible.
  startLoad(fs->type);
  for (auto& [type, s] : types_) {
    // Picks up retries that came due behind the ad; startLoad() clears the flag.
    if (s.retryWhenFree) {
      s.state = LoadState::idle;
      startLoad(type);
    }
  }
}

// The back key closes the ad when its close button would; it never reaches the game
// while an ad is up.
bool HouseAds::onKey(const KeyEvent& e) {
  if (e.keyName != "back") return false;
  // Acts on release only, but both phases are swallowed, as is a press during an interstitial's
  // wait.
  if (e.phase == KeyPhase::up && fullScreen_ && (fullScreen_->ended || fullScreen_->type == "rewardedVideo")) close();
  return true;
}

void HouseAds::onSystem(SystemEventType type) {
  FullScreen* fs = fullScreen_.get();
  if (!fs) return;
  const double now = runtime_->getTimer();
  // The pausedAt test makes a repeated suspend harmless: the first moment stands, and a resume
  // without a suspend changes nothing.
  if (type == SystemEventType::applicationSuspend && !fs->pausedAt) {
    fs->pausedAt = now;
    runtime_->timers().pause(fs->ticker);
    runtime_->transitions().pause(std::string(kVideoTag));
  } else if (type == SystemEventType::applicationResume && fs->pausedAt) {
    fs->pausedFor += now - *fs->pausedAt;
    fs->pausedAt.reset();
    runtime_->timers().resume(fs->ticker);
    runtime_->transitions().resume(std::string(kVideoTag));
  }
}

}  // namespace dn7::platform::houseads

// Recording fakes of the engine's services for the headless backend. Every fake keeps
// a log of what it was asked, answers from a script the test sets up, and delivers its
// callbacks on the event thread at a virtual time through a HeadlessClock.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/services.h"

namespace dn7::platform::headless {

// What the fakes need of the backend: the virtual clock and delayed delivery.
class HeadlessClock {
 public:
  virtual ~HeadlessClock() = default;
  virtual double now() const = 0;        // runtime milliseconds
  virtual double wallClock() const = 0;  // seconds since the epoch
  // Runs `fn` on the event thread `delayMs` of virtual time from now (0: at the next
  // delivery, never inside the call). Returns an id for cancel().
  virtual std::uint64_t after(double delayMs, std::function<void()> fn) = 0;
  virtual void cancel(std::uint64_t id) = 0;
};

// --- HTTP ------------------------------------------------------------------------------
class FakeHttp : public Http {
 public:
  explicit FakeHttp(HeadlessClock& clock) : clock_(clock) {}

  struct Logged {
    HttpRequestId id = 0;
    HttpRequest request;
    double time = 0;  // runtime ms when it was made
    bool cancelled = false;
    bool completed = false;
  };

  // Answers every request whose URL contains `urlPart` (and whose method is `method`,
  // when given) after `delayMs` of virtual time. The newest matching answer wins;
  // `times` > 0 uses an answer that many times only. Unanswered requests fail with
  // status -1 (no connection) at once.
  void answer(const std::string& urlPart, HttpResponse response, double delayMs = 0, int times = 0,
              const std::string& method = "");
  static HttpResponse ok(std::string body, int status = 200);
  static HttpResponse noConnection();

  HttpRequestId request(HttpRequest request, std::function<void(const HttpResponse&)> onComplete) override;
  void cancel(HttpRequestId id) override;

  const std::vector<Logged>& requests() const { return log_; }
  // Requests whose URL contains `urlPart`.
  std::vector<Logged> requestsTo(const std::string& urlPart) const;
  std::size_t pendingCount() const { return pending_.size(); }
  // Observer for the script runner: called for every request made.
  std::function<void(const Logged&)> onRequest;
  // Keeps only the latest requests in requests(), at least this many (0: all).
  std::size_t historyLimit = 0;

 private:
  struct Route {
    std::string urlPart, method;
    HttpResponse response;
    double delayMs;
    int remaining;  // <= 0 for ever
  };
  Logged* logged(HttpRequestId id);
  HeadlessClock& clock_;
  std::vector<Route> routes_;
  std::vector<Logged> log_;
  std::map<HttpRequestId, std::uint64_t> pending_;  // request -> clock delivery
  HttpRequestId nextId_ = 1;
};

// --- Audio -----------------------------------------------------------------------------
class FakeAudio : public Audio {
 public:
  explicit FakeAudio(HeadlessClock& clock) : clock_(clock) {}

  struct Played {
    SoundId sound = 0;
    std::string path;
    int channel = 0;
    int loops = 0;
    double time = 0;  // runtime ms
  };

  // Virtual length of a sound file (default 1000 ms for files not set).
  void setLength(const std::string& path, double milliseconds) { lengths_[path] = milliseconds; }
  double defaultLengthMs = 1000;
  // Files that fail to load.
  std::set<std::string> missing;

  SoundId loadSound(const std::string& path) override { return load(path, false); }
  SoundId loadStream(const std::string& path) override { return load(path, true); }
  void dispose(SoundId sound) override;
  int play(SoundId sound, const PlayOptions& options) override;
  bool isChannelPlaying(int channel) override;
  bool isChannelPaused(int channel) override;
  void stop(int channel) override;
  void pause(int channel) override;
  void resume(int channel) override;
  void setVolume(int channel, double volume) override;
  double getVolume(int channel) override;
  void seek(int channel, double milliseconds) override;
  void fadeOut(int channel, double milliseconds) override;
  void setMasterVolume(double volume) override;
  double masterVolume() override { return master_; }

  const std::vector<Played>& plays() const { return plays_; }
  // Paths played so far on `channel`, oldest first.
  std::vector<std::string> playedOn(int channel) const;
  // The path playing on a channel, "" when none.
  std::string playingOn(int channel) const;
  bool isLoaded(SoundId sound) const { return sounds_.count(sound) > 0; }
  // Keeps only the latest plays in plays(), at least this many (0: all).
  std::size_t historyLimit = 0;

 private:
  struct Sound {
    std::string path;
    bool stream;
  };
  struct Channel {
    SoundId sound = 0;
    bool active = false;
    bool paused = false;
    double volume = 1;
    int loops = 0;
    double startedAt = 0;  // runtime ms when the current pass began (shifted by pauses and seeks)
    double remainingWhenPaused = 0;
    double pausedAt = 0;  // runtime ms when paused
    std::uint64_t endTimer = 0;
    std::function<void(bool)> onComplete;
  };
  SoundId load(const std::string& path, bool stream);
  double lengthOf(SoundId sound) const;
  void scheduleEnd(int channel, double inMs);
  void finish(int channel, bool completed);
  Channel* channel(int n) { return n >= 1 && n <= kAudioChannels ? &channels_[n - 1] : nullptr; }

  HeadlessClock& clock_;
  std::map<std::string, double> lengths_;
  std::map<SoundId, Sound> sounds_;
  SoundId nextSound_ = 1;
  Channel channels_[kAudioChannels];
  std::vector<Played> plays_;
  double master_ = 1;
};

// --- Notifications -----------------------------------------------------------------
class FakeNotifications : public Notifications {
 public:
  explicit FakeNotifications(HeadlessClock& clock) : clock_(clock) {}
  struct Scheduled {
    std::uint64_t id = 0;
    double seconds = 0;
    std::string alertText;
    double wallClockDue = 0;  // seconds since the epoch
  };
  std::uint64_t schedule(double seconds, const std::string& alertText) override;
  void cancelAll() override;

  const std::vector<Scheduled>& pending() const { return pending_; }
  const std::vector<Scheduled>& history() const { return history_; }
  int cancelAllCalls = 0;
  std::function<void(const Scheduled&)> onSchedule;
  // Keeps only the latest in history(), at least this many (0: all).
  std::size_t historyLimit = 0;

 private:
  HeadlessClock& clock_;
  std::vector<Scheduled> pending_, history_;
  std::uint64_t nextId_ = 1;
};

// --- Alerts ----------------------------------------------------------------------------
class FakeAlerts : public Alerts {
 public:
  explicit FakeAlerts(HeadlessClock& clock) : clock_(clock) {}
  struct Shown {
    std::string title, message;
    std::vector<std::string> buttons;
    std::optional<int> answer;  // set once answered
  };
  void show(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
            std::function<void(int)> onAnswer) override;

  // The next alerts shown are answered with these button indexes, in order.
  void scriptAnswers(std::vector<int> answers);
  // Answers the oldest unanswered alert; false when there is none.
  bool answer(int buttonIndex);
  const std::vector<Shown>& shown() const { return shown_; }
  std::size_t unansweredCount() const { return waiting_.size(); }
  std::function<void(const Shown&)> onShow;

 private:
  void deliver(std::size_t index, int buttonIndex, std::function<void(int)> onAnswer);
  HeadlessClock& clock_;
  std::vector<Shown> shown_;
  std::vector<int> scripted_;
  struct Waiting {
    std::size_t index;
    std::function<void(int)> onAnswer;
  };
  std::vector<Waiting> waiting_;
};

// --- Web popup, browser, store -------------------------------------------------------
class FakeWebPopup : public WebPopup {
 public:
  explicit FakeWebPopup(HeadlessClock& clock) : clock_(clock) {}
  struct Shown {
    std::string url;
    WebPopupOptions options;
    double time = 0;  // runtime ms
  };
  // Records the popup and offers its first address to the hook at the next delivery,
  // as a real page would after it opened.
  void show(const std::string& url, const WebPopupOptions& options, std::function<bool(const std::string&)> beforeLoad,
            std::function<void(const WebPopupError&)> onError) override;
  void close() override;
  bool isOpen() override { return open_; }

  // The page asks to load `url` (a link followed, a redirect): the hook is asked at
  // the next delivery and the address loads if it agrees. Nothing when closed.
  void navigate(const std::string& url);
  // The page's current load fails with `message`, reported at the next delivery.
  void fail(const std::string& message);
  // Every later load fails at once with this message (a device offline); "" loads.
  std::string failLoadsWith;

  const std::vector<Shown>& shown() const { return shown_; }
  const std::vector<std::string>& askedUrls() const { return asked_; }   // offered to beforeLoad
  const std::vector<std::string>& loadedUrls() const { return loaded_; }  // allowed and loaded
  const std::string& currentUrl() const { return current_; }              // "" before the first load
  int closeCount = 0;
  // Observers for the script runner.
  std::function<void(const Shown&)> onShow;
  std::function<void(const std::string& url, bool allowed)> onLoad;
  std::function<void(const WebPopupError&)> onFail;
  std::function<void()> onClose;

 private:
  void offer(const std::string& url);
  void report(WebPopupError error);
  HeadlessClock& clock_;
  bool open_ = false;
  std::uint64_t generation_ = 0;  // a delivery for an earlier popup is dropped
  std::function<bool(const std::string&)> beforeLoad_;
  std::function<void(const WebPopupError&)> onError_;
  std::vector<Shown> shown_;
  std::vector<std::string> asked_, loaded_;
  std::string current_;
};

// The keyboard: whether it is shown and what it was last asked for.
class FakeKeyboard : public Keyboard {
 public:
  void show(const KeyboardRequest& request) override;
  void hide() override;
  bool shown = false;
  KeyboardRequest lastRequest;
  int shows = 0, hides = 0;
  std::function<void(bool shown)> onChange;  // for the script runner
};

class FakeBrowser : public Browser {
 public:
  bool openUrl(const std::string& url) override {
    opened.push_back(url);
    return succeeds;
  }
  std::vector<std::string> opened;
  bool succeeds = true;
};

// Screen captures: how many were asked; each is answered with `answer` (nothing: the
// capture fails). `onCapture` hears the path given (the headless app gives it the
// content's size, so the picture can be shown).
class FakeScreenCapture : public ScreenCapture {
 public:
  std::optional<std::string> captureScreen() override {
    ++captures;
    if (answer && onCapture) onCapture(*answer);
    return answer;
  }
  std::optional<std::string> answer = std::string("/captures/screenshot-1.png");
  int captures = 0;
  std::function<void(const std::string& path)> onCapture;
};

class FakeStore : public Store {
 public:
  void showRatingPopup() override { ++ratingPopups; }
  int ratingPopups = 0;
};

// --- Device ------------------------------------------------------------------------
class FakeDevice : public Device {
 public:
  FakeDevice();
  const DeviceFacts& facts() override { return deviceFacts; }
  MemoryReading memory() override { return memoryReading; }
  std::string timeZoneAbbreviation() override { return timeZone; }
  NetworkStatus networkStatus() override { return network; }
  double batteryLevel() override { return battery; }
  double freeStorageMb() override { return storageMb; }
  double totalStorageMb() override { return totalMb; }
  void keepScreenAwake(bool awake) override { screenAwake = awake; }
  void setStatusBarHidden(bool hidden) override { statusBarHidden = hidden; }

  DeviceFacts deviceFacts;
  MemoryReading memoryReading{12.5, 65536, 20480};
  std::string timeZone = "UTC";
  NetworkStatus network = NetworkStatus::wifi;
  double battery = 1;
  double storageMb = 4096;
  double totalMb = 16384;
  bool screenAwake = false;
  bool statusBarHidden = false;
};

// --- Advertising id and permissions -------------------------------------------------------
// No tracking and no id unless a test sets them (so the device id is the account id).
class FakeAdvertisingId : public AdvertisingId {
 public:
  bool isTrackingEnabled() override { return trackingEnabled; }
  std::optional<std::string> advertisingId() override { return id; }
  bool trackingEnabled = false;
  std::optional<std::string> id;
};

// Records every request; answers `answer` at once, or holds the answers while `hold`
// is set until answerPending(), which delivers them on the event thread (at the next
// delivery, like a system dialog answered).
class FakePermissions : public Permissions {
 public:
  explicit FakePermissions(HeadlessClock& clock) : clock_(clock) {}
  void request(const PermissionRequest& request, std::function<void(bool granted)> onAnswer) override;
  void answerPending(bool granted);
  std::size_t pendingCount() const { return pending_.size(); }
  std::vector<PermissionRequest> requests;
  bool answer = true;
  bool hold = false;

 private:
  HeadlessClock& clock_;
  std::vector<std::function<void(bool)>> pending_;
};

// --- Ads -------------------------------------------------------------------------------
// A scripted mediation service. init() answers "init" at the next delivery (unless
// `answersInit` is off); show() of a ready type answers "displayed", of any other
// "failed"; everything after that (closes, clicks, late loads) is the test's or the
// script's to say through emit().
class FakeAds : public Ads {
 public:
  explicit FakeAds(HeadlessClock& clock) : clock_(clock) {}
  struct Shown {
    std::string type, placement;
    AdAlign yAlign = AdAlign::bottom;
    bool wasLoaded = false;
  };
  // Every call the game made: "init", "load", "show" or "hide", with its type and
  // placement where it has them.
  struct Request {
    std::string call, type, placement;
  };

  void init(std::function<void(const AdEvent&)> listener, const AdOptions& options) override;
  void load(const std::string& type) override;
  void show(const std::string& type, const AdShowOptions& options) override;
  void hide() override;
  bool canShow(const std::string& type, const std::string& placement = "") override;
  // Follows the events delivered: a full-screen "displayed" or "playbackBegan" puts
  // an ad on the screen, a full-screen "closed" or "hidden" takes it off.
  bool isShowingFullScreen() override { return onScreen_; }

  // Scripted availability: an available type is ready to show now and its loads
  // succeed; an unavailable one fails to load and to show.
  void setAvailable(const std::string& type, bool available);
  // Delivers an event to the listener as the mediation service would. A "loaded"
  // event makes its type available, a "failed" one unavailable.
  void emit(AdEvent event, double delayMs = 0);
  // The ad on the screen goes away without a word (a black screen after a crash of
  // the ad's own view): no event, and the service no longer reports it.
  void vanish() { onScreen_ = false; }

  bool answersInit = true;
  bool initialised() const { return listener_ != nullptr; }
  int initCalls() const { return initCalls_; }
  const AdOptions& options() const { return options_; }
  const std::vector<std::string>& loads() const { return loads_; }
  const std::vector<Shown>& shows() const { return shows_; }
  const std::vector<Request>& requests() const { return requests_; }
  int hides = 0;
  std::string provider = "fake";
  // Observer for the script runner: called for every request made.
  std::function<void(const Request&)> onRequest;
  // Keeps only the latest in loads(), shows() and requests(), at least this many (0: all).
  std::size_t historyLimit = 0;

 private:
  void record(Request request);
  HeadlessClock& clock_;
  std::function<void(const AdEvent&)> listener_;
  AdOptions options_;
  std::map<std::string, bool> available_;
  std::set<std::string> loaded_;
  std::vector<std::string> loads_;
  std::vector<Shown> shows_;
  std::vector<Request> requests_;
  int initCalls_ = 0;
  bool onScreen_ = false;
};

}  // namespace dn7::platform::headless

/*
 * Simulates network, sound, notifications, dialogs, permissions and ads without touching real
 * services. Tests set answers, flags and hooks beforehand, then read the recorded histories. HTTP
 * answers, sound ends, alert answers, popup loads and ad events are posted through clock_, so the
 * passing of its time drives them; a permission request that is not held is answered inside the
 * call itself. State is generally updated before a callback runs, so a callback can call back into
 * the same service.
 */
#include "platform/headless/fake_services.h"

#include <algorithm>
#include <cmath>

namespace dn7::platform::headless {
namespace {

// Keeps at least `limit` of the latest records (0: all of them): once twice as many
// have gathered the older ones go, so trimming costs nothing per record on average.
template <class V>
void trimHistory(V& records, std::size_t limit) {
  // With a limit of 100 nothing happens up to 199 records; at 200 the oldest 100 are erased.
  // Erasing moves the rest, so do not keep a reference to a record across a trim.
  if (limit == 0 || records.size() < 2 * limit) return;
  records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(records.size() - limit));
}

}  // namespace

// --- HTTP ------------------------------------------------------------------------------

void FakeHttp::answer(const std::string& urlPart, HttpResponse response, double delayMs, int times,
                      const std::string& method) {
  // Routes are appended and request() searches from the end, so a later route overrides an earlier
  // one that matches the same request. A count of 0 or less is never decreased, so such a route
  // does not run out.
  routes_.push_back(Route{urlPart, method, std::move(response), std::max(0.0, delayMs), times});
}

HttpResponse FakeHttp::ok(std::string body, int status) {
  HttpResponse r;
  r.status = status;
  r.isError = false;
  r.body = std::move(body);
  return r;
}

HttpResponse FakeHttp::noConnection() {
  HttpResponse r;
  r.status = -1;
  r.isError = true;
  r.errorMessage = "no connection";
  return r;
}

HttpRequestId FakeHttp::request(HttpRequest request, std::function<void(const HttpResponse&)> onComplete) {
  const HttpRequestId id = nextId_++;
  // The answer when no route matches.
  HttpResponse response = noConnection();
  double delay = 0;
  for (std::size_t i = routes_.size(); i-- > 0;) {
    Route& r = routes_[i];
    if (request.url.find(r.urlPart) == std::string::npos) continue;
    if (!r.method.empty() && r.method != request.method) continue;
    // Copied out before the route may be erased below. A route with a count of 2 goes to 1 on its
    // first use and is removed on its second.
    response = r.response;
    delay = r.delayMs;
    if (r.remaining > 0 && --r.remaining == 0) routes_.erase(routes_.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  // An answer slower than the request's time-out is a time-out.
  const double timeoutMs = request.timeoutSeconds * 1000;
  // With a 30 second time-out, a 45000 ms answer becomes "timed out" at 30000 ms, while one of
  // exactly 30000 ms still arrives. A time-out of 0 or less sets no limit. The route's use has
  // been counted either way.
  if (request.timeoutSeconds > 0 && delay > timeoutMs) {
    delay = timeoutMs;
    response = noConnection();
    response.errorMessage = "timed out";
  }
  // The request is moved into the log here, so its fields must be read before this line.
  log_.push_back(Logged{id, std::move(request), clock_.now(), false, false});
  // Runs before the trim, while the reference to the newest record is still valid.
  if (onRequest) onRequest(log_.back());
  trimHistory(log_, historyLimit);
  pending_[id] = clock_.after(delay, [this, id, response, cb = std::move(onComplete)] {
    // Removed before the callback runs, so a callback that cancels its own id changes nothing and
    // the record stays completed.
    pending_.erase(id);
    if (Logged* l = logged(id)) l->completed = true;
    if (cb) cb(response);
  });
  return id;
}

// An unknown, finished or already cancelled id is ignored. The response callback goes with its
// timer and is not told of the cancellation.
void FakeHttp::cancel(HttpRequestId id) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  clock_.cancel(it->second);
  pending_.erase(it);
  if (Logged* l = logged(id)) l->cancelled = true;
}

FakeHttp::Logged* FakeHttp::logged(HttpRequestId id) {
  // Ids grow, so the log is in id order: a recent request is found from the end.
  for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
    if (it->id == id) return &*it;
    if (it->id < id) break;
  }
  // The record may have been trimmed while its request was still pending, so callers must check
  // for null.
  return nullptr;
}

std::vector<FakeHttp::Logged> FakeHttp::requestsTo(const std::string& urlPart) const {
  std::vector<Logged> out;
  for (const Logged& l : log_) {
    if (l.request.url.find(urlPart) != std::string::npos) out.push_back(l);
  }
  return out;
}

// --- Audio -----------------------------------------------------------------------------

SoundId FakeAudio::load(const std::string& path, bool stream) {
  if (path.empty() || missing.count(path)) return 0;
  const SoundId id = nextSound_++;
  sounds_[id] = Sound{path, stream};
  return id;
}

// Lengths are kept by path, not by sound id, and are looked up at each use, so a test can set one
// before the sound is loaded.
double FakeAudio::lengthOf(SoundId sound) const {
  auto it = sounds_.find(sound);
  if (it == sounds_.end()) return 0;
  auto len = lengths_.find(it->second.path);
  return len == lengths_.end() ? defaultLengthMs : len->second;
}

void FakeAudio::dispose(SoundId sound) {
  // Channels are finished while the sound is still registered; only then is its entry erased.
  for (int c = 1; c <= kAudioChannels; ++c) {
    if (channels_[c - 1].active && channels_[c - 1].sound == sound) finish(c, false);
  }
  sounds_.erase(sound);
}

void FakeAudio::scheduleEnd(int n, double inMs) {
  Channel& ch = *channel(n);
  // A channel has one end timer at most, so an older end cannot cut off a newer schedule.
  if (ch.endTimer) clock_.cancel(ch.endTimer);
  ch.endTimer = clock_.after(std::max(0.0, inMs), [this, n] {
    // Cleared first, so that finish does not try to cancel the timer that is running it.
    channel(n)->endTimer = 0;
    finish(n, true);
  });
}

// Frees the channel and reports how the sound ended. The callback is moved out and the channel
// reset before it runs, so it may start a new sound on the same channel without that sound being
// wiped. Volume belongs to the channel and survives the reset. An inactive channel is left alone,
// so one sound reports its end once.
void FakeAudio::finish(int n, bool completed) {
  Channel& ch = *channel(n);
  if (!ch.active) return;
  if (ch.endTimer) clock_.cancel(ch.endTimer);
  auto cb = std::move(ch.onComplete);
  const double volume = ch.volume;
  ch = Channel{};
  ch.volume = volume;
  if (!cb) return;
  if (completed) {
    cb(true);  // already on the event thread: the end was delivered by the clock
  } else {
    // Posted rather than called, since stop, play or dispose may be in the middle of its work.
    clock_.after(0, [cb] { cb(false); });
  }
}

// Returns the channel used, or 0 when the sound is unknown, the channel is not valid or none is
// free. Channel 0 asks for the lowest free one.
int FakeAudio::play(SoundId sound, const PlayOptions& options) {
  if (!sounds_.count(sound)) return 0;
  int n = options.channel;
  if (n == 0) {
    for (int c = 1; c <= kAudioChannels && n == 0; ++c) {
      if (!channels_[c - 1].active) n = c;
    }
    if (n == 0) return 0;  // every channel busy
  }
  if (!channel(n)) return 0;
  // The old sound's callback gets false through the clock, after the new sound has been set up
  // here.
  if (channel(n)->active) finish(n, false);
  Channel& ch = *channel(n);
  ch.sound = sound;
  ch.active = true;
  ch.paused = false;
  ch.loops = options.loops;
  ch.startedAt = clock_.now();
  ch.onComplete = options.onComplete;
  plays_.push_back(Played{sound, sounds_[sound].path, n, options.loops, clock_.now()});
  trimHistory(plays_, historyLimit);
  // loops counts the extra passes: a 500 ms sound with loops 2 ends after 1500 ms. A negative
  // count gets no timer and plays until it is stopped.
  if (options.loops >= 0) scheduleEnd(n, lengthOf(sound) * (options.loops + 1));
  return n;
}

bool FakeAudio::isChannelPlaying(int n) {
  const Channel* ch = channel(n);
  return ch && ch->active && !ch->paused;
}

bool FakeAudio::isChannelPaused(int n) {
  const Channel* ch = channel(n);
  return ch && ch->active && ch->paused;
}

void FakeAudio::stop(int n) {
  if (n == 0) {
    for (int c = 1; c <= kAudioChannels; ++c) finish(c, false);
    return;
  }
  if (channel(n)) finish(n, false);
}

void FakeAudio::pause(int n) {
  if (n == 0) {
    for (int c = 1; c <= kAudioChannels; ++c) pause(c);
    return;
  }
  Channel* ch = channel(n);
  if (!ch || !ch->active || ch->paused) return;
  ch->paused = true;
  ch->pausedAt = clock_.now();
  // Stays infinite for an endless sound, which has no remaining time to measure.
  ch->remainingWhenPaused = std::numeric_limits<double>::infinity();
  if (ch->loops >= 0) {
    // A 1000 ms sound with loops 1 has a total of 2000; paused 700 ms after its start, it keeps
    // 1300.
    const double total = lengthOf(ch->sound) * (ch->loops + 1);
    ch->remainingWhenPaused = std::max(0.0, ch->startedAt + total - clock_.now());
  }
  if (ch->endTimer) clock_.cancel(ch->endTimer);
  ch->endTimer = 0;
}

void FakeAudio::resume(int n) {
  if (n == 0) {
    for (int c = 1; c <= kAudioChannels; ++c) resume(c);
    return;
  }
  Channel* ch = channel(n);
  if (!ch || !ch->active || !ch->paused) return;
  ch->paused = false;
  if (ch->loops >= 0) {
    const double total = lengthOf(ch->sound) * (ch->loops + 1);
    // Moves the start so that the pause does not count as played time. With 1300 of 2000 ms left
    // and a resume at 5000, the start becomes 4300, which is 700 ms of play.
    ch->startedAt = clock_.now() + ch->remainingWhenPaused - total;
    scheduleEnd(n, ch->remainingWhenPaused);
  }
}

void FakeAudio::setVolume(int n, double volume) {
  volume = std::clamp(volume, 0.0, 1.0);
  if (n == 0) {
    for (Channel& ch : channels_) ch.volume = volume;
    return;
  }
  if (Channel* ch = channel(n)) ch->volume = volume;
}

double FakeAudio::getVolume(int n) {
  if (n == 0) return master_;
  const Channel* ch = channel(n);
  return ch ? ch->volume : 0;
}

void FakeAudio::seek(int n, double milliseconds) {
  Channel* ch = channel(n);
  if (!ch || !ch->active) return;
  const double len = lengthOf(ch->sound);
  const double pos = std::clamp(milliseconds, 0.0, len);
  // Loops already played stay played; the current pass moves to `pos`. A paused
  // channel stays paused at the new position.
  const double at = ch->paused ? ch->pausedAt : clock_.now();
  const double elapsed = at - ch->startedAt;
  // For a 1000 ms sound with loops 2, seeking to 100 after 2300 ms keeps 2 passes, puts the start
  // 2100 ms back and leaves 900 ms. The test on len avoids dividing by zero.
  const double passes = len > 0 ? std::floor(std::max(0.0, elapsed) / len) : 0;
  ch->startedAt = at - passes * len - pos;
  if (ch->loops >= 0) {
    const double remaining = std::max(0.0, ch->startedAt + len * (ch->loops + 1) - at);
    if (ch->paused) {
      ch->remainingWhenPaused = remaining;
    } else {
      scheduleEnd(n, remaining);
    }
  }
}

// Only the end is simulated: the channel's volume does not ramp down. An endless sound, which has
// no end timer, gets one here.
void FakeAudio::fadeOut(int n, double milliseconds) {
  if (n == 0) {
    for (int c = 1; c <= kAudioChannels; ++c) fadeOut(c, milliseconds);
    return;
  }
  Channel* ch = channel(n);
  if (!ch || !ch->active) return;
  if (ch->endTimer) clock_.cancel(ch->endTimer);
  // A fade ends the sound early: it stops, not completes.
  ch->endTimer = clock_.after(std::max(0.0, milliseconds), [this, n] {
    channel(n)->endTimer = 0;
    finish(n, false);
  });
}

void FakeAudio::setMasterVolume(double volume) { master_ = std::clamp(volume, 0.0, 1.0); }

// Reads the play history, so plays already trimmed are not listed.
std::vector<std::string> FakeAudio::playedOn(int n) const {
  std::vector<std::string> out;
  for (const Played& p : plays_) {
    if (p.channel == n) out.push_back(p.path);
  }
  return out;
}

// A paused channel still names its sound, because only the active flag is tested.
std::string FakeAudio::playingOn(int n) const {
  if (n < 1 || n > kAudioChannels || !channels_[n - 1].active) return "";
  auto it = sounds_.find(channels_[n - 1].sound);
  return it == sounds_.end() ? "" : it->second.path;
}

// --- Notifications -----------------------------------------------------------------

std::uint64_t FakeNotifications::schedule(double seconds, const std::string& alertText) {
  // The due time is the wall clock at this moment plus the delay. The same record goes to pending_
  // and history_.
  Scheduled s{nextId_++, seconds, alertText, clock_.wallClock() + seconds};
  pending_.push_back(s);
  history_.push_back(s);
  trimHistory(history_, historyLimit);
  if (onSchedule) onSchedule(s);
  return s.id;
}

void FakeNotifications::cancelAll() {
  ++cancelAllCalls;
  // history_ is left as it is, so a test can still see what had been scheduled.
  pending_.clear();
}

// --- Alerts ----------------------------------------------------------------------------

void FakeAlerts::show(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                      std::function<void(int)> onAnswer) {
  shown_.push_back(Shown{title, message, buttons, std::nullopt});
  if (onShow) onShow(shown_.back());
  // An index stays valid when shown_ grows before the answer comes; a reference might not.
  const std::size_t index = shown_.size() - 1;
  // Looked at after onShow, so the hook can still supply the answer through scriptAnswers.
  // Scripted answers are used oldest first, and without one the alert waits for answer().
  if (!scripted_.empty()) {
    const int answer = scripted_.front();
    scripted_.erase(scripted_.begin());
    deliver(index, answer, std::move(onAnswer));
  } else {
    waiting_.push_back(Waiting{index, std::move(onAnswer)});
  }
}

void FakeAlerts::scriptAnswers(std::vector<int> answers) {
  scripted_.insert(scripted_.end(), answers.begin(), answers.end());
}

// Answers the alert that has waited longest, and returns false when none is waiting.
bool FakeAlerts::answer(int buttonIndex) {
  if (waiting_.empty()) return false;
  Waiting w = std::move(waiting_.front());
  waiting_.erase(waiting_.begin());
  deliver(w.index, buttonIndex, std::move(w.onAnswer));
  return true;
}

void FakeAlerts::deliver(std::size_t index, int buttonIndex, std::function<void(int)> onAnswer) {
  // The record shows the answer at once, while the callback gets it through the clock.
  shown_[index].answer = buttonIndex;
  clock_.after(0, [cb = std::move(onAnswer), buttonIndex] {
    if (cb) cb(buttonIndex);
  });
}

// --- Web popup -----------------------------------------------------------------------

void FakeWebPopup::show(const std::string& url, const WebPopupOptions& options,
                        std::function<bool(const std::string&)> beforeLoad,
                        std::function<void(const WebPopupError&)> onError) {
  // Each show and each real close raises the generation, so page loads and failures still queued
  // for an earlier popup are dropped when the clock reaches them.
  ++generation_;
  open_ = true;
  beforeLoad_ = std::move(beforeLoad);
  onError_ = std::move(onError);
  current_.clear();
  shown_.push_back(Shown{url, options, clock_.now()});
  if (onShow) onShow(shown_.back());
  offer(url);
}

void FakeWebPopup::close() {
  // A second close is ignored, so closeCount and onClose see one close per open popup.
  if (!open_) return;
  ++generation_;
  open_ = false;
  beforeLoad_ = nullptr;
  onError_ = nullptr;
  ++closeCount;
  if (onClose) onClose();
}

void FakeWebPopup::navigate(const std::string& url) {
  if (open_) offer(url);
}

void FakeWebPopup::offer(const std::string& url) {
  const std::uint64_t generation = generation_;
  clock_.after(0, [this, generation, url] {
    if (!open_ || generation != generation_) return;
    auto hook = beforeLoad_;  // the hook may close the popup or open another
    // Noted before the hook decides, so asked_ also holds refused addresses, while loaded_ gets
    // only those that loaded.
    asked_.push_back(url);
    const bool allowed = !hook || hook(url);
    if (onLoad) onLoad(url, allowed);
    // Checked again because the hook or onLoad may have closed or replaced the popup meanwhile.
    if (!allowed || !open_ || generation != generation_) return;
    if (!failLoadsWith.empty()) {
      report(WebPopupError{url, failLoadsWith});
      return;
    }
    loaded_.push_back(url);
    current_ = url;
  });
}

void FakeWebPopup::fail(const std::string& message) {
  if (!open_) return;
  const std::uint64_t generation = generation_;
  clock_.after(0, [this, generation, message] {
    // current_ is read when the clock delivers the failure, so a page that loaded in between is
    // the one named.
    if (open_ && generation == generation_) report(WebPopupError{current_, message});
  });
}

void FakeWebPopup::report(WebPopupError error) {
  if (onFail) onFail(error);
  // A copy, because the hook may call close(), which clears onError_ while the hook is still
  // running.
  auto hook = onError_;
  if (hook) hook(error);
}

void FakeKeyboard::show(const KeyboardRequest& request) {
  lastRequest = request;
  ++shows;
  const bool was = shown;
  shown = true;
  // Only a change from hidden to shown is announced. A repeated show still replaces lastRequest
  // and is counted.
  if (!was && onChange) onChange(true);
}

void FakeKeyboard::hide() {
  ++hides;
  const bool was = shown;
  shown = false;
  if (was && onChange) onChange(false);
}

// --- Device ------------------------------------------------------------------------

FakeDevice::FakeDevice() {
  // Fixed values, so results do not depend on the machine that runs the tests.
  deviceFacts.platformName = "desktop";
  deviceFacts.platformVersion = "headless";
  deviceFacts.model = "Headless";
  deviceFacts.manufacturer = "Diamond Nudge";
  deviceFacts.appVersion = "0.1.0";
  deviceFacts.deviceId = "headless-device-0001";
  deviceFacts.architecture = "x86_64";
  deviceFacts.graphicsVersion = "none";
  deviceFacts.screenPixelWidth = 480;
  deviceFacts.screenPixelHeight = 800;
}

// --- Permissions ----------------------------------------------------------------------

void FakePermissions::request(const PermissionRequest& request, std::function<void(bool granted)> onAnswer) {
  requests.push_back(request);
  // While hold is set the callback waits for answerPending; otherwise it runs before request
  // returns, so the caller must be ready for that.
  if (hold) {
    pending_.push_back(std::move(onAnswer));
  } else if (onAnswer) {
    onAnswer(answer);
  }
}

void FakePermissions::answerPending(bool granted) {
  // The list is emptied before any callback runs, so a request made from one waits for the next
  // answerPending.
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& f : pending)
    if (f) clock_.after(0, [f, granted] { f(granted); });
}

// --- Ads -------------------------------------------------------------------------------

void FakeAds::record(Request request) {
  requests_.push_back(request);
  if (onRequest) onRequest(requests_.back());
  trimHistory(requests_, historyLimit);
}

void FakeAds::init(std::function<void(const AdEvent&)> listener, const AdOptions& options) {
  ++initCalls_;
  record({"init", "", ""});
  // Stored before the event is posted, so the listener receives the answer to its own init.
  listener_ = std::move(listener);
  options_ = options;
  if (!answersInit) return;
  AdEvent ev;
  ev.phase = "init";
  ev.provider = provider;
  emit(ev);
}

void FakeAds::load(const std::string& type) {
  record({"load", type, ""});
  loads_.push_back(type);
  trimHistory(loads_, historyLimit);
  AdEvent ev;
  ev.type = type;
  ev.provider = provider;
  // A type never set counts as unavailable, since the lookup creates a false entry. The outcome is
  // fixed now, not when the event arrives.
  if (available_[type]) {
    ev.phase = "loaded";
  } else {
    ev.phase = "failed";
    ev.isError = true;
    ev.response = "no fill";
  }
  emit(ev);
}

void FakeAds::show(const std::string& type, const AdShowOptions& options) {
  record({"show", type, options.placement});
  // Taken before the ad is used up below, so the record and the event agree.
  const bool ready = canShow(type, options.placement);
  shows_.push_back(Shown{type, options.placement, options.yAlign, ready});
  trimHistory(shows_, historyLimit);
  AdEvent ev;
  ev.type = type;
  ev.provider = provider;
  if (ready) {
    ev.phase = "displayed";
    // Erased at once, so a second show before the event arrives is refused. available_ is
    // untouched, so the next load can fill again.
    if (type != "banner") loaded_.erase(type);  // a full-screen ad is used up by showing it
  } else {
    ev.phase = "failed";
    ev.isError = true;
    ev.response = "not loaded";
  }
  emit(ev);
}

void FakeAds::hide() {
  record({"hide", "banner", ""});
  ++hides;
  AdEvent ev;
  ev.phase = "hidden";
  ev.type = "banner";
  ev.provider = provider;
  emit(ev);
}

// The placement is ignored: readiness is kept per type.
bool FakeAds::canShow(const std::string& type, const std::string&) { return loaded_.count(type) > 0; }

// Decides how later loads answer and also changes what is ready now, so canShow can be true
// without a load.
void FakeAds::setAvailable(const std::string& type, bool available) {
  available_[type] = available;
  if (available) {
    loaded_.insert(type);
  } else {
    loaded_.erase(type);
  }
}

void FakeAds::emit(AdEvent event, double delayMs) {
  clock_.after(delayMs, [this, event] {
    // State is updated before the listener is called, so a canShow from inside the listener
    // already sees the result.
    if (event.phase == "loaded") setAvailable(event.type, true);
    if (event.phase == "failed" && event.type != "") setAvailable(event.type, false);
    // onScreen_ follows full-screen ads only. show() sends no "closed", so it stays true until a
    // closed or hidden event of such a type is emitted.
    if (event.type != "banner" && !event.type.empty()) {
      if (event.phase == "displayed" || event.phase == "playbackBegan") onScreen_ = true;
      if (event.phase == "closed" || event.phase == "hidden") onScreen_ = false;
    }
    if (listener_) listener_(event);
  });
}

}  // namespace dn7::platform::headless

/*
 * Collects analytics events as JSON text in one list per device id, keeps those lists in a saved
 * file and sends them in batches once a session has begun. A repeating heartbeat starts the
 * session if needed, keeps it alive and triggers an upload on every second success. Session
 * starts, heartbeats, user details, merges and crashes go out directly as GET requests and are not
 * cached, while events and the session's end pass through the cache. HTTP answers may arrive after
 * the client is destroyed, so they check a lifetime token before touching it.
 */
#include "game/analytics/countly_client.h"

#include <cmath>
#include <utility>

#include "game/core/store_context.h"

namespace dn7::game {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using platform::HttpResponse;

// An avatar is either text or a number; a number goes through `numberText` so that it can form
// part of the picture's address.
std::string avatarText(const Avatar& avatar) {
  if (const auto* s = std::get_if<std::string>(&avatar)) return *s;
  return numberText(std::get<double>(avatar));
}

// Requests appended while a batch was in flight stay; the batch's own requests are
// found again in order (the front may have lost its oldest entries to the bound, or
// gained a merged account's requests).
void removeBatch(std::deque<std::string>& list, const std::vector<std::string>& batch) {
  std::deque<std::string> kept;
  std::size_t next = 0;
  for (auto& request : list) {
    // Walks list and batch in step, so each batch entry removes at most one equal request. With a
    // list of m, a, b, c and a batch of a, b, the result is m, c.
    if (next < batch.size() && request == batch[next]) {
      ++next;
    } else {
      kept.push_back(std::move(request));
    }
  }
  list = std::move(kept);
}

}  // namespace

CountlyClient::CountlyClient(Game& game) : game_(game), runtime_(game.runtime) {
  // A configured id of five characters or fewer counts as not set, and the fallback key is used.
  appKey_ = game.gameConfigs.countlyID.size() > 5 ? game.gameConfigs.countlyID : game.settings.analyticsFallbackAppKey;
  if (platform::Device* device = runtime_.services().device) deviceId_ = device->facts().deviceId;
  // What cannot be sent (a list that is not a list, a request without a device id) is
  // left out of the cache.
  if (auto loaded = game.utility.loadTable(kCacheFile); loaded && loaded->is_object() && loaded->contains("requests") &&
                                                        (*loaded)["requests"].is_object()) {
    for (const auto& [id, list] : (*loaded)["requests"].items()) {
      if (!list.is_array()) continue;
      RequestList& kept = cache_[id];
      // Requests are turned back into text because the lists hold finished JSON, which `saveCache`
      // and `bulkUpload` join without parsing.
      for (const auto& request : list)
        if (request.is_object() && request.contains("device_id")) kept.push_back(jsonText(request));
    }
  }

  // All intents share this one handler. A type not named in the chain below compiles and is
  // silently ignored, so a new intent needs its own branch.
  channels::listen<channels::CountlyListener>(
      runtime_.dispatcher(), [this](const channels::Message<channels::CountlyListener>& m) -> std::any {
        if (game_.isExiting) return {};
        std::visit(
            [this](const auto& intent) {
              using T = std::decay_t<decltype(intent)>;
              if constexpr (std::is_same_v<T, channels::countly::RecordEvent>) recordEvent(intent.params);
              else if constexpr (std::is_same_v<T, channels::countly::UpdateUser>) updateUser();
              else if constexpr (std::is_same_v<T, channels::countly::SwitchUser>) switchUser();
            },
            m);
        return {};
      });
  systemListener_ = runtime_.addSystemListener([this](platform::SystemEventType t) { onSystemEvent(t); });
  // In the simulator no error listener is installed and `errorListener_` keeps its initial value,
  // which is why the destructor tests it first.
  if (!game.isSimulator)
    errorListener_ = runtime_.addUnhandledErrorListener([this](const std::string& m) { onUnhandledError(m); });
}

// Handler, listeners and timers all capture `this` and must be gone before the object is. Requests
// still in flight are not cancelled; their answers find `life_` expired and do nothing.
CountlyClient::~CountlyClient() {
  channels::unlisten<channels::CountlyListener>(runtime_.dispatcher());
  runtime_.removeListener(systemListener_);
  if (errorListener_) runtime_.removeListener(errorListener_);
  for (auto* t : {&heartbeatTimer_, &retryTimer_, &userDetailsTimer_})
    if (*t) runtime_.timers().cancel(**t);
}

// --- plumbing --------------------------------------------------------------------------

std::string CountlyClient::url(const std::string& path, const std::string& query) const {
  return game_.settings.analyticsServerBaseUrl + path + "?" + query;
}

std::string CountlyClient::escaped(const OrderedJson& value) const {
  // If the text cannot be escaped the result is empty, so the parameter is sent without a value.
  return Utility::escape(jsonText(value)).value_or("");
}

void CountlyClient::get(const std::string& query, std::function<void(const HttpResponse&)> onDone) {
  platform::Http* http = runtime_.services().http;
  if (!http) {
    // Without an HTTP service the callback runs at once, inside this call, with a default
    // response. Callers must have set their state before calling.
    if (onDone) onDone(HttpResponse{});
    return;
  }
  http->request({.method = "GET", .url = url("/i", query), .timeoutSeconds = kRequestTimeout},
                [onDone = std::move(onDone), life = std::weak_ptr<int>(life_)](const HttpResponse& r) {
                  if (onDone && !life.expired()) onDone(r);
                });
}

CountlyClient::RequestList& CountlyClient::listFor(const std::string& deviceId) { return cache_[deviceId]; }

void CountlyClient::append(std::string requestText) {
  // The new request goes to the back and the oldest leave from the front once the bound is passed.
  // Saving on each append keeps an event on disk even if the app ends before the next upload.
  RequestList& list = listFor(deviceId_);
  list.push_back(std::move(requestText));
  while (list.size() > kMaxCachedRequests) list.pop_front();
  saveCache();
}

// Builds the file by hand, since each entry is already JSON text. One device with two requests
// gives {"requests":{"id":[r1,r2]}}, the shape the constructor reads back. An entry that is not
// valid JSON would spoil the whole file.
bool CountlyClient::saveCache() {
  std::string text = "{\"requests\":{";
  bool firstList = true;
  for (const auto& [id, list] : cache_) {
    if (!firstList) text += ',';
    firstList = false;
    text += jsonText(Json(id));
    text += ":[";
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) text += ',';
      text += list[i];
    }
    text += ']';
  }
  text += "}}";
  return game_.utility.saveTableText(text, kCacheFile);
}

std::vector<Json> CountlyClient::cachedRequests(const std::string& deviceId) const {
  std::vector<Json> out;
  // Uses `find` and not the index operator, so that asking about an unknown id does not create a
  // list.
  if (auto it = cache_.find(deviceId); it != cache_.end())
    for (const std::string& text : it->second) out.push_back(Json::parse(text));
  return out;
}

std::vector<std::string> CountlyClient::cachedDeviceIds() const {
  std::vector<std::string> out;
  for (const auto& [id, list] : cache_) out.push_back(id);
  return out;
}

OrderedJson CountlyClient::metrics() const {
  platform::DeviceFacts facts;
  if (platform::Device* device = runtime_.services().device) facts = device->facts();
  OrderedJson m;
  m["_os"] = facts.platformName;
  m["_os_version"] = facts.platformVersion;
  m["_device"] = facts.model;
  m["_resolution"] = std::to_string(facts.screenPixelWidth) + "x" + std::to_string(facts.screenPixelHeight);
  // An unknown version is sent as "-1" and not as an empty string.
  m["_app_version"] = facts.appVersion.empty() ? "-1" : facts.appVersion;
  return m;
}

std::string CountlyClient::avatarPicture() const {
  return game_.settings.avatarImageHost + "/old/" + avatarText(game_.stateManager.get(gameKeys::avatar)) + ".png";
}

std::string CountlyClient::storedUserName() const { return game_.stateManager.get(gameKeys::username); }

// --- events and the cache ----------------------------------------------------------------

void CountlyClient::recordEvent(const channels::countly::RecordEventParams& params) {
  Json event;
  event["key"] = params.key;
  event["count"] = params.count;
  // Optional parts are left out entirely when absent, not sent as null.
  if (params.sum) event["sum"] = *params.sum;
  if (params.segmentation) event["segmentation"] = *params.segmentation;
  if (params.duration) event["dur"] = *params.duration;
  Json request;
  request["app_key"] = appKey_;
  request["device_id"] = deviceId_;
  // When it happened, in milliseconds: the collector dates an event cached offline by
  // it, and two equal events in consecutive batches are not taken for one sent twice.
  request["timestamp"] = static_cast<std::int64_t>(std::floor(runtime_.wallClock() * 1000));
  request["events"] = Json::array({event});
  append(jsonText(request));
}

void CountlyClient::bulkUpload() {
  // Nothing is uploaded before the session has begun, and only one batch is under way at a time,
  // so the same requests are not picked twice.
  if (game_.isExiting || !begun_ || bulkInFlight_) return;
  platform::Http* http = runtime_.services().http;
  if (!http) return;
  // One device's list: the first that holds anything (after an account switch whose
  // merge failed, the previous id's list may still be there). Empty lists are dropped.
  std::erase_if(cache_, [](const auto& entry) { return entry.second.empty(); });
  if (cache_.empty()) return;
  // The id is copied because the cache can change, and this entry can be erased, before the answer
  // arrives.
  const std::string chosen = cache_.begin()->first;
  const RequestList& list = cache_.begin()->second;
  const std::size_t held = list.size();
  // The batch is a copy; the originals stay cached until the collector confirms them, so a failed
  // upload loses nothing.
  std::vector<std::string> batch(list.begin(), list.begin() + std::min(held, kBatchSize));
  std::string array = "[";
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (i) array += ',';
    array += batch[i];
  }
  array += ']';
  bulkInFlight_ = true;
  http->request({.method = "POST",
                 .url = game_.settings.analyticsServerBaseUrl + "/i/bulk?app_key=" + appKey_,
                 .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                 .body = "requests=" + Utility::escape(array).value_or(""),
                 .timeoutSeconds = kBulkTimeout},
                [this, chosen, batch = std::move(batch), held, life = std::weak_ptr<int>(life_)](const HttpResponse& r) {
                  if (life.expired()) return;
                  bulkInFlight_ = false;
                  // Both the status and the exact body must match. Otherwise the requests stay
                  // cached for the next upload trigger.
                  if (r.status != 200 || r.body != kSuccessBody) return;
                  // Looked up afresh, since `switchUser` may have erased this list while the
                  // request was out.
                  if (auto it = cache_.find(chosen); it != cache_.end()) removeBatch(it->second, batch);
                  saveCache();
                  // `held` is the count before sending. With a batch size of 10, 25 requests go
                  // out as 10, 10 and 5, and the last round stops the chain. Lists of other
                  // devices then wait for the next trigger.
                  if (held > kBatchSize) bulkUpload();
                });
}

// --- the session -------------------------------------------------------------------------

void CountlyClient::beginSession() {
  // The heartbeat and the retry timer can both call this, so an attempt under way or an open
  // session ends the call here.
  if (game_.isExiting || begun_ || beginInFlight_) return;
  OrderedJson user;
  const std::string name = storedUserName();
  user["name"] = name;
  user["username"] = name;
  user["picture"] = avatarPicture();
  const std::string query = "app_key=" + appKey_ + "&device_id=" + deviceId_ +
                            "&begin_session=1&token_session=1&metrics=" + escaped(metrics()) +
                            "&user_details=" + escaped(user);
  // Must be set before `get`, which may run the callback immediately; set afterwards, it would
  // stay true and block every later attempt.
  beginInFlight_ = true;
  get(query, [this](const HttpResponse& r) {
    beginInFlight_ = false;
    if (r.status == 200) {
      begun_ = true;
      // A heartbeat may have opened the session while a retry was still waiting, so that retry is
      // dropped.
      if (retryTimer_) runtime_.timers().cancel(*retryTimer_);
      retryTimer_.reset();
      bulkUpload();
      return;
    }
    // One retry pending at a time; the wait grows when the retry fires.
    if (retryTimer_) runtime_.timers().cancel(*retryTimer_);
    retryTimer_ = runtime_.timers().performWithDelay(retryDelay_, [this](const platform::TimerEvent&) {
      retryTimer_.reset();
      // Each fired retry lengthens the next wait by one step up to the maximum: a start of 10 with
      // steps of 5 would wait 10, 15, 20. A failed attempt begun by the heartbeat restarts the
      // wait without lengthening it.
      retryDelay_ = std::min(retryDelay_ + kRetryStepMs, kMaxRetryMs);
      beginSession();
    });
  });
}

void CountlyClient::heartbeat() {
  if (game_.isExiting) return;
  // Before the session exists a beat serves as another attempt to begin it and does not count
  // towards an upload.
  if (!begun_) {
    beginSession();
    return;
  }
  get("app_key=" + appKey_ + "&device_id=" + deviceId_ + "&session_duration=" + std::to_string(kSessionDuration),
      [this](const HttpResponse& r) {
        if (r.status != 200) return;
        // A failed beat does not reset the count: success, failure, success still leads to an
        // upload.
        if (++heartbeatSuccesses_ == 2) {
          heartbeatSuccesses_ = 0;
          bulkUpload();
        }
      });
}

void CountlyClient::onSystemEvent(platform::SystemEventType type) {
  using T = platform::SystemEventType;
  switch (type) {
    case T::applicationStart:
    case T::applicationOpen:
    case T::applicationResume:
      inBackground_ = false;
      // The timer is created once and afterwards only resumed, so a start followed by an open
      // event does not produce two heartbeats.
      if (!heartbeatTimer_) {
        heartbeatTimer_ =
            runtime_.timers().performWithDelay(kHeartbeatMs, [this](const platform::TimerEvent&) { heartbeat(); }, 0);
      } else {
        runtime_.timers().resume(*heartbeatTimer_);
      }
      break;
    case T::applicationSuspend:
      // Remembered for crash reports. Pausing the heartbeat also stops the uploads that it
      // triggers.
      inBackground_ = true;
      if (heartbeatTimer_) runtime_.timers().pause(*heartbeatTimer_);
      break;
    case T::applicationExit:
      exitApp();
      break;
  }
}

void CountlyClient::exitApp() {
  // The timer doubles as the sign of a running session: without it no start was seen or the exit
  // was already handled, so the end is recorded at most once.
  if (!heartbeatTimer_) return;
  runtime_.timers().cancel(*heartbeatTimer_);
  heartbeatTimer_.reset();
  Json end;
  end["device_id"] = deviceId_;
  end["end_session"] = 1;
  end["timestamp"] = std::to_string(static_cast<std::int64_t>(std::floor(runtime_.wallClock())));
  // The end of the session is cached, not sent, and goes out with a later batch.
  append(jsonText(end));
}

// --- user details, merge, crash ------------------------------------------------------------

void CountlyClient::updateUser() {
  if (!begun_) {
    // Replacing the waiting timer keeps repeated calls before the session start down to one
    // pending update. It reads the name and avatar when it is finally sent, so the latest values
    // win.
    if (userDetailsTimer_) runtime_.timers().cancel(*userDetailsTimer_);
    userDetailsTimer_ = runtime_.timers().performWithDelay(kUserDetailsRetryMs, [this](const platform::TimerEvent&) {
      userDetailsTimer_.reset();
      if (!game_.isExiting) updateUser();
    });
    return;
  }
  const std::string stored = storedUserName();
  OrderedJson user;
  user["username"] = stored;
  user["picture"] = avatarPicture();
  // A player without a stored name appears under the device id, while `username` stays empty.
  user["name"] = stored.empty() ? deviceId_ : stored;
  get("app_key=" + appKey_ + "&device_id=" + deviceId_ + "&user_details=" + escaped(user), {});
}

void CountlyClient::switchUser() {
  const auto previous = session::get(runtime_.scenes(), session::oldAcountID);
  // A merge needs both ids; without a previous one there is nothing to join.
  if (!previous || previous->empty() || deviceId_.empty()) return;
  const std::string old = *previous;
  get("app_key=" + appKey_ + "&device_id=" + deviceId_ + "&old_device_id=" + old, [this, old](const HttpResponse& r) {
    if (r.status != 200) return;
    // The local lists are merged only after the collector accepted the merge. The comparison of
    // ids keeps the client from erasing its own list.
    if (auto it = cache_.find(old); it != cache_.end() && old != deviceId_) {
      RequestList moved;
      for (const std::string& text : it->second) {
        Json request = Json::parse(text);
        // Each moved request is rewritten to carry the current id, since it would otherwise still
        // be filed under the old one.
        request["device_id"] = deviceId_;
        moved.push_back(jsonText(request));
      }
      cache_.erase(it);
      RequestList& mine = listFor(deviceId_);
      // The old account's requests come first: a, b from the old list and c from the current one
      // give a, b, c. If that exceeds the bound, the old account's entries are the first to go.
      for (auto& request : mine) moved.push_back(std::move(request));
      while (moved.size() > kMaxCachedRequests) moved.pop_front();
      mine = std::move(moved);
    }
    saveCache();
  });
}

void CountlyClient::onUnhandledError(const std::string& message) {
  if (game_.isExiting) return;
  platform::Device* device = runtime_.services().device;
  platform::DeviceFacts facts;
  if (device) facts = device->facts();
  OrderedJson crash;
  crash["_os"] = facts.platformName;
  crash["_os_version"] = facts.platformVersion;
  crash["_device"] = facts.model;
  crash["_resolution"] = std::to_string(facts.screenPixelWidth) + "x" + std::to_string(facts.screenPixelHeight);
  crash["_app_version"] = facts.appVersion.empty() ? "-1" : facts.appVersion;
  crash["_cpu"] = facts.architecture;
  crash["_opengl"] = facts.graphicsVersion;
  // Without a device service the report still goes out, with default facts, zero memory and
  // storage, online true and a full battery.
  crash["_ram_current"] = device ? device->memory().heapInUseKb / 1000 : 0;
  crash["_disk_total"] = device ? device->totalStorageMb() : 0;
  crash["_disk_current"] = device ? device->freeStorageMb() : 0;
  crash["_name"] = message;
  crash["_error"] = message;  // the engine gives no stack trace with the message
  // Milliseconds become whole seconds: 12345 is sent as 12.
  crash["_run"] = static_cast<std::int64_t>(std::floor(runtime_.getTimer() / 1000));
  crash["_online"] = !device || device->networkStatus() != platform::NetworkStatus::none;
  crash["_background"] = inBackground_;
  // The level is a fraction, sent as a rounded percentage: 0.57 becomes 57.
  crash["_bat"] = device ? std::lround(device->batteryLevel() * 100) : 100;
  get("app_key=" + appKey_ + "&device_id=" + deviceId_ + "&crash=" + escaped(crash), {});
}

}  // namespace dn7::game

/*
 * Sends the headless runtime's requests through the real HTTP client and brings the completions
 * back on the runtime's own queue. The worker posts a completion and raises posts_; settle() waits
 * for that in real time, then advances virtual time so that the completion runs and closes its
 * request. Requests started by a completion join the open set, so settle() waits for them too.
 */
#include "wire/curl_headless.h"

#include <chrono>

namespace dn7::wire {

double realNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

platform::HttpRequestId CurlHeadless::Counting::request(platform::HttpRequest request,
                                                        std::function<void(const platform::HttpResponse&)> onComplete) {
  // The completion runs on the event thread after this returns, so the id is known.
  auto id = std::make_shared<platform::HttpRequestId>(0);
  *id = inner.request(std::move(request), [this, id, onComplete = std::move(onComplete)](const platform::HttpResponse& r) {
    // Closed before the callback, which may start new requests.
    open.erase(*id);
    if (onComplete) onComplete(r);
  });
  open.insert(*id);
  return *id;
}

void CurlHeadless::Counting::cancel(platform::HttpRequestId id) {
  open.erase(id);
  inner.cancel(id);
}

CurlHeadless::CurlHeadless(platform::Files& files, double wallClock)
    : http_(std::make_unique<Counting>(curl_)),
      app_([&] {
        platform::headless::HeadlessOptions o;
        o.files = &files;
        o.http = http_.get();
        o.wallClock = wallClock;
        return o;
      }()) {
  curl_.setPoster([this](std::function<void()> completion) {
    // Posted before the count rises, so settle() finds the completion queued when it wakes.
    app_.runtime().post(std::move(completion));
    std::lock_guard lock(mutex_);
    ++posts_;
    posted_.notify_all();
  });
}

CurlHeadless::~CurlHeadless() {
  // Waits for a hand-over in progress; nothing is posted into the runtime after this.
  curl_.setPoster({});
}

bool CurlHeadless::settle(double stepMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  app_.advance(0);
  while (!http_->open.empty()) {
    {
      std::unique_lock lock(mutex_);
      if (!posted_.wait_until(lock, deadline, [this] { return posts_ != taken_; })) return false;
      // Catches up with all posts so far, so several completions cost one step.
      taken_ = posts_;
    }
    app_.advance(stepMs);
  }
  return true;
}

}  // namespace dn7::wire

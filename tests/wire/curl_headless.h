// The headless runtime with the real HTTP client: the game's requests go through
// CurlHttp to real sockets, and the worker's completions come back through the
// runtime's queue as in the program. Virtual time moves only when the test says so,
// or while settle() waits for the answers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "platform/curl/curl_http.h"
#include "platform/headless/headless_app.h"

namespace dn7::wire {

// The wall clock now, in seconds since the epoch: the server dates what it stores by
// its own clock, so the game's period keys must agree with it.
double realNow();

class CurlHeadless {
 public:
  explicit CurlHeadless(platform::Files& files, double wallClock = realNow());
  ~CurlHeadless();
  CurlHeadless(const CurlHeadless&) = delete;
  CurlHeadless& operator=(const CurlHeadless&) = delete;

  platform::headless::HeadlessApp& app() { return app_; }
  // Requests made and neither answered nor cancelled yet.
  std::size_t outstanding() const { return http_->open.size(); }
  // Until no request is outstanding: each time the worker hands back a completion,
  // virtual time moves on by `stepMs` (delivering it and whatever it starts). False
  // when 30 s of real time pass first.
  [[nodiscard]] bool settle(double stepMs = 1);

 private:
  // Keeps count of the requests in flight around the real client.
  struct Counting : platform::Http {
    explicit Counting(platform::Http& inner) : inner(inner) {}
    platform::HttpRequestId request(platform::HttpRequest request,
                                    std::function<void(const platform::HttpResponse&)> onComplete) override;
    void cancel(platform::HttpRequestId id) override;
    platform::Http& inner;
    std::set<platform::HttpRequestId> open;  // touched on the event thread only
  };

  platform::CurlHttp curl_;
  std::unique_ptr<Counting> http_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::uint64_t posts_ = 0, taken_ = 0;
  platform::headless::HeadlessApp app_;
};

}  // namespace dn7::wire

// HTTP client on libcurl's multi interface. One worker thread runs every transfer; it
// only sees request data and builds responses, never a callback or anything of the
// game. A finished transfer is handed to the poster (the program passes the runtime's
// thread-safe post), and the callback runs inside the posted function on the event
// thread. Until a poster is set, finished transfers wait in a queue.
//
// Rules:
// - status -1 / isError true: refused, unresolved, timed out, closed without an answer,
//   a malformed request (unsupported method or scheme, a header with CR/LF in it).
// - Any HTTP answer (404 and 500 included) is a response: isError false, its status.
// - Response header names are lower case; repeated headers are joined with ", ".
// - cancel(id) guarantees the callback never runs, even when the completion is already
//   sitting in the runtime's queue. Unknown or finished ids are ignored.
// - timeoutSeconds covers the whole transfer (connect included); 0 or less: none.
// - Only http and https; redirects are not followed; TLS peers are verified; the
//   usual proxy variables of the environment are honoured.
// - The destructor drops pending requests and joins the worker; completions posted
//   earlier but not yet run are dropped when they run.
#pragma once

#include <functional>
#include <memory>

#include "platform/services.h"

namespace dn7::platform {

class CurlHttp final : public Http {
 public:
  using Poster = std::function<void(std::function<void()>)>;

  CurlHttp();
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  HttpRequestId request(HttpRequest request,
                        std::function<void(const HttpResponse&)> onComplete) override;
  void cancel(HttpRequestId id) override;

  // Thread-safe. Completions queued before the first poster are posted at once, in the
  // order they finished. An empty poster makes completions queue again.
  void setPoster(Poster poster);

 private:
  struct Shared;
  struct Worker;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace dn7::platform

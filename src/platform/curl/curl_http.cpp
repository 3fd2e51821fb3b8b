/*
 * Carries HTTP requests from the caller's thread to one libcurl worker and brings each answer back
 * to its callback. request() files the callback under a fresh id and queues the request data; the
 * worker turns that into a Transfer, drives it, and passes the result to Shared::deliver. From
 * there it is posted or kept in the pending queue, and the posted function looks the id up once
 * more. An id missing from the callback map means cancelled or already answered, whichever stage
 * asks. Shared::mutex and Worker::mutex are never held together; deliverMutex is taken before
 * Shared::mutex.
 */
#include "platform/curl/curl_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace dn7::platform {

namespace {

using Callback = std::function<void(const HttpResponse&)>;

// Serves requests refused before any network traffic as well as transfers libcurl gave up on;
// headers and body keep their defaults.
HttpResponse failure(std::string message) {
  HttpResponse r;
  r.status = -1;
  r.isError = true;
  r.errorMessage = std::move(message);
  return r;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, so bytes above 0x7f must pass through unsigned char
  // first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result points into the argument's text, so that text must outlive it. CR and LF are stripped
// only at the end, where a received header line carries its terminator.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// A header name is an HTTP token; anything else (":", spaces, CR/LF) would let the
// caller's text end the header early and write a second one.
bool validHeaderName(std::string_view name) {
  if (name.empty()) return false;
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
  });
}

bool validHeaderValue(std::string_view value) {
  // The explicit length 3 keeps the NUL in the search set; built from a plain literal, the view
  // would end before it. A NUL in a value would also cut the header short at c_str().
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

// State shared by the caller's side, the worker and the completions already posted.
// Callbacks live here and are only created, run and destroyed on the caller's thread;
// the worker only asks whether one still exists.
struct CurlHttp::Shared {
  std::mutex mutex;
  // An entry lives from request() until its callback is taken to run, it is cancelled, or the
  // client is destroyed.
  std::map<HttpRequestId, Callback> callbacks;
  HttpRequestId nextId = 1;
  bool closed = false;
  Poster poster;
  std::deque<std::pair<HttpRequestId, HttpResponse>> pending;  // finished before a poster
  // Held while handing completions to the poster, so the queue flushed by setPoster and
  // the worker's next completion keep their order.
  std::mutex deliverMutex;

  static std::function<void()> completion(const std::shared_ptr<Shared>& self, HttpRequestId id,
                                          HttpResponse response) {
    // The weak pointer lets a completion outlive the client in the poster's queue without keeping
    // this state alive.
    return [weak = std::weak_ptr<Shared>(self), id, response = std::move(response)]() {
      auto s = weak.lock();
      if (!s) return;
      Callback cb;
      {
        std::lock_guard lock(s->mutex);
        if (s->closed) return;
        auto it = s->callbacks.find(id);
        if (it == s->callbacks.end()) return;  // cancelled after it was posted
        // The callback is moved out and erased first, then run with the mutex released. It can
        // therefore run only once, and may itself call request() or cancel() without deadlocking.
        cb = std::move(it->second);
        s->callbacks.erase(it);
      }
      if (cb) cb(response);
    };
  }

  // Called on the worker thread.
  static void deliver(const std::shared_ptr<Shared>& self, HttpRequestId id, HttpResponse response) {
    std::lock_guard order(self->deliverMutex);
    Poster poster;
    {
      std::lock_guard lock(self->mutex);
      if (self->closed || !self->callbacks.count(id)) return;
      if (!self->poster) {
        self->pending.emplace_back(id, std::move(response));
        return;
      }
      // Copied so that the poster is called without the mutex, which a completion run on the spot
      // would need. deliverMutex is still held during that call, so a poster must not call
      // setPoster.
      poster = self->poster;
    }
    poster(completion(self, id, std::move(response)));
  }
};

namespace {

// One transfer, owned by the worker.
struct Transfer {
  HttpRequestId id = 0;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string requestBody;  // libcurl reads the POST body from here while it runs
  HttpResponse response;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // The easy handle goes before the header list it refers to. It must already be out of the multi
  // handle, which drop(), finish() and the end of run() see to.
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headerList) curl_slist_free_all(headerList);
  }
};

// Called once per received chunk, so the body grows piece by piece. Returning less than the
// chunk's size would make libcurl abort the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->response.body.append(data, size * count);
  return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") {
    // A new status line starts a new header block (after "100 Continue").
    t->response.headers.clear();
    return line.size();
  }
  auto colon = line.find(':');
  // Skips lines that are not fields, such as the blank line that ends a header block.
  if (colon == std::string_view::npos) return line.size();
  std::string name = lower(trim(line.substr(0, colon)));
  if (name.empty()) return line.size();
  std::string value(trim(line.substr(colon + 1)));
  auto [it, inserted] = t->response.headers.try_emplace(name, value);
  // For example "Via: a" followed by "via: b" gives one entry, "via" with the value "a, b", as the
  // name was lowered before the lookup.
  if (!inserted) it->second += ", " + value;
  return line.size();
}

// Builds the easy handle; on a malformed request returns the reason instead.
std::optional<std::string> configure(Transfer& t, HttpRequest& request) {
  std::string method = lower(request.method);
  if (method != "get" && method != "post") return "unsupported method: " + request.method;

  bool callerSetExpect = false;
  for (const auto& [name, value] : request.headers) {
    // Returning here is clean even after some headers were appended, because the Transfer's
    // destructor frees the partial list.
    if (!validHeaderName(name) || !validHeaderValue(value))
      return "malformed header: " + name;
    if (lower(name) == "expect") callerSetExpect = true;
    // "Name;" is libcurl's way of sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    t.headerList = curl_slist_append(t.headerList, line.c_str());
  }
  // Without this libcurl waits for "100 Continue" before sending a larger POST body,
  // a whole second against servers that never send one.
  if (!callerSetExpect) t.headerList = curl_slist_append(t.headerList, "Expect:");

  t.easy = curl_easy_init();
  if (!t.easy) return std::string("could not create a transfer");
  CURL* e = t.easy;
  // libcurl copies this string, so the request may be destroyed once configure() returns. The POST
  // body below is not copied and has to move into the Transfer.
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  // libcurl keeps this address, here and for both data pointers below, so a Transfer must not move
  // in memory; the worker holds it through a unique_ptr.
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
  if (std::isfinite(request.timeoutSeconds) && request.timeoutSeconds > 0) {
    // Rounds up because libcurl reads 0 as no limit: 0.0004 s becomes 1 ms, and 1.5 s becomes
    // 1500. The next line clamps before the cast, since converting an out-of-range double to long
    // is undefined.
    double ms = std::ceil(request.timeoutSeconds * 1000.0);
    long timeoutMs = ms >= static_cast<double>(LONG_MAX) ? LONG_MAX : static_cast<long>(ms);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
  }
  if (method == "post") {
    t.requestBody = std::move(request.body);
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // With the size given, a body may contain zero bytes; otherwise libcurl would measure it with
    // strlen.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.requestBody.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.requestBody.data());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  return std::nullopt;
}

}  // namespace

struct CurlHttp::Worker {
  std::shared_ptr<Shared> shared;
  CURLM* multi = nullptr;

  std::mutex mutex;  // guards the three fields below
  std::vector<std::pair<HttpRequestId, HttpRequest>> incoming;
  std::vector<HttpRequestId> cancels;
  bool stop = false;

  // Worker thread only.
  std::map<HttpRequestId, std::unique_ptr<Transfer>> transfers;
  std::thread thread;

  // May be called from other threads. It ends the current curl_multi_poll, or the next one if none
  // is waiting.
  void wake() { curl_multi_wakeup(multi); }

  // Refusals travel through deliver() like real answers, so the caller always learns of them
  // through the callback and not from request().
  void start(HttpRequestId id, HttpRequest request) {
    auto t = std::make_unique<Transfer>();
    t->id = id;
    if (auto problem = configure(*t, request)) {
      Shared::deliver(shared, id, failure(*problem));
      return;
    }
    if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
      Shared::deliver(shared, id, failure("could not start the transfer"));
      return;
    }
    transfers.emplace(id, std::move(t));
  }

  void drop(HttpRequestId id) {
    auto it = transfers.find(id);
    // Normal when the transfer has already finished or was never started.
    if (it == transfers.end()) return;
    curl_multi_remove_handle(multi, it->second->easy);
    transfers.erase(it);
  }

  void finish(CURL* easy, CURLcode result) {
    Transfer* raw = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
    auto it = transfers.find(raw->id);
    // Taking ownership out of the map keeps the easy handle alive until the end of this method, as
    // the response code and error text are still to be read from it.
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers.erase(it);
    curl_multi_remove_handle(multi, easy);

    HttpResponse response;
    if (result == CURLE_OK) {
      long code = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
      response = std::move(t->response);
      response.status = static_cast<int>(code);
      response.isError = false;
      response.errorMessage.clear();
    } else {
      // The buffer holds the more specific text when libcurl wrote one; otherwise the generic text
      // for the code is used. Any partly received body is discarded.
      response = failure(t->errorBuffer[0] ? std::string(t->errorBuffer) : curl_easy_strerror(result));
    }
    Shared::deliver(shared, t->id, std::move(response));
  }

  void run() {
    for (;;) {
      std::vector<std::pair<HttpRequestId, HttpRequest>> starting;
      std::vector<HttpRequestId> cancelling;
      {
        // Held only for the swaps, so request() and cancel() never wait for network work.
        std::lock_guard lock(mutex);
        if (stop) break;
        starting.swap(incoming);
        cancelling.swap(cancels);
      }
      // A request queued and cancelled within the same round is never started, and drop() then
      // finds nothing for it.
      std::set<HttpRequestId> cancelled(cancelling.begin(), cancelling.end());
      for (auto& [id, request] : starting)
        if (!cancelled.count(id)) start(id, std::move(request));
      for (HttpRequestId id : cancelling) drop(id);

      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
      }
      // Sleeps until a socket is ready, libcurl's own timers are due or wake() is called. The 1000
      // ms is only an upper bound, so new requests do not wait for it.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Transfers still running at shutdown are abandoned without a response.
    for (auto& [id, t] : transfers) curl_multi_remove_handle(multi, t->easy);
    transfers.clear();
  }
};

CurlHttp::CurlHttp() : shared_(std::make_shared<Shared>()), worker_(std::make_unique<Worker>()) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  worker_->shared = shared_;
  worker_->multi = curl_multi_init();
  // Started last, because run() uses both the shared state and the multi handle at once.
  worker_->thread = std::thread([w = worker_.get()] { w->run(); });
}

CurlHttp::~CurlHttp() {
  std::map<HttpRequestId, Callback> callbacks;
  std::deque<std::pair<HttpRequestId, HttpResponse>> pending;
  {
    std::lock_guard lock(shared_->mutex);
    // Closing comes before stopping the worker, so a transfer that finishes meanwhile is discarded
    // by deliver(). The multi handle may be freed only after the join.
    shared_->closed = true;
    callbacks.swap(shared_->callbacks);
    pending.swap(shared_->pending);
    shared_->poster = nullptr;
  }
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stop = true;
  }
  worker_->wake();
  worker_->thread.join();
  curl_multi_cleanup(worker_->multi);
  curl_global_cleanup();
  // `callbacks` are destroyed here, on the caller's thread, after the worker is gone.
}

HttpRequestId CurlHttp::request(HttpRequest request, std::function<void(const HttpResponse&)> onComplete) {
  HttpRequestId id = 0;
  {
    std::lock_guard lock(shared_->mutex);
    id = shared_->nextId++;
    // The callback must be registered before the worker can see the request; a quick failure would
    // otherwise find no entry and be dropped silently.
    shared_->callbacks.emplace(id, std::move(onComplete));
  }
  {
    std::lock_guard lock(worker_->mutex);
    worker_->incoming.emplace_back(id, std::move(request));
  }
  worker_->wake();
  return id;
}

void CurlHttp::cancel(HttpRequestId id) {
  // Declared outside the locked block so that whatever the callback captured is destroyed after
  // the mutex is released.
  Callback dropped;
  {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->callbacks.find(id);
    if (it == shared_->callbacks.end()) return;
    dropped = std::move(it->second);
    shared_->callbacks.erase(it);
    std::erase_if(shared_->pending, [id](const auto& p) { return p.first == id; });
  }
  {
    std::lock_guard lock(worker_->mutex);
    worker_->cancels.push_back(id);
  }
  worker_->wake();
}

void CurlHttp::setPoster(Poster poster) {
  // Held through the whole flush, so a transfer finishing now is posted after the older queued
  // ones.
  std::lock_guard order(shared_->deliverMutex);
  std::deque<std::pair<HttpRequestId, HttpResponse>> pending;
  Poster post;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->poster = std::move(poster);
    if (!shared_->poster) return;
    pending.swap(shared_->pending);
    post = shared_->poster;
  }
  for (auto& [id, response] : pending) post(Shared::completion(shared_, id, std::move(response)));
}

}  // namespace dn7::platform

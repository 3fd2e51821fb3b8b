#include "server/app/http_server.h"

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>

namespace dn7::server {

namespace {

// The worker pool; it knows how many connections wait for a worker, which decides
// whether the one just answered may stay open.
class WorkerPool final : public httplib::TaskQueue {
 public:
  explicit WorkerPool(std::size_t n) : size_(n) {
    for (std::size_t i = 0; i < n; ++i) threads_.emplace_back([this] { run(); });
  }
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(m_);
      jobs_.push_back(std::move(fn));
      waiting_.fetch_add(1);
    }
    cv_.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  // A connection may stay open when nobody waits for a worker and at least one other
  // worker is free for the next new connection.
  bool keepAliveAllowed() const { return waiting_.load() == 0 && busy_.load() < size_; }

 private:
  void run() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        fn = std::move(jobs_.front());
        jobs_.pop_front();
        waiting_.fetch_sub(1);
      }
      busy_.fetch_add(1);
      fn();
      busy_.fetch_sub(1);
    }
  }
  std::size_t size_;
  std::vector<std::thread> threads_;
  std::deque<std::function<void()>> jobs_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::atomic<std::size_t> waiting_{0}, busy_{0};
};

}  // namespace

std::size_t workerThreads(const HttpOptions& o) {
  return o.threads > 0 ? static_cast<std::size_t>(o.threads) : std::max(2u, std::thread::hardware_concurrency());
}

namespace {

bool isLoopback(const std::string& a) {
  return a.starts_with("127.") || a == "::1" || a.starts_with("::ffff:127.");
}

}  // namespace

bool serveHttp(const HttpOptions& o, const std::function<Response(const Request&)>& handler,
               const std::function<void(const std::string&, int)>& onListening) {
  // The signals are taken by one thread with sigwait; every other thread blocks them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::size_t threads = workerThreads(o);
  WorkerPool* pool = nullptr;
  httplib::Server svr;
  svr.new_task_queue = [&] {
    pool = new WorkerPool(threads);
    return pool;
  };
  svr.set_read_timeout(o.readTimeoutSeconds, 0);
  svr.set_write_timeout(o.writeTimeoutSeconds, 0);
  svr.set_keep_alive_timeout(o.keepAliveSeconds);
  svr.set_keep_alive_max_count(1000);
  svr.set_payload_max_length(o.maxBody);
  // Headers and body go out in separate writes: without this, Nagle and delayed ACKs
  // add 40 ms to an answer.
  svr.set_tcp_nodelay(true);

  auto route = [&](const httplib::Request& req, httplib::Response& res, std::string body) {
    Request r;
    r.method = req.method;
    r.path = req.path;
    if (auto q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
    r.body = std::move(body);
    r.contentType = req.get_header_value("Content-Type");
    r.chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
    r.loopback = isLoopback(req.remote_addr);
    r.authorization = req.get_header_value("Authorization");
    Response out = handler(r);
    res.status = out.status;
    res.set_content(out.body, out.contentType.c_str());
    if (out.contentType.starts_with("text/html"))
      res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; img-src data:");
    if (pool && !pool->keepAliveAllowed()) res.set_header("Connection", "close");
  };
  auto plain = [&](const httplib::Request& req, httplib::Response& res) { route(req, res, req.body); };
  // Bodies are read here, not by the library: it would parse a form body itself (and
  // refuse one over 8 KiB, less than an upload of a hundred analytics events).
  auto withBody = [&](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    std::string body;
    bool tooBig = false;
    reader([&](const char* data, std::size_t n) {
      if (body.size() + n > o.maxBody) {
        tooBig = true;
        return false;
      }
      body.append(data, n);
      return true;
    });
    if (tooBig) {
      res.status = 400;
      res.set_content("{\"message\":\"the body is over the size limit\"}", "application/json");
      res.set_header("Connection", "close");
      return;
    }
    route(req, res, std::move(body));
  };
  svr.Get(".*", plain);
  svr.Delete(".*", plain);
  svr.Post(".*", withBody);
  svr.Put(".*", withBody);
  // Errors the library answers itself (a body over the limit, a malformed request).
  svr.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string msg = res.status == 413 ? "the body is over the size limit" : "malformed request";
    if (res.status == 413) res.status = 400;
    res.set_content("{\"message\":\"" + msg + "\"}", "application/json");
    return httplib::Server::HandlerResponse::Handled;
  }));

  int port = o.port;
  if (port == 0) port = svr.bind_to_any_port(o.listen);
  else if (!svr.bind_to_port(o.listen, port)) port = -1;
  if (port <= 0) return false;

  std::atomic<bool> signalled{false};
  std::thread signals([&] {
    int sig = 0;
    sigwait(&set, &sig);
    signalled = true;
    svr.stop();
  });
  onListening(o.listen, port);
  svr.listen_after_bind();
  // listen_after_bind returned: either stop() ran or the socket failed; wake the
  // signal thread in the second case.
  if (!signalled) pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
  return true;
}

}  // namespace dn7::server

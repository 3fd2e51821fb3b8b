// A small HTTP/1.1 server on 127.0.0.1 for the client tests: plain sockets, one thread
// to accept and one per connection, every answer closes its connection. Paths:
//   /hello       200 "hello" with mixed-case and repeated headers
//   /status/N    answers with status N
//   /echo        200; body = the raw request as received (head and body),
//                header X-Echo-Method = the method
//   /slow        answers 200 "late" after 2 s
//   /hold        answers 200 "released" once release() is called; notices when the
//                client hangs up first
//   /large       200 with largeBody()
//   /close       closes the connection without an answer
// Every wait ends early when the server stops, so tearing down never waits 2 s.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace dn7::test {

inline std::string largeBody() {
  constexpr std::size_t kSize = 5 * 1024 * 1024 + 17;  // not a multiple of any buffer size
  std::string s(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) s[i] = static_cast<char>('a' + (i * 7919 + i / 4096) % 26);
  return s;
}

class LoopbackServer {
 public:
  LoopbackServer() {
    // A proxy set in the environment must not stand between the client and this server.
    ::setenv("no_proxy", "127.0.0.1", 1);
    int rc = ::pipe(stopPipe_);
    assert(rc == 0);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    rc = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    assert(rc == 0);
    rc = ::listen(listenFd_, 64);
    assert(rc == 0);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    (void)rc;
    acceptThread_ = std::thread([this] { acceptLoop(); });
  }

  ~LoopbackServer() {
    stopping_ = true;
    char c = 1;
    [[maybe_unused]] auto n = ::write(stopPipe_[1], &c, 1);
    acceptThread_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(connections_);
    }
    for (auto& t : threads) t.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
  }

  int port() const { return port_; }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  // Answers every request waiting on /hold (and any that arrives later).
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  // Waits (up to a generous limit, for failing tests only) for counters to reach `n`.
  bool waitForHeld(int n) { return waitFor([&] { return held_ >= n; }); }
  bool waitForHangUps(int n) { return waitFor([&] { return hangUps_ >= n; }); }
  bool waitForAnswered(int n) { return waitFor([&] { return answered_ >= n; }); }

 private:
  template <class Pred>
  bool waitFor(Pred pred) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), pred);
  }

  void bump(int& counter) {
    std::lock_guard lock(mutex_);
    ++counter;
    changed_.notify_all();
  }

  // Waits until `fd` is readable or the server stops; false on stop or after `ms`.
  bool readable(int fd, int ms) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    int r = ::poll(fds, 2, ms);
    return r > 0 && !(fds[1].revents & POLLIN) && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
  }

  void acceptLoop() {
    while (!stopping_) {
      if (!readable(listenFd_, -1)) break;
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, fd] {
        serve(fd);
        ::close(fd);
      });
    }
  }

  static void sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void answer(int fd, int status, std::string_view body, std::string_view extraHeaders = {}) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " Whatever\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n";
    head += extraHeaders;
    head += "\r\n";
    sendAll(fd, head);
    sendAll(fd, body);
    bump(answered_);
  }

  void serve(int fd) {
    std::string raw;
    std::size_t headEnd = std::string::npos;
    char buf[65536];
    while (headEnd == std::string::npos) {
      if (!readable(fd, 5000)) return;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      raw.append(buf, static_cast<std::size_t>(n));
      headEnd = raw.find("\r\n\r\n");
    }
    std::string head = raw.substr(0, headEnd + 4);
    std::size_t contentLength = 0;
    std::string lowerHead = head;
    for (char& c : lowerHead) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto p = lowerHead.find("\r\ncontent-length:"); p != std::string::npos)
      contentLength = std::strtoul(head.c_str() + p + 17, nullptr, 10);
    while (raw.size() < head.size() + contentLength) {
      if (!readable(fd, 5000)) return;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      raw.append(buf, static_cast<std::size_t>(n));
    }
    std::string method = head.substr(0, head.find(' '));
    std::size_t pathStart = head.find(' ') + 1;
    std::string target = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
    std::string path = target.substr(0, target.find('?'));

    if (path == "/hello") {
      answer(fd, 200, "hello",
             "Content-Type: text/plain\r\nX-Custom-Header:   Yes  \r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n");
    } else if (path.rfind("/status/", 0) == 0) {
      int status = std::atoi(path.c_str() + 8);
      answer(fd, status, status == 204 ? "" : "status " + std::to_string(status));
    } else if (path == "/echo") {
      answer(fd, 200, raw, "X-Echo-Method: " + method + "\r\n");
    } else if (path == "/slow") {
      pollfd stop{stopPipe_[0], POLLIN, 0};
      if (::poll(&stop, 1, 2000) == 0) answer(fd, 200, "late");
    } else if (path == "/hold") {
      bump(held_);
      for (;;) {
        {
          std::lock_guard lock(mutex_);
          if (released_) break;
        }
        if (stopping_) return;
        // The client hanging up shows as readable with nothing to read.
        pollfd fds{fd, POLLIN, 0};
        if (::poll(&fds, 1, 10) > 0) {
          if (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) == 0) {
            bump(hangUps_);
            return;
          }
        }
      }
      answer(fd, 200, "released");
    } else if (path == "/large") {
      answer(fd, 200, largeBody());
    } else if (path == "/close") {
      return;
    } else {
      answer(fd, 404, "no such path");
    }
  }

  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> connections_;
  bool released_ = false;
  int held_ = 0;
  int hangUps_ = 0;
  int answered_ = 0;
};

}  // namespace dn7::test

// A recording relay for the wire tests: it stands between the game's HTTP client and
// the server under test, keeps every request exactly as it came over the socket
// (request line, headers, body) and passes every answer back unchanged. It can also
// lose answers: the server gets and handles the request, and the connection breaks
// half-way through its answer (as when a phone loses its network mid-request).
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace dn7::wire {

class WireTap {
 public:
  struct Request {
    std::string method;
    std::string target;                          // path and query, as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    int status = 0;  // of the server's answer (0: none came), also when it was lost
  };

  // Relays to 127.0.0.1:upstreamPort.
  explicit WireTap(int upstreamPort);
  ~WireTap();
  WireTap(const WireTap&) = delete;
  WireTap& operator=(const WireTap&) = delete;

  std::string baseUrl() const;  // "http://127.0.0.1:PORT" of the relay
  // Every request that arrived whole, in order of arrival.
  std::vector<Request> requests() const;
  // Those whose target contains `part`.
  std::vector<Request> requestsTo(std::string_view part) const;
  // The answers to the next `n` requests whose target contains `part` are dropped
  // after the server has sent them.
  void loseAnswers(int n, std::string part = "");

 private:
  bool readable(int fd, int ms) const;
  void acceptLoop();
  void serve(int client);
  std::string forward(const std::string& raw);

  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  int upstreamPort_ = 0;
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<Request> seen_;
  int toLose_ = 0;
  std::string losePart_;
};

// A loopback port that nothing listens on, held (bound, not listening) as long as this
// lives, so no other test's server can take it: a game pointed there is offline.
class DeadPort {
 public:
  DeadPort();
  ~DeadPort();
  DeadPort(const DeadPort&) = delete;
  DeadPort& operator=(const DeadPort&) = delete;
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace dn7::wire

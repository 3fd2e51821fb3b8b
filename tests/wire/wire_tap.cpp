/*
 * Accepts clients on a loopback port, one thread per connection, and carries their requests to the
 * upstream server over fresh connections. serve cuts whole messages out of the byte stream with
 * messageLength, records the request, calls forward and sends the answer on, cut short when
 * loseAnswers asked for it. The recorded requests, the loss counter and the list of threads are
 * shared under mutex_. Waits for incoming data go through readable, which also watches a stop
 * pipe, so the destructor can end the threads before it closes the descriptors.
 */
#include "wire/wire_tap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace dn7::wire {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Starts after the first CRLF, which skips the request or status line. A repeated name keeps its
// last value and a line without a colon is ignored.
std::map<std::string, std::string> parseHeaders(std::string_view head) {
  std::map<std::string, std::string> out;
  std::size_t at = head.find("\r\n");
  while (at != std::string_view::npos && at + 2 < head.size()) {
    const std::size_t next = head.find("\r\n", at + 2);
    std::string_view line = head.substr(at + 2, next - at - 2);
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      out[lower(line.substr(0, colon))] = std::string(value);
    }
    at = next;
  }
  return out;
}

// The length of the first whole message in `buffer` (head and body), if it is all there.
// Bodies are framed by Content-Length or chunked; a request without either has none, a
// response without either runs to the end of the connection (`closed`).
std::optional<std::size_t> messageLength(const std::string& buffer, bool closed) {
  const std::size_t headEnd = buffer.find("\r\n\r\n");
  if (headEnd == std::string::npos) return std::nullopt;
  const std::size_t bodyStart = headEnd + 4;
  const auto headers = parseHeaders(std::string_view(buffer).substr(0, headEnd + 2));
  if (auto it = headers.find("content-length"); it != headers.end()) {
    const std::size_t length = std::strtoull(it->second.c_str(), nullptr, 10);
    if (buffer.size() < bodyStart + length) return std::nullopt;
    return bodyStart + length;
  }
  if (auto it = headers.find("transfer-encoding"); it != headers.end() && lower(it->second) == "chunked") {
    // The search starts at headEnd so that it also finds an empty chunked body, whose final chunk
    // comes right after the blank line and shares its CRLF. The marker is 7 bytes long.
    const std::size_t end = buffer.find("\r\n0\r\n\r\n", headEnd);
    if (end == std::string::npos) return std::nullopt;
    return end + 7;
  }
  // The status code stands at offset 9, after "HTTP/1.1 ". 204 and 304 end with their head
  // although they declare no length.
  const bool response = buffer.compare(0, 5, "HTTP/") == 0;
  const bool bodiless = response && (buffer.compare(9, 3, "204") == 0 || buffer.compare(9, 3, "304") == 0);
  if (!response || bodiless) return bodyStart;
  if (!closed) return std::nullopt;
  return buffer.size();
}

// send may take part of the data, hence the loop. MSG_NOSIGNAL turns a peer that hung up into an
// error instead of a SIGPIPE that would kill the test process.
void sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The address leaves the port at 0, so the kernel picks a free one and getsockname reads it back.
int listenOnLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0)
    throw std::runtime_error("the wire tap cannot listen on loopback");
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

DeadPort::DeadPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("cannot hold a loopback port");
  socklen_t len = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

DeadPort::~DeadPort() { ::close(fd_); }

WireTap::WireTap(int upstreamPort) : upstreamPort_(upstreamPort) {
  // A proxy set in the environment must not stand between the game and the relay.
  ::setenv("no_proxy", "127.0.0.1", 1);
  if (::pipe(stopPipe_) != 0) throw std::runtime_error("the wire tap cannot make its stop pipe");
  listenFd_ = listenOnLoopback(port_);
  // Started last, because acceptLoop uses the stop pipe and the listening socket at once.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

WireTap::~WireTap() {
  char c = 1;
  // The byte is never read back, so the pipe stays readable and this one write wakes all the
  // threads that poll it.
  [[maybe_unused]] auto n = ::write(stopPipe_[1], &c, 1);
  // With the accept thread gone, no connection can be added to the list taken below.
  acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but joined without it: serve locks mutex_ too, and joining while
    // holding it could deadlock.
    threads.swap(connections_);
  }
  for (auto& t : threads) t.join();
  ::close(listenFd_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

std::string WireTap::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<WireTap::Request> WireTap::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<WireTap::Request> WireTap::requestsTo(std::string_view part) const {
  std::vector<Request> out;
  // requests() returned a copy, so moving out of its elements leaves seen_ intact.
  for (Request& r : requests())
    if (r.target.find(part) != std::string::npos) out.push_back(std::move(r));
  return out;
}

void WireTap::loseAnswers(int n, std::string part) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier order instead of adding to it. An empty part is found in every target.
  toLose_ = n;
  losePart_ = std::move(part);
}

bool WireTap::readable(int fd, int ms) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
  const int r = ::poll(fds, 2, ms);
  // False on a timeout, a poll error or a stop, even if fd has data as well. Hang-ups and errors
  // count as readable, so the recv that follows reports them.
  return r > 0 && !(fds[1].revents & POLLIN) && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
}

void WireTap::acceptLoop() {
  for (;;) {
    if (!readable(listenFd_, -1)) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] {
      serve(fd);
      ::close(fd);
    });
  }
}

// One client connection: requests one after the other (the client keeps it alive).
void WireTap::serve(int client) {
  std::string buffer;
  char chunk[65536];
  for (;;) {
    std::optional<std::size_t> length;
    while (!(length = messageLength(buffer, false))) {
      if (!readable(client, 10000)) return;
      const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string raw = buffer.substr(0, *length);
    // Bytes of a following request stay in the buffer for the next round.
    buffer.erase(0, *length);

    const std::size_t headEnd = raw.find("\r\n\r\n");
    const std::size_t lineEnd = raw.find("\r\n");
    const std::string line = raw.substr(0, lineEnd);
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, which gives the 6 characters "/a?b=1"
    // as target.
    const std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    Request r{line.substr(0, sp1), line.substr(sp1 + 1, sp2 - sp1 - 1), parseHeaders(raw.substr(0, headEnd + 2)),
              raw.substr(headEnd + 4)};
    bool lose = false;
    std::size_t index = 0;
    {
      std::lock_guard lock(mutex_);
      // An index, not a reference: other connections may append to seen_ while forward waits, and
      // growing the vector moves its elements.
      index = seen_.size();
      if (toLose_ > 0 && r.target.find(losePart_) != std::string::npos) {
        --toLose_;
        lose = true;
      }
      seen_.push_back(std::move(r));
    }
    const std::string answer = forward(raw);
    if (answer.size() > 12) {
      std::lock_guard lock(mutex_);
      // Stored before the answer goes out, so a test that has received it also finds the status.
      seen_[index].status = std::atoi(answer.c_str() + 9);  // "HTTP/1.1 200 ..."
    }
    if (answer.empty()) return;  // the client sees the connection close unanswered
    if (lose) {
      // The connection breaks half-way through the answer's body. (A connection closed
      // before any answer byte would make the client send the request again by itself
      // on a fresh one, which is not the loss meant here.)
      const std::size_t bodyStart = answer.find("\r\n\r\n") + 4;
      sendAll(client, std::string_view(answer).substr(0, bodyStart + (answer.size() - bodyStart) / 2));
      return;
    }
    sendAll(client, answer);
    const auto headers = parseHeaders(answer.substr(0, answer.find("\r\n\r\n") + 2));
    if (auto it = headers.find("connection"); it != headers.end() && lower(it->second) == "close") return;
  }
}

// The server's whole answer to one request, on a connection of its own; "" when the
// server could not be reached or hung up first.
std::string WireTap::forward(const std::string& raw) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(upstreamPort_));
  std::string answer;
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    sendAll(fd, raw);
    char chunk[65536];
    for (;;) {
      if (auto length = messageLength(answer, false)) {
        answer.resize(*length);
        break;
      }
      // The 30 seconds apply to each wait for more bytes, not to the whole answer.
      if (!readable(fd, 30000)) {
        answer.clear();
        break;
      }
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        // The server hung up. That completes an answer without a declared length, but one short of
        // its Content-Length or last chunk is dropped, and serve then closes on the client.
        if (auto length = messageLength(answer, true); !length || answer.empty()) answer.clear();
        break;
      }
      answer.append(chunk, static_cast<std::size_t>(n));
    }
  }
  if (fd >= 0) ::close(fd);
  return answer;
}

}  // namespace dn7::wire

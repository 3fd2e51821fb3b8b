/*
 * Runs a web page in a helper process and talks to it over a socket pair, one JSON object per line
 * in each direction. show() starts a helper when none is connected and sends it the page; pump()
 * does all the reading and hands whole lines to handleLine(), so no answer arrives unless pump()
 * keeps being called. Callbacks go through deliver() and may run later, when the popup or the
 * helper has changed. Questions and errors therefore carry the value popup_ or run_ had when they
 * were read, and are checked against the current one before use.
 */
#include "platform/sdl/desktop_web_popup.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

extern char** environ;

namespace dn7::platform::sdl {

namespace {
using nlohmann::json;

// The helper speaks short lines; anything longer is not the helper speaking.
constexpr std::size_t kMaxLine = 1 << 20;

// Invalid UTF-8 is replaced instead of throwing. JSON escapes newlines inside strings, so the one
// added here is the only one and marks the end of the message.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }
}  // namespace

DesktopWebPopup::DesktopWebPopup(std::string helperPath, Log log) : helperPath_(std::move(helperPath)), log_(std::move(log)) {
  if (!log_) log_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

// Waits for every helper, including those already told to close, so destruction blocks until they
// have exited and leaves no zombies.
DesktopWebPopup::~DesktopWebPopup() {
  stop(true);
  for (pid_t pid : ending_) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

std::string DesktopWebPopup::defaultHelperPath() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // The bare name is then looked up in the working directory, not in PATH: start() uses access()
  // and posix_spawn(), which do not search.
  if (ec) return "dn7-web-popup";
  return (self.parent_path() / "dn7-web-popup").string();
}

void DesktopWebPopup::setPlacement(std::function<ScreenRect(const WebPopupOptions&)> place, std::uint64_t parentWindow) {
  place_ = std::move(place);
  parentWindow_ = parentWindow;
}

ScreenRect DesktopWebPopup::placement() const {
  if (place_) return place_(options_);
  // Without the window's say: the content rectangle as points from the screen's corner.
  return ScreenRect{static_cast<int>(std::lround(options_.x)), static_cast<int>(std::lround(options_.y)),
                    static_cast<int>(std::lround(options_.width > 0 ? options_.width : 480)),
                    static_cast<int>(std::lround(options_.height > 0 ? options_.height : 800))};
}

// Without a poster `fn` runs before this returns and may call back into the popup, so callers
// settle their state first.
void DesktopWebPopup::deliver(std::function<void()> fn) {
  if (poster_) {
    poster_(std::move(fn));
  } else {
    fn();
  }
}

void DesktopWebPopup::fail(const std::string& url, const std::string& message) {
  auto onError = onError_;
  const std::int64_t popup = popup_;
  deliver([this, onError, popup, url, message] {
    // The game hears about a failure of the popup it has open, not of one since replaced.
    if (popup != popup_ || !onError) return;
    onError(WebPopupError{url, message});
  });
}

bool DesktopWebPopup::start() {
  if (access(helperPath_.c_str(), X_OK) != 0) {
    log_("web popup: no web engine (the helper " + helperPath_ + " is missing)");
    return false;
  }
  // One socket serves as both stdin and stdout of the helper. Close-on-exec keeps the original
  // descriptors out of it; the copies made by dup2 stay open.
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    log_(std::string("web popup: cannot talk to the web engine (") + std::strerror(errno) + ")");
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  char* argv[] = {const_cast<char*>(helperPath_.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, helperPath_.c_str(), &actions, nullptr, argv, environ);
  // The helper's end is closed here too: while this process held a copy, recv() would never report
  // the end after the helper died.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    // posix_spawn returns the error number itself, hence `rc` and not errno.
    log_("web popup: cannot start the web engine " + helperPath_ + " (" + std::strerror(rc) + ")");
    return false;
  }
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  fd_ = fds[0];
  ++run_;
  input_.clear();
  return true;
}

// A hard stop terminates the helper and waits for it; a soft one only says "close" and leaves the
// process to pump(). Either way the snapshots still pending are answered with false.
void DesktopWebPopup::stop(bool hard) {
  if (fd_ >= 0) {
    send(dump({{"close", true}}));
    ::close(fd_);
    fd_ = -1;
  }
  if (pid_ > 0) {
    if (hard) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    } else {
      ending_.push_back(pid_);  // it ends on "close"; reaped by pump()
    }
    pid_ = -1;
  }
  input_.clear();
  windowRect_.reset();
  for (auto& [file, done] : snapshots_) {
    if (done) deliver([done] { done(false); });
  }
  snapshots_.clear();
}

void DesktopWebPopup::send(const std::string& line) {
  if (fd_ < 0) return;
  std::size_t done = 0;
  while (done < line.size()) {
    // MSG_NOSIGNAL: a helper that has gone is a failed send, not a SIGPIPE.
    const ssize_t n = ::send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The helper reads everything it is sent at once; a full socket means it hangs.
      log_("web popup: the web engine does not answer");
      return;
    }
    if (n <= 0) return;  // gone: pump() sees the end and reports it
    // A short write goes on where it stopped: if 200 of 300 bytes were taken, the next send starts
    // at byte 200.
    done += static_cast<std::size_t>(n);
  }
}

void DesktopWebPopup::show(const std::string& url, const WebPopupOptions& options,
                           std::function<bool(const std::string&)> beforeLoad,
                           std::function<void(const WebPopupError&)> onError) {
  // A helper still connected is reused, so the new number is what tells its late messages about
  // the previous page from those about this one.
  ++popup_;
  url_ = url;
  options_ = options;
  // One missing dimension discards the whole rectangle: 300 x 0 at (20, 40) becomes 480 x 800 at
  // (0, 0).
  if (options_.width <= 0 || options_.height <= 0) {
    options_.x = options_.y = 0;
    options_.width = 480;
    options_.height = 800;
  }
  beforeLoad_ = std::move(beforeLoad);
  onError_ = std::move(onError);
  loaded_.clear();
  open_ = true;
  if (fd_ < 0 && !start()) {
    // Cleared before the report, because `onError` may run inside fail() and ask isOpen().
    open_ = false;
    fail(url, "no web engine");
    return;
  }
  placed_ = placement();
  json o = {{"url", url},
            {"popup", popup_},
            {"x", placed_.x},
            {"y", placed_.y},
            {"width", placed_.width},
            {"height", placed_.height},
            {"background", options_.hasBackground}};
  if (parentWindow_) o["parent"] = parentWindow_;
  send(dump({{"open", o}}));
}

void DesktopWebPopup::close() {
  if (!open_ && fd_ < 0) return;
  open_ = false;
  ++popup_;  // whatever the helper still says is about a popup that has gone
  beforeLoad_ = nullptr;
  onError_ = nullptr;
  stop(false);
}

void DesktopWebPopup::snapshot(const std::string& file, std::function<void(bool)> done) {
  if (fd_ < 0) {
    if (done) deliver([done] { done(false); });
    return;
  }
  snapshots_.emplace_back(file, std::move(done));
  send(dump({{"snapshot", file}}));
}

void DesktopWebPopup::handleLine(const std::string& line) {
  json m = json::parse(line, nullptr, false);
  if (m.is_discarded() || !m.is_object()) return;
  // A message without a number gets -1, which never matches: popup_ starts at 0 and only grows.
  const std::int64_t popup = m.value("popup", std::int64_t{-1});
  if (m.contains("ask") && m["ask"].is_number_unsigned()) {
    const std::uint64_t id = m["ask"].get<std::uint64_t>();
    const std::string url = m.value("url", std::string());
    deliver([this, id, popup, url, run = run_] {
      if (run != run_ || fd_ < 0) return;  // that helper has gone, and its question with it
      // Asked about a popup since closed or replaced: no.
      if (!open_ || popup != popup_) {
        send(dump({{"answer", id}, {"allow", false}}));
        return;
      }
      auto hook = beforeLoad_;  // the hook may close this popup or open another
      bool allow = true;
      try {
        if (hook) allow = hook(url);
      } catch (...) {
        if (run == run_) send(dump({{"answer", id}, {"allow", false}}));  // the page must not wait for ever
        throw;                                           // the runtime reports it
      }
      // If the hook closed the popup and opened another, a new helper runs (say run 4 instead of
      // 3) and must not get an answer to a question it never asked.
      if (run == run_) send(dump({{"answer", id}, {"allow", allow}}));
    });
  } else if (m.contains("error") && m["error"].is_string()) {
    if (popup == popup_ && open_) fail(m.value("url", url_), m["error"].get<std::string>());
  } else if (m.contains("loaded") && m["loaded"].is_string()) {
    if (popup == popup_) loaded_ = m["loaded"].get<std::string>();
  } else if (m.contains("fatal") && m["fatal"].is_string()) {
    log_("web popup: " + m["fatal"].get<std::string>());
    if (open_) fail(url_, m["fatal"].get<std::string>());
    // With the popup marked closed, the end of the socket that pump() sees afterwards does not
    // report a second error.
    open_ = false;
  } else if (m.contains("snapshot") && m["snapshot"].is_string()) {
    const std::string file = m["snapshot"].get<std::string>();
    auto it = std::find_if(snapshots_.begin(), snapshots_.end(), [&](const auto& s) { return s.first == file; });
    if (it == snapshots_.end()) return;
    // Taken out of the list first, since `done` may ask for another snapshot and change the list.
    // Requests for the same file are answered in the order they were made.
    auto done = std::move(it->second);
    snapshots_.erase(it);
    const bool ok = m.value("ok", false);
    if (done) deliver([done, ok] { done(ok); });
  } else if (m.contains("placed") && m["placed"].is_object()) {
    const json& r = m["placed"];
    windowRect_ = ScreenRect{r.value("x", 0), r.value("y", 0), r.value("width", 0), r.value("height", 0)};
  } else if (m.contains("key") && m["key"] == "back") {
    if (open_ && onBack_) onBack_();
  }
}

void DesktopWebPopup::pump() {
  // Helpers told to close end by themselves; nothing waits for them.
  std::erase_if(ending_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
  if (fd_ < 0) return;
  bool ended = false;
  char buffer[8192];
  for (;;) {
    const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      ended = true;
      break;
    }
    input_.append(buffer, static_cast<std::size_t>(n));
    // The limit bounds one call to about 4 MiB; what is left stays in the socket.
    if (input_.size() > 4 * kMaxLine) break;  // read the rest next frame
  }
  std::size_t at;
  // Lines that came before the end of the stream are still handled. Each is copied and removed
  // first, because a callback may close the popup, which clears input_ and ends this loop.
  while (fd_ >= 0 && (at = input_.find('\n')) != std::string::npos) {
    const std::string line = input_.substr(0, at);
    input_.erase(0, at + 1);
    handleLine(line);
  }
  // Only an unfinished line can remain here, so the size is that of a single line.
  if (fd_ >= 0 && input_.size() > kMaxLine) {
    log_("web popup: the web engine sent a line longer than " + std::to_string(kMaxLine) + " bytes; it is stopped");
    ended = true;
  }
  if (ended && fd_ >= 0) {
    // Gone without being asked to: a crash, a lost display.
    const bool wasOpen = open_;
    open_ = false;
    stop(true);
    if (wasOpen) {
      log_("web popup: the web engine stopped");
      fail(url_, "the web engine stopped");
    }
    return;
  }
  if (open_ && fd_ >= 0) {
    // The game window moved or was resized: the popup follows.
    const ScreenRect now = placement();
    // Compared with the last rectangle sent, so a window at rest causes no messages.
    if (!(now == placed_)) {
      placed_ = now;
      send(dump({{"move", {{"x", now.x}, {"y", now.y}, {"width", now.width}, {"height", now.height}}}}));
    }
  }
}

}  // namespace dn7::platform::sdl

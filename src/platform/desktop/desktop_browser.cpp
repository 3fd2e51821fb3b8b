/*
 * Vets an address, then launches a separate program to show it and returns without waiting for
 * that program. Each started process id is kept in children_, and reap() removes those that have
 * ended. A finished opener therefore stays in the process table until the next openUrl call or the
 * destructor.
 */
#include "platform/desktop/desktop_browser.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstring>

extern char** environ;

namespace dn7::platform {

namespace desktop {

bool isOpenableAddress(std::string_view url) {
  if (std::any_of(url.begin(), url.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        // Compared as unsigned, so UTF-8 bytes from 0x80 up pass; as signed chars they would be
        // negative and count as control characters.
        return u < 0x20 || u == 0x7f;
      }))
    return false;
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view rest = url.substr(colon + 1);
  if (scheme == "mailto") return !rest.empty();
  if (scheme != "http" && scheme != "https") return false;
  if (rest.substr(0, 2) != "//") return false;
  rest.remove_prefix(2);
  // The host ends at the first "/", "?" or "#"; it must not be empty.
  auto hostEnd = rest.find_first_of("/?#");
  return hostEnd != 0 && !rest.empty();
}

}  // namespace desktop

DesktopBrowser::DesktopBrowser(LogLine log, std::string opener)
    : log_(logOrStderr(std::move(log))), opener_(std::move(opener)) {}

// Does not wait: openers still running are left to carry on.
DesktopBrowser::~DesktopBrowser() { reap(); }

void DesktopBrowser::reap() {
  std::erase_if(children_, [](pid_t pid) {
    int status = 0;
    // WNOHANG gives 0 while the child is still running, which keeps it in the list.
    return ::waitpid(pid, &status, WNOHANG) != 0;  // finished, or not ours any more
  });
}

bool DesktopBrowser::openUrl(const std::string& url) {
  reap();
  if (!desktop::isOpenableAddress(url)) {
    std::string shown = url;  // control characters would start a new log line
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    log_("browser: refused to open \"" + shown + "\": only http, https and mailto addresses");
    return false;
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The opener starts with no blocked signals and default handlers, whatever the game set.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // argv needs writable char pointers, hence the copies.
  std::string program = opener_;
  std::string address = url;
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself and does not report through errno.
  int rc = ::posix_spawnp(&pid, opener_.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    log_("browser: could not start " + opener_ + ": " + std::strerror(rc));
    return false;
  }
  children_.push_back(pid);
  return true;
}

}  // namespace dn7::platform

// Opens an address in the user's browser or mail program by starting `xdg-open` with
// the address as its one argument (posix_spawnp, no shell). Only http, https and mailto
// addresses are opened; anything else, or an address with control characters, is
// refused and logged. Finished openers are reaped on the next call and at destruction.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/log_line.h"
#include "platform/services.h"

namespace dn7::platform {

class DesktopBrowser final : public Browser {
 public:
  // `opener` is looked up on PATH unless it holds a slash.
  explicit DesktopBrowser(LogLine log = {}, std::string opener = "xdg-open");
  ~DesktopBrowser() override;
  DesktopBrowser(const DesktopBrowser&) = delete;
  DesktopBrowser& operator=(const DesktopBrowser&) = delete;

  // True when the opener was started (not whether a browser then showed the page).
  bool openUrl(const std::string& url) override;

 private:
  void reap();

  LogLine log_;
  std::string opener_;
  std::vector<pid_t> children_;
};

namespace desktop {
// "http://host...", "https://host..." (a host is required) or "mailto:...", any case of
// the scheme; no control characters.
bool isOpenableAddress(std::string_view url);
}  // namespace desktop

}  // namespace dn7::platform

/*
 * Passes an address through the caller's check to the browser object and logs one line for each
 * outcome, a refusal or missing browser included.
 */
#include "platform/sdl/desktop_web_popup.h"

#include <cstdio>

namespace dn7::platform::sdl {

DesktopWebPopup::DesktopWebPopup(Browser* browser, Log log) : browser_(browser), log_(std::move(log)) {
  // show calls log_ without testing it, so an empty one is replaced here.
  if (!log_) log_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

void DesktopWebPopup::show(const std::string& url, std::function<bool(const std::string&)> beforeLoad) {
  if (beforeLoad && !beforeLoad(url)) {
    log_("web popup: load of " + url + " stopped by the game");
    return;
  }
  if (!browser_) {
    log_("web popup: no system browser to open " + url);
    return;
  }
  if (browser_->openUrl(url)) {
    log_("web popup: opened " + url + " in the system browser");
  } else {
    log_("web popup: the system browser could not open " + url);
  }
}

}  // namespace dn7::platform::sdl

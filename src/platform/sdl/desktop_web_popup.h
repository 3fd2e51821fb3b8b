// The web popup on the desktop, where no browser is embedded: the address is offered
// to `beforeLoad` like any load, and when allowed it opens in the system browser and
// one line says so. The popup itself never stays open, so the game's close-marker
// check only ever sees the first address.
#pragma once

#include <functional>
#include <string>

#include "platform/services.h"

namespace dn7::platform::sdl {

class DesktopWebPopup : public WebPopup {
 public:
  using Log = std::function<void(const std::string& line)>;
  // `browser` may be null (the address is then only reported); `log` defaults to stderr.
  explicit DesktopWebPopup(Browser* browser, Log log = {});

  void show(const std::string& url, std::function<bool(const std::string& url)> beforeLoad) override;
  void close() override {}
  bool isOpen() override { return false; }

 private:
  Browser* browser_;
  Log log_;
};

}  // namespace dn7::platform::sdl

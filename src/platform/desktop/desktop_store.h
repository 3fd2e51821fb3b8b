// The store's rating popup on the desktop: there is no store, so the request is logged.
#pragma once

#include "platform/desktop/log_line.h"
#include "platform/services.h"

namespace dn7::platform {

class DesktopStore final : public Store {
 public:
  explicit DesktopStore(LogLine log = {}) : log_(logOrStderr(std::move(log))) {}
  void showRatingPopup() override;

 private:
  LogLine log_;
};

}  // namespace dn7::platform

// The store's rating popup on the desktop: there is no store, so the request is logged.
// Also the desktop's answers for the advertising id (none) and run-time permissions
// (granted).
#pragma once

#include "platform/desktop/log_line.h"
#include "platform/services.h"

namespace dn7::platform {

// A desktop has no advertising identifier and no tracking.
class DesktopAdvertisingId final : public AdvertisingId {
 public:
  bool isTrackingEnabled() override { return false; }
  std::optional<std::string> advertisingId() override { return std::nullopt; }
};

// A desktop has no run-time permissions: every request is granted at once.
class DesktopPermissions final : public Permissions {
 public:
  void request(const PermissionRequest&, std::function<void(bool granted)> onAnswer) override {
    if (onAnswer) onAnswer(true);
  }
};

class DesktopStore final : public Store {
 public:
  explicit DesktopStore(LogLine log = {}) : log_(logOrStderr(std::move(log))) {}
  void showRatingPopup() override;

 private:
  LogLine log_;
};

}  // namespace dn7::platform

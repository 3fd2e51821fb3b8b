// Local notifications while the program runs. schedule() notes a due time on the wall
// clock; the program calls poll() every frame on the event thread and whatever is due
// is shown then: through libnotify over D-Bus when a session bus is there, otherwise
// recorded and logged with one line. Nothing survives the end of the program, and no
// thread is involved (showing one is a short synchronous D-Bus call).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/log_line.h"
#include "platform/services.h"

namespace dn7::platform {

class DesktopNotifications final : public Notifications {
 public:
  using Clock = std::function<double()>;  // wall-clock seconds
  // Shows one notification; false when it could not, with the reason in `whyNot`.
  using Presenter =
      std::function<bool(const std::string& title, const std::string& text, std::string& whyNot)>;

  struct Delivered {
    std::uint64_t id = 0;
    std::string text;
    bool presented = false;  // false: only recorded and logged
  };

  // Without a presenter, libnotify is used when a session bus is found, else none.
  DesktopNotifications(std::string appName, Clock clock, LogLine log = {}, Presenter presenter = {});
  ~DesktopNotifications() override;
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // A negative or non-finite delay counts as 0.
  std::uint64_t schedule(double seconds, const std::string& alertText) override;
  void cancelAll() override;  // drops every notification not yet shown

  // Shows everything due at `nowSeconds`, earliest first (same time: scheduled first).
  void poll(double nowSeconds);

  const std::vector<Delivered>& delivered() const { return delivered_; }
  std::size_t scheduledCount() const { return scheduled_.size(); }

 private:
  struct Scheduled {
    std::uint64_t id;
    double due;
    std::string text;
  };

  std::string appName_;
  Clock clock_;
  LogLine log_;
  Presenter presenter_;
  bool ownsLibnotify_ = false;
  std::uint64_t nextId_ = 1;
  std::vector<Scheduled> scheduled_;
  std::vector<Delivered> delivered_;
};

namespace desktop {
// True when the environment names a D-Bus session bus (address or socket).
bool hasSessionBus();
}  // namespace desktop

}  // namespace dn7::platform

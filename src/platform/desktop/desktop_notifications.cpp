/*
 * Keeps scheduled texts in memory and hands those that have come due to a presenter function.
 * schedule stamps a due time from the injected clock and poll compares it with the time its caller
 * passes, so both must count from the same origin. A due entry leaves the waiting list, is
 * presented or logged, and ends in the delivered record.
 */
#include "platform/desktop/desktop_notifications.h"

#include <libnotify/notify.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

namespace dn7::platform {

namespace desktop {

bool hasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // A non-empty address is taken as it stands, with no connection attempt.
  if (address && *address) return true;
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (!runtimeDir || !*runtimeDir) return false;
  std::error_code ec;
  // The error_code overload turns a missing path into false instead of an exception.
  return std::filesystem::is_socket(std::filesystem::path(runtimeDir) / "bus", ec);
}

}  // namespace desktop

namespace {

bool showWithLibnotify(const std::string& title, const std::string& text, std::string& whyNot) {
  NotifyNotification* n = notify_notification_new(title.c_str(), text.c_str(), nullptr);
  if (!n) {
    whyNot = "libnotify could not make a notification";
    return false;
  }
  GError* error = nullptr;
  bool ok = notify_notification_show(n, &error);
  if (error) {
    whyNot = error->message;
    g_error_free(error);
  } else if (!ok) {
    whyNot = "the notification service refused it";
  }
  g_object_unref(G_OBJECT(n));
  return ok;
}

}  // namespace

DesktopNotifications::DesktopNotifications(std::string appName, Clock clock, LogLine log, Presenter presenter)
    : appName_(std::move(appName)), clock_(std::move(clock)), log_(logOrStderr(std::move(log))),
      presenter_(std::move(presenter)) {
  if (presenter_ || !desktop::hasSessionBus()) return;
  // Initialises libnotify only when nobody has yet; the destructor undoes just that, so another
  // user in the process keeps its own.
  if (!notify_is_initted()) {
    if (!notify_init(appName_.c_str())) return;
    ownsLibnotify_ = true;
  }
  presenter_ = showWithLibnotify;
}

DesktopNotifications::~DesktopNotifications() {
  if (ownsLibnotify_) notify_uninit();
}

std::uint64_t DesktopNotifications::schedule(double seconds, const std::string& alertText) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  std::uint64_t id = nextId_++;
  scheduled_.push_back({id, clock_() + seconds, alertText});
  return id;
}

void DesktopNotifications::cancelAll() { scheduled_.clear(); }

void DesktopNotifications::poll(double nowSeconds) {
  std::vector<Scheduled> due;
  auto isDue = [&](const Scheduled& s) { return s.due <= nowSeconds; };
  std::copy_if(scheduled_.begin(), scheduled_.end(), std::back_inserter(due), isDue);
  if (due.empty()) return;
  // Entries leave the waiting list before any is shown. With due times 105 and 103, a poll at 110
  // shows 103 first.
  std::erase_if(scheduled_, isDue);
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.due < b.due; });
  for (auto& s : due) {
    std::string whyNot = "no session bus";
    bool presented = presenter_ && presenter_(appName_, s.text, whyNot);
    if (!presented) log_("notification not shown (" + whyNot + "): " + s.text);
    // The text is moved away last, after the presenter and the log line have read it.
    delivered_.push_back({s.id, std::move(s.text), presented});
  }
}

}  // namespace dn7::platform

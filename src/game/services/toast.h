// Toasts: short messages that slide in from an edge of the screen, stay a while and
// slide out. A toast lies above every screen and outlives screen changes; a rank toast
// is also a shortcut to the all-time leaderboard.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/animation.h"
#include "platform/display.h"
#include "platform/runtime.h"

namespace dn7::game {

struct ToastContext {
  platform::Runtime* runtime = nullptr;
  std::function<bool()> isDebug;                    // the app-wide debug flag
  std::function<void(const std::string&)> print;    // the app-wide console print
  // Opens the all-time leaderboard (the game server client's showLeaderboards with
  // the category "alltime" and no forced reload).
  std::function<void()> showAllTimeLeaderboard;
  std::string font = "Arial-Rounded";               // the app's regular font
};

class Toast {
 public:
  // Slide and stay times, ms; the slide-in and slide-out take the same time.
  static constexpr double kSlideTime = 250;
  static constexpr double kWrapFraction = 0.5;        // of the content width
  static constexpr double kRankSizeFraction = 0.07;   // of the content width
  static constexpr double kSizeFraction = 0.05;

  explicit Toast(ToastContext context);
  Toast(const Toast&) = delete;
  Toast& operator=(const Toast&) = delete;

  // The module's `new`: shows a toast and returns its group, or nothing when it is not
  // shown (a debug toast outside debug mode, a text that cannot be made). `pTime` is
  // how long it stays after sliding in, 0 until tapped; `direction` "down" (also for
  // any unknown value), "left" or "right".
  std::shared_ptr<platform::Group> newToast(const std::string& pText, double pTime = 0,
                                            const std::string& direction = "down", bool isRankPopup = false,
                                            bool isDebugToast = false);
  // Slides a toast out the way it came and removes it; nothing for nothing or for a
  // toast that is gone.
  void destroy(const std::shared_ptr<platform::Group>& toast, const std::string& direction = "down");

  // Calls of newToast so far, shown or not.
  int num() const { return num_; }

 private:
  enum class Direction { down, left, right };
  static Direction parse(const std::string& direction);
  // Touches, stay timers and slides hold the context weakly: a toast still on the
  // screen when the module goes away is left where it is, harmlessly.
  static void onTapped(const ToastContext& context, const std::shared_ptr<platform::Group>& toast,
                       bool isRankPopup);
  static void slideOut(const ToastContext& context, const std::shared_ptr<platform::Group>& toast,
                       const std::string& direction);

  std::shared_ptr<ToastContext> context_;
  int num_ = 0;
};

}  // namespace dn7::game

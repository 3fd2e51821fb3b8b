// The double-credits countdown: a small box ("2X" over "Credits", and the minutes and
// seconds left) with a 50 ms tick that hides it while an overlay is open, counts the
// whole seconds down to its end time and, at the end, switches double credits off and
// takes the box away. The machine scene keeps one at a time; the handle survives a
// pause (box and tick gone, the moment of the pause kept) so a later resume finds it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/animation.h"
#include "platform/display.h"

namespace dn7::platform {
class Runtime;
}

namespace dn7::game {

class Utility;

struct CountdownContext {
  platform::Runtime* runtime = nullptr;
  Utility* utility = nullptr;                   // texts with the device-model correction
  platform::Group* parent = nullptr;            // where the box goes
  double x = 15, y = 110, scale = 1;            // top-left corner of the box
  std::string deviceModel;                      // "iPhone" and "iPod touch" lower the headline
  std::function<double()> now;                  // wall clock, seconds since the epoch
  std::function<void(std::int64_t)> storeEnd;   // the stored end time (doubleTime); 0 ends it
  std::function<bool()> isOverlayOpen;
  // The tick found the end: double credits are off and the box is gone. Called last,
  // so the owner may drop the handle from inside it.
  std::function<void()> onEnded;
  // A resume: the seconds the pause lasted (negative when the clock was set back).
  // Called last, for the same reason.
  std::function<void(double pausedSeconds)> onResumed;
};

class CountdownTimer {
 public:
  static constexpr double kTickMs = 50;
  static constexpr double kMaxSeconds = 3600;  // hours are not shown
  // A pause moment at or below this is not a time stamp and is not resumed from.
  static constexpr double kMinTimeStamp = 10000;
  static constexpr double kWidth = 135, kHeight = 40, kCornerRadius = 15;

  // showCountdownTimer: builds the box and, unless `seconds` is 0 or less (then the
  // stored end becomes 0), starts the tick and runs it once at once. More than an hour
  // is cut to an hour from now, and that end is stored.
  CountdownTimer(CountdownContext context, const std::string& headline, const std::string& subtext,
                 double seconds);
  ~CountdownTimer();  // removeTimer
  CountdownTimer(const CountdownTimer&) = delete;
  CountdownTimer& operator=(const CountdownTimer&) = delete;

  void pauseTimer();
  void resumeTimer();
  void removeTimer();

  bool isPaused() const { return paused_; }
  bool isTicking() const { return static_cast<bool>(tick_); }
  double endTime() const { return end_; }
  // The text the box shows ("" once the box is gone).
  std::string shownTime() const;
  const std::shared_ptr<platform::Group>& box() const { return box_; }

 private:
  void build(const std::string& headline, const std::string& subtext);
  void startTick();
  void tick();

  CountdownContext context_;
  std::string headline_, subtext_;
  std::shared_ptr<platform::Group> box_;
  std::shared_ptr<platform::Text> time_;
  platform::TimerHandle tick_{};
  double end_ = 0;
  std::int64_t lastShown_ = -1;  // whole seconds shown at the previous tick
  bool paused_ = false;
  double pausedAt_ = 0;
};

}  // namespace dn7::game

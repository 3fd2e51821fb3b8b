// Timers, transitions (tweens) and easings, all on the runtime's clock in milliseconds.
// Handles go stale safely: cancelling, pausing or resuming a finished or unknown
// handle does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace dn7::platform {

enum class Easing { linear, inQuad, outQuad, inOutQuad, inSine, outSine, inOutSine, outBack, outElastic, outExpo, inExpo };

// Maps progress t in [0, 1] to eased progress (0 -> 0, 1 -> 1; may overshoot).
double ease(Easing easing, double t);

struct TimerHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

struct TimerEvent {
  int count = 0;      // 1 for the first firing
  double time = 0;    // runtime milliseconds at the firing (its due time)
  TimerHandle source;
};

class Timers {
 public:
  // Fires after `delayMs`, `iterations` times (0 or -1: for ever). The k-th firing is
  // due at start + k * delayMs, so a repeating timer never drifts.
  TimerHandle performWithDelay(double delayMs, std::function<void(const TimerEvent&)> listener,
                               int iterations = 1);
  bool cancel(TimerHandle handle);  // true when it was pending
  void pause(TimerHandle handle);
  void resume(TimerHandle handle);
  void cancelAll();
  bool isPending(TimerHandle handle) const;
  std::size_t pendingCount() const;
  // Due time of the earliest pending timer.
  std::optional<double> nextDue() const;

  // Runtime side: fire every timer due at or before `now` in due order (ties in order
  // of creation); `setClock` is called with each due time before its listener runs.
  void fireDue(double now, const std::function<void(double)>& setClock,
               const std::function<void(const std::function<void()>&)>& guard);
  void setNow(double now) { now_ = now; }

 private:
  struct Entry {
    std::uint64_t id;
    double start;
    double period;
    int iterations;  // <= 0 for ever
    int fired = 0;
    bool paused = false;
    double remainingWhenPaused = 0;
    std::uint64_t order;
    std::function<void(const TimerEvent&)> listener{};
    double due() const { return start + period * (fired + 1); }
  };
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t nextId_ = 1;
  std::uint64_t nextOrder_ = 1;
  double now_ = 0;
};

struct TransitionHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

// What to animate: every set target is reached at the end (or, with `delta`, moved by).
struct TransitionDef {
  double time = 500;   // ms
  double delay = 0;    // ms before it starts
  Easing easing = Easing::linear;
  std::optional<double> x{}, y{}, xScale{}, yScale{}, rotation{}, alpha{}, width{}, height{};
  bool delta = false;
  std::string tag{};
  std::function<void()> onStart{};
  std::function<void()> onComplete{};
  std::function<void()> onCancel{};
};

class Transitions {
 public:
  // Animates from the current values to the targets.
  TransitionHandle to(const Ref& object, TransitionDef def);
  // Sets the targets at once and animates back to the values the object had.
  TransitionHandle from(const Ref& object, TransitionDef def);
  void cancel(TransitionHandle handle);
  void cancel(const DisplayObject* object);  // every transition of the object
  void cancel(const std::string& tag);
  void pause(const std::string& tag);
  void resume(const std::string& tag);
  void cancelAll();
  bool isRunning(TransitionHandle handle) const;
  std::size_t runningCount() const;

  // Runtime side: every callback (onStart, onComplete, onCancel, wherever the cancel
  // comes from) runs through `guard`, so one that throws is reported like any other.
  using Guard = std::function<void(const std::function<void()>&)>;
  void setGuard(Guard guard) { guard_ = std::move(guard); }

  // Runtime side: advance every transition to `now`. A transition whose object was
  // removed is dropped without callbacks.
  void update(double now, const std::function<void(const std::function<void()>&)>& guard);
  void setNow(double now) { now_ = now; }

 private:
  struct Prop {
    int which;
    double from, to;
  };
  struct Entry {
    std::uint64_t id;
    std::weak_ptr<DisplayObject> object;
    const DisplayObject* raw;
    TransitionDef def;
    double start;
    bool started = false;
    bool paused = false;
    double pausedAt = 0;
    std::vector<Prop> props{};
  };
  void call(const std::function<void()>& fn) const;
  std::vector<Entry> entries_;
  std::uint64_t nextId_ = 1;
  double now_ = 0;
  Guard guard_;
};

}  // namespace dn7::platform

/*
 * Runs delayed calls and property animations on a clock that the runtime moves forward. New timers
 * and transitions are stamped with now_, so that value has to be current when they are made. The
 * runtime then calls Timers::fireDue and Transitions::update, which find what is due and run
 * listeners and callbacks through the guard they are given. Callbacks may add or cancel entries in
 * the middle of a pass, and much of the copying and ordering below exists for that. ease shapes
 * the progress that update applies to each property.
 */
#include "platform/animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dn7::platform {

double ease(Easing easing, double t) {
  t = std::clamp(t, 0.0, 1.0);
  constexpr double pi = std::numbers::pi;
  switch (easing) {
    case Easing::linear: return t;
    case Easing::inQuad: return t * t;
    case Easing::outQuad: return t * (2 - t);
    case Easing::inOutQuad: return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Easing::inSine: return 1 - std::cos(t * pi / 2);
    case Easing::outSine: return std::sin(t * pi / 2);
    case Easing::inOutSine: return -(std::cos(pi * t) - 1) / 2;
    // Overshoots before settling: at t = 0.5, u is -0.5 and the result is about 1.088, so the
    // object is then 9 percent past its target.
    case Easing::outBack: {
      constexpr double s = 1.70158;
      const double u = t - 1;
      return u * u * ((s + 1) * u + s) + 1;
    }
    case Easing::outElastic:
      // The ends are pinned because the formula misses 1: at t = 1 it gives about 1.0005. The two
      // expo curves below do the same at the end where they are 1/1024 off.
      if (t == 0 || t == 1) return t;
      return std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * (2 * pi / 3)) + 1;
    case Easing::outExpo: return t == 1 ? 1 : 1 - std::pow(2, -10 * t);
    case Easing::inExpo: return t == 0 ? 0 : std::pow(2, 10 * t - 10);
  }
  return t;
}

// --- Timers ---------------------------------------------------------------------------

TimerHandle Timers::performWithDelay(double delayMs, std::function<void(const TimerEvent&)> listener,
                                     int iterations) {
  Entry e;
  e.id = nextId_++;
  e.start = now_;
  e.period = std::max(0.0, delayMs);
  // Zero and negative counts both become 0, which fireDue takes as "repeat for ever".
  e.iterations = iterations <= 0 ? 0 : iterations;
  e.order = nextOrder_++;
  e.listener = std::move(listener);
  const std::uint64_t id = e.id;
  entries_.emplace(id, std::move(e));
  return TimerHandle{id};
}

// A listener may cancel its own timer, since fireDue runs a local copy. During the last firing the
// entry is already gone, so this returns false.
bool Timers::cancel(TimerHandle handle) { return entries_.erase(handle.id) > 0; }

void Timers::pause(TimerHandle handle) {
  auto it = entries_.find(handle.id);
  if (it == entries_.end() || it->second.paused) return;
  it->second.paused = true;
  it->second.remainingWhenPaused = std::max(0.0, it->second.due() - now_);
}

void Timers::resume(TimerHandle handle) {
  auto it = entries_.find(handle.id);
  if (it == entries_.end() || !it->second.paused) return;
  Entry& e = it->second;
  e.paused = false;
  // Shift the whole schedule so the next firing comes `remaining` from now and the
  // later ones keep their spacing.
  e.start = now_ + e.remainingWhenPaused - e.period * (e.fired + 1);
}

void Timers::cancelAll() { entries_.clear(); }

bool Timers::isPending(TimerHandle handle) const { return entries_.count(handle.id) > 0; }

std::size_t Timers::pendingCount() const { return entries_.size(); }

// Paused timers are left out, so this can be empty while pendingCount is not 0. The time may
// already lie in the past.
std::optional<double> Timers::nextDue() const {
  std::optional<double> best;
  for (const auto& [id, e] : entries_) {
    if (e.paused) continue;
    if (!best || e.due() < *best) best = e.due();
  }
  return best;
}

void Timers::fireDue(double now, const std::function<void(double)>& setClock,
                     const std::function<void(const std::function<void()>&)>& guard) {
  // A zero-delay timer made or refired during this pass waits for the next pass, so a
  // zero-period repeating timer cannot hold the loop for ever.
  const std::uint64_t firstNew = nextId_;
  std::vector<std::uint64_t> firedZero;
  for (;;) {
    // The search starts again after every firing because the listener may have added, paused or
    // cancelled timers. A repeating timer can fire several times in a pass: with period 10 and
    // start 0, a pass to 35 fires it at 10, 20 and 30.
    const Entry* best = nullptr;
    for (const auto& [id, e] : entries_) {
      if (e.paused || e.due() > now) continue;
      if (e.period <= 0 && (id >= firstNew || std::find(firedZero.begin(), firedZero.end(), id) != firedZero.end()))
        continue;
      if (!best || e.due() < best->due() || (e.due() == best->due() && e.order < best->order)) best = &e;
    }
    if (!best) break;
    const std::uint64_t id = best->id;
    Entry& e = entries_.at(id);
    // An overdue timer reports the current clock instead of its earlier due time, so time never
    // runs backwards for listeners.
    const double due = std::max(e.due(), now_);
    ++e.fired;
    TimerEvent ev{e.fired, due, TimerHandle{id}};
    const bool last = e.iterations > 0 && e.fired >= e.iterations;
    if (e.period <= 0 && !last) firedZero.push_back(id);
    // The listener is held locally, because the entry may be erased here or by the listener itself
    // while it runs. After the erase below, e must not be used.
    auto listener = last ? std::move(e.listener) : e.listener;
    if (last) entries_.erase(id);
    // The clock stands at the firing time while the listener runs. A 10 ms timer made by a firing
    // at 20 is due at 30 and still fires in a pass that goes to 35.
    now_ = due;
    if (setClock) setClock(due);
    if (listener) guard([&] { listener(ev); });
  }
  now_ = std::max(now_, now);
}

// --- Transitions ----------------------------------------------------------------------

namespace {
// The order must match the targets array in forEachTarget, whose index is passed on as this value.
enum Which { kX, kY, kXScale, kYScale, kRotation, kAlpha, kWidth, kHeight };

double read(const DisplayObject& o, int which) {
  switch (which) {
    case kX: return o.x;
    case kY: return o.y;
    case kXScale: return o.xScale;
    case kYScale: return o.yScale;
    case kRotation: return o.rotation;
    case kAlpha: return o.alpha;
    case kWidth: return o.width();
    case kHeight: return o.height();
  }
  return 0;
}

void write(DisplayObject& o, int which, double v) {
  switch (which) {
    case kX: o.x = v; break;
    case kY: o.y = v; break;
    case kXScale: o.xScale = v; break;
    case kYScale: o.yScale = v; break;
    case kRotation: o.rotation = v; break;
    case kAlpha: o.alpha = v; break;
    case kWidth: o.setWidth(v); break;
    case kHeight: o.setHeight(v); break;
  }
}

template <class F>
void forEachTarget(const TransitionDef& d, F&& f) {
  const std::optional<double>* targets[] = {&d.x, &d.y, &d.xScale, &d.yScale, &d.rotation, &d.alpha, &d.width, &d.height};
  for (int i = 0; i < 8; ++i) {
    if (targets[i]->has_value()) f(i, **targets[i]);
  }
}
}  // namespace

// Start values are not read here but in update, once the delay is over, so changes made to the
// object in the meantime count. A null or removed object gives an empty handle.
TransitionHandle Transitions::to(const Ref& object, TransitionDef def) {
  if (!object || object->isRemoved()) return {};
  Entry e;
  e.id = nextId_++;
  e.object = object;
  e.raw = object.get();
  e.def = std::move(def);
  e.start = now_;
  const std::uint64_t id = e.id;
  entries_.push_back(std::move(e));
  return TransitionHandle{id};
}

TransitionHandle Transitions::from(const Ref& object, TransitionDef def) {
  if (!object || object->isRemoved()) return {};
  Entry e;
  e.id = nextId_++;
  e.object = object;
  e.raw = object.get();
  e.start = now_;
  // The current value becomes the end and the object jumps to the start now, even when there is a
  // delay. With x at 100 and a target of 20 it runs from 20 to 100; with delta it runs from 120 to
  // 100.
  forEachTarget(def, [&](int which, double v) {
    const double current = read(*object, which);
    const double start = def.delta ? current + v : v;
    e.props.push_back(Prop{which, start, current});
    write(*object, which, start);
  });
  e.def = std::move(def);
  // update still has to call onStart, but it finds props filled and does not read the targets or
  // apply delta again.
  e.started = false;
  const std::uint64_t id = e.id;
  entries_.push_back(std::move(e));
  return TransitionHandle{id};
}

void Transitions::call(const std::function<void()>& fn) const {
  if (guard_) {
    guard_(fn);
  } else {
    fn();
  }
}

// Entries are never erased while callbacks may run: a cancelled or finished one just
// loses its object, and update() sweeps them.
void Transitions::cancel(TransitionHandle handle) {
  for (Entry& e : entries_) {
    if (e.id == handle.id && e.raw) {
      // Cleared before onCancel runs, so a callback that cancels the same handle again finds
      // nothing and cannot recurse.
      e.raw = nullptr;
      e.object.reset();
      if (e.def.onCancel) {
        auto cb = std::move(e.def.onCancel);
        call(cb);
      }
      // The loop must end here: onCancel may have added a transition and moved the vector's
      // storage.
      return;
    }
  }
}

void Transitions::cancel(const DisplayObject* object) {
  if (!object) return;
  // Ids are collected first because onCancel may change entries_ during the walk. Transitions that
  // those callbacks create are not cancelled.
  std::vector<std::uint64_t> ids;
  for (const Entry& e : entries_) {
    if (e.raw == object) ids.push_back(e.id);
  }
  for (auto id : ids) cancel(TransitionHandle{id});
}

void Transitions::cancel(const std::string& tag) {
  std::vector<std::uint64_t> ids;
  for (const Entry& e : entries_) {
    if (e.raw && e.def.tag == tag) ids.push_back(e.id);
  }
  for (auto id : ids) cancel(TransitionHandle{id});
}

void Transitions::pause(const std::string& tag) {
  for (Entry& e : entries_) {
    if (e.raw && !e.paused && e.def.tag == tag) {
      e.paused = true;
      e.pausedAt = now_;
    }
  }
}

void Transitions::resume(const std::string& tag) {
  for (Entry& e : entries_) {
    if (e.raw && e.paused && e.def.tag == tag) {
      e.paused = false;
      // Moving the start by the length of the pause keeps the progress: started at 0, paused at
      // 200 and resumed at 500, it has start 300 and is still 200 ms in. A pause during the delay
      // works the same way.
      e.start += now_ - e.pausedAt;
    }
  }
}

void Transitions::cancelAll() {
  std::vector<std::uint64_t> ids;
  for (const Entry& e : entries_) {
    if (e.raw) ids.push_back(e.id);
  }
  for (auto id : ids) cancel(TransitionHandle{id});
}

// A transition that is paused or still waiting for its delay counts as running; a finished one
// does not, even before update sweeps it out.
bool Transitions::isRunning(TransitionHandle handle) const {
  for (const Entry& e : entries_) {
    if (e.id == handle.id) {
      auto o = e.object.lock();
      return e.raw && o && !o->isRemoved();
    }
  }
  return false;
}

std::size_t Transitions::runningCount() const {
  std::size_t n = 0;
  for (const Entry& e : entries_) {
    auto o = e.object.lock();
    if (e.raw && o && !o->isRemoved()) ++n;
  }
  return n;
}

void Transitions::update(double now, const std::function<void(const std::function<void()>&)>& guard) {
  now_ = now;
  // Transitions created by callbacks during this pass start with the next one.
  const std::size_t count = entries_.size();
  // Entries are reached by index because a callback can grow the vector, which would invalidate
  // references and iterators.
  for (std::size_t i = 0; i < count; ++i) {
    if (!entries_[i].raw) continue;
    std::shared_ptr<DisplayObject> obj = entries_[i].object.lock();
    if (!obj || obj->isRemoved()) {
      // The object is gone: dropped without callbacks, paused or not, so nothing its
      // callbacks hold outlives it.
      entries_[i].raw = nullptr;
      continue;
    }
    if (entries_[i].paused) continue;
    const double begin = entries_[i].start + entries_[i].def.delay;
    if (now < begin) continue;
    if (!entries_[i].started) {
      entries_[i].started = true;
      if (entries_[i].props.empty()) {
        forEachTarget(entries_[i].def, [&](int which, double v) {
          const double current = read(*obj, which);
          entries_[i].props.push_back(Prop{which, current, entries_[i].def.delta ? current + v : v});
        });
      }
      if (entries_[i].def.onStart) {
        // Copied out so that the running function survives if the vector is reallocated.
        auto cb = entries_[i].def.onStart;
        guard(cb);
        if (!entries_[i].raw) continue;  // cancelled by its own onStart
      }
    }
    Entry& e = entries_[i];
    // A time of 0 or less finishes at once and avoids the division. With start 1000, delay 200 and
    // time 400, now = 1300 gives t = 100 / 400 = 0.25.
    const double t = e.def.time > 0 ? (now - begin) / e.def.time : 1.0;
    if (t >= 1) {
      // The end values are written directly, free of easing or rounding error. The entry is then
      // released before onComplete, so the callback sees it as not running and cancelling it there
      // calls no onCancel.
      for (const Prop& p : e.props) write(*obj, p.which, p.to);
      e.raw = nullptr;
      e.object.reset();
      if (e.def.onComplete) {
        auto cb = std::move(e.def.onComplete);
        guard(cb);
      }
      continue;
    }
    const double k = ease(e.def.easing, t);
    for (const Prop& p : e.props) write(*obj, p.which, p.from + (p.to - p.from) * k);
  }
  // Drop finished and cancelled entries (callbacks may have appended new ones).
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.raw == nullptr; }),
                 entries_.end());
}

}  // namespace dn7::platform

/*
 * Builds the display objects and drives the program by a clock that its caller moves. advanceTo is
 * one step: advanceClockTo runs the posted events and then the due timers, after which runFrame
 * moves transitions, calls the frame listeners and updates emitters. Input from outside waits in
 * posted_ under a mutex until that step. Touches go to their focus holder or else to the objects
 * under the point; keys go to the keyboard focus and then to the key listeners. Callbacks for all
 * of these run through guarded, which turns an exception into a recorded error. A removed listener
 * is only marked, and swept at the end of a step.
 */
#include "platform/runtime.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace dn7::platform {

// --- Display --------------------------------------------------------------------------

Display::Display(Runtime& runtime, TextMeasurer& measurer, ImageInfo& images)
    : runtime_(runtime), measurer_(measurer), images_(images) {}

// Null stands for the stage, looked up at each call because the Display is built before the stage
// exists.
Group* Display::parentOrStage(Group* parent) { return parent ? parent : runtime_.stage().get(); }

std::shared_ptr<Group> Display::newGroup(Group* parent) {
  auto g = std::make_shared<Group>();
  if (Group* p = parentOrStage(parent)) p->insert(g);
  return g;
}

// Gives null and inserts nothing when the picture's size is not positive, so callers must check
// the result.
std::shared_ptr<Image> Display::newImage(Group* parent, const std::string& file) {
  const ImageInfo::Size size = images_.imageSize(file);
  if (size.width <= 0 || size.height <= 0) return nullptr;
  auto img = std::make_shared<Image>();
  img->file = file;
  img->textureWidth = size.width;
  img->textureHeight = size.height;
  img->setWidth(size.width);
  img->setHeight(size.height);
  parentOrStage(parent)->insert(img);
  return img;
}

// A 200 by 100 picture asked for at 50 by 50 has textureWidth 200 and width 50. Null as in
// newImage.
std::shared_ptr<Image> Display::newImageRect(Group* parent, const std::string& file, double width, double height) {
  const ImageInfo::Size size = images_.imageSize(file);
  if (size.width <= 0 || size.height <= 0) return nullptr;
  auto img = std::make_shared<Image>();
  img->file = file;
  img->textureWidth = size.width;
  img->textureHeight = size.height;
  img->setWidth(width);
  img->setHeight(height);
  parentOrStage(parent)->insert(img);
  return img;
}

std::shared_ptr<Image> Display::newSheetImage(Group* parent, const std::shared_ptr<const ImageSheet>& sheet, int frame) {
  // Frames count from 1: in a sheet of 4 frames, 0 and 5 give null and 3 reads options.frames[2].
  if (!sheet || frame < 1 || frame > static_cast<int>(sheet->options.frames.size())) return nullptr;
  const SheetFrame& f = sheet->options.frames[static_cast<std::size_t>(frame - 1)];
  auto img = std::make_shared<Image>();
  img->file = sheet->file;
  img->sheet = sheet;
  img->frame = frame;
  const ImageInfo::Size size = images_.imageSize(sheet->file);
  img->textureWidth = size.width;
  img->textureHeight = size.height;
  // A trimmed frame shows at its untrimmed size, the cut border transparent.
  img->setWidth(f.displayWidth());
  img->setHeight(f.displayHeight());
  parentOrStage(parent)->insert(img);
  return img;
}

std::shared_ptr<const ImageSheet> Display::newImageSheet(const std::string& file, SheetOptions options) {
  auto sheet = std::make_shared<ImageSheet>();
  sheet->file = file;
  sheet->options = std::move(options);
  return sheet;
}

std::shared_ptr<Text> Display::newText(Group* parent, const TextOptions& options) {
  auto t = std::make_shared<Text>(&measurer_);
  t->setFont(options.font, options.fontSize);
  t->setWrapWidth(options.width);
  t->setText(options.text);
  t->align = options.align;
  t->x = options.x;
  t->y = options.y;
  parentOrStage(parent)->insert(t);
  return t;
}

std::shared_ptr<Rect> Display::newRect(Group* parent, double x, double y, double width, double height) {
  auto r = std::make_shared<Rect>();
  r->x = x;
  r->y = y;
  r->setWidth(width);
  r->setHeight(height);
  parentOrStage(parent)->insert(r);
  return r;
}

std::shared_ptr<RoundedRect> Display::newRoundedRect(Group* parent, double x, double y, double width,
                                                     double height, double cornerRadius) {
  auto r = std::make_shared<RoundedRect>();
  r->x = x;
  r->y = y;
  r->setWidth(width);
  r->setHeight(height);
  r->cornerRadius = cornerRadius;
  parentOrStage(parent)->insert(r);
  return r;
}

std::shared_ptr<Circle> Display::newCircle(Group* parent, double x, double y, double radius) {
  auto c = std::make_shared<Circle>();
  c->x = x;
  c->y = y;
  c->setRadius(radius);
  parentOrStage(parent)->insert(c);
  return c;
}

std::shared_ptr<Emitter> Display::newEmitter(Group* parent, const EmitterParams& params) {
  auto e = std::make_shared<Emitter>(params);
  if (!e->textureFile.empty()) {
    const ImageInfo::Size size = images_.imageSize(e->textureFile);
    e->textureWidth = size.width;
    e->textureHeight = size.height;
  }
  parentOrStage(parent)->insert(e);
  // Held weakly, so this list does not keep the emitter alive. runFrame updates it from here and
  // drops the entry once the emitter is removed; isIdle looks at it too.
  emitters_.push_back(e);
  return e;
}

// --- Runtime --------------------------------------------------------------------------

struct Runtime::Listener {
  enum Kind { frame, key, system, error };
  ListenerId id;
  Kind kind;
  bool active = true;
  std::function<void(const FrameEvent&)> onFrame;
  std::function<bool(const KeyEvent&)> onKey;
  std::function<void(SystemEventType)> onSystem;
  std::function<void(const std::string&)> onError;

  Listener(ListenerId i, Kind k) : id(i), kind(k) {}
};

Runtime::Runtime(RuntimeConfig config, Services services, TextMeasurer& measurer, ImageInfo& images)
    : config_(std::move(config)), services_(services) {
  if (config_.fps <= 0) config_.fps = 60;
  // Timers and transitions share this guard, so a callback that throws there ends in reportError
  // as well.
  guard_ = [this](const std::function<void()>& fn) { guarded(fn); };
  transitions_.setGuard(guard_);
  random_ = [this] { return random01(); };
  display_ = std::make_unique<Display>(*this, measurer, images);
  stage_ = std::make_shared<Group>();
  stage_->name = "stage";
  scenes_ = std::make_unique<SceneManager>(*this);
}

Runtime::~Runtime() {
  // Scenes first: their destructors may still reach the runtime.
  scenes_.reset();
  timers_.cancelAll();
  transitions_.cancelAll();
  // Marks every object removed, which also drops touch listeners and the references
  // they capture.
  stage_->removeSelf();
}

// Entries are held by pointer, so adding one from inside a callback may grow the vector without
// moving the Listener objects. The frame, system and error walks fix their count beforehand, so a
// listener added meanwhile is first called in a later walk.
ListenerId Runtime::addEnterFrameListener(std::function<void(const FrameEvent&)> listener) {
  auto l = std::make_unique<Listener>(nextListener_++, Listener::frame);
  l->onFrame = std::move(listener);
  listeners_.push_back(std::move(l));
  return listeners_.back()->id;
}

ListenerId Runtime::addKeyListener(std::function<bool(const KeyEvent&)> listener) {
  auto l = std::make_unique<Listener>(nextListener_++, Listener::key);
  l->onKey = std::move(listener);
  listeners_.push_back(std::move(l));
  return listeners_.back()->id;
}

ListenerId Runtime::addSystemListener(std::function<void(SystemEventType)> listener) {
  auto l = std::make_unique<Listener>(nextListener_++, Listener::system);
  l->onSystem = std::move(listener);
  listeners_.push_back(std::move(l));
  return listeners_.back()->id;
}

ListenerId Runtime::addUnhandledErrorListener(std::function<void(const std::string& message)> listener) {
  auto l = std::make_unique<Listener>(nextListener_++, Listener::error);
  l->onError = std::move(listener);
  listeners_.push_back(std::move(l));
  return listeners_.back()->id;
}

void Runtime::removeListener(ListenerId id) {
  // Only marked here: the listener may be running, and the lists are being walked.
  for (auto& l : listeners_) {
    if (l->id == id) l->active = false;
  }
}

// Erasing shifts the indexes the walks count with, so this runs at the end of advanceClockTo and
// advanceTo, after their deliveries.
void Runtime::sweepListeners() {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](const auto& l) { return !l->active; }),
                   listeners_.end());
}

void Runtime::setFocus(DisplayObject* object, std::uint64_t touchId) {
  // Touch id 0 means the touch being delivered, or every touch outside a delivery.
  const std::uint64_t id = (touchId == 0 && inTouch_) ? currentTouch_ : touchId;
  if (!object) {
    // Outside a delivery, releasing with id 0 clears every focus. During the delivery of touch 7
    // the same call drops the entry for 7 and the one under id 0, and leaves that of touch 8.
    if (touchId == 0 && !inTouch_) {
      focus_.clear();
    } else {
      std::erase_if(focus_, [id](const Focus& f) { return f.touchId == id || f.touchId == 0; });
    }
    return;
  }
  // Keeps at most one entry per touch id, the newest holder replacing the older.
  std::erase_if(focus_, [id](const Focus& f) { return f.touchId == id; });
  focus_.push_back(Focus{object->weak_from_this(), id});
}

// Moves a touch in progress to another object. The present holder gets a cancelled event at the
// touch's last known point, since the later events will go elsewhere. During touch 7 an object
// focused under id 0 does not count as the holder and is not told.
void Runtime::takeTouch(DisplayObject* object, std::uint64_t touchId) {
  if (!object || object->isRemoved()) return;
  const std::uint64_t id = (touchId == 0 && inTouch_) ? currentTouch_ : touchId;
  Ref holder;
  for (const Focus& f : focus_) {
    if (f.touchId != id) continue;
    auto o = f.object.lock();
    if (o && !o->isRemoved() && o.get() != object) holder = o;
  }
  if (holder) {
    TouchEvent ev;
    ev.phase = TouchPhase::cancelled;
    ev.id = id;
    ev.time = now_;
    for (const TouchStart& s : touchStarts_) {
      if (s.id != id) continue;
      ev.xStart = s.x;
      ev.yStart = s.y;
      ev.x = s.lastX;
      ev.y = s.lastY;
    }
    ev.target = holder.get();
    TouchListener fn = holder->onTouch;
    // The holder usually releases its focus here; ours is set after, so it stays.
    if (fn) guarded([&] { fn(ev); });
  }
  if (object->isRemoved()) return;
  std::erase_if(focus_, [id](const Focus& f) { return f.touchId == id; });
  focus_.push_back(Focus{object->weak_from_this(), id});
}

// The new target is stored before the old one hears of its loss, so that handler already sees the
// new focus and may change it. The focus is read again after each handler, and if it has moved on,
// this call leaves the keyboard alone. Going from one target to another calls show with the new
// request and no hide in between.
void Runtime::setKeyboardFocus(const std::shared_ptr<KeyboardTarget>& target) {
  auto old = keyboardFocus_.lock();
  if (old == target) return;
  keyboardFocus_ = target;
  if (old) guarded([&] { old->keyboardFocusLost(); });
  // The old holder's handler may have moved the focus on already.
  if (keyboardFocus_.lock() != target) return;
  if (target) {
    guarded([&] { target->keyboardFocusGained(); });
    if (keyboardFocus_.lock() == target && services_.keyboard) {
      const KeyboardRequest request = target->keyboardRequest();
      services_.keyboard->show(request);
    }
  } else if (services_.keyboard) {
    services_.keyboard->hide();
  }
}

void Runtime::deliverText(const TextInputEvent& event) {
  auto target = keyboardFocus_.lock();
  if (!target) return;  // typed with nothing focused: nobody asked for it
  guarded([&] { target->textInput(event); });
}

// Exceptions stop here, so one failing callback does not end the rest of the step. A result the
// callback was to set keeps its starting value: a touch or key listener that throws counts as not
// having consumed the event.
void Runtime::guarded(const std::function<void()>& fn) {
  if (!fn) return;
  try {
    fn();
  } catch (const std::exception& e) {
    reportError(e.what());
  } catch (...) {
    reportError("unknown exception");
  }
}

void Runtime::reportError(const std::string& message) {
  errors_.push_back(message);
  if (reportingError_) return;  // an error listener failed: recorded, not reported again
  reportingError_ = true;
  const std::size_t count = listeners_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Listener* l = listeners_[i].get();
    if (!l->active || l->kind != Listener::error || !l->onError) continue;
    auto fn = l->onError;
    // A plain try instead of guarded, which would call back into this method; a failure here is
    // only added to errors_.
    try {
      fn(message);
    } catch (const std::exception& e) {
      errors_.push_back(e.what());
    } catch (...) {
      errors_.push_back("unknown exception");
    }
  }
  if (config_.showRuntimeErrors) {
    // Showing the message may throw as well. That is swallowed so that reportingError_ is reset
    // below; left true, it would silence every later report.
    try {
      if (config_.showError) {
        config_.showError(message);
      } else {
        std::fprintf(stderr, "Runtime error: %s\n", message.c_str());
      }
    } catch (...) {
    }
  }
  reportingError_ = false;
}

void Runtime::queueTouch(TouchPhase phase, double x, double y, std::uint64_t touchId) {
  post([this, phase, x, y, touchId] { deliverTouch(phase, x, y, touchId); });
}

void Runtime::queueKey(KeyPhase phase, const std::string& keyName) {
  post([this, phase, keyName] { deliverKey(KeyEvent{phase, keyName}); });
}

void Runtime::queueSystem(SystemEventType type) {
  post([this, type] { deliverSystem(type); });
}

void Runtime::queueTextInput(TextInputEvent event) {
  post([this, event = std::move(event)] { deliverText(event); });
}

// The queued touches, keys, system events and text all come through here. The lock covers the
// queue alone, so another thread should touch runtime state only inside the function it posts.
void Runtime::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(postMutex_);
  posted_.push_back(std::move(fn));
}

void Runtime::drainQueue() {
  // What is queued now; anything queued by these events waits for the next advance.
  std::size_t count;
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    count = posted_.size();
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(postMutex_);
      if (posted_.empty()) break;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    // Run with the lock released, because the function may call post(), which takes the same
    // non-recursive mutex.
    guarded(fn);
  }
}

// Runs what is due up to nowMs without a frame. Time does not go back: a smaller nowMs is raised
// to now_. Going from 1000 to 1100, posted events still see 1000; if fireDue then reports 1040,
// now_ and the transitions step to 1040; the end sets both to 1100.
void Runtime::advanceClockTo(double nowMs) {
  if (nowMs < now_) nowMs = now_;
  scenes_->collectGarbage();
  drainQueue();
  timers_.setNow(now_);
  transitions_.setNow(now_);
  timers_.fireDue(
      nowMs,
      [this](double t) {
        now_ = std::max(now_, t);
        transitions_.setNow(now_);
      },
      guard_);
  now_ = nowMs;
  timers_.setNow(now_);
  transitions_.setNow(now_);
  sweepListeners();
}

void Runtime::advanceTo(double nowMs) {
  advanceClockTo(nowMs);
  runFrame();
  sweepListeners();
}

// Busy means a posted event, a running transition, a frame listener, or an emitter that is
// emitting or still has particles. Waiting timers do not count, so an idle runtime may still need
// its clock advanced for them.
bool Runtime::isIdle() const {
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    if (!posted_.empty()) return false;
  }
  if (transitions_.runningCount() > 0) return false;
  for (const auto& l : listeners_) {
    if (l->active && l->kind == Listener::frame) return false;
  }
  for (const auto& w : display_->emitters()) {
    auto e = w.lock();
    if (e && !e->isRemoved() && (e->isEmitting() || !e->particles().empty())) return false;
  }
  return true;
}

// Counts frames that were not run. lastFrame_ moves only forward and not past now_, so the next
// delta cannot be negative: with now_ 1000 and lastFrame_ 500, a lastFrameMs of 984 gives 984,
// 1200 gives 1000 and 300 leaves 500.
void Runtime::skipFrames(std::uint64_t count, double lastFrameMs) {
  frame_ += count;
  lastFrame_ = std::max(lastFrame_, std::min(lastFrameMs, now_));
}

void Runtime::runFrame() {
  ++frame_;
  // The delta must be taken before lastFrame_ is overwritten. With now_ 1016 and lastFrame_ 1000
  // it is 16, which gives the emitters a dt of 0.016 seconds.
  FrameEvent ev{now_, now_ - lastFrame_, frame_};
  lastFrame_ = now_;
  // Transitions move first, so the frame listeners see objects as they stand in this frame.
  transitions_.update(now_, guard_);

  const std::size_t count = listeners_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Listener* l = listeners_[i].get();
    if (!l->active || l->kind != Listener::frame || !l->onFrame) continue;
    auto fn = l->onFrame;  // the listener may remove itself
    guarded([&] { fn(ev); });
  }

  const double dt = ev.deltaMs / 1000.0;
  auto& emitters = display_->emitters();
  std::erase_if(emitters, [](const std::weak_ptr<Emitter>& w) {
    auto e = w.lock();
    return !e || e->isRemoved();
  });
  for (std::size_t i = 0; i < emitters.size(); ++i) {
    if (auto e = emitters[i].lock()) e->update(dt, random_);
  }
}

// The result can be 0 but not 1: the largest 53-bit value, 2^53 - 1, gives 1 - 2^-53.
double Runtime::random01() {
  // The top 53 bits as a fraction: the same numbers with every standard library (its
  // uniform_real_distribution is not specified to that precision).
  return static_cast<double>(rng_() >> 11) * 0x1.0p-53;
}

// --- Input ----------------------------------------------------------------------------

namespace {
// Tests in the object's own coordinates; a point that cannot be converted is a miss. A circle is
// tested by squared distance from its centre: with radius 10 and centre (0, 0), the point (8, 8)
// lies in the bounds but misses, as 128 is more than 100.
bool hitsObject(const DisplayObject& o, double x, double y) {
  double lx = 0, ly = 0;
  if (!o.contentToLocal(x, y, lx, ly)) return false;
  const Bounds b = o.localBounds();
  if (o.kind() == ObjectKind::circle) {
    const double cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2, r = b.width() / 2;
    return (lx - cx) * (lx - cx) + (ly - cy) * (ly - cy) <= r * r;
  }
  return b.contains(lx, ly);
}
}  // namespace

// Gathers the objects a touch here may go to, in the order deliverTouch tries them: last child
// first, and a group after its children. An object without onTouch is left out, so the touch
// passes to what lies below, but its children are still looked at. The strong references keep hits
// alive while listeners remove them from the tree.
void Runtime::collectHits(const Ref& object, double x, double y, std::vector<Ref>& out) const {
  if (!object || object->isRemoved()) return;
  // An invisible object takes touches only when hit-testable; an invisible group's
  // children are not shown, so they are skipped unless the group itself is hit-testable.
  if (!object->isVisible && !object->isHitTestable) return;
  if (object->kind() == ObjectKind::group) {
    const auto& g = static_cast<const Group&>(*object);
    bool inside = true;
    if (g.clip) {
      double lx = 0, ly = 0;
      inside = g.contentToLocal(x, y, lx, ly) && g.clip->contains(lx, ly);
    }
    // Outside its clip nothing of a group's content is there to touch.
    if (inside) {
      const auto& kids = g.children();
      for (std::size_t i = kids.size(); i-- > 0;) collectHits(kids[i], x, y, out);
    }
  }
  if (!object->onTouch) return;
  if (!(object->effectiveAlpha() > 0 || object->isHitTestable)) return;
  if (hitsObject(*object, x, y)) out.push_back(object);
}

// The receiver is the living focus holder, else nobody when the holder has gone, else the hits in
// order until a listener returns true. Intercepting groups are asked before either kind of
// receiver.
void Runtime::deliverTouch(TouchPhase phase, double x, double y, std::uint64_t touchId) {
  if (phase == TouchPhase::began) {
    std::erase_if(touchStarts_, [touchId](const TouchStart& s) { return s.id == touchId; });
    // A new touch owes nothing to an object that held an earlier touch of this id.
    std::erase_if(focus_, [touchId](const Focus& f) {
      auto o = f.object.lock();
      return f.touchId == touchId && (!o || o->isRemoved());
    });
    touchStarts_.push_back(TouchStart{touchId, x, y, x, y});
  }
  TouchEvent ev;
  ev.phase = phase;
  ev.x = x;
  ev.y = y;
  // Stands when no beginning was recorded for this id: the touch then starts where it is.
  ev.xStart = x;
  ev.yStart = y;
  for (TouchStart& s : touchStarts_) {
    if (s.id == touchId) {
      ev.xStart = s.x;
      ev.yStart = s.y;
      s.lastX = x;
      s.lastY = y;
    }
  }
  ev.id = touchId;
  ev.time = now_;

  // While this is set, setFocus and takeTouch read id 0 as the touch being delivered.
  inTouch_ = true;
  currentTouch_ = touchId;
  Ref focused;
  // The rest of a focused touch belongs to its object: when that object has gone, it
  // goes to nobody (an "ended" must not fall through to a button below that never saw
  // the touch begin).
  bool ownedByGone = false;
  // A later entry overwrites an earlier one, so between living holders under this id and under id
  // 0 the newer wins. If touch 3 was held by a removed object but id 0 has a living one, the
  // living one gets the touch.
  for (const Focus& f : focus_) {
    if (f.touchId == touchId || f.touchId == 0) {
      auto o = f.object.lock();
      if (o && !o->isRemoved()) {
        focused = o;
      } else if (f.touchId == touchId) {
        ownedByGone = true;
      }
    }
  }
  if (focused) ownedByGone = false;
  const auto call = [&](const Ref& target) {
    TouchListener fn = target->onTouch;  // a copy: the listener may remove its object
    if (!fn) return false;
    ev.target = target.get();
    bool consumed = false;
    guarded([&] { consumed = fn(ev); });
    return consumed;
  };
  // The holder gets the touch wherever the point is, and its return value is not used: nothing
  // below is tried.
  if (focused) {
    if (!intercepted(focused, ev)) call(focused);
  } else if (!ownedByGone) {
    std::vector<Ref> hits;
    collectHits(stage_, x, y, hits);
    // Interceptors are asked once, for the topmost hit only. If one takes the touch, none of the
    // hits gets it.
    if (hits.empty() || !intercepted(hits.front(), ev)) {
      for (const Ref& h : hits) {
        if (h->isRemoved()) continue;  // removed by a listener above it
        if (call(h)) break;
      }
    }
  }
  inTouch_ = false;
  // Cleared after delivery, so a focus that the last event's listener set for this touch goes too.
  // An entry under id 0 stays.
  if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) {
    std::erase_if(touchStarts_, [touchId](const TouchStart& s) { return s.id == touchId; });
    std::erase_if(focus_, [touchId](const Focus& f) { return f.touchId == touchId; });
  }
}

// For a button in a panel on the stage, the panel is asked and then the stage; a hit that is
// itself a group is asked first. True means the touch is used up. The strong reference lets
// g->parent() be read after a listener has removed the group.
bool Runtime::intercepted(const Ref& first, TouchEvent& ev) {
  // Innermost group first: the group the touch is bound for, or the one holding it.
  DisplayObject* at = first.get();
  Group* g = at->kind() == ObjectKind::group ? static_cast<Group*>(at) : at->parent();
  while (g) {
    const Ref keep = g->weak_from_this().lock();  // a listener may remove the group
    if (g->onInterceptTouch && !g->isRemoved()) {
      TouchListener fn = g->onInterceptTouch;
      ev.target = g;
      bool taken = false;
      guarded([&] { taken = fn(ev); });
      if (taken) return true;
    }
    g = g->parent();
  }
  return false;
}

void Runtime::deliverKey(const KeyEvent& event) {
  // The keyboard focus sees every key first, so typing is not taken for shortcuts.
  if (auto target = keyboardFocus_.lock()) {
    bool consumed = false;
    guarded([&] { consumed = target->keyInput(event); });
    if (consumed) return;
  }
  // Newest first; the first that returns true consumes the key.
  for (std::size_t i = listeners_.size(); i-- > 0;) {
    if (i >= listeners_.size()) continue;
    Listener* l = listeners_[i].get();
    // The index only goes down, so a key listener added by a callback does not get this key.
    if (!l->active || l->kind != Listener::key || !l->onKey) continue;
    auto fn = l->onKey;
    bool consumed = false;
    guarded([&] { consumed = fn(event); });
    if (consumed) break;
  }
}

void Runtime::deliverSystem(SystemEventType type) {
  const std::size_t count = listeners_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Listener* l = listeners_[i].get();
    if (!l->active || l->kind != Listener::system || !l->onSystem) continue;
    auto fn = l->onSystem;
    guarded([&] { fn(type); });
  }
  // Raised after the walk, so the listeners hear of the exit first, even when one of them throws.
  if (type == SystemEventType::applicationExit) exitRequested_ = true;
}

}  // namespace dn7::platform

/*
 * Drives scenes and overlays through their phases. Opening one first finishes the phases still
 * waiting from an earlier change, builds the scene from its named factory, calls the "will"
 * handlers at once and leaves the "did" half to a timer, or runs it directly when the effect time
 * is zero. The waiting step holds the slots it needs; a destroyed scene's slot then goes to a
 * graveyard that collectGarbage empties.
 */
#include "platform/scene.h"

#include <algorithm>
#include <vector>

#include "platform/runtime.h"

namespace dn7::platform {

namespace {
// One scene or overlay with what belongs to it. Shared so a delayed "did" phase can
// hold it; the parameters stay at one address for the scene's whole life.
struct Slot {
  std::unique_ptr<Scene> scene;
  std::shared_ptr<std::any> params;
  std::shared_ptr<Rect> blocker;  // modal overlays only
};
using SlotPtr = std::shared_ptr<Slot>;
}  // namespace

struct SceneManager::Impl {
  explicit Impl(Runtime& r) : rt(r) {}
  Runtime& rt;
  std::map<std::string, SceneFactory> factories;
  std::shared_ptr<Group> sceneLayer, overlayLayer;
  // Null when there is none. A slot being hidden has already left these, so it counts as closed
  // during its own hide handlers.
  SlotPtr current, overlay;
  std::map<std::string, std::any> variables;
  // Phase changes waiting for their effect times; all run at once when another change
  // starts, so phases never interleave. More than one can wait: a handler may open an
  // overlay while the change that called it has not scheduled its own "did" yet.
  struct Pending {
    std::uint64_t id;
    TimerHandle timer;
    std::function<void()> fn;
  };
  std::vector<Pending> pending;
  std::uint64_t nextPending = 1;
  // Scenes that have been destroyed; freed at the next safe point, never while one of
  // their own handlers may still be on the stack.
  std::vector<SlotPtr> graveyard;

  // Example: an overlay closes with a 300 ms effect and gotoScene comes after 100 ms. The timer is
  // cancelled, and hide "did", destroy and bury run right away, before the new scene is made.
  void finishPending() {
    // Oldest first; a step may schedule new ones, which run here too.
    while (!pending.empty()) {
      // Taken out before it runs, because the step may call back into the manager and change this
      // vector.
      Pending p = std::move(pending.front());
      pending.erase(pending.begin());
      rt.timers().cancel(p.timer);
      if (p.fn) p.fn();
    }
  }

  // With no effect time the step runs inside this call, so the old scene is destroyed before
  // gotoScene returns.
  void later(double effectTime, std::function<void()> fn) {
    if (effectTime <= 0) {
      fn();
      return;
    }
    const std::uint64_t id = nextPending++;
    // The timer finds its entry by id, since positions shift as entries are erased. An entry that
    // finishPending already took is not found, so a step cannot run twice.
    TimerHandle timer = rt.timers().performWithDelay(effectTime, [this, id](const TimerEvent&) {
      auto it = std::find_if(pending.begin(), pending.end(), [id](const Pending& p) { return p.id == id; });
      if (it == pending.end()) return;
      auto f = std::move(it->fn);
      pending.erase(it);
      if (f) f();
    });
    pending.push_back(Pending{id, timer, std::move(fn)});
  }

  SceneEvent event(ScenePhase phase, const SlotPtr& slot, Scene* parent = nullptr) const {
    SceneEvent ev;
    ev.phase = phase;
    ev.params = slot->params.get();
    ev.parent = parent;
    return ev;
  }

  // Owned timers and listeners go first, then the view and blocker leave the display. The slot
  // itself is kept, because the caller may be inside one of this scene's handlers.
  void bury(const SlotPtr& slot) {
    if (slot->scene) slot->scene->releaseOwned();
    if (slot->scene && slot->scene->view_) slot->scene->view_->removeSelf();
    if (slot->blocker) slot->blocker->removeSelf();
    graveyard.push_back(slot);
  }

  // Null for an unknown name, an empty factory or one that yields no scene. On success the
  // parameters are moved out of the options; effectTime and isModal stay readable for the caller.
  SlotPtr make(const std::string& name, SceneOptions& options) {
    auto it = factories.find(name);
    if (it == factories.end() || !it->second) return nullptr;
    std::unique_ptr<Scene> scene;
    rt.guarded([&] { scene = it->second(); });
    if (!scene) return nullptr;
    auto slot = std::make_shared<Slot>();
    slot->params = std::make_shared<std::any>(std::move(options.params));
    scene->name_ = name;
    // Set only after the factory has returned, so a scene can use its runtime, timers and
    // listeners from create onward but not in its constructor.
    scene->runtime_ = &rt;
    slot->scene = std::move(scene);
    return slot;
  }
};

SceneManager::SceneManager(Runtime& runtime) : impl_(std::make_unique<Impl>(runtime)) {
  impl_->sceneLayer = runtime.display().newGroup(runtime.stage().get());
  impl_->sceneLayer->name = "sceneLayer";
  impl_->overlayLayer = runtime.display().newGroup(runtime.stage().get());
  impl_->overlayLayer->name = "overlayLayer";
}

SceneManager::~SceneManager() = default;

void SceneManager::registerScene(const std::string& name, SceneFactory factory) {
  impl_->factories[name] = std::move(factory);
}

bool SceneManager::isRegistered(const std::string& name) const { return impl_->factories.count(name) > 0; }

bool SceneManager::gotoScene(const std::string& name, SceneOptions options) {
  Impl& m = *impl_;
  if (!isRegistered(name)) return false;
  m.finishPending();
  // Made before anything is hidden: if no scene results, the current scene stays up.
  SlotPtr next = m.make(name, options);
  if (!next) return false;
  if (m.overlay) hideOverlay(0);

  SlotPtr old = std::move(m.current);
  if (old) m.rt.guarded([&] { old->scene->hide(m.event(ScenePhase::will, old)); });

  next->scene->view_ = m.rt.display().newGroup(m.sceneLayer.get());
  next->scene->view_->name = name;
  m.current = next;
  m.rt.guarded([&] { next->scene->create(m.event(ScenePhase::will, next)); });
  m.rt.guarded([&] { next->scene->show(m.event(ScenePhase::will, next)); });

  // Capturing both slots by value keeps the scenes and their parameters alive through the delay.
  // The old scene is destroyed before the new one gets its show "did".
  m.later(options.effectTime, [&m, old, next] {
    if (old) {
      m.rt.guarded([&] { old->scene->hide(m.event(ScenePhase::did, old)); });
      m.rt.guarded([&] { old->scene->destroy(m.event(ScenePhase::did, old)); });
      m.bury(old);
    }
    // A handler of the old scene may have called gotoScene again; then this scene is no longer
    // current and its "did" is skipped.
    if (m.current == next) m.rt.guarded([&] { next->scene->show(m.event(ScenePhase::did, next)); });
  });
  return true;
}

bool SceneManager::showOverlay(const std::string& name, SceneOptions options) {
  Impl& m = *impl_;
  if (!isRegistered(name)) return false;
  m.finishPending();
  SlotPtr next = m.make(name, options);
  if (!next) return false;
  if (m.overlay) hideOverlay(0);

  if (options.isModal) {
    // Lies under the overlay's view and takes every touch that the overlay does not.
    const auto& cfg = m.rt.config();
    auto blocker = m.rt.display().newRect(m.overlayLayer.get(), cfg.contentWidth / 2, cfg.contentHeight / 2,
                                          cfg.contentWidth, cfg.contentHeight);
    blocker->name = "overlayBlocker";
    blocker->fill = Paint::none();
    blocker->isHitTestable = true;
    blocker->onTouch = [](const TouchEvent&) { return true; };
    // Kept in the slot so that bury can remove it; until then it goes on taking touches, also
    // during a hide effect.
    next->blocker = blocker;
  }
  next->scene->view_ = m.rt.display().newGroup(m.overlayLayer.get());
  next->scene->view_->name = name;
  m.overlay = next;
  // gotoScene runs waiting steps before it replaces the current scene, so a step already waiting
  // still finds this parent.
  Scene* parent = m.current ? m.current->scene.get() : nullptr;
  m.rt.guarded([&] { next->scene->create(m.event(ScenePhase::will, next, parent)); });
  m.rt.guarded([&] { next->scene->show(m.event(ScenePhase::will, next, parent)); });
  m.later(options.effectTime, [&m, next, parent] {
    // No longer equal when the overlay was closed from its own create or show handler.
    if (m.overlay == next) m.rt.guarded([&] { next->scene->show(m.event(ScenePhase::did, next, parent)); });
  });
  return true;
}

void SceneManager::hideOverlay(double effectTime) {
  Impl& m = *impl_;
  if (!m.overlay) return;
  m.finishPending();
  if (!m.overlay) return;  // the pending step closed it
  SlotPtr slot = std::move(m.overlay);
  m.overlay = nullptr;
  Scene* parent = m.current ? m.current->scene.get() : nullptr;
  m.rt.guarded([&] { slot->scene->hide(m.event(ScenePhase::will, slot, parent)); });
  // Until this step runs the view is still in its layer although isOverlayOpen already returns
  // false, which leaves time for a closing effect.
  m.later(effectTime, [&m, slot, parent] {
    m.rt.guarded([&] { slot->scene->hide(m.event(ScenePhase::did, slot, parent)); });
    m.rt.guarded([&] { slot->scene->destroy(m.event(ScenePhase::did, slot, parent)); });
    m.bury(slot);
  });
}

bool SceneManager::isOverlayOpen() const { return impl_->overlay != nullptr; }

std::string SceneManager::overlayName() const { return impl_->overlay ? impl_->overlay->scene->sceneName() : ""; }

std::string SceneManager::currentSceneName() const {
  return impl_->current ? impl_->current->scene->sceneName() : "";
}

Scene* SceneManager::currentScene() const { return impl_->current ? impl_->current->scene.get() : nullptr; }

Scene* SceneManager::overlay() const { return impl_->overlay ? impl_->overlay->scene.get() : nullptr; }

void SceneManager::setVariable(const std::string& name, std::any value) { impl_->variables[name] = std::move(value); }

// The pointer leads into the map itself: it holds until that name is cleared, and setVariable on
// the same name changes the value behind it.
const std::any* SceneManager::getVariable(const std::string& name) const {
  auto it = impl_->variables.find(name);
  return it == impl_->variables.end() ? nullptr : &it->second;
}

void SceneManager::clearVariable(const std::string& name) { impl_->variables.erase(name); }

const std::shared_ptr<Group>& SceneManager::sceneLayer() const { return impl_->sceneLayer; }
const std::shared_ptr<Group>& SceneManager::overlayLayer() const { return impl_->overlayLayer; }

void SceneManager::collectGarbage() { impl_->graveyard.clear(); }

// --- Scene ----------------------------------------------------------------------------

TimerHandle Scene::performWithDelay(double delayMs, std::function<void(const TimerEvent&)> listener,
                                    int iterations) {
  Timers& timers = runtime_->timers();
  std::erase_if(timers_, [&](TimerHandle h) { return !timers.isPending(h); });  // keep the list short
  TimerHandle h = timers.performWithDelay(delayMs, std::move(listener), iterations);
  timers_.push_back(h);
  return h;
}

ListenerId Scene::addKeyListener(std::function<bool(const KeyEvent&)> listener) {
  ListenerId id = runtime_->addKeyListener(std::move(listener));
  listeners_.push_back(id);
  return id;
}

ListenerId Scene::addEnterFrameListener(std::function<void(const FrameEvent&)> listener) {
  ListenerId id = runtime_->addEnterFrameListener(std::move(listener));
  listeners_.push_back(id);
  return id;
}

// Emptying both lists leaves a second call nothing to do.
void Scene::releaseOwned() {
  if (!runtime_) return;
  for (TimerHandle h : timers_) runtime_->timers().cancel(h);
  for (ListenerId id : listeners_) runtime_->removeListener(id);
  timers_.clear();
  listeners_.clear();
}

}  // namespace dn7::platform

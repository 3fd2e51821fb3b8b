// Scenes and modal overlays. A scene gets create, show ("will" then "did"), hide
// ("will" then "did") and destroy. One overlay at a time lies over the current scene;
// it is created afresh with its parameters each time it opens and destroyed when it
// hides. The scene manager also holds the session variables of the run.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/display.h"

namespace dn7::platform {

class Runtime;
struct FrameEvent;
struct KeyEvent;
using ListenerId = std::uint64_t;
class SceneManager;

enum class ScenePhase { will, did };

struct SceneEvent {
  ScenePhase phase = ScenePhase::will;
  const std::any* params = nullptr;  // the parameters given to gotoScene/showOverlay
  class Scene* parent = nullptr;     // for an overlay: the scene below it
};

class Scene {
 public:
  virtual ~Scene() = default;
  virtual void create(const SceneEvent&) {}
  virtual void show(const SceneEvent&) {}
  virtual void hide(const SceneEvent&) {}
  virtual void destroy(const SceneEvent&) {}

  const std::string& sceneName() const { return name_; }

  // Timers and listeners owned by the scene: cancelled and removed when it is
  // destroyed, so none of them can call into a closed overlay.
  TimerHandle performWithDelay(double delayMs, std::function<void(const TimerEvent&)> listener,
                               int iterations = 1);
  ListenerId addKeyListener(std::function<bool(const KeyEvent&)> listener);
  ListenerId addEnterFrameListener(std::function<void(const FrameEvent&)> listener);
  // The scene's display group; everything the scene shows lives in it.
  const std::shared_ptr<Group>& view() const { return view_; }
  Runtime& runtime() const { return *runtime_; }

 private:
  friend class SceneManager;
  void releaseOwned();
  std::string name_;
  std::shared_ptr<Group> view_;
  Runtime* runtime_ = nullptr;
  std::vector<TimerHandle> timers_;
  std::vector<ListenerId> listeners_;
};

using SceneFactory = std::function<std::unique_ptr<Scene>()>;

struct SceneOptions {
  double effectTime = 0;  // ms between the "will" and the "did" phases
  std::any params{};
  bool isModal = true;    // overlays: swallow every touch meant for what lies below
};

class SceneManager {
 public:
  explicit SceneManager(Runtime& runtime);
  ~SceneManager();

  void registerScene(const std::string& name, SceneFactory factory);
  bool isRegistered(const std::string& name) const;

  // Hides (and destroys) the current scene and any overlay, then creates and shows
  // `name`. Unknown names do nothing and return false.
  bool gotoScene(const std::string& name, SceneOptions options = {});
  // Opens an overlay over the current scene; an open overlay is hidden first.
  bool showOverlay(const std::string& name, SceneOptions options = {});
  // Hides and destroys the open overlay; nothing when none is open.
  void hideOverlay(double effectTime = 0);

  bool isOverlayOpen() const;
  std::string overlayName() const;       // "" when none
  std::string currentSceneName() const;  // "" before the first scene
  Scene* currentScene() const;
  Scene* overlay() const;

  // Session variables: named values of any kind (functions included) for the run.
  void setVariable(const std::string& name, std::any value);
  const std::any* getVariable(const std::string& name) const;  // nullptr when unset
  template <class T>
  std::optional<T> variable(const std::string& name) const {
    const std::any* v = getVariable(name);
    if (!v) return std::nullopt;
    if (const T* p = std::any_cast<T>(v)) return *p;
    return std::nullopt;
  }
  void clearVariable(const std::string& name);

  // The group every scene view lives in, and the one overlays live in (above).
  const std::shared_ptr<Group>& sceneLayer() const;
  const std::shared_ptr<Group>& overlayLayer() const;

  // Runtime side: frees scenes destroyed since the last call. They are kept until a
  // safe point because a scene usually closes itself from one of its own handlers.
  void collectGarbage();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dn7::platform

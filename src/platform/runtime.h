// The engine's loop. One thread delivers everything one at a time: queued input,
// system events and network completions, then due timers, then the frame
// (transitions, enter-frame listeners, emitters). Time is given by the backend: the
// headless backend advances a virtual clock, the window backend passes the real one.
// An exception escaping any callback is caught here, handed to the unhandled-error
// listeners, shown, and the loop goes on with the next event.
#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/dispatcher.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/services.h"

namespace dn7::platform {

// Size of an image file in pixels (0 x 0 when it cannot be read). Backends supply it.
class ImageInfo {
 public:
  virtual ~ImageInfo() = default;
  struct Size {
    int width = 0, height = 0;
  };
  virtual Size imageSize(const std::string& path) = 0;  // path relative to the resource folder
};

// What can hold the keyboard focus (a text field): it gets the typed text and, before
// any key listener, the keys while it holds the focus.
class KeyboardTarget {
 public:
  virtual ~KeyboardTarget() = default;
  virtual void keyboardFocusGained() = 0;
  virtual void keyboardFocusLost() = 0;
  virtual void textInput(const TextInputEvent& event) = 0;
  virtual bool keyInput(const KeyEvent& event) = 0;  // true consumes the key
  virtual KeyboardRequest keyboardRequest() const = 0;
};

struct RuntimeConfig {
  double contentWidth = 480;
  double contentHeight = 800;
  int fps = 60;
  std::string resourceDir{};  // where "images/..." and "sounds/..." are found
  std::string displayName{};  // the app's name, as the game gives it
  bool showRuntimeErrors = true;
  // How an unhandled error is shown (window: an alert; headless: a line on stderr).
  std::function<void(const std::string& message)> showError{};
};

struct FrameEvent {
  double time = 0;       // runtime milliseconds of this frame
  double deltaMs = 0;    // since the previous frame
  std::uint64_t frame = 0;
};

using ListenerId = std::uint64_t;

// Factory of display objects. Every object is created in a parent group (the stage
// when none is given), on top of its siblings.
class Display {
 public:
  Display(class Runtime& runtime, TextMeasurer& measurer, ImageInfo& images);

  std::shared_ptr<Group> newGroup(Group* parent = nullptr);
  // A whole image file; nothing when the file cannot be read.
  std::shared_ptr<Image> newImage(Group* parent, const std::string& file);
  // An image of the given size (the file is scaled to it).
  std::shared_ptr<Image> newImageRect(Group* parent, const std::string& file, double width, double height);
  // A frame of an image sheet; nothing when the frame does not exist.
  std::shared_ptr<Image> newSheetImage(Group* parent, const std::shared_ptr<const ImageSheet>& sheet, int frame);
  std::shared_ptr<const ImageSheet> newImageSheet(const std::string& file, SheetOptions options);

  struct TextOptions {
    std::string text{};
    std::string font{};
    double fontSize = 14;
    double width = 0;  // wrap width, 0 for none
    TextAlign align = TextAlign::left;
    double x = 0, y = 0;
  };
  std::shared_ptr<Text> newText(Group* parent, const TextOptions& options);
  std::shared_ptr<Rect> newRect(Group* parent, double x, double y, double width, double height);
  std::shared_ptr<RoundedRect> newRoundedRect(Group* parent, double x, double y, double width,
                                              double height, double cornerRadius);
  std::shared_ptr<Circle> newCircle(Group* parent, double x, double y, double radius);
  std::shared_ptr<Emitter> newEmitter(Group* parent, const EmitterParams& params);

  TextMeasurer& measurer() { return measurer_; }
  ImageInfo& images() { return images_; }
  // Live emitters, updated by the runtime every frame.
  std::vector<std::weak_ptr<Emitter>>& emitters() { return emitters_; }

 private:
  Group* parentOrStage(Group* parent);
  class Runtime& runtime_;
  TextMeasurer& measurer_;
  ImageInfo& images_;
  std::vector<std::weak_ptr<Emitter>> emitters_;
};

class Runtime {
 public:
  Runtime(RuntimeConfig config, Services services, TextMeasurer& measurer, ImageInfo& images);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  const RuntimeConfig& config() const { return config_; }
  Services& services() { return services_; }
  Display& display() { return *display_; }
  Timers& timers() { return timers_; }
  Transitions& transitions() { return transitions_; }
  SceneManager& scenes() { return *scenes_; }
  EventDispatcher& dispatcher() { return dispatcher_; }
  // The root of the display tree. Scene views and overlays live in layers at its
  // bottom; objects inserted later lie above every screen.
  const std::shared_ptr<Group>& stage() const { return stage_; }

  // Milliseconds since start, and the wall clock in seconds since the epoch.
  double getTimer() const { return now_; }
  double wallClock() const { return wallBase_ + now_ / 1000.0; }
  // Sets the wall clock reading for the current moment (backends, tests).
  void setWallClock(double secondsSinceEpoch) { wallBase_ = secondsSinceEpoch - now_ / 1000.0; }

  ListenerId addEnterFrameListener(std::function<void(const FrameEvent&)> listener);
  // Key listeners run newest first; one that returns true consumes the key.
  ListenerId addKeyListener(std::function<bool(const KeyEvent&)> listener);
  ListenerId addSystemListener(std::function<void(SystemEventType)> listener);
  ListenerId addUnhandledErrorListener(std::function<void(const std::string& message)> listener);
  void removeListener(ListenerId id);

  // Touch focus: the focused object gets the rest of touch `touchId` wherever it goes,
  // until that touch ends or is cancelled. Touch id 0 means the touch being delivered
  // (or, outside a delivery, every touch). nullptr releases the focus of that touch;
  // nullptr with id 0 outside a delivery releases every focus. When the focused object
  // is removed during its touch, the rest of that touch goes to nobody.
  void setFocus(DisplayObject* object, std::uint64_t touchId = 0);

  // Takes the rest of touch `touchId` (0: the one being delivered) for `object`: the
  // object holding its focus, if another, first gets a "cancelled" event, so a row
  // whose press turned into a scroll lets go of it; then `object` holds the focus.
  void takeTouch(DisplayObject* object, std::uint64_t touchId = 0);

  // Keyboard focus: the one target that gets typed text, the input method's
  // composition and the keys. Setting it tells the old holder it lost the focus and
  // the new one that it has it, and shows the keyboard; nullptr removes the focus and
  // hides the keyboard. A target that has gone is dropped without a word.
  void setKeyboardFocus(const std::shared_ptr<KeyboardTarget>& target);
  std::shared_ptr<KeyboardTarget> keyboardFocus() const { return keyboardFocus_.lock(); }

  // Runs `fn` as a callback: an escaping exception becomes an unhandled error.
  void guarded(const std::function<void()>& fn);

  // --- backend side -------------------------------------------------------------
  // Queue input and system events; they are delivered at the next advance.
  void queueTouch(TouchPhase phase, double x, double y, std::uint64_t touchId);
  void queueKey(KeyPhase phase, const std::string& keyName);
  void queueSystem(SystemEventType type);
  void queueTextInput(TextInputEvent event);
  // Thread-safe: queue a callback from any thread (network completions).
  void post(std::function<void()> fn);
  // Delivers queued events, fires every timer due up to `nowMs` at its due time, then
  // runs one frame at `nowMs`. `nowMs` never goes backwards.
  void advanceTo(double nowMs);
  // The same without the frame: queued events, then every timer due up to `nowMs`.
  // Lets a backend move the clock between frame times (the headless backend stops
  // at any millisecond a script asks for).
  void advanceClockTo(double nowMs);
  // Nothing would change on a frame: no queued event, running transition, enter-frame
  // listener or live emitter. The headless backend then skips straight to the next
  // due timer instead of stepping frames.
  bool isIdle() const;
  // Counts `count` frames as run without running them (the backend skipped them while
  // idle); the last of them fell at `lastFrameMs`, so the next frame's deltaMs is one
  // frame, not the whole gap.
  void skipFrames(std::uint64_t count, double lastFrameMs);
  std::uint64_t frameCount() const { return frame_; }
  double frameMs() const { return 1000.0 / config_.fps; }
  bool exitRequested() const { return exitRequested_; }
  void requestExit() { exitRequested_ = true; }
  // Unhandled errors seen so far (for tests and the script runner).
  const std::vector<std::string>& errors() const { return errors_; }
  // Uniform numbers in [0, 1) for emitters; seeded, so a run is repeatable.
  double random01();
  // Seeds the source the emitters draw from (a fixed seed until a game seeds it).
  void seedEffects(std::uint64_t seed) { rng_.seed(seed); }

 private:
  void deliverTouch(TouchPhase phase, double x, double y, std::uint64_t touchId);
  void deliverKey(const KeyEvent& event);
  void deliverSystem(SystemEventType type);
  void deliverText(const TextInputEvent& event);
  bool intercepted(const Ref& first, TouchEvent& event);
  void runFrame();
  void drainQueue();
  void sweepListeners();
  void reportError(const std::string& message);
  void collectHits(const Ref& object, double x, double y, std::vector<Ref>& out) const;

  struct Listener;
  RuntimeConfig config_;
  Services services_;
  std::unique_ptr<Display> display_;
  Timers timers_;
  Transitions transitions_;
  EventDispatcher dispatcher_;
  std::shared_ptr<Group> stage_;
  std::unique_ptr<SceneManager> scenes_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  ListenerId nextListener_ = 1;
  mutable std::mutex postMutex_;
  std::deque<std::function<void()>> posted_;  // input, system events and completions, in arrival order
  std::function<void(const std::function<void()>&)> guard_;
  std::function<double()> random_;
  bool inTouch_ = false;
  std::uint64_t currentTouch_ = 0;
  bool reportingError_ = false;
  struct Focus {
    std::weak_ptr<DisplayObject> object;
    std::uint64_t touchId;
  };
  std::vector<Focus> focus_;
  struct TouchStart {
    std::uint64_t id;
    double x, y;
    double lastX, lastY;
  };
  std::vector<TouchStart> touchStarts_;
  std::weak_ptr<KeyboardTarget> keyboardFocus_;
  std::vector<std::string> errors_;
  double now_ = 0;
  double lastFrame_ = 0;
  double wallBase_ = 0;
  std::uint64_t frame_ = 0;
  bool exitRequested_ = false;
  std::mt19937_64 rng_{0x5eed};
};

}  // namespace dn7::platform

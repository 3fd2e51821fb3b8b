// Window events to runtime input: the left mouse button is a touch (began, moved while
// pressed, ended; a new touch id per press), Escape and the Android back key are the
// "back" key, other keys go by their lower-case SDL name, typed text and the input
// method's composition go to the keyboard focus, minimising and restoring the window
// suspend and resume the app, and closing it is the exit event. A held key is one press,
// except the editing keys while a text field has the focus, which repeat.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>

#include "platform/runtime.h"
#include "platform/sdl/geometry.h"

namespace dn7::platform::sdl {

class EventMapper {
 public:
  struct Hooks {
    std::function<void()> onSuspend{};  // after the suspend event is queued
    std::function<void()> onResume{};
  };
  explicit EventMapper(Runtime& runtime) : EventMapper(runtime, Hooks{}) {}
  EventMapper(Runtime& runtime, Hooks hooks);

  // Where the content lies in the output, and output pixels per window coordinate
  // (mouse positions come in window coordinates; a high-density output has more pixels).
  void setViewport(const Viewport& viewport, double pixelsPerPointX = 1, double pixelsPerPointY = 1);

  // Queues what the event means. False once the window has been closed.
  bool handle(const SDL_Event& event);

  bool suspended() const { return suspended_; }
  bool closed() const { return closed_; }

 private:
  void toContent(int wx, int wy, double& cx, double& cy) const;
  void suspend();
  void resume();

  Runtime& runtime_;
  Hooks hooks_;
  Viewport viewport_;
  double ppx_ = 1, ppy_ = 1;
  bool pressed_ = false;
  std::uint64_t touchId_ = 0;
  double lastX_ = 0, lastY_ = 0;  // the press's last position, for a cancel
  std::uint64_t nextTouch_ = 1;
  bool suspended_ = false;
  bool closed_ = false;
};

}  // namespace dn7::platform::sdl

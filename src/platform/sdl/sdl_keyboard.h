// The desktop's keyboard service: SDL text input with the system's input method. Shown,
// it starts text input and tells the input method where the field lies (so its
// composition window opens beside it); hidden, it stops text input, so plain key
// presses produce no text. Content units are mapped to window points with the
// letterbox the window last drew.
#pragma once

#include <SDL.h>

#include "platform/services.h"
#include "platform/sdl/geometry.h"

namespace dn7::platform::sdl {

class SdlKeyboard : public Keyboard {
 public:
  void show(const KeyboardRequest& request) override;
  void hide() override;
  bool isShown() const { return shown_; }

  // The letterbox in output pixels and output pixels per window point.
  void setViewport(const Viewport& viewport, double pixelsPerPointX, double pixelsPerPointY);
  // The field's rectangle in window points.
  SDL_Rect windowRect(const KeyboardRequest& request) const;

 private:
  Viewport viewport_;
  double ppx_ = 1, ppy_ = 1;
  bool shown_ = false;
  KeyboardRequest last_;
};

}  // namespace dn7::platform::sdl

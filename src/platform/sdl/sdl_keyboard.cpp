/*
 * Switches SDL text input on and off for a field and tells SDL where it lies; show() places it
 * with the viewport from the latest setViewport() call, so a later change moves it at the next
 * show().
 */
#include "platform/sdl/sdl_keyboard.h"

#include <cmath>

namespace dn7::platform::sdl {

void SdlKeyboard::setViewport(const Viewport& viewport, double pixelsPerPointX, double pixelsPerPointY) {
  viewport_ = viewport;
  ppx_ = pixelsPerPointX > 0 ? pixelsPerPointX : 1;
  ppy_ = pixelsPerPointY > 0 ? pixelsPerPointY : 1;
}

SDL_Rect SdlKeyboard::windowRect(const KeyboardRequest& r) const {
  const double x0 = (viewport_.offsetX + r.x * viewport_.scale) / ppx_;
  const double y0 = (viewport_.offsetY + r.y * viewport_.scale) / ppy_;
  const double x1 = (viewport_.offsetX + (r.x + r.width) * viewport_.scale) / ppx_;
  const double y1 = (viewport_.offsetY + (r.y + r.height) * viewport_.scale) / ppy_;
  // The size is the difference of rounded corners: x from 10.4 to 20.6 gives left 10 and width 11.
  const int ix = static_cast<int>(std::lround(x0)), iy = static_cast<int>(std::lround(y0));
  return SDL_Rect{ix, iy, static_cast<int>(std::lround(x1)) - ix, static_cast<int>(std::lround(y1)) - iy};
}

void SdlKeyboard::show(const KeyboardRequest& request) {
  last_ = request;
  SDL_Rect rect = windowRect(request);
  SDL_SetTextInputRect(&rect);
  if (!shown_) SDL_StartTextInput();
  shown_ = true;
}

void SdlKeyboard::hide() {
  if (shown_) SDL_StopTextInput();
  shown_ = false;
}

}  // namespace dn7::platform::sdl

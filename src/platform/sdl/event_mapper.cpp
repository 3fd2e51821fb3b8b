/*
 * Translates SDL events into queued runtime input, one event per call of handle. Mouse positions
 * pass through the ratios and viewport that setViewport stores, so it must be called again when
 * either changes. The mouse cases share pressed_, touchId_ and the last position, which lets a
 * lost focus end the touch they began. The window and app cases share suspended_, so overlapping
 * events cause one change, and closed_ makes the exit final.
 */
#include "platform/sdl/event_mapper.h"

#include <cctype>
#include <string>

namespace dn7::platform::sdl {

EventMapper::EventMapper(Runtime& runtime, Hooks hooks) : runtime_(runtime), hooks_(std::move(hooks)) {}

void EventMapper::setViewport(const Viewport& viewport, double pixelsPerPointX, double pixelsPerPointY) {
  viewport_ = viewport;
  // A ratio of zero or less counts as 1; zero would put every mouse position at the output's
  // origin.
  ppx_ = pixelsPerPointX > 0 ? pixelsPerPointX : 1;
  ppy_ = pixelsPerPointY > 0 ? pixelsPerPointY : 1;
}

void EventMapper::toContent(int wx, int wy, double& cx, double& cy) const {
  // With a ratio of 2, a mouse at window x 100 is output pixel 200 before the viewport maps it to
  // content units.
  viewport_.toContent(wx * ppx_, wy * ppy_, cx, cy);
}

void EventMapper::suspend() {
  // When both minimised and hidden arrive, the second finds the flag set and queues nothing.
  if (suspended_) return;
  suspended_ = true;
  runtime_.queueSystem(SystemEventType::applicationSuspend);
  if (hooks_.onSuspend) hooks_.onSuspend();
}

void EventMapper::resume() {
  // A window shown or maximised without an earlier suspend queues no resume.
  if (!suspended_) return;
  suspended_ = false;
  runtime_.queueSystem(SystemEventType::applicationResume);
  if (hooks_.onResume) hooks_.onResume();
}

namespace {
bool isEditingKey(const std::string& name) {
  return name == "backspace" || name == "delete" || name == "left" || name == "right";
}

std::string keyName(SDL_Keycode key) {
  if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) return "back";
  std::string name = SDL_GetKeyName(key);
  // std::tolower is undefined for most negative values, and a non-ASCII key name has such bytes
  // where char is signed.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}
}  // namespace

bool EventMapper::handle(const SDL_Event& e) {
  if (closed_) return false;
  double x = 0, y = 0;
  switch (e.type) {
    case SDL_QUIT:
      // SDL follows the close of the last window with SDL_QUIT; whichever comes first sets the
      // flag, so the exit event is queued once.
      closed_ = true;
      runtime_.queueSystem(SystemEventType::applicationExit);
      return false;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closed_ = true;
          runtime_.queueSystem(SystemEventType::applicationExit);
          return false;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: suspend(); break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED: resume(); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // A press that the window no longer sees the end of.
          if (pressed_) {
            // The button's later release then finds no press and is dropped, so the touch ends
            // once.
            pressed_ = false;
            runtime_.queueTouch(TouchPhase::cancelled, lastX_, lastY_, touchId_);
          }
          break;
        default: break;
      }
      break;
    case SDL_APP_WILLENTERBACKGROUND: suspend(); break;
    case SDL_APP_DIDENTERFOREGROUND: resume(); break;
    case SDL_MOUSEBUTTONDOWN:
      // A second left press during a touch would replace its id and leave the first touch without
      // an end.
      if (e.button.button != SDL_BUTTON_LEFT || pressed_) break;
      pressed_ = true;
      touchId_ = nextTouch_++;
      toContent(e.button.x, e.button.y, x, y);
      lastX_ = x;
      lastY_ = y;
      runtime_.queueTouch(TouchPhase::began, x, y, touchId_);
      break;
    case SDL_MOUSEMOTION:
      if (!pressed_) break;
      toContent(e.motion.x, e.motion.y, x, y);
      lastX_ = x;
      lastY_ = y;
      runtime_.queueTouch(TouchPhase::moved, x, y, touchId_);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT || !pressed_) break;
      pressed_ = false;
      toContent(e.button.x, e.button.y, x, y);
      lastX_ = x;
      lastY_ = y;
      runtime_.queueTouch(TouchPhase::ended, x, y, touchId_);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const std::string name = keyName(e.key.keysym.sym);
      // A held key is one press; a held backspace in a text field deletes on.
      if (e.key.repeat && !(runtime_.keyboardFocus() && isEditingKey(name))) break;
      runtime_.queueKey(e.type == SDL_KEYDOWN ? KeyPhase::down : KeyPhase::up, name);
      break;
    }
    case SDL_TEXTINPUT:
      runtime_.queueTextInput(TextInputEvent{.composing = false, .text = e.text.text});
      break;
    case SDL_TEXTEDITING:
      runtime_.queueTextInput(TextInputEvent{.composing = true, .text = e.edit.text, .cursor = e.edit.start});
      break;
    case SDL_TEXTEDITING_EXT:
      // A composition too long for the plain event: SDL hands over a copy to free.
      if (e.editExt.text) {
        runtime_.queueTextInput(TextInputEvent{.composing = true, .text = e.editExt.text, .cursor = e.editExt.start});
        SDL_free(e.editExt.text);
      }
      break;
    default: break;
  }
  return true;
}

}  // namespace dn7::platform::sdl

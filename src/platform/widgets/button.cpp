/*
 * Builds a push button from one or two pictures and turns raw touches into button events. A touch
 * that begins on it is remembered by its id and takes the focus; moves and the end count only for
 * that same id, and each step updates the picture before the listener is told.
 */
#include "platform/widgets/button.h"

#include <utility>

#include "platform/runtime.h"

namespace dn7::platform {

namespace {
std::shared_ptr<Image> makePicture(Runtime& runtime, Group* parent, const std::shared_ptr<const ImageSheet>& sheet,
                                   int frame, const std::string& file) {
  if (sheet) return frame > 0 ? runtime.display().newSheetImage(parent, sheet, frame) : nullptr;
  return file.empty() ? nullptr : runtime.display().newImage(parent, file);
}
}  // namespace

std::shared_ptr<Button> Button::create(Runtime& runtime, Group* parent, ButtonOptions options) {
  auto button = std::make_shared<Button>(runtime);
  button->id_ = options.id;
  button->name = options.id;
  button->default_ = makePicture(runtime, button.get(), options.sheet, options.defaultFrame, options.defaultFile);
  // Given up before insertion, so a failed button never reaches the scene.
  if (!button->default_) return nullptr;
  button->over_ = makePicture(runtime, button.get(), options.sheet, options.overFrame, options.overFile);
  if (button->over_) button->over_->isVisible = false;
  button->onEvent_ = std::move(options.onEvent);

  button->x = options.x;
  button->y = options.y;
  // The origin is the centre: left 100 with a 60-wide picture gives x 130.
  if (options.left) button->x = *options.left + button->default_->width() / 2;
  if (options.top) button->y = *options.top + button->default_->height() / 2;

  (parent ? parent : runtime.stage().get())->insert(button);
  std::weak_ptr<Button> weak = button;
  // A strong pointer here would make the button own itself and never be freed; the locked one
  // keeps it alive while the listener runs, even if that removes it.
  button->onTouch = [weak](const TouchEvent& event) {
    auto b = weak.lock();
    return b ? b->handle(event) : false;
  };
  return button;
}

void Button::showPressed(bool pressed) {
  pressed_ = pressed;
  if (!over_) return;
  over_->isVisible = pressed;
  default_->isVisible = !pressed;
}

void Button::setEnabled(bool enabled) {
  enabled_ = enabled;
  // Focus is released by hand because handle() will refuse the end of this touch.
  if (!enabled && touchId_) {
    runtime_.setFocus(nullptr, *touchId_);
    touchId_.reset();
    showPressed(false);
  }
}

void Button::report(TouchPhase phase, const TouchEvent& event, bool inside) {
  if (!onEvent_) return;
  auto fn = onEvent_;  // a copy: the listener may replace it or remove the button
  fn(ButtonEvent{phase, this, event.x, event.y, inside});
}

bool Button::handle(const TouchEvent& event) {
  if (!enabled_) return false;
  const Bounds b = contentBounds();
  const bool inside = b.contains(event.x, event.y);
  switch (event.phase) {
    case TouchPhase::began:
      touchId_ = event.id;
      runtime_.setFocus(this, event.id);
      showPressed(true);
      report(TouchPhase::began, event, inside);
      return true;
    case TouchPhase::moved:
      if (!touchId_ || *touchId_ != event.id) return false;
      showPressed(inside);
      report(TouchPhase::moved, event, inside);
      return true;
    case TouchPhase::ended:
    case TouchPhase::cancelled:
      if (!touchId_ || *touchId_ != event.id) return false;
      // Cleared before the report, so a listener that disables the button finds no touch left to
      // drop.
      touchId_.reset();
      runtime_.setFocus(nullptr, event.id);
      showPressed(false);
      report(event.phase, event, inside);
      return true;
  }
  return false;
}

}  // namespace dn7::platform

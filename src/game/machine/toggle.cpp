/*
 * Builds a two-picture switch and turns touches on it into began and ended events. newToggle makes
 * both pictures, shows the one matching value_ and hooks handle to the touch listener. A touch
 * changes neither value_ nor the pictures; the owner reacts to the event and calls setValue, which
 * sends no event back, so calling it from the listener cannot loop.
 */
#include "game/machine/toggle.h"

#include <utility>

#include "platform/runtime.h"

namespace dn7::game {

namespace {
std::shared_ptr<platform::Image> makePicture(platform::Runtime& runtime, platform::Group* parent,
                                             const std::shared_ptr<const platform::ImageSheet>& sheet, int frame,
                                             const std::string& file) {
  // A sheet takes precedence over file names, and with a sheet a frame number of 0 or less yields
  // no picture.
  if (sheet) return frame > 0 ? runtime.display().newSheetImage(parent, sheet, frame) : nullptr;
  return file.empty() ? nullptr : runtime.display().newImage(parent, file);
}
}  // namespace

std::shared_ptr<Toggle> Toggle::newToggle(platform::Runtime& runtime, platform::Group* parent, ToggleParams params,
                                          std::function<void(const std::string&)> print) {
  auto toggle = std::make_shared<Toggle>(runtime);
  toggle->on_ = makePicture(runtime, toggle.get(), params.sheet, params.defaultFrame, params.defaultFile);
  toggle->off_ = makePicture(runtime, toggle.get(), params.sheet, params.offFrame, params.offFile);
  // show dereferences both pictures, so a toggle with one missing is given up here, before it is
  // inserted into a parent.
  if (!toggle->on_ || !toggle->off_) return nullptr;
  toggle->id_ = params.id;
  if (params.id) toggle->name = *params.id;
  toggle->onEvent_ = std::move(params.onEvent);
  toggle->print_ = std::move(print);
  toggle->x = params.x.value_or(0);
  toggle->y = params.y.value_or(0);
  toggle->show();
  (parent ? parent : runtime.stage().get())->insert(toggle);
  // The toggle owns this listener; a shared pointer inside it would form a cycle and the toggle
  // would never be freed.
  std::weak_ptr<Toggle> weak = toggle;
  toggle->onTouch = [weak](const platform::TouchEvent& event) {
    auto t = weak.lock();
    return t ? t->handle(event) : false;
  };
  return toggle;
}

void Toggle::show() {
  on_->isVisible = value_;
  off_->isVisible = !value_;
}

void Toggle::setValue(std::optional<bool> value) {
  if (!value) {
    if (print_) print_("toggle ERROR - self or value not set in setValue");
    return;
  }
  value_ = *value;
  show();
}

void Toggle::setEnabled(std::optional<bool> value) {
  if (!value && print_) print_("toggle ERROR - self or value not set in setEnabled");
}

bool Toggle::handle(const platform::TouchEvent& event) {
  const auto report = [this](platform::TouchPhase phase) {
    if (!onEvent_) return;
    auto fn = onEvent_;  // a copy: the listener may remove the toggle
    fn(ToggleEvent{phase, value_, id_});
  };
  switch (event.phase) {
    case platform::TouchPhase::began:
      // The touch that began last is remembered, and only its end is reported.
      touchId_ = event.id;
      runtime_.setFocus(this, event.id);
      report(platform::TouchPhase::began);
      return true;
    case platform::TouchPhase::ended:
      // The end of a touch that did not begin here, or that a newer one has replaced, is left
      // unhandled.
      if (!touchId_ || *touchId_ != event.id) return false;
      // The touch and the focus are released before the report, because the listener may remove
      // the toggle.
      touchId_.reset();
      runtime_.setFocus(nullptr, event.id);
      report(platform::TouchPhase::ended);
      return true;
    case platform::TouchPhase::cancelled:
      // Not reported; the focus goes with the touch.
      if (touchId_ && *touchId_ == event.id) touchId_.reset();
      return true;
    case platform::TouchPhase::moved:
      return true;
  }
  return false;
}

}  // namespace dn7::game

// The push button control: a normal and a pressed picture (image-sheet frames or image
// files) centred on the button's origin. A touch that begins on it shows the pressed
// picture and takes the touch focus, so the rest of that touch comes here wherever the
// finger goes; the end of the touch shows the normal picture again, releases the focus
// and is reported. A disabled button ignores touches (they go to what lies below).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/input.h"

namespace dn7::platform {

class Runtime;
class Button;

struct ButtonEvent {
  TouchPhase phase = TouchPhase::began;
  Button* target = nullptr;  // the button touched; its id() names it
  double x = 0, y = 0;       // content units
  bool isInside = true;      // the touch point lies on the button
};

struct ButtonOptions {
  std::string id{};
  // Sheet frames when `sheet` is set, otherwise whole image files. A missing pressed
  // picture shows the normal one while pressed.
  std::shared_ptr<const ImageSheet> sheet{};
  int defaultFrame = 0, overFrame = 0;
  std::string defaultFile{}, overFile{};
  // Position of the button's centre, or of its top-left corner when left/top are set.
  double x = 0, y = 0;
  std::optional<double> left{}, top{};
  // Return true to consume the touch; the button consumes every touch it handles
  // whatever the listener answers.
  std::function<bool(const ButtonEvent&)> onEvent{};
};

class Button : public Group {
 public:
  // Creates the button in `parent` (the stage when null); nothing when the normal
  // picture cannot be made.
  static std::shared_ptr<Button> create(Runtime& runtime, Group* parent, ButtonOptions options);

  const std::string& id() const { return id_; }
  bool isEnabled() const { return enabled_; }
  // Disabling in the middle of a touch drops that touch without reporting its end.
  void setEnabled(bool enabled);
  bool isPressed() const { return pressed_; }
  const std::shared_ptr<Image>& defaultPicture() const { return default_; }
  const std::shared_ptr<Image>& overPicture() const { return over_; }
  void setOnEvent(std::function<bool(const ButtonEvent&)> onEvent) { onEvent_ = std::move(onEvent); }

  explicit Button(Runtime& runtime) : runtime_(runtime) {}

 private:
  bool handle(const TouchEvent& event);
  void showPressed(bool pressed);
  void report(TouchPhase phase, const TouchEvent& event, bool inside);

  Runtime& runtime_;
  std::string id_;
  bool enabled_ = true;
  bool pressed_ = false;
  std::optional<std::uint64_t> touchId_;
  std::shared_ptr<Image> default_, over_;
  std::function<bool(const ButtonEvent&)> onEvent_;
};

}  // namespace dn7::platform

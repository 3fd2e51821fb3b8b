// The two-state toggle control: an "on" picture (`default`) and an "off" picture
// (`off`) centred on the control's origin. It reports the beginning and the end of a
// touch with its current value and never changes its own value: the owner calls
// setValue. Used for the machine's sound switch and the options menu's switches.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/display.h"
#include "platform/input.h"

namespace dn7::platform {
class Runtime;
}

namespace dn7::game {

struct ToggleEvent {
  platform::TouchPhase phase = platform::TouchPhase::began;  // began or ended only
  bool value = true;
  std::optional<std::string> id;
};

struct ToggleParams {
  // Frame numbers of `sheet` when it is set, image file names otherwise.
  std::shared_ptr<const platform::ImageSheet> sheet{};
  int defaultFrame = 0, offFrame = 0;
  std::string defaultFile{}, offFile{};
  std::function<bool(const ToggleEvent&)> onEvent{};
  std::optional<double> x{}, y{};
  std::optional<std::string> id{};
};

class Toggle : public platform::Group {
 public:
  // `print` receives the error texts of setValue and setEnabled. Nothing when a
  // picture cannot be made.
  static std::shared_ptr<Toggle> newToggle(platform::Runtime& runtime, platform::Group* parent, ToggleParams params,
                                           std::function<void(const std::string&)> print = {});

  // Nothing given: prints an error and changes nothing.
  void setValue(std::optional<bool> value);
  // A toggle cannot be disabled; nothing given prints an error, anything else is ignored.
  void setEnabled(std::optional<bool> value);

  void setOnEvent(std::function<bool(const ToggleEvent&)> onEvent) { onEvent_ = std::move(onEvent); }
  bool value() const { return value_; }
  const std::optional<std::string>& id() const { return id_; }
  const std::shared_ptr<platform::Image>& onPicture() const { return on_; }
  const std::shared_ptr<platform::Image>& offPicture() const { return off_; }

  explicit Toggle(platform::Runtime& runtime) : runtime_(runtime) {}

 private:
  bool handle(const platform::TouchEvent& event);
  void show();

  platform::Runtime& runtime_;
  bool value_ = true;
  std::optional<std::string> id_;
  std::optional<std::uint64_t> touchId_;
  std::shared_ptr<platform::Image> on_, off_;
  std::function<bool(const ToggleEvent&)> onEvent_;
  std::function<void(const std::string&)> print_;
};

}  // namespace dn7::game

// The call to play, in the strip above the pay table between the double-credits
// countdown and the free-spins badge: shown while the machine waits for a spin, hidden
// while it plays. The machine scene shows it when the buttons are enabled again and
// hides it when a spin (or an overlay) starts.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

namespace dn7::platform {
class Runtime;
}

namespace dn7::game {

class IdlePrompt {
 public:
  static constexpr const char* kText = "PRESS SPIN TO PLAY!";
  // Centre of the strip's free middle (the countdown box ends at x 150, the badge
  // starts at 330).
  static constexpr double kX = 240, kY = 130;

  explicit IdlePrompt(platform::Runtime& runtime);
  IdlePrompt(const IdlePrompt&) = delete;
  IdlePrompt& operator=(const IdlePrompt&) = delete;

  // Creates the prompt, shown; returns its group.
  std::shared_ptr<platform::Group> initialize();
  void show();
  void hide();
  bool isShown() const;
  const std::shared_ptr<platform::Text>& text() const { return text_; }

 private:
  platform::Runtime& runtime_;
  std::shared_ptr<platform::Group> group_;
  std::shared_ptr<platform::Text> text_;
};

}  // namespace dn7::game

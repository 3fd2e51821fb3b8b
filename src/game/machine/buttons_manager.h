// The machine screen's controls: six push buttons and the sound toggle, made from the
// button definitions. Touches go to the machine scene's listener; the manager greys the
// buttons out while the machine is busy and pops the gamble button up after a win.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/core/game_configs.h"
#include "game/machine/button_definition.h"
#include "game/machine/toggle.h"
#include "platform/animation.h"
#include "platform/display.h"
#include "platform/widgets/button.h"

namespace dn7::platform {
class Runtime;
}

namespace dn7::game {

// What the buttons manager reads of the game configuration.
struct ButtonsConfig {
  double disabledButtonsAlpha = 0.4;
  bool hasGambleGame = true;
  double gambleScale = 0.6;
};

inline ButtonsConfig buttonsConfigFrom(const GameConfigs& configs) {
  return ButtonsConfig{configs.disabledButtonsAlpha, configs.hasGambleGame, configs.gambleScale};
}

// A touch on one of the machine's controls. Push buttons carry the touched button
// (its id() is the definition's id); the sound toggle's events carry none.
struct MachineButtonEvent {
  platform::TouchPhase phase = platform::TouchPhase::began;
  platform::Button* target = nullptr;
  std::optional<bool> value{};  // the toggle's value, for its events
};

using ButtonListener = std::function<bool(const MachineButtonEvent&)>;

struct ButtonsManagerContext {
  platform::Runtime* runtime = nullptr;
  // The "buttons" image sheet and its frame look-up by picture name.
  std::shared_ptr<const platform::ImageSheet> sheet{};
  std::function<std::optional<int>(const std::string&)> frameIndex{};
  // The sound manager's toggleSound: flips the switch and returns the new state.
  std::function<bool()> toggleSound{};
  std::function<void(const std::string&)> print{};
  ButtonsConfig config{};
};

class ButtonsManager {
 public:
  static constexpr double kGambleStartScale = 0.3;
  static constexpr double kGamblePopTime = 1000;  // ms

  explicit ButtonsManager(ButtonsManagerContext context);
  // The controls may outlive the manager on the screen; they then report to nobody.
  ~ButtonsManager();
  ButtonsManager(const ButtonsManager&) = delete;
  ButtonsManager& operator=(const ButtonsManager&) = delete;

  // Creates the seven controls in definition order and returns the group holding them.
  // A control whose pictures are missing is left out.
  std::shared_ptr<platform::Group> initialize(ButtonListener buttonListener);

  bool areButtonsEnabled() const { return buttonsEnabled_; }
  void enableButtons();
  void disableButtons();
  void showGambleButton();
  void hideGambleButton();

  // The sound toggle (nothing before initialize).
  const std::shared_ptr<Toggle>& soundButton() const { return soundButton_; }
  const std::shared_ptr<platform::Button>& gambleButton() const { return gambleButton_; }
  // A push button by id; nothing for unknown ids and for the toggle.
  std::shared_ptr<platform::Button> button(const std::string& id) const;

 private:
  std::optional<int> frame(const std::string& name) const;

  ButtonsManagerContext context_;
  ButtonListener buttonListener_;
  std::shared_ptr<platform::Group> group_;
  std::vector<std::shared_ptr<platform::Button>> buttons_;
  std::shared_ptr<Toggle> soundButton_;
  std::shared_ptr<platform::Button> gambleButton_;
  platform::TransitionHandle gambleTween_{};
  bool buttonsEnabled_ = true;
};

}  // namespace dn7::game

/*
 * Builds the machine screen's controls from the definition table, passes their touches to one
 * listener, and switches their enabled look. initialize must come first, since it creates the
 * group, the push buttons and the sound toggle that the other methods work on. Push buttons are
 * kept in one list, with an extra pointer to the gamble button because it is also shown, hidden
 * and animated separately. The toggle is held apart from that list, so each operation on all
 * controls handles it in its own step.
 */
#include "game/machine/buttons_manager.h"

#include <utility>

#include "platform/runtime.h"

namespace dn7::game {

ButtonsManager::ButtonsManager(ButtonsManagerContext context) : context_(std::move(context)) {}

ButtonsManager::~ButtonsManager() {
  // The callbacks capture `this`, while the group returned by initialize can keep the controls
  // alive longer than the manager. Clearing them stops a later touch from reaching a destroyed
  // object.
  for (const auto& b : buttons_) b->setOnEvent(nullptr);
  if (soundButton_) soundButton_->setOnEvent(nullptr);
  if (context_.runtime) context_.runtime->transitions().cancel(gambleTween_);
}

std::optional<int> ButtonsManager::frame(const std::string& name) const {
  return context_.frameIndex ? context_.frameIndex(name) : std::nullopt;
}

std::shared_ptr<platform::Group> ButtonsManager::initialize(ButtonListener buttonListener) {
  buttonListener_ = std::move(buttonListener);
  platform::Runtime& rt = *context_.runtime;
  group_ = rt.display().newGroup(nullptr);
  group_->name = "buttons";
  for (const ButtonDefinition& def : buttonDefinition()) {
    const std::optional<int> normal = frame(def.defaultFrame);
    const std::optional<int> pressed = frame(def.overFrame);
    // A control with a missing picture is left out and the others are still built, so button() can
    // return null even for an id in the table.
    if (!normal || !pressed) continue;
    if (def.isToggle) {
      ToggleParams params;
      params.sheet = context_.sheet;
      params.defaultFrame = *normal;
      params.offFrame = *pressed;
      params.id = def.id;
      params.onEvent = [this](const ToggleEvent& ev) {
        if (buttonListener_) buttonListener_(MachineButtonEvent{ev.phase, nullptr, ev.value});
        // The listener hears the event first. On release toggleSound runs, and the toggle takes
        // the value it returns, so the picture follows the actual sound setting instead of the
        // touch.
        if (ev.phase == platform::TouchPhase::ended && context_.toggleSound && soundButton_) {
          soundButton_->setValue(context_.toggleSound());
        }
        return true;
      };
      soundButton_ = Toggle::newToggle(rt, group_.get(), std::move(params), context_.print);
      if (soundButton_) {
        // Centred on (x + width, y + height) of its picture.
        soundButton_->x = def.x + soundButton_->onPicture()->width();
        soundButton_->y = def.y + soundButton_->onPicture()->height();
      }
      continue;
    }
    platform::ButtonOptions options;
    options.id = def.id;
    options.sheet = context_.sheet;
    options.defaultFrame = *normal;
    options.overFrame = *pressed;
    options.left = def.x;
    options.top = def.y;
    options.onEvent = [this](const platform::ButtonEvent& ev) {
      if (buttonListener_) buttonListener_(MachineButtonEvent{ev.phase, ev.target, std::nullopt});
      return true;
    };
    auto button = platform::Button::create(rt, group_.get(), std::move(options));
    if (!button) continue;
    // This copy has to be made before the move in the next step empties `button`.
    if (def.id == "gambleButton") gambleButton_ = button;
    buttons_.push_back(std::move(button));
  }
  buttonsEnabled_ = true;
  return group_;
}

// Searches push buttons only; the sound toggle's id gives null, as does an unknown one.
std::shared_ptr<platform::Button> ButtonsManager::button(const std::string& id) const {
  for (const auto& b : buttons_) {
    if (b->id() == id) return b;
  }
  return nullptr;
}

void ButtonsManager::enableButtons() {
  buttonsEnabled_ = true;
  for (const auto& b : buttons_) {
    b->setEnabled(true);
    // Full opacity also undoes the dimming from disableButtons.
    b->alpha = 1;
  }
  if (soundButton_) {
    soundButton_->setEnabled(true);
    soundButton_->alpha = 1;
  }
}

void ButtonsManager::disableButtons() {
  buttonsEnabled_ = false;
  for (const auto& b : buttons_) {
    b->setEnabled(false);
    // The gamble button keeps its opacity while it ignores touches.
    if (b != gambleButton_) b->alpha = context_.config.disabledButtonsAlpha;
  }
  // The sound switch stays usable and fully opaque (a toggle cannot be disabled).
  if (soundButton_) soundButton_->setEnabled(false);
}

void ButtonsManager::showGambleButton() {
  if (!gambleButton_) return;
  platform::Transitions& tr = context_.runtime->transitions();
  // An earlier pop that is still running would go on writing the scale and fight the new one, so
  // it is cancelled before the start scale is set.
  tr.cancel(gambleTween_);
  if (!context_.config.hasGambleGame) {
    gambleButton_->isVisible = false;
    return;
  }
  gambleButton_->isVisible = true;
  // The pictures are centred on the button's origin, so it grows about its centre.
  gambleButton_->xScale = gambleButton_->yScale = kGambleStartScale;
  platform::TransitionDef def;
  def.time = kGamblePopTime;
  def.easing = platform::Easing::outElastic;
  // The pop ends at the configured scale, not necessarily 1. Whether the button reacts to touches
  // is not changed here; that stays as enableButtons or disableButtons left it.
  def.xScale = def.yScale = context_.config.gambleScale;
  gambleTween_ = tr.to(gambleButton_, def);
}

void ButtonsManager::hideGambleButton() {
  // A running pop is not cancelled and goes on scaling the hidden button; the next
  // showGambleButton cancels it and starts over.
  if (gambleButton_) gambleButton_->isVisible = false;
}

}  // namespace dn7::game

/*
 * Builds the gamble buttons from sheet frames and passes their releases on by id. load() must run
 * before setListener(), which only reaches the buttons that exist at that moment. A new load()
 * starts over with buttons that have no handler yet, so the listener has to be set again.
 */
#include "game/bonus/gamble/buttons_manager.h"

#include "platform/runtime.h"

namespace dn7::game::gamble {

void ButtonsManager::load(platform::Runtime& runtime, platform::Group* parent, BonusSheet& sheet,
                          const GambleSceneConfig& config, const Log& log) {
  struct Def {
    const char* id;
    const char* normal;
    const char* pressed;
    double left, top, scale;
  };
  const GambleButtonLocations& b = config.buttonLocations;
  const Placement& take = config.takeWinButtonLocation;
  const Def defs[] = {
      {"red", "reddefault", "redpress", b.redX, b.y, b.scale},
      {"black", "blackdefault", "blackpress", b.blackX, b.y, b.scale},
      {"take", "takedefault", "takepress", take.x, take.y, take.scale},
  };
  buttons_.clear();
  for (const Def& s : defs) {
    const auto normal = sheet.frameIndex(runtime, s.normal, log);
    const auto pressed = sheet.frameIndex(runtime, s.pressed, log);
    // Without its normal frame a button is left out, and button() returns null for that id; a
    // missing pressed frame does not drop it.
    if (!normal) continue;
    platform::ButtonOptions options;
    options.id = s.id;
    options.sheet = sheet.sheet(runtime, log);
    options.defaultFrame = *normal;
    options.overFrame = pressed.value_or(0);
    auto button = platform::Button::create(runtime, parent, std::move(options));
    if (!button) continue;
    button->xScale = button->yScale = s.scale;
    // The button is positioned by its centre, so half its scaled width is added: left 100, a
    // picture 80 wide and scale 0.5 give x = 120.
    button->x = s.left + button->defaultPicture()->width() * s.scale / 2;
    button->y = s.top + button->defaultPicture()->height() * s.scale / 2;
    buttons_.push_back(std::move(button));
  }
}

void ButtonsManager::setListener(std::function<void(const std::string& id)> onRelease) {
  for (const auto& button : buttons_) {
    if (!onRelease) {
      button->setOnEvent(nullptr);
      continue;
    }
    button->setOnEvent([onRelease](const platform::ButtonEvent& e) {
      // A finger slid off the button before lifting changes its mind.
      if (e.phase == platform::TouchPhase::ended && e.isInside && e.target) onRelease(e.target->id());
      return true;
    });
  }
}

std::shared_ptr<platform::Button> ButtonsManager::button(std::string_view id) const {
  for (const auto& b : buttons_) {
    if (b->id() == id) return b;
  }
  return nullptr;
}

}  // namespace dn7::game::gamble

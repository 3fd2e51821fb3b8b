// The gamble game's three image buttons, "red", "black" and "take" (the take-win
// button), each with its normal and pressed frame. A configured point is the button's
// top-left corner: once scaled, the button stands half its size right and down of it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/bonus/bonus_sheet.h"
#include "game/core/game_configs.h"
#include "platform/widgets/button.h"

namespace dn7::game::gamble {

class ButtonsManager {
 public:
  using Log = std::function<void(const std::string&)>;
  void load(platform::Runtime& runtime, platform::Group* parent, BonusSheet& sheet,
            const GambleSceneConfig& config, const Log& log);
  // `onRelease` gets the id of a button released on itself; nothing before it is set.
  void setListener(std::function<void(const std::string& id)> onRelease);
  void removeListener() { setListener(nullptr); }
  std::shared_ptr<platform::Button> button(std::string_view id) const;

 private:
  std::vector<std::shared_ptr<platform::Button>> buttons_;
};

}  // namespace dn7::game::gamble

// The machine screen's seven controls, in creation order. Pictures are frames of the
// "buttons" image sheet. Push buttons: (x, y) is the top-left corner of the picture.
// The sound toggle's pictures are centred on (x + width, y + height) of its picture.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dn7::game {

struct ButtonDefinition {
  std::string id;
  std::string defaultFrame;  // normal picture; for the toggle the "on" picture
  std::string overFrame;     // pressed picture; for the toggle the "off" picture
  double x = 0, y = 0;
  bool isToggle = false;
  std::optional<double> width{}, height{};
};

inline std::vector<ButtonDefinition> buttonDefinition() {
  return {
      {"gambleButton", "gambledefault", "gamblepressed", 300, 505, false, 121, 40},
      {"spinButton", "spindefaultfile", "spinoverfile", 388, 621},
      {"betButton", "betdefaultfile", "betoverfile", 150, 621},
      {"maxBetButton", "betmaxdefaultfile", "betmaxoverfile", 270, 621},
      // Far outside the screen: it is enabled and disabled with the others but cannot
      // be touched.
      {"leaderboardButton", "leaderboarddefaultfile", "leaderboardoverfile", 32000, 621},
      {"optionsButton", "optionsdefaultfile", "optionsoverfile", 32, 621},
      // On while sound is on ("soundoverfile"), off while it is off ("sounddefaultfile").
      // In its own recess of the cabinet's base, between the credits and bet displays.
      {"soundButton", "soundoverfile", "sounddefaultfile", 311, 715, true},
  };
}

}  // namespace dn7::game

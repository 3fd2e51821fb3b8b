// The machine screen's three numeric displays, in creation order. Positions and sizes
// are fractions of the content area (W x H); each display's bottom-right corner sits at
// (x, y - 45), so the numbers are right-aligned on x and grow to the left. They stand in
// the cabinet's display windows below the buttons, under its labels WIN, CREDITS and
// BET (the cabinet art places its windows from these definitions); a number wider than
// its window's `maxWidthFraction` shrinks to fit.
#pragma once

#include <string>
#include <vector>

namespace dn7::game {

struct TextDefinition {
  std::string id;
  double xFraction = 0;     // of W
  double yFraction = 0;     // of H
  double sizeFraction = 0;  // of W
  std::string font;
  double maxWidthFraction = 0;  // of W: the widest the number may be
  double r = 1, g = 1, b = 1;
};

inline constexpr double kTextRaise = 45;  // units between the definition's y and the baseline corner

inline std::vector<TextDefinition> textDefinition() {
  return {
      {"credits", 0.633, 1.0225, 0.08, "DS-Digital", 0.31},
      {"bet", 0.893, 1.0225, 0.08, "DS-Digital", 0.09},
      {"winnings", 0.268, 1.0225, 0.08, "DS-Digital", 0.19},
  };
}

}  // namespace dn7::game

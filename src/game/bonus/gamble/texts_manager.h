// The gamble game's three texts: the stake line at the top (`winnings`), the possible
// winnings (`double`) and the instruction (`selectButton`), in the display font and
// centred on the screen's vertical axis; places and sizes are fractions of the content
// area.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/display.h"

namespace dn7::platform {
class Runtime;
}

namespace dn7::game::gamble {

class TextsManager {
 public:
  // Builds the three texts with their default words in `parent`.
  void load(platform::Runtime& runtime, platform::Group* parent, const std::string& font);
  // Changes the text only when it differs; a line too wide for its place is shrunk to
  // fit, so a large stake stays whole on the screen.
  void setText(std::string_view id, const std::string& text);
  void setFill(std::string_view id, const platform::Paint& fill);
  std::shared_ptr<platform::Text> text(std::string_view id) const;

 private:
  struct Entry {
    std::shared_ptr<platform::Text> text;
    double width = 0;  // the place's width
  };
  std::map<std::string, Entry, std::less<>> texts_;
};

}  // namespace dn7::game::gamble

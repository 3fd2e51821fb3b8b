// Loads an image sheet of the generated art for a screen: its definition
// ("images/<folder>/<name>.json") and the packed picture beside it, with the frame
// look-up by picture name. A missing or damaged definition gives an empty sheet (the
// screen then shows nothing of it) and one console line.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "game/core/game.h"
#include "game/machine/image_sheets.h"
#include "platform/display.h"

namespace dn7::game {

struct LoadedSheet {
  ImageSheetDefinition definition;
  std::shared_ptr<const platform::ImageSheet> sheet;
  // Frame number of a picture name; 0 (no frame) when the name is not in the sheet.
  int frame(const std::string& name) const { return definition.getFrameIndex(name).value_or(0); }
};

// `base` is the path without extension under the resource folder ("images/menu/menu").
LoadedSheet loadScreenSheet(Game& game, const std::string& base);

}  // namespace dn7::game

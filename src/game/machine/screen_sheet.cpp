/*
 * Reads the JSON definition first and requests the picture only when that definition is not empty,
 * so after a failed load `sheet` stays null and each name gives frame 0.
 */
#include "game/machine/screen_sheet.h"

namespace dn7::game {

LoadedSheet loadScreenSheet(Game& game, const std::string& base) {
  LoadedSheet loaded;
  loaded.definition = ImageSheetDefinition::load(game.runtime.services().resources, base + ".json",
                                                 [&game](std::string_view line) { game.print(std::string(line)); });
  if (!loaded.definition.empty())
    loaded.sheet = game.runtime.display().newImageSheet(base + ".png", loaded.definition.getSheet());
  return loaded;
}

}  // namespace dn7::game

/*
 * Joins the configured resource directory and `base` to find the definition, but passes the
 * display the picture's relative name. An empty definition skips the picture and leaves `sheet`
 * null.
 */
#include "game/menus/menu_sheets.h"

#include <filesystem>

namespace dn7::game {

LoadedSheet loadScreenSheet(Game& game, const std::string& base) {
  LoadedSheet loaded;
  const std::filesystem::path dir = game.runtime.config().resourceDir;
  loaded.definition = ImageSheetDefinition::load(dir / (base + ".json"),
                                                 [&game](std::string_view line) { game.print(std::string(line)); });
  if (!loaded.definition.empty())
    loaded.sheet = game.runtime.display().newImageSheet(base + ".png", loaded.definition.getSheet());
  return loaded;
}

}  // namespace dn7::game

// Image-sheet definitions: the frame list and frame names that the asset generator
// writes beside each packed image ("images/items/items.json" beside "items.png"). A
// screen loads the definition once from the platform's resources, builds its image
// sheet from `getSheet()` and shows single pictures by the frame number that
// `getFrameIndex(name)` gives.
#pragma once

#include <concepts>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/image_sheet.h"
#include "platform/services.h"

namespace dn7::game {

// Receives one line about a definition that could not be used: the game's console
// print (which is silent outside debug mode). Without one, nothing is said.
using SheetLog = std::function<void(std::string_view line)>;

class ImageSheetDefinition {
 public:
  ImageSheetDefinition() = default;  // empty: no frames, no names

  // Reads a definition from the resources ("images/items/items.json"). A missing,
  // unreadable or malformed file gives an empty definition and one line to `log`
  // naming the file and the fault; nothing is thrown.
  static ImageSheetDefinition load(platform::Resources& resources, std::string_view path, const SheetLog& log);
  // The same from the runtime's resources (`runtime.services().resources`); without
  // any, the definition is empty and the line says it cannot be read.
  static ImageSheetDefinition load(platform::Resources* resources, std::string_view path, const SheetLog& log);
  // The same from the text of a definition; `source` names it in the log line.
  static ImageSheetDefinition parse(std::string_view text, std::string_view source,
                                    const SheetLog& log = {});

  const platform::SheetOptions& getSheet() const { return sheet_; }

  // Frame number (from 1) of a picture name; nothing for a name not in the map.
  std::optional<int> getFrameIndex(std::string_view name) const;
  // Names are texts: an avatar number must be turned into its decimal text first.
  std::optional<int> getFrameIndex(std::integral auto number) const = delete;

  bool empty() const { return sheet_.frames.empty(); }
  int frameCount() const { return static_cast<int>(sheet_.frames.size()); }

 private:
  platform::SheetOptions sheet_;
  std::map<std::string, int, std::less<>> frameIndex_;
};

}  // namespace dn7::game

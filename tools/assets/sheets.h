// Packs named pictures into one image sheet and writes the PNG and its definition
// (frames, content size, frame index) side by side, so the two always agree.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "canvas.h"
#include "output.h"
#include "platform/image_sheet.h"

namespace dn7::tools {

// One frame as stored: its rectangle and the pixels inside it.
struct PackedFrame {
  std::string name;
  platform::SheetFrame frame;
  Surface pixels;
};

struct PackedSheet {
  std::string name;  // "items"
  int contentWidth = 0;
  int contentHeight = 0;
  std::vector<PackedFrame> frames;  // frame order
};

class SheetBuilder {
 public:
  // `file` relative to the output root without extension: "images/items/items".
  SheetBuilder(std::string name, std::string file, int contentWidth, int contentHeight);

  // Adds the next frame. A trimmed picture is cut free of its transparent border and
  // remembers its untrimmed size. `at` fixes the top-left corner in the packed image;
  // without it the frame goes on the next free place of a left-to-right shelf.
  void add(std::string name, Surface picture, bool trim = false,
           std::optional<std::pair<int, int>> at = std::nullopt);
  // Adds a frame that shows the same rectangle as the frame `original`.
  void alias(std::string name, std::string original);

  // Packs, checks that every frame lies inside the content size and that no two
  // pictures overlap, then writes "<file>.png" and "<file>.json". On a layout error
  // writes nothing and returns nothing, with the reason in `error`.
  std::optional<PackedSheet> write(Output& out, std::string& error);

 private:
  struct Entry {
    std::string name;
    Surface picture;  // as stored (already trimmed)
    platform::SheetFrame frame;
    std::optional<std::pair<int, int>> at;
    std::string aliasOf;
  };
  std::string name_;
  std::string file_;
  int width_;
  int height_;
  std::vector<Entry> entries_;
};

// The JSON definition of a packed sheet.
std::string definitionJson(const PackedSheet& sheet);

}  // namespace dn7::tools

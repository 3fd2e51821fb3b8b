// The options an image sheet is built from: frame rectangles inside one packed PNG,
// optionally trimmed (the picture was cut free of a transparent border).
#pragma once

#include <optional>
#include <vector>

namespace dn7::platform {

struct SheetFrame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // Trimming: the untrimmed picture is sourceWidth x sourceHeight and the stored
  // rectangle sits at (sourceX, sourceY) inside it. All four or none.
  std::optional<int> sourceX{};
  std::optional<int> sourceY{};
  std::optional<int> sourceWidth{};
  std::optional<int> sourceHeight{};

  bool trimmed() const { return sourceWidth.has_value() && sourceHeight.has_value(); }
  // The size a picture of this frame shows at: the untrimmed size when trimmed.
  int displayWidth() const { return trimmed() ? *sourceWidth : width; }
  int displayHeight() const { return trimmed() ? *sourceHeight : height; }
};

struct SheetOptions {
  std::vector<SheetFrame> frames;  // frame n is frames[n - 1]
  int sheetContentWidth = 0;
  int sheetContentHeight = 0;
};

}  // namespace dn7::platform

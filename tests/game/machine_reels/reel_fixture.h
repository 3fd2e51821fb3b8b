// Shared pieces of the reel and reels-manager tests: an items sheet without a PNG
// (24 frames of the shipped sizes) and the shipped reel geometry.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "game/machine/reel.h"
#include "platform/headless/headless_app.h"

namespace dn7::game::testing {

// "item1", "item1lit", ... "item12lit" as frames 1 to 24; names in `missing` have no
// frame, like a definition that lacks them.
inline ReelPictures fakeItemPictures(platform::Display& display, std::set<std::string> missing = {}) {
  platform::SheetOptions options;
  options.sheetContentWidth = 116;
  options.sheetContentHeight = 1722;
  for (int id = 1; id <= 12; ++id) {
    const int side = id == 11 ? 100 : 0;  // the cherry's pictures are 100 x 100
    for (int lit = 0; lit < 2; ++lit) {
      platform::SheetFrame f;
      f.width = side ? side : 150;
      f.height = side ? side : 75;
      options.frames.push_back(f);
    }
  }
  ReelPictures pictures;
  pictures.sheet = display.newImageSheet("images/items/items.png", options);
  pictures.frameIndex = [missing](const std::string& name) -> std::optional<int> {
    if (missing.count(name)) return std::nullopt;
    for (int id = 1; id <= 12; ++id) {
      if (name == "item" + std::to_string(id)) return 2 * id - 1;
      if (name == "item" + std::to_string(id) + "lit") return 2 * id;
    }
    return std::nullopt;
  };
  return pictures;
}

// Row centres of the shipped geometry.
inline constexpr double kTopRow = 361;
inline constexpr double kPayline = 458;
inline constexpr double kBottomRow = 555;
inline constexpr double kRowStep = 97;

}  // namespace dn7::game::testing

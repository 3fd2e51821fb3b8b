// Whether the stage shows anything new since the last drawn frame. The display tree's
// properties are plain fields the game sets directly, so there is no setter to raise a
// flag: instead every frame folds what a renderer reads of the tree (each shown
// object's place, size, paint, text, frame, clip, order and particles) into one 64-bit
// digest, and a frame whose digest equals the last drawn one shows nothing new. A
// property change, a child added, removed or moved, a running transition or emitter, a
// scene change or a timer's work changes the digest exactly when it changes the
// picture; the window's own events (resize, expose, restore) ask for a redraw through
// invalidate(). A few hundred objects cost some microseconds, far below a draw.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/display.h"

namespace dn7::platform {

// The digest of what `stage` shows. Objects that cannot show (hidden, removed, or fully
// transparent down the tree) add only that they are hidden: changing them changes
// nothing on screen.
std::uint64_t stageDigest(const Group& stage);

class StageWatch {
 public:
  // True when this frame must be drawn: the first frame, after invalidate(), or when the
  // stage (or `surroundings`, e.g. the output's size) differs from the last frame this
  // answered true for. A true answer counts as drawn.
  bool needsDraw(const Group& stage, std::uint64_t surroundings = 0);
  // The next frame is drawn whatever the stage shows (the window was exposed or
  // resized, the drawn picture is lost).
  void invalidate() { forced_ = true; }

 private:
  std::optional<std::uint64_t> drawn_;
  bool forced_ = true;
};

}  // namespace dn7::platform

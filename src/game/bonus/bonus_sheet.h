// The image sheet of one bonus game: the definition the asset generator writes beside
// the packed image and the engine's sheet built from it. Read on the first opening and
// kept for the later ones, so an opening never parses the definition again.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "game/machine/image_sheets.h"
#include "platform/display.h"

namespace dn7::platform {
class Runtime;
}

namespace dn7::game {

class BonusSheet {
 public:
  // `base` is the sheet's path without extension ("images/match/match").
  explicit BonusSheet(std::string base) : base_(std::move(base)) {}

  // A picture of the named frame in `parent`, centred on (0, 0); nothing (and one line
  // through `log` the first time the sheet is read) when the sheet or the frame is
  // missing: the caller goes on without it.
  std::shared_ptr<platform::Image> image(platform::Runtime& runtime, platform::Group* parent,
                                         std::string_view frame,
                                         const std::function<void(const std::string&)>& log);
  std::optional<int> frameIndex(platform::Runtime& runtime, std::string_view frame,
                                const std::function<void(const std::string&)>& log);
  const std::shared_ptr<const platform::ImageSheet>& sheet(platform::Runtime& runtime,
                                                           const std::function<void(const std::string&)>& log);

 private:
  void load(platform::Runtime& runtime, const std::function<void(const std::string&)>& log);
  std::string base_;
  bool loaded_ = false;
  ImageSheetDefinition definition_;
  std::shared_ptr<const platform::ImageSheet> sheet_;
};

}  // namespace dn7::game

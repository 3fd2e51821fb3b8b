/*
 * Reads a sheet's definition and picture on first use and serves frames from them. The three
 * lookups each call load() first, so callers need no set-up step and may ask in any order.
 */
#include "game/bonus/bonus_sheet.h"

#include "platform/runtime.h"

namespace dn7::game {

void BonusSheet::load(platform::Runtime& runtime, const std::function<void(const std::string&)>& log) {
  if (loaded_) return;
  // Set before the reading, so a sheet that failed to load is not tried or logged again.
  loaded_ = true;
  definition_ = ImageSheetDefinition::load(runtime.services().resources, base_ + ".json", [&log](std::string_view line) {
    if (log) log(std::string(line));
  });
  if (!definition_.empty()) sheet_ = runtime.display().newImageSheet(base_ + ".png", definition_.getSheet());
}

const std::shared_ptr<const platform::ImageSheet>& BonusSheet::sheet(
    platform::Runtime& runtime, const std::function<void(const std::string&)>& log) {
  load(runtime, log);
  return sheet_;
}

std::optional<int> BonusSheet::frameIndex(platform::Runtime& runtime, std::string_view frame,
                                          const std::function<void(const std::string&)>& log) {
  // The index comes from the definition alone, so one can be returned even when the picture gave
  // no sheet; image() checks both.
  load(runtime, log);
  return definition_.getFrameIndex(frame);
}

std::shared_ptr<platform::Image> BonusSheet::image(platform::Runtime& runtime, platform::Group* parent,
                                                   std::string_view frame,
                                                   const std::function<void(const std::string&)>& log) {
  load(runtime, log);
  const std::optional<int> index = definition_.getFrameIndex(frame);
  if (!sheet_ || !index) return nullptr;
  auto picture = runtime.display().newSheetImage(parent, sheet_, *index);
  if (picture) picture->name = std::string(frame);
  return picture;
}

}  // namespace dn7::game

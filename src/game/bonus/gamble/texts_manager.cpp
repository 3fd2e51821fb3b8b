/*
 * Creates the three labels and keeps them in a map by id, together with the width each may take.
 * load() sends every default through setText(), so the same shrink-to-fit rule holds from the
 * start; an unknown id is ignored, or gives null from text().
 */
#include "game/bonus/gamble/texts_manager.h"

#include "game/core/game_configs.h"
#include "platform/runtime.h"

namespace dn7::game::gamble {

void TextsManager::load(platform::Runtime& runtime, platform::Group* parent, const std::string& font) {
  struct Def {
    const char* id;
    const char* text;
    double y, size, width;  // y of the height, size of the width; width in units
  };
  // With a content width of 320, for example, a size of 0.125 gives a 40-unit font.
  const Def defs[] = {
      {"winnings", "WIN", 0.075, 0.125, kContentWidth},
      {"double", "DOUBLE TO", 0.581, 0.052, 275},
      {"selectButton", "Select a red or black button", 0.787, 0.052, kContentWidth},
  };
  texts_.clear();
  for (const Def& s : defs) {
    auto t = runtime.display().newText(parent, {.text = s.text,
                                                .font = font,
                                                .fontSize = s.size * kContentWidth,
                                                .align = platform::TextAlign::center,
                                                .x = kCentreX,
                                                .y = s.y * kContentHeight});
    t->name = s.id;
    texts_[s.id] = Entry{t, s.width};
    setText(s.id, s.text);
  }
}

void TextsManager::setText(std::string_view id, const std::string& text) {
  auto it = texts_.find(id);
  if (it == texts_.end()) return;
  Entry& e = it->second;
  if (e.text->text() != text) e.text->setText(text);
  // The 16 units are a margin: `double` has 275 - 16 = 259 to fill, so a 518-wide line gets scale
  // 0.5, and a shorter text later returns to 1.
  const double room = e.width - 16;
  const double fit = e.text->width() > room ? room / e.text->width() : 1;
  e.text->xScale = e.text->yScale = fit;
}

void TextsManager::setFill(std::string_view id, const platform::Paint& fill) {
  if (auto t = text(id)) t->fill = fill;
}

std::shared_ptr<platform::Text> TextsManager::text(std::string_view id) const {
  auto it = texts_.find(id);
  return it == texts_.end() ? nullptr : it->second.text;
}

}  // namespace dn7::game::gamble

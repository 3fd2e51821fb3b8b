// Texts through SDL_ttf: measuring for layout (the measurer the runtime is given) and
// rendering a whole block (lines broken, aligned) into one white surface that the
// renderer tints with the text's fill. Line breaks are decided at the text's own size,
// so the measured box and every rendered scale show the same lines.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/sdl/font_resolver.h"

namespace dn7::platform::sdl {

class TextEngine : public TextMeasurer {
 public:
  // Needs TTF_Init() to have succeeded (the engine checks TTF_WasInit and draws nothing
  // otherwise).
  explicit TextEngine(FontResolver& fonts);
  ~TextEngine() override;
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  Size measure(const std::string& text, const std::string& font, double fontSize, double wrapWidth) override;

  // The lines a text breaks into: at every line feed, and between words where a line
  // would grow wider than `wrapWidth` (0: no wrapping). A word wider than the wrap
  // width gets a line of its own.
  std::vector<std::string> layout(const std::string& text, const std::string& font, double fontSize,
                                  double wrapWidth);

  // The text drawn white on transparent at `scale` pixels per unit; the surface is
  // at least wrapWidth * scale wide and holds the lines aligned inside that width.
  // nullptr for an empty text or when no font can be opened. The caller frees it.
  SDL_Surface* render(const std::string& text, const std::string& font, double fontSize, double wrapWidth,
                      TextAlign align, double scale);

  // The font at a pixel size, cached; nullptr when neither it nor the default opens.
  TTF_Font* fontAt(const std::string& gameName, int pixelSize);

 private:
  std::vector<std::string> breakLine(TTF_Font* font, const std::string& line, double wrapPx);
  FontResolver& fonts_;
  std::map<std::pair<std::string, int>, TTF_Font*> open_;
};

}  // namespace dn7::platform::sdl

/*
 * Turns texts into lines, box sizes and white surfaces by way of SDL_ttf. Measuring and rendering
 * both take their lines from layout, which cuts at line feeds and passes each piece to breakLine
 * for word wrapping. Rendering then fetches a second face at the scaled pixel size for the glyphs
 * and merges the drawn lines into one block. Faces come from fontAt, whose cache is the state
 * these calls share and is emptied out through the destructor.
 */
#include "platform/sdl/text_engine.h"

#include <algorithm>
#include <cmath>

namespace dn7::platform::sdl {

namespace {
// Keeps empty pieces: "a\n\nb" gives "a", "" and "b", and an empty string gives one empty piece.
// Blank lines survive that way, and the result has at least one element.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  while (true) {
    const auto at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return out;
}

int pixelSize(double fontSize, double scale) {
  return std::max(1, static_cast<int>(std::lround(fontSize * scale)));
}

// Copies a white line's coverage into the block, keeping the stronger of two overlapping
// lines (a descender over the next line's ascender), colour untouched: a blended blit
// would darken the white a little.
void mergeCoverage(SDL_Surface* line, SDL_Surface* block, int ox, int oy) {
  // The loop below reads alpha from the top byte of each 32-bit pixel, which holds for ARGB8888.
  SDL_Surface* src = line->format->format == SDL_PIXELFORMAT_ARGB8888
                         ? line
                         : SDL_ConvertSurfaceFormat(line, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!src) return;
  SDL_LockSurface(src);
  SDL_LockSurface(block);
  for (int y = 0; y < src->h; ++y) {
    const int by = oy + y;
    // Rows outside the block are cut off; a last line taller than the line skip can reach past the
    // bottom.
    if (by < 0 || by >= block->h) continue;
    const auto* in = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + y * src->pitch);
    auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(block->pixels) + by * block->pitch);
    for (int x = 0; x < src->w; ++x) {
      const int bx = ox + x;
      if (bx < 0 || bx >= block->w) continue;
      const Uint32 a = std::max(in[x] >> 24, out[bx] >> 24);
      out[bx] = (a << 24) | 0x00FFFFFFu;
    }
  }
  SDL_UnlockSurface(block);
  SDL_UnlockSurface(src);
  // Frees just the converted copy; the line itself belongs to the caller.
  if (src != line) SDL_FreeSurface(src);
}

int widthOf(TTF_Font* font, const std::string& s) {
  int w = 0, h = 0;
  if (s.empty() || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0;
  return w;
}
}  // namespace

TextEngine::TextEngine(FontResolver& fonts) : fonts_(fonts) {}

TextEngine::~TextEngine() {
  // After TTF_Quit the faces must not be closed any more.
  if (TTF_WasInit()) {
    for (auto& [key, font] : open_) {
      if (font) TTF_CloseFont(font);
    }
  }
}

TTF_Font* TextEngine::fontAt(const std::string& gameName, int px) {
  if (!TTF_WasInit()) return nullptr;
  const std::string path = fonts_.pathFor(gameName);
  // Keyed by the resolved path, so two game names that lead to the same file share one face per
  // size.
  const auto key = std::make_pair(path, px);
  auto it = open_.find(key);
  if (it != open_.end()) return it->second;
  TTF_Font* font = path.empty() ? nullptr : TTF_OpenFont(path.c_str(), px);
  if (!font && path != fonts_.defaultPath() && !fonts_.defaultPath().empty()) {
    // The file was found but does not open: the default face stands in.
    SDL_Log("fonts: cannot open %s (%s); using the default face", path.c_str(), TTF_GetError());
    font = TTF_OpenFont(fonts_.defaultPath().c_str(), px);
  }
  open_[key] = font;
  return font;
}

std::vector<std::string> TextEngine::breakLine(TTF_Font* font, const std::string& line, double wrapPx) {
  if (wrapPx <= 0) return {line};
  std::vector<std::string> out;
  std::string current;
  // Marks that a first word was taken. An empty current can't tell this, since a leading space
  // makes the first word empty.
  bool open = false;
  for (const std::string& word : split(line, ' ')) {
    if (!open) {
      current = word;
      open = true;
      continue;
    }
    std::string longer = current + " " + word;
    // With a wrap of 100, "aa bb" at 90 stays together; if "aa bb cc" comes to 140, "aa bb" is
    // finished and "cc" starts the next line.
    if (widthOf(font, longer) <= wrapPx) {
      current = std::move(longer);
    } else {
      out.push_back(std::move(current));
      current = word;
    }
  }
  out.push_back(std::move(current));
  return out;
}

std::vector<std::string> TextEngine::layout(const std::string& text, const std::string& fontName, double fontSize,
                                            double wrapWidth) {
  TTF_Font* font = fontAt(fontName, pixelSize(fontSize, 1));
  std::vector<std::string> lines;
  for (const std::string& line : split(text, '\n')) {
    // Without a face no width is known, so only line feeds break the text.
    if (!font) {
      lines.push_back(line);
      continue;
    }
    for (std::string& l : breakLine(font, line, wrapWidth)) lines.push_back(std::move(l));
  }
  return lines;
}

TextMeasurer::Size TextEngine::measure(const std::string& text, const std::string& fontName, double fontSize,
                                       double wrapWidth) {
  TTF_Font* font = fontAt(fontName, pixelSize(fontSize, 1));
  const auto lines = layout(text, fontName, fontSize, wrapWidth);
  if (!font) {
    // No face at all: a plausible box, so layouts still work without text.
    std::size_t widest = 0;
    for (const auto& l : lines) widest = std::max(widest, l.size());
    // Two lines, the longer of 10 bytes, at size 20 give 110 by 48.
    return Size{0.55 * fontSize * static_cast<double>(widest), 1.2 * fontSize * static_cast<double>(lines.size())};
  }
  int widest = 0;
  for (const auto& l : lines) widest = std::max(widest, widthOf(font, l));
  // The width is that of the widest line, not the wrap width. An empty text still counts as one
  // line, so its height is one line skip.
  return Size{static_cast<double>(widest), static_cast<double>(TTF_FontLineSkip(font)) * lines.size()};
}

SDL_Surface* TextEngine::render(const std::string& text, const std::string& fontName, double fontSize,
                                double wrapWidth, TextAlign align, double scale) {
  if (text.empty()) return nullptr;
  TTF_Font* font = fontAt(fontName, pixelSize(fontSize, scale));
  if (!font) return nullptr;
  const auto lines = layout(text, fontName, fontSize, wrapWidth);
  std::vector<SDL_Surface*> rendered;
  int widest = 0;
  for (const auto& l : lines) {
    // An empty line keeps a null slot, so the index of each later line still gives its row.
    SDL_Surface* s = l.empty() ? nullptr : TTF_RenderUTF8_Blended(font, l.c_str(), SDL_Color{255, 255, 255, 255});
    if (s) widest = std::max(widest, s->w);
    rendered.push_back(s);
  }
  const int lineSkip = TTF_FontLineSkip(font);
  // A wrap width of 352 at scale 2 gives 704 pixels; a single word 720 wide makes the block 720.
  const int width = std::max(widest, static_cast<int>(std::lround(wrapWidth * scale)));
  const int height = std::max(1, lineSkip * static_cast<int>(lines.size()));
  SDL_Surface* block = width > 0 ? SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)
                                 : nullptr;
  if (block) {
    // Transparent white, so blended glyph edges keep their colour.
    SDL_FillRect(block, nullptr, SDL_MapRGBA(block->format, 255, 255, 255, 0));
    for (std::size_t i = 0; i < rendered.size(); ++i) {
      SDL_Surface* s = rendered[i];
      if (!s) continue;
      SDL_Rect at{0, static_cast<int>(i) * lineSkip, s->w, s->h};
      // In a block 704 wide, a line of 500 starts at 102 when centred and at 204 when aligned
      // right.
      if (align == TextAlign::center) at.x = (width - s->w) / 2;
      if (align == TextAlign::right) at.x = width - s->w;
      mergeCoverage(s, block, at.x, at.y);
    }
  }
  for (SDL_Surface* s : rendered) {
    if (s) SDL_FreeSurface(s);
  }
  return block;
}

}  // namespace dn7::platform::sdl

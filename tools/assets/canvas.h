// Drawing helpers over Cairo shared by every picture of the generator: owned surfaces,
// colours, gradients, rounded shapes, glossy buttons, outlined text in the game's
// faces, glow, and trimming a picture free of its transparent border.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font_aliases.h"

namespace dn7::tools {

struct Rgb {
  double r = 0, g = 0, b = 0, a = 1;
};

// 0xRRGGBB with an optional alpha.
Rgb hex(std::uint32_t rgb, double alpha = 1.0);
Rgb mix(Rgb a, Rgb b, double t);
Rgb lighter(Rgb c, double amount);  // towards white
Rgb darker(Rgb c, double amount);   // towards black

// An ARGB32 image surface that owns its Cairo handle.
class Surface {
 public:
  Surface() = default;
  Surface(int width, int height);
  ~Surface();
  Surface(Surface&& other) noexcept;
  Surface& operator=(Surface&& other) noexcept;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  cairo_surface_t* get() const { return surface_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool valid() const { return surface_ != nullptr; }
  // Premultiplied ARGB of pixel (x, y); the caller keeps inside the surface.
  std::uint32_t pixel(int x, int y) const;
  std::uint8_t alpha(int x, int y) const { return pixel(x, y) >> 24; }

 private:
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// A drawing context on a surface, destroyed with the object.
class Pen {
 public:
  explicit Pen(const Surface& surface);
  ~Pen();
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;
  cairo_t* operator*() const { return cr_; }
  operator cairo_t*() const { return cr_; }

 private:
  cairo_t* cr_;
};

// A new w x h surface with `draw` done on it.
Surface drawn(int w, int h, const std::function<void(cairo_t*)>& draw);

// A pattern that owns its handle.
class Paint {
 public:
  explicit Paint(cairo_pattern_t* pattern) : pattern_(pattern) {}
  ~Paint() {
    if (pattern_) cairo_pattern_destroy(pattern_);
  }
  Paint(Paint&& other) noexcept : pattern_(other.pattern_) { other.pattern_ = nullptr; }
  Paint(const Paint&) = delete;
  Paint& operator=(const Paint&) = delete;
  Paint& operator=(Paint&&) = delete;
  Paint& stop(double offset, Rgb c);
  cairo_pattern_t* get() const { return pattern_; }

 private:
  cairo_pattern_t* pattern_;
};

Paint linear(double x0, double y0, double x1, double y1);
Paint radial(double cx, double cy, double r0, double r1);
// A vertical gradient from `top` to `bottom` over [y0, y1].
Paint vertical(double y0, double y1, Rgb top, Rgb bottom);

void setColor(cairo_t* cr, Rgb c);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points,
          double rotation = 0);
void polygon(cairo_t* cr, const std::vector<std::pair<double, double>>& points);

// Fills the current path with `fill` and strokes it with `stroke` of width `lineWidth`.
void fillStroke(cairo_t* cr, cairo_pattern_t* fill, Rgb stroke, double lineWidth);

// A glossy rounded button body: drop shadow, gold rim, gradient face of `base`, a
// white gloss over the top half. `pressed` darkens the face and drops the gloss.
void glossyPanel(cairo_t* cr, double x, double y, double w, double h, double radius,
                 Rgb base, bool pressed, Rgb rim);
// The same as a disc.
void glossyDisc(cairo_t* cr, double cx, double cy, double r, Rgb base, bool pressed, Rgb rim);

// Text in one of the game's font names (mapped through the shared alias table).
struct TextStyle {
  std::string_view font = "native.systemFontBold";
  double size = 20;
  Rgb top = hex(0xffffff);     // fill gradient, top to bottom of the glyphs
  Rgb bottom = hex(0xffffff);
  Rgb outline = hex(0x000000, 0);  // alpha 0: no outline
  double outlineWidth = 0;
  Rgb shadow = hex(0x000000, 0);   // alpha 0: no shadow
  double shadowOffset = 2;
  double maxWidth = 0;  // > 0: shrinks the size until the text fits
};

struct TextExtent {
  double width = 0, height = 0;  // ink box
};

// Draws `text` centred on (cx, cy) (the ink box's centre). Returns the ink box drawn.
TextExtent drawText(cairo_t* cr, std::string_view text, double cx, double cy,
                    const TextStyle& style);
// The game's font table (from its shipped settings), set once by main before any
// drawing starts; every later selectFont reads it.
void useFontAliases(platform::FontAliases aliases);

// Selects the face of a game font name on `cr` at `size`.
void selectFont(cairo_t* cr, std::string_view gameFont, double size);

// Checks that every game font name the art uses is in the table and resolves to its own
// installed family, so a missing font package (or table entry) stops the build instead
// of drawing with a fallback face.
bool checkFonts(std::string& error);

// Glow: a blurred copy of the picture's silhouette in `color` under the picture,
// the picture brightened by `lift`; `radius` in pixels. Same size as the input.
Surface glowing(const Surface& picture, Rgb color, int radius, double lift);

// The smallest rectangle holding every pixel with alpha above 0.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};
Box opaqueBounds(const Surface& picture);
Surface crop(const Surface& picture, Box box);

// The PNG file of a surface (Cairo writes no time stamp or other varying chunk).
// Empty on failure.
std::string encodePng(const Surface& surface);

}  // namespace dn7::tools

/*
 * Wraps Cairo surfaces, contexts and patterns in owning objects and builds the art's shapes,
 * buttons, text and glow on top of them. Shape helpers only add to the current path of a context;
 * a later fill or stroke paints and consumes it. Text passes through one process-wide font table,
 * which has to be filled before a face is selected or checked. Whole-picture steps such as glow,
 * bounds and crop read pixels back from a finished surface and leave the input picture as it was.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fontconfig/fontconfig.h>

#include "platform/font_aliases.h"

namespace dn7::tools {

// Each channel is one byte scaled to 0..1, so 0x80 becomes 128/255, about 0.502. Bits above the
// low 24 are ignored; alpha comes only from the second argument.
Rgb hex(std::uint32_t rgb, double alpha) {
  return Rgb{((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0,
             alpha};
}

// Plain linear interpolation, alpha included: t = 0 gives a, t = 1 gives b. t is not clamped, so
// values outside 0..1 extrapolate.
Rgb mix(Rgb a, Rgb b, double t) {
  return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
             a.a + (b.a - a.a) * t};
}

Rgb lighter(Rgb c, double amount) {
  // White takes the alpha of c, so the mix changes only the colour and never the transparency. A
  // channel of 0.2 lightened by 0.25 becomes 0.2 + 0.8 * 0.25 = 0.4.
  Rgb w{1, 1, 1, c.a};
  return mix(c, w, amount);
}

Rgb darker(Rgb c, double amount) {
  Rgb k{0, 0, 0, c.a};
  return mix(c, k, amount);
}

Surface::Surface(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      width_(width),
      height_(height) {}

Surface::~Surface() {
  if (surface_) cairo_surface_destroy(surface_);
}

Surface::Surface(Surface&& other) noexcept
    : surface_(other.surface_), width_(other.width_), height_(other.height_) {
  // Clearing the source handle leaves exactly one owner, so the surface is destroyed once.
  other.surface_ = nullptr;
}

Surface& Surface::operator=(Surface&& other) noexcept {
  // Without this test a self-assignment would destroy the surface and then keep the dead handle.
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = other.surface_;
    width_ = other.width_;
    height_ = other.height_;
    other.surface_ = nullptr;
  }
  return *this;
}

std::uint32_t Surface::pixel(int x, int y) const {
  // Cairo may hold back drawing; the flush makes it visible in the raw memory before it is read.
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  std::uint32_t value;
  // The stride is in bytes and can exceed width * 4, so rows are stepped by stride. Copying the
  // four bytes as one native-endian word matches Cairo's ARGB32 layout, which is why alpha is
  // always the top byte.
  std::memcpy(&value, data + y * stride + x * 4, 4);
  return value;
}

Pen::Pen(const Surface& surface) : cr_(cairo_create(surface.get())) {
  cairo_font_options_t* options = cairo_font_options_create();
  // Outlines only, no grid fitting: the art does not depend on hinting settings.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr_, options);
  // The context keeps its own copy of the options, so this one can be released at once.
  cairo_font_options_destroy(options);
}

Pen::~Pen() { cairo_destroy(cr_); }

Paint& Paint::stop(double offset, Rgb c) {
  cairo_pattern_add_color_stop_rgba(pattern_, offset, c.r, c.g, c.b, c.a);
  return *this;
}

Paint linear(double x0, double y0, double x1, double y1) {
  return Paint(cairo_pattern_create_linear(x0, y0, x1, y1));
}

Paint radial(double cx, double cy, double r0, double r1) {
  return Paint(cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1));
}

Paint vertical(double y0, double y1, Rgb top, Rgb bottom) {
  // The colour of this gradient depends only on y, so the x of both end points is irrelevant and 0
  // serves for shapes anywhere.
  Paint p = linear(0, y0, 0, y1);
  p.stop(0, top).stop(1, bottom);
  return p;
}

void setColor(cairo_t* cr, Rgb c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Adds the outline to the path without painting. The arcs run clockwise on screen from the top
// right corner, and Cairo joins each to the previous one with a straight line, which forms the
// sides.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A radius above half the shorter side would make the corners overlap: for w = 10, h = 40, r = 8
  // it is cut to 5, giving a pill shape.
  r = std::min({r, w / 2, h / 2});
  // Starts a fresh subpath so that the first arc is not joined by a line to whatever point the
  // path ended on.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points,
          double rotation) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < points * 2; ++i) {
    // Outer and inner corners alternate, pi / points apart; five points give ten corners at 36
    // degree steps. Subtracting a quarter turn puts the first tip straight up, since y grows
    // downwards.
    double a = rotation - M_PI / 2 + i * M_PI / points;
    double r = (i % 2 == 0) ? outer : inner;
    double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
    if (i == 0) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

void polygon(cairo_t* cr, const std::vector<std::pair<double, double>>& points) {
  cairo_new_sub_path(cr);
  for (size_t i = 0; i < points.size(); ++i) {
    if (i == 0) cairo_move_to(cr, points[i].first, points[i].second);
    else cairo_line_to(cr, points[i].first, points[i].second);
  }
  cairo_close_path(cr);
}

void fillStroke(cairo_t* cr, cairo_pattern_t* fill, Rgb stroke, double lineWidth) {
  cairo_set_source(cr, fill);
  if (lineWidth > 0 && stroke.a > 0) {
    // Keeps the path for the stroke below, where a plain fill would clear it. The stroke is
    // centred on the edge, so half of lineWidth lies outside the filled shape.
    cairo_fill_preserve(cr);
    setColor(cr, stroke);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
}

void glossyPanel(cairo_t* cr, double x, double y, double w, double h, double radius,
                 Rgb base, bool pressed, Rgb rim) {
  // The rim is 7% of the shorter side but at least 2 units: a 200 x 50 panel gets 3.5.
  const double rimWidth = std::max(2.0, std::min(w, h) * 0.07);
  const double drop = pressed ? 1.0 : 2.5;
  cairo_save(cr);
  // Shadow under the body; a pressed button sits lower on a shorter shadow.
  roundedRect(cr, x + 1, y + drop + 1, w - 2, h - drop - 1, radius);
  setColor(cr, hex(0x1a0526, 0.55));
  cairo_fill(cr);
  double by = y + (pressed ? 1.5 : 0);
  // The shadow's bottom stays at y + h in both states while the body moves. With h = 50 the raised
  // rim ends at y + 46 and shows 4 units of shadow; the pressed one ends at y + 49 and shows 1.
  double bh = h - drop - 1;
  // Gold rim.
  roundedRect(cr, x + 0.5, by + 0.5, w - 1, bh - 1, radius);
  {
    Paint p = vertical(by, by + bh, lighter(rim, 0.45), darker(rim, 0.35));
    cairo_set_source(cr, p.get());
    cairo_fill(cr);
  }
  // Face.
  double fx = x + rimWidth, fy = by + rimWidth, fw = w - 2 * rimWidth, fh = bh - 2 * rimWidth;
  // The inner corner is tighter than the outer one so that the rim keeps a similar width around
  // the bend; the floor of 1 covers small radii.
  double fr = std::max(1.0, radius - rimWidth * 0.8);
  roundedRect(cr, fx, fy, fw, fh, fr);
  {
    Rgb top = pressed ? darker(base, 0.15) : lighter(base, 0.25);
    Rgb bottom = pressed ? darker(base, 0.5) : darker(base, 0.3);
    Paint p = vertical(fy, fy + fh, top, bottom);
    cairo_set_source(cr, p.get());
    cairo_fill(cr);
  }
  if (!pressed) {
    // Gloss: a soft white band over the top half.
    roundedRect(cr, fx + fw * 0.06, fy + fh * 0.05, fw * 0.88, fh * 0.45, fr * 0.8);
    // The gradient ends at half the face height, exactly where the band ends (0.05 + 0.45 of fh),
    // so the gloss has faded to 5% white at its lower edge.
    Paint p = vertical(fy, fy + fh * 0.5, hex(0xffffff, 0.55), hex(0xffffff, 0.05));
    cairo_set_source(cr, p.get());
    cairo_fill(cr);
  } else {
    // Inner shadow along the top edge.
    roundedRect(cr, fx, fy, fw, fh * 0.3, fr);
    Paint p = vertical(fy, fy + fh * 0.3, hex(0x000000, 0.35), hex(0x000000, 0));
    cairo_set_source(cr, p.get());
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void glossyDisc(cairo_t* cr, double cx, double cy, double r, Rgb base, bool pressed, Rgb rim) {
  cairo_save(cr);
  double drop = pressed ? 1.0 : 2.5;
  cairo_arc(cr, cx, cy + drop, r - 1, 0, 2 * M_PI);
  setColor(cr, hex(0x1a0526, 0.55));
  cairo_fill(cr);
  // Raised, the body is centred at cy - 1.25 with radius r - 1.75, leaving shadow visible below.
  // Pressed, it is centred at cy + 1 with radius r - 1, which is the shadow's own circle, so the
  // shadow is covered.
  double by = cy + (pressed ? 1.5 : 0) - drop / 2;
  double br = r - drop / 2 - 0.5;
  cairo_arc(cr, cx, by, br, 0, 2 * M_PI);
  {
    Paint p = vertical(by - br, by + br, lighter(rim, 0.45), darker(rim, 0.35));
    cairo_set_source(cr, p.get());
    cairo_fill(cr);
  }
  double fr = br - std::max(2.0, r * 0.12);
  cairo_arc(cr, cx, by, fr, 0, 2 * M_PI);
  {
    // The inner circle is shifted up and left inside the face, which places the brightest spot
    // there as if lit from that side. The outer radius of 1.4 * fr belongs to the same shifted
    // centre, so the gradient reaches past the far edge.
    Paint p = radial(cx - fr * 0.3, by - fr * 0.4, fr * 0.1, fr * 1.4);
    p.stop(0, pressed ? base : lighter(base, 0.35)).stop(1, darker(base, pressed ? 0.55 : 0.35));
    cairo_set_source(cr, p.get());
    cairo_fill(cr);
  }
  if (!pressed) {
    cairo_save(cr);
    cairo_translate(cr, cx, by - fr * 0.42);
    cairo_scale(cr, fr * 0.72, fr * 0.45);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Restoring before the fill drops the scaling but not the path, which is outside Cairo's saved
    // state. The unit circle stays an ellipse, while the gradient below is given in unscaled
    // coordinates.
    cairo_restore(cr);
    Paint p = vertical(by - fr, by, hex(0xffffff, 0.6), hex(0xffffff, 0.05));
    cairo_set_source(cr, p.get());
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

namespace {
// Written once before the drawing workers start, only read after.
platform::FontAliases& fontTable() {
  static platform::FontAliases table;
  return table;
}
}  // namespace

void useFontAliases(platform::FontAliases aliases) { fontTable() = std::move(aliases); }

void selectFont(cairo_t* cr, std::string_view gameFont, double size) {
  platform::FontFace face = fontTable().faceFor(gameFont);
  cairo_select_font_face(cr, face.family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                         face.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

TextExtent drawText(cairo_t* cr, std::string_view text, double cx, double cy,
                    const TextStyle& style) {
  // Cairo needs a terminated string, which a string_view does not promise.
  std::string s(text);
  double size = style.size;
  cairo_text_extents_t e;
  cairo_save(cr);
  for (;;) {
    selectFont(cr, style.font, size);
    cairo_text_extents(cr, s.c_str(), &e);
    // Leaves the loop with e measured at the size now selected on cr, so the placement below
    // matches the glyphs. Each retry takes off 5%: text 100 wide with a limit of 90 goes through
    // about 95 and 90.25 to 85.7. Once the size is under 4 it is accepted even if the text is
    // still too wide.
    if (style.maxWidth <= 0 || e.width <= style.maxWidth || size < 4) break;
    size *= 0.95;
  }
  // The bearings are the offset from the pen origin to the ink, so removing them centres the
  // visible glyphs, not the advance box. With cx = 100, width 40 and x_bearing 2, the pen starts
  // at 78 and the ink covers 80 to 120.
  double x = cx - e.width / 2 - e.x_bearing;
  double y = cy - e.height / 2 - e.y_bearing;
  if (style.shadow.a > 0) {
    cairo_move_to(cr, x + style.shadowOffset * 0.5, y + style.shadowOffset);
    cairo_text_path(cr, s.c_str());
    setColor(cr, style.shadow);
    // The shadow is widened by the outline width too, so that it has the silhouette of the
    // outlined text.
    if (style.outlineWidth > 0) {
      cairo_set_line_width(cr, style.outlineWidth);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke_preserve(cr);
    }
    cairo_fill(cr);
  }
  cairo_move_to(cr, x, y);
  cairo_text_path(cr, s.c_str());
  if (style.outlineWidth > 0 && style.outline.a > 0) {
    setColor(cr, style.outline);
    cairo_set_line_width(cr, style.outlineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The outline goes down before the fill, which then covers its inner half; about half of
    // outlineWidth stays visible around the glyphs.
    cairo_stroke_preserve(cr);
  }
  Paint p = vertical(cy - e.height / 2, cy + e.height / 2, style.top, style.bottom);
  cairo_set_source(cr, p.get());
  cairo_fill(cr);
  cairo_restore(cr);
  // The extent is that of the bare glyphs at the final size; outline and shadow reach beyond it.
  return TextExtent{e.width, e.height};
}

// Goes through all names before returning, so error lists each problem, joined with "; ", not just
// the first. It reads the same table as selectFont, so useFontAliases has to run first.
bool checkFonts(std::string& error) {
  const char* const names[] = {"ChunkFive Ex", "BebasNeue", "Arial Rounded MT Bold",
                               "native.systemFont", "native.systemFontBold", "DS-Digital"};
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) {
    error = "fontconfig could not be initialised";
    return false;
  }
  bool ok = true;
  for (const char* name : names) {
    bool known = false;
    platform::FontFace face = fontTable().faceFor(name, &known);
    if (!known) {
      error += (error.empty() ? "" : "; ") + std::string("font \"") + name + "\" is not in the settings' font table";
      ok = false;
      continue;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, face.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // Fontconfig answers with the closest font it has, even for a family that is not installed. A
    // match alone therefore proves nothing, and the family names have to be compared.
    FcPattern* match = FcFontMatch(config, pattern, &result);
    bool found = false;
    FcChar8* family = nullptr;
    // A font can carry several family names, for instance in different languages, so each is tried
    // until the index runs out. The strings belong to match, which is why it is destroyed only
    // after the loop.
    for (int i = 0; match && FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i)
      found |= face.family == reinterpret_cast<const char*>(family);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    if (!found) {
      error += (error.empty() ? "" : "; ") + std::string("font \"") + face.family + "\" (for " +
               name + ") is not installed";
      ok = false;
    }
  }
  FcConfigDestroy(config);
  return ok;
}

namespace {

// One box-blur pass along rows or columns of an 8-bit plane, edges treated as empty.
void boxBlur(std::vector<int>& plane, int w, int h, int radius, bool rows) {
  std::vector<int> out(plane.size());
  int n = rows ? w : h, lines = rows ? h : w;
  // The divisor stays the full window even at the borders, so values fade there. With radius 1 the
  // row 0 0 255 0 0 becomes 0 85 85 85 0.
  int window = 2 * radius + 1;
  for (int line = 0; line < lines; ++line) {
    auto at = [&](int i) -> int& { return rows ? plane[line * w + i] : plane[i * w + line]; };
    auto put = [&](int i) -> int& { return rows ? out[line * w + i] : out[i * w + line]; };
    int sum = 0;
    // Builds the sum for position 0; the loop below then slides it by one entering and one leaving
    // value, so the cost per pixel does not depend on the radius.
    for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < n) ? at(i) : 0;
    for (int i = 0; i < n; ++i) {
      put(i) = sum / window;
      int add = i + radius + 1, drop = i - radius;
      if (add < n) sum += at(add);
      if (drop >= 0) sum -= at(drop);
    }
  }
  // Results go to a second buffer because the sliding sum still needs unblurred values behind the
  // current position.
  plane.swap(out);
}

}  // namespace

// Blurs the alpha plane, turns it into a mask for the glow colour, then paints the picture over
// it. The output has the input's size, so a glow reaching past the border is cut off; the picture
// needs a transparent margin for it.
Surface glowing(const Surface& picture, Rgb color, int radius, double lift) {
  int w = picture.width(), h = picture.height();
  std::vector<int> plane(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) plane[y * w + x] = picture.alpha(x, y);
  // Three box passes come close to a Gaussian.
  for (int pass = 0; pass < 3; ++pass) {
    boxBlur(plane, w, h, radius, true);
    boxBlur(plane, w, h, radius, false);
  }
  Surface mask(w, h);
  {
    cairo_surface_flush(mask.get());
    unsigned char* data = cairo_image_surface_get_data(mask.get());
    int stride = cairo_image_surface_get_stride(mask.get());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Tripling strengthens the thin blurred edge: 40 becomes 120, and 85 or more saturates at
        // 255.
        int a = std::min(255, plane[y * w + x] * 3);
        // Only the alpha byte is set, as masking uses nothing else of the surface.
        std::uint32_t v = static_cast<std::uint32_t>(a) << 24;
        std::memcpy(data + y * stride + x * 4, &v, 4);
      }
    // Tells Cairo that the pixels were changed behind its back, so that it does not use stale
    // contents.
    cairo_surface_mark_dirty(mask.get());
  }
  Surface out(w, h);
  Pen cr(out);
  setColor(cr, color);
  cairo_mask_surface(cr, mask.get(), 0, 0);
  cairo_set_source_surface(cr, picture.get(), 0, 0);
  cairo_paint(cr);
  if (lift > 0) {
    // Brighten the picture itself, inside its own silhouette only.
    cairo_push_group(cr);
    cairo_set_source_rgba(cr, 1, 0.97, 0.8, lift);
    cairo_paint(cr);
    cairo_pattern_t* light = cairo_pop_group(cr);
    cairo_set_source(cr, light);
    cairo_mask_surface(cr, picture.get(), 0, 0);
    // Popping the group handed over a reference and the context took its own, so this one must be
    // released here.
    cairo_pattern_destroy(light);
  }
  return out;
}

Box opaqueBounds(const Surface& picture) {
  // The start values are an inverted, empty range: the first visible pixel replaces all four, and
  // maxX stays -1 if there is none.
  int minX = picture.width(), minY = picture.height(), maxX = -1, maxY = -1;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.alpha(x, y) > 0) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  if (maxX < 0) return Box{};
  // Both ends are inclusive, hence the + 1: columns 3 to 7 give a width of 5.
  return Box{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

Surface crop(const Surface& picture, Box box) {
  Surface out(box.width, box.height);
  Pen cr(out);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // The negative offset moves the box's corner to the origin of the new surface. Parts of the box
  // outside the picture come out transparent.
  cairo_set_source_surface(cr, picture.get(), -box.x, -box.y);
  cairo_paint(cr);
  return out;
}

namespace {
// Cairo delivers the PNG in pieces, in order; closure is the string that collects them.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::string encodePng(const Surface& surface) {
  std::string bytes;
  cairo_surface_flush(surface.get());
  if (cairo_surface_write_to_png_stream(surface.get(), appendBytes, &bytes) !=
      CAIRO_STATUS_SUCCESS)
    return {};
  // Reached only after a complete write, so a partly written PNG is never returned.
  return bytes;
}

Surface drawn(int w, int h, const std::function<void(cairo_t*)>& draw) {
  Surface s(w, h);
  Pen cr(s);
  draw(cr);
  return s;
}

}  // namespace dn7::tools

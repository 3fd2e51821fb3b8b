// Drawings shared by several sheets: gems, coins, sevens, cherries and the icons of
// the machine's buttons.
#include <cmath>

#include "art.h"

namespace dn7::tools {

// Returns a plain value that callers adjust before drawing. Outline and shadow grow with the size
// but have floors: size 60 gives an outline of 7.2, while sizes below about 16.7 stay at 2.
TextStyle goldTitle(std::string_view font, double size) {
  TextStyle s;
  s.font = font;
  s.size = size;
  s.top = hex(0xfffbe6);
  s.bottom = hex(0xf29a12);
  s.outline = hex(0x3a0a12);
  s.outlineWidth = std::max(2.0, size * 0.12);
  s.shadow = hex(0x000000, 0.45);
  s.shadowOffset = std::max(1.5, size * 0.06);
  return s;
}

// Sets no shadow, so those fields keep the defaults of TextStyle. The outline is 3.08 at size 22
// and stops shrinking at 1.5, reached just below size 11.
TextStyle whiteLabel(std::string_view font, double size) {
  TextStyle s;
  s.font = font;
  s.size = size;
  s.top = hex(0xffffff);
  s.bottom = hex(0xe8dcff);
  s.outline = hex(0x240638);
  s.outlineWidth = std::max(1.5, size * 0.14);
  return s;
}

// Draws a cut stone centred on the given point, as six facets laid over a dark silhouette. The
// outline is centred on the edge, so the picture extends about 1.6 beyond w and h on each side.
void drawGem(cairo_t* cr, double cx, double cy, double w, double h, Rgb color) {
  const double top = cy - h / 2, bottom = cy + h / 2;
  // The widest line lies above the centre, leaving 36% of the height for the crown and 64% for the
  // point below.
  const double girdle = cy - h * 0.14;
  const double left = cx - w / 2, right = cx + w / 2;
  const double tl = cx - w * 0.27, tr = cx + w * 0.27;
  cairo_save(cr);
  // Outline silhouette first, thick and dark, so the facets read on any background.
  polygon(cr, {{tl, top}, {tr, top}, {right, girdle}, {cx, bottom}, {left, girdle}});
  setColor(cr, darker(color, 0.7));
  cairo_set_line_width(cr, 3.2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  struct Facet {
    std::vector<std::pair<double, double>> pts;
    double light;
  };
  const double m = cx;
  // The number is the facet's shade: positive lightens the base colour, negative darkens it.
  // Values fall from left to right in both rows or peak in the middle, and neighbours share corner
  // points, so moving one corner means moving it in every facet using it.
  std::vector<Facet> facets = {
      {{{tl, top}, {tr, top}, {cx + w * 0.14, girdle}, {cx - w * 0.14, girdle}}, 0.55},
      {{{left, girdle}, {tl, top}, {cx - w * 0.14, girdle}}, 0.35},
      {{{right, girdle}, {tr, top}, {cx + w * 0.14, girdle}}, 0.15},
      {{{left, girdle}, {cx - w * 0.14, girdle}, {m, bottom}}, 0.05},
      {{{cx - w * 0.14, girdle}, {cx + w * 0.14, girdle}, {m, bottom}}, 0.3},
      {{{cx + w * 0.14, girdle}, {right, girdle}, {m, bottom}}, -0.25},
  };
  for (const Facet& f : facets) {
    polygon(cr, f.pts);
    Rgb c = f.light >= 0 ? lighter(color, f.light) : darker(color, -f.light);
    // The gradient spans the whole stone and not the single facet, so the shading keeps one
    // direction across the seams.
    Paint p = vertical(top, bottom, lighter(c, 0.15), darker(c, 0.1));
    cairo_set_source(cr, p.get());
    // The path is kept so that the same facet can be edged with a thin white line.
    cairo_fill_preserve(cr);
    setColor(cr, hex(0xffffff, 0.35));
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
  }
  // Sparkle.
  star(cr, tl + w * 0.05, top + h * 0.12, h * 0.16, h * 0.04, 4);
  setColor(cr, hex(0xffffff, 0.95));
  cairo_fill(cr);
  cairo_restore(cr);
}

// Draws a coin around the origin of a scaled space. A squash of 1 is face on and smaller values
// tilt it. It must be above zero, because it is a divisor and cairo rejects a scale of zero.
void drawCoin(cairo_t* cr, double cx, double cy, double r, double squash) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, 1, squash);
  // Edge, seen below the face when tilted.
  if (squash < 0.95) {
    // Dividing by squash cancels the vertical scale, so the rim shows by 12% of the radius at any
    // tilt. With r = 24 and squash = 0.85 the offset is 3.39 here and 2.88 on the surface.
    cairo_arc(cr, 0, r * 0.12 / squash, r, 0, 2 * M_PI);
    setColor(cr, palette::goldDeep);
    cairo_fill(cr);
  }
  cairo_arc(cr, 0, 0, r, 0, 2 * M_PI);
  {
    Paint p = linear(-r, -r, r, r);
    p.stop(0, palette::goldLight).stop(0.45, palette::gold).stop(1, palette::goldDeep);
    cairo_set_source(cr, p.get());
    cairo_fill_preserve(cr);
    setColor(cr, darker(palette::goldDeep, 0.3));
    cairo_set_line_width(cr, std::max(1.0, r * 0.06));
    cairo_stroke(cr);
  }
  cairo_arc(cr, 0, 0, r * 0.78, 0, 2 * M_PI);
  {
    // This gradient runs opposite to the outer one, which makes the inner disc look sunken.
    Paint p = linear(r, r, -r, -r);
    p.stop(0, palette::goldLight).stop(0.5, palette::gold).stop(1, palette::goldDeep);
    cairo_set_source(cr, p.get());
    cairo_fill_preserve(cr);
    setColor(cr, hex(0x8a5a00, 0.8));
    cairo_set_line_width(cr, std::max(0.8, r * 0.04));
    cairo_stroke(cr);
  }
  star(cr, 0, 0, r * 0.5, r * 0.22, 5);
  {
    Paint p = linear(-r * 0.5, -r * 0.5, r * 0.5, r * 0.5);
    p.stop(0, hex(0xfffbe6)).stop(1, palette::goldDeep);
    cairo_set_source(cr, p.get());
    cairo_fill_preserve(cr);
    setColor(cr, hex(0x8a5a00, 0.7));
    cairo_set_line_width(cr, std::max(0.6, r * 0.03));
    cairo_stroke(cr);
  }
  // Shine.
  cairo_arc(cr, -r * 0.35, -r * 0.4, r * 0.18, 0, 2 * M_PI);
  setColor(cr, hex(0xffffff, 0.7));
  cairo_fill(cr);
  cairo_restore(cr);
}

// The shape is laid out in units where 100 equals s, and line widths scale along with it: at s =
// 44 the handles' width of 8 comes out as 3.52.
void drawTrophy(cairo_t* cr, double cx, double cy, double s, Rgb color) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, s / 100, s / 100);
  // Handles.
  cairo_set_line_width(cr, 8);
  setColor(cr, darker(color, 0.25));
  cairo_arc(cr, -30, -22, 16, M_PI * 0.5, M_PI * 1.5);
  cairo_stroke(cr);
  // The right handle runs in the negative direction to pass through angle 0 and bulge outwards.
  // The left one was stroked separately because an arc added to an open path is joined to it by a
  // line.
  cairo_arc_negative(cr, 30, -22, 16, M_PI * 0.5, -M_PI * 0.5);
  cairo_stroke(cr);
  // Cup.
  cairo_move_to(cr, -32, -42);
  cairo_line_to(cr, 32, -42);
  // From here the outline goes down the right side and back up the left in mirror image, so a
  // change to one half needs its counterpart in the other.
  cairo_curve_to(cr, 32, -5, 18, 8, 6, 12);
  cairo_line_to(cr, 6, 26);
  cairo_line_to(cr, 20, 34);
  cairo_line_to(cr, 20, 44);
  cairo_line_to(cr, -20, 44);
  cairo_line_to(cr, -20, 34);
  cairo_line_to(cr, -6, 26);
  cairo_line_to(cr, -6, 12);
  cairo_curve_to(cr, -18, 8, -32, -5, -32, -42);
  cairo_close_path(cr);
  Paint p = linear(-32, 0, 32, 0);
  p.stop(0, lighter(color, 0.5)).stop(0.5, color).stop(1, darker(color, 0.35));
  fillStroke(cr, p.get(), darker(color, 0.6), 3);
  star(cr, 0, -18, 14, 6, 5);
  setColor(cr, hex(0xffffff, 0.85));
  cairo_fill(cr);
  cairo_restore(cr);
}

// Draws the horn in both states, then adds two sound waves when on or a red cross when off. The
// cross keeps its own red; color affects only the horn and the waves.
void drawSpeaker(cairo_t* cr, double cx, double cy, double s, bool on, Rgb color) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, s / 100, s / 100);
  polygon(cr, {{-40, -14}, {-20, -14}, {4, -36}, {4, 36}, {-20, 14}, {-40, 14}});
  Paint p = vertical(-36, 36, lighter(color, 0.3), darker(color, 0.15));
  fillStroke(cr, p.get(), hex(0x240638), 5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  if (on) {
    setColor(cr, color);
    cairo_set_line_width(cr, 8);
    // Each wave is stroked on its own, otherwise a line would link the end of the first to the
    // start of the second.
    cairo_arc(cr, 6, 0, 18, -M_PI / 4, M_PI / 4);
    cairo_stroke(cr);
    cairo_arc(cr, 6, 0, 34, -M_PI / 4, M_PI / 4);
    cairo_stroke(cr);
  } else {
    setColor(cr, hex(0xff4040));
    cairo_set_line_width(cr, 9);
    cairo_move_to(cr, 16, -18);
    cairo_line_to(cr, 44, 18);
    cairo_move_to(cr, 44, -18);
    cairo_line_to(cr, 16, 18);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// Traces the toothed rim and a round hole as one path, then fills both together so that the
// background shows through the middle.
void drawGear(cairo_t* cr, double cx, double cy, double s, Rgb color) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, s / 100, s / 100);
  const int teeth = 8;
  cairo_new_path(cr);
  for (int i = 0; i < teeth * 4; ++i) {
    double a = i * 2 * M_PI / (teeth * 4);
    // Four points make one tooth: two on the outer radius and two on the inner. With 8 teeth the
    // points are 11.25 degrees apart, so the tip covers 0 to 11.25 and the root 22.5 to 33.75.
    double r = (i % 4 == 0 || i % 4 == 1) ? 46 : 34;
    double x = r * std::cos(a), y = r * std::sin(a);
    if (i == 0) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
  // Without this, the arc would be joined to the rim by a line.
  cairo_new_sub_path(cr);
  // The hole runs against the rim's direction, which leaves it empty under cairo's default winding
  // rule.
  cairo_arc_negative(cr, 0, 0, 15, 2 * M_PI, 0);
  cairo_close_path(cr);
  Paint p = linear(-46, -46, 46, 46);
  p.stop(0, lighter(color, 0.5)).stop(0.5, color).stop(1, darker(color, 0.35));
  fillStroke(cr, p.get(), darker(color, 0.65), 4);
  cairo_restore(cr);
}

// Draws the same digit three times, each pass covering the middle of the last: a wide dark
// outline, a narrower gold one, then the bare face. A height of 50 gives outline widths of 10 and
// 4.5. The later styles are copies of the first, so font and size stay equal and the layers line
// up.
void drawSeven(cairo_t* cr, double cx, double cy, double height) {
  TextStyle outer;
  outer.font = "ChunkFive Ex";
  outer.size = height * 1.32;
  outer.outline = hex(0x3a0008);
  outer.outlineWidth = height * 0.2;
  outer.top = hex(0xff5a4a);
  outer.bottom = hex(0x9e0015);
  drawText(cr, "7", cx, cy, outer);
  TextStyle rim = outer;
  rim.outline = palette::gold;
  rim.outlineWidth = height * 0.09;
  drawText(cr, "7", cx, cy, rim);
  TextStyle face = outer;
  face.outlineWidth = 0;
  face.top = hex(0xff7b6b);
  face.bottom = hex(0xb3001b);
  drawText(cr, "7", cx, cy, face);
}

// Stems and leaf are drawn before the fruits, which then cover the stems' lower ends. The
// coordinates use the 100-unit space that s scales.
void drawCherries(cairo_t* cr, double cx, double cy, double s) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, s / 100, s / 100);
  // Stems from one knot to the two fruits.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 5);
  setColor(cr, hex(0x2f6b12));
  cairo_move_to(cr, 6, -40);
  cairo_curve_to(cr, -6, -20, -20, 0, -20, 16);
  cairo_move_to(cr, 6, -40);
  cairo_curve_to(cr, 12, -20, 20, -4, 22, 20);
  cairo_stroke(cr);
  // Leaf.
  cairo_move_to(cr, 6, -40);
  cairo_curve_to(cr, 20, -56, 40, -50, 44, -40);
  cairo_curve_to(cr, 30, -30, 16, -32, 6, -40);
  {
    Paint p = linear(6, -50, 44, -36);
    p.stop(0, hex(0x7ddc3a)).stop(1, hex(0x2f8a16));
    fillStroke(cr, p.get(), hex(0x1d4a08), 2.5);
  }
  auto fruit = [&](double x, double y, double r) {
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    Paint p = radial(x - r * 0.35, y - r * 0.35, r * 0.1, r * 1.2);
    p.stop(0, hex(0xff7a7a)).stop(0.45, hex(0xe3102a)).stop(1, hex(0x6a0010));
    fillStroke(cr, p.get(), hex(0x3d0008), 3);
    // A unit circle is stretched into the oval highlight. Restoring before the fill is fine
    // because cairo transforms points as they are added to the path.
    cairo_save(cr);
    cairo_translate(cr, x - r * 0.38, y - r * 0.4);
    cairo_scale(cr, r * 0.28, r * 0.18);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    setColor(cr, hex(0xffffff, 0.8));
    cairo_fill(cr);
  };
  fruit(-22, 26, 21);
  fruit(22, 30, 21);
  cairo_restore(cr);
}

}  // namespace dn7::tools

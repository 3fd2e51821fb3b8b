// The reel icons: twelve symbols, each drawn once plain and once glowing, trimmed
// from 150 x 75 (the cherry from 100 x 100) and stacked in one column.
#include <cmath>
#include <functional>

#include "art.h"

namespace dn7::tools {

namespace {

// Bar groups by colour, so a diamond reads as a bar of its group.
const Rgb kBarColors[4] = {hex(0), hex(0x1e90ff), hex(0x2fbf3a), hex(0xff3d2e)};

// Draws one plate centred on the given point, with everything except a few small insets tied to
// its height. The lettering is 0.86 of it, so a height of 34 gives size 29.24 and 17 gives 14.62.
void barPlate(cairo_t* cr, double cx, double cy, double w, double h, Rgb color) {
  roundedRect(cr, cx - w / 2, cy - h / 2, w, h, h * 0.28);
  Paint p = vertical(cy - h / 2, cy + h / 2, lighter(color, 0.45), darker(color, 0.3));
  fillStroke(cr, p.get(), hex(0x12031f), 2.6);
  // Gloss line along the top.
  roundedRect(cr, cx - w / 2 + 4, cy - h / 2 + 2.5, w - 8, h * 0.32, h * 0.14);
  setColor(cr, hex(0xffffff, 0.35));
  cairo_fill(cr);
  TextStyle t = whiteLabel("ChunkFive Ex", h * 0.86);
  t.outlineWidth = std::max(1.6, h * 0.16);
  drawText(cr, "BAR", cx, cy + 0.5, t);
}

// Stacks one to three plates around the centre and thins them as the count grows. Two take 2 * 26
// + 4 = 56 and three take 3 * 17 + 2 * 3 = 57, so the stacks are nearly equally tall. With three,
// the centres lie at cy - 20, cy and cy + 20.
void drawBars(cairo_t* cr, double cx, double cy, int count, Rgb color) {
  const double w = 98;
  const double h = count == 1 ? 34 : count == 2 ? 26 : 17;
  const double gap = count == 3 ? 3 : 4;
  double total = count * h + (count - 1) * gap;
  for (int i = 0; i < count; ++i)
    barPlate(cr, cx, cy - total / 2 + h / 2 + i * (h + gap), w, h, color);
}

// The nudge cue: a bold arrow, lime pointing up, orange pointing down.
void drawArrow(cairo_t* cr, double cx, double cy, double w, double h, bool up) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // Mirroring the axis flips the gradient along with the shape, so the tip is the light end in
  // both directions.
  if (!up) cairo_scale(cr, 1, -1);
  polygon(cr, {{0, -h / 2},
               {w / 2, -h * 0.05},
               {w * 0.2, -h * 0.05},
               {w * 0.2, h / 2},
               {-w * 0.2, h / 2},
               {-w * 0.2, -h * 0.05},
               {-w / 2, -h * 0.05}});
  Rgb c = up ? hex(0x8cff2e) : hex(0xffa21a);
  Paint p = vertical(-h / 2, h / 2, lighter(c, 0.5), darker(c, 0.25));
  fillStroke(cr, p.get(), hex(0x12031f), 2.6);
  cairo_restore(cr);
}

// The count also indexes kBarColors, so it must stay within 1 to 3: entry 0 is just a filler, and
// a larger value reads past the array.
void drawDiamond(cairo_t* cr, double cx, double cy, int bars, bool up) {
  Rgb color = kBarColors[bars];
  // Mini bars on the left tell the group, the arrow on the right the nudge.
  const double mh = 11, mg = 3;
  double total = bars * mh + (bars - 1) * mg;
  for (int i = 0; i < bars; ++i) {
    double y = cy - total / 2 + i * (mh + mg);
    // The parts fill a width of 100: bars from cx - 50 to cx - 30, gem from cx - 29 to cx + 27,
    // arrow from cx + 26 to cx + 50. Widening one makes it run into its neighbour.
    roundedRect(cr, cx - 50, y, 20, mh, 3);
    Paint p = vertical(y, y + mh, lighter(color, 0.45), darker(color, 0.3));
    fillStroke(cr, p.get(), hex(0x12031f), 2);
  }
  drawGem(cr, cx - 1, cy, 56, 52, color);
  drawArrow(cr, cx + 38, cy, 24, 46, up);
}

// The star goes down first and the panel covers its middle. The panel is 44 high, so the star's
// radius of 31 leaves its points showing 9 above and below.
void drawWild(cairo_t* cr, double cx, double cy) {
  const double w = 98, h = 56;
  star(cr, cx, cy, 31, 22, 12);
  {
    Paint p = radial(cx, cy, 4, 31);
    p.stop(0, palette::goldLight).stop(1, palette::orange);
    fillStroke(cr, p.get(), hex(0x5a2a00), 2);
  }
  glossyPanel(cr, cx - w / 2, cy - h / 2 + 6, w, h - 12, 12, palette::violet, false,
              palette::gold);
  TextStyle t = goldTitle("ChunkFive Ex", 30);
  t.top = hex(0xffffff);
  t.bottom = hex(0xffd23a);
  t.outline = hex(0x2a0040);
  t.outlineWidth = 4;
  t.maxWidth = 84;
  drawText(cr, "WILD", cx, cy - 1, t);
  // The tripling badge in the corner.
  cairo_arc(cr, cx + 38, cy + 18, 10, 0, 2 * M_PI);
  Paint b = radial(cx + 36, cy + 16, 1, 11);
  b.stop(0, hex(0xff6a5a)).stop(1, palette::red);
  fillStroke(cr, b.get(), palette::gold, 2);
  TextStyle m = whiteLabel("native.systemFontBold", 10);
  // Removes the outline, which whiteLabel would otherwise set to 1.5 even at this small size.
  m.outlineWidth = 0;
  drawText(cr, "x3", cx + 38, cy + 18, m);
}

// Pairs a canvas size with a callback that draws around the centre it is given.
struct Icon {
  int width, height;
  std::function<void(cairo_t*, double, double)> draw;
};

// Maps an icon number to its canvas and drawing. The helper lambdas capture their arguments by
// copy, so the returned callbacks remain valid. Number 12 has no case of its own and reaches the
// default, as would any unknown number.
Icon iconFor(int id) {
  auto diamond = [](int bars, bool up) {
    return [=](cairo_t* cr, double x, double y) { drawDiamond(cr, x, y, bars, up); };
  };
  auto bars = [](int n) {
    return [=](cairo_t* cr, double x, double y) { drawBars(cr, x, y, n, kBarColors[n]); };
  };
  switch (id) {
    case 1: return {150, 75, diamond(1, true)};
    case 2: return {150, 75, diamond(1, false)};
    case 3: return {150, 75, diamond(2, true)};
    case 4: return {150, 75, diamond(2, false)};
    // The direction order flips for this pair: 5 points down and 6 up, while 1 and 3 point up.
    case 5: return {150, 75, diamond(3, false)};
    case 6: return {150, 75, diamond(3, true)};
    case 7: return {150, 75, bars(2)};
    case 8: return {150, 75, bars(3)};
    case 9: return {150, 75, [](cairo_t* cr, double x, double y) { drawSeven(cr, x, y, 50); }};
    case 10: return {150, 75, bars(1)};
    case 11:
      return {100, 100, [](cairo_t* cr, double x, double y) { drawCherries(cr, x, y + 2.5, 76); }};
    default: return {150, 75, [](cairo_t* cr, double x, double y) { drawWild(cr, x, y); }};
  }
}

}  // namespace

// Adds each symbol's plain frame directly followed by its lit one, in numeric order, so "item2"
// comes before "item10" here. The result and any error come from the sheet's write.
std::optional<PackedSheet> makeItems(Output& out, std::string& error) {
  SheetBuilder sheet("items", "images/items/items", 116, 1722);
  for (int id = 1; id <= 12; ++id) {
    Icon icon = iconFor(id);
    Surface plain(icon.width, icon.height);
    {
      Pen cr(plain);
      icon.draw(cr, icon.width / 2.0, icon.height / 2.0);
    }
    // The lit icon is the same picture glowing warm.
    Surface lit = glowing(plain, hex(0xffe033), 2, 0.1);
    // The plain surface is given away here, so the glowing copy has to be made before this line.
    sheet.add("item" + std::to_string(id), std::move(plain), true);
    sheet.add("item" + std::to_string(id) + "lit", std::move(lit), true);
  }
  return sheet.write(out, error);
}

}  // namespace dn7::tools

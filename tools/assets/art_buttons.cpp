// The machine's buttons and the celebration banners.
#include <cmath>
#include <functional>

#include "art.h"

namespace dn7::tools {

namespace {

// Renders one frame on a surface of its own and adds it to the sheet under the given name. The
// face callback draws over the panel and receives the centre to draw at plus a brightness factor,
// 1.0 at rest and 0.85 when pressed, which it may use to darken its colours.
void labelled(SheetBuilder& sheet, const std::string& name, int w, int h, Rgb base,
              bool pressed, const std::function<void(cairo_t*, double, double, double)>& face) {
  Surface s(w, h);
  {
    // The inner block ends the Pen's life before the surface it draws on is moved into the sheet.
    Pen cr(s);
    // The shorter side sets the corner, so wide buttons match square ones: 190 x 68 and 68 x 68
    // both get 19.04.
    double radius = std::min(w, h) * 0.28;
    glossyPanel(cr, 0, 0, w, h, radius, base, pressed, palette::gold);
    double shift = pressed ? 1.5 : 0;
    // The face sits 1.75 above the true middle and drops 1.5 when pressed. For a height of 68 that
    // gives y = 32.25 at rest and 33.75 pressed.
    face(cr, w / 2.0, (h - 3.5) / 2.0 + shift, pressed ? 0.85 : 1.0);
  }
  sheet.add(name, std::move(s));
}

// Adds the resting frame and then the pressed one, which is also their name order. It suits only
// names with no other frame sorting between the two, so the "bet" pair calls labelled directly.
void squareButton(SheetBuilder& sheet, const std::string& base, Rgb color,
                  const std::function<void(cairo_t*, double, double, double)>& face) {
  labelled(sheet, base + "defaultfile", 68, 68, color, false, face);
  labelled(sheet, base + "overfile", 68, 68, color, true, face);
}

// Builds a face callback for one or two lines of text. The strings are captured by copy, so the
// callback stays valid after this call returns. An empty second line selects the larger
// single-line layout.
auto textFace(std::string line1, std::string line2 = {}) {
  return [=](cairo_t* cr, double cx, double cy, double dim) {
    TextStyle t = whiteLabel("Arial Rounded MT Bold", line2.empty() ? 22 : 17);
    t.maxWidth = 54;
    // Only the top colour of the text reacts to the press: the mix weight is 0 at rest and 0.15
    // when dim is 0.85.
    t.top = mix(hex(0xffffff), hex(0x999999), 1 - dim);
    if (line2.empty()) {
      drawText(cr, line1, cx, cy, t);
    } else {
      drawText(cr, line1, cx, cy - 9, t);
      drawText(cr, line2, cx, cy + 10, t);
    }
  };
}

// Fills the circle with equal wedges that alternate between the two colours, starting with b. The
// count should be even: with an odd one the first and last wedges are both b and merge. Twenty
// rays give 18 degrees each.
void sunburst(cairo_t* cr, double cx, double cy, double radius, int rays, Rgb a, Rgb b) {
  for (int i = 0; i < rays; ++i) {
    double a0 = i * 2 * M_PI / rays, a1 = (i + 1) * 2 * M_PI / rays;
    cairo_move_to(cr, cx, cy);
    cairo_arc(cr, cx, cy, radius, a0, a1);
    cairo_close_path(cr);
    Paint p = radial(cx, cy, 0, radius);
    Rgb c = i % 2 ? a : b;
    // The alpha falls to 70% at six tenths of the radius and to zero at the rim, so the burst has
    // no hard edge. The factors multiply the colour's own alpha: 0.9 becomes 0.63 at the middle
    // stop.
    p.stop(0, c).stop(0.6, Rgb{c.r, c.g, c.b, c.a * 0.7}).stop(1, Rgb{c.r, c.g, c.b, 0});
    cairo_set_source(cr, p.get());
    cairo_fill(cr);
  }
}

// A ribbon across the banner with folded tails.
void ribbon(cairo_t* cr, double x, double y, double w, double h, Rgb color) {
  // Each tail reaches 26 beyond the body and 8 underneath it. With x = 40 and w = 364 the tips lie
  // at 14 and 430, inside the 444 wide banner.
  const double tail = 34;
  for (int side = 0; side < 2; ++side) {
    double tx = side == 0 ? x - tail + 8 : x + w - 8;
    double dir = side == 0 ? 1 : -1;
    double outer = side == 0 ? tx : tx + tail;
    double inner = side == 0 ? tx + tail : tx;
    // The third point is pulled 12 towards the body, which cuts the notch in the tail's end; dir
    // turns that pull the right way for each side.
    polygon(cr, {{inner, y + 14}, {outer, y + 14}, {outer + dir * 12, y + 14 + h / 2},
                 {outer, y + h + 14}, {inner, y + h + 14}});
    Paint p = vertical(y + 14, y + h + 14, darker(color, 0.25), darker(color, 0.55));
    fillStroke(cr, p.get(), darker(palette::goldDeep, 0.2), 2.5);
  }
  // The body comes after the tails so that it covers their inner ends.
  roundedRect(cr, x, y, w, h, 10);
  Paint p = vertical(y, y + h, lighter(color, 0.2), darker(color, 0.3));
  fillStroke(cr, p.get(), palette::gold, 5);
  roundedRect(cr, x + 8, y + 5, w - 16, h * 0.35, 6);
  setColor(cr, hex(0xffffff, 0.22));
  cairo_fill(cr);
}

// Scatters four-pointed stars from a small generator of its own, so a given seed yields the same
// picture on every run.
void sparkles(cairo_t* cr, double w, double h, int count, unsigned seed) {
  unsigned state = seed;
  auto next = [&]() {
    // Unsigned arithmetic wraps on overflow by definition, and the generator relies on that.
    state = state * 1103515245u + 12345u;
    // The low eight bits are dropped because they repeat quickly in this kind of generator. The
    // result runs from 0 to 1, both ends included.
    return ((state >> 8) & 0xffff) / 65535.0;
  };
  for (int i = 0; i < count; ++i) {
    // The declarators are evaluated left to right, so reordering them changes the picture. The
    // radius is at most 14, equal to the smallest vertical margin, so no star is cut off at an
    // edge.
    double x = 20 + next() * (w - 40), y = 14 + next() * (h - 28), r = 5 + next() * 9;
    star(cr, x, y, r, r * 0.25, 4, next() * 0.6);
    setColor(cr, hex(0xfffbe0, 0.95));
    cairo_fill(cr);
  }
}

// Paints from back to front: burst, glow, emblem, ribbon, words, coins, sparkles. The kind picks
// the emblem, 1 for gems and 2 for the coin crown; other values get the star.
Surface banner(const std::string& text, Rgb ribbonColor, int kind) {
  const int w = 444, h = 312;
  Surface s(w, h);
  Pen cr(s);
  const double cx = w / 2.0, cy = h / 2.0;
  sunburst(cr, cx, cy, 152, 20, hex(0xffc928, 1.0), hex(0xff6a00, 0.9));
  // A glow disc behind the words.
  {
    Paint p = radial(cx, cy, 10, 140);
    p.stop(0, hex(0xfff4c0, 0.75)).stop(1, hex(0xfff4c0, 0));
    cairo_arc(cr, cx, cy, 140, 0, 2 * M_PI);
    cairo_set_source(cr, p.get());
    cairo_fill(cr);
  }
  if (kind == 2) {
    // Jackpot: a crown of coins over the ribbon.
    for (int i = 0; i < 7; ++i) {
      // Angles run from 202.5 to 337.5 degrees in steps of 22.5. With y growing downwards this is
      // the upper arc, and i = 3 is its top at 270 degrees.
      double a = M_PI + (i + 1) * M_PI / 8;
      drawCoin(cr, cx + 150 * std::cos(a), cy + 10 + 110 * std::sin(a), 24, 0.85);
    }
  } else if (kind == 1) {
    drawGem(cr, cx - 140, cy - 78, 60, 54, hex(0x1e90ff));
    drawGem(cr, cx + 140, cy - 78, 60, 54, hex(0xff3d2e));
    drawGem(cr, cx, cy - 100, 70, 62, hex(0x2fbf3a));
  } else {
    star(cr, cx, cy - 92, 42, 18, 5);
    Paint p = radial(cx, cy - 96, 4, 42);
    p.stop(0, palette::goldLight).stop(1, palette::orange);
    fillStroke(cr, p.get(), hex(0x5a2a00), 3);
  }
  // The ribbon spans cy - 36 to cy + 44, so its middle is cy + 4, the height at which the words
  // are drawn. Move both together.
  ribbon(cr, 40, cy - 36, w - 80, 80, ribbonColor);
  TextStyle t = goldTitle("ChunkFive Ex", kind == 2 ? 64 : 60);
  t.maxWidth = w - 110;
  t.outlineWidth = 7;
  t.shadowOffset = 4;
  drawText(cr, text, cx, cy + 4, t);
  // Coins spilling along the bottom.
  for (int i = 0; i < 5; ++i)
    drawCoin(cr, cx - 120 + i * 60, cy + 92 + (i % 2) * 10, 20 + (i % 2) * 4, 0.8);
  // Adding the kind to the seed gives each emblem its own scatter.
  sparkles(cr, w, h, 14, 7u + kind);
  return s;
}

}  // namespace

// Adds the frames in name order and returns whatever the sheet's write returns; error is passed
// through to it. A new button has to be inserted at its alphabetical place.
std::optional<PackedSheet> makeButtons(Output& out, std::string& error) {
  SheetBuilder sheet("buttons", "images/buttons/buttons", 472, 215);
  // Frame order is alphabetical: "betmax..." sorts between the two "bet..." frames.
  labelled(sheet, "betdefaultfile", 68, 68, palette::blue, false, textFace("BET"));
  labelled(sheet, "betmaxdefaultfile", 68, 68, palette::red, false, textFace("MAX", "BET"));
  labelled(sheet, "betmaxoverfile", 68, 68, palette::red, true, textFace("MAX", "BET"));
  labelled(sheet, "betoverfile", 68, 68, palette::blue, true, textFace("BET"));
  // False comes first because "gambledefault" sorts before "gamblepressed".
  for (bool pressed : {false, true})
    labelled(sheet, pressed ? "gamblepressed" : "gambledefault", 190, 68, palette::gold, pressed,
             [](cairo_t* cr, double cx, double cy, double dim) {
               TextStyle t = goldTitle("ChunkFive Ex", 38);
               t.top = mix(hex(0xffffff), hex(0xaaaaaa), 1 - dim);
               t.bottom = hex(0xffe27a);
               t.outline = hex(0x7a0a1e);
               t.outlineWidth = 6;
               t.maxWidth = 150;
               drawText(cr, "GAMBLE", cx, cy, t);
             });
  squareButton(sheet, "leaderboard", palette::purple,
               [](cairo_t* cr, double cx, double cy, double dim) {
                 drawTrophy(cr, cx, cy, 44, mix(palette::gold, hex(0x888888), 1 - dim));
               });
  squareButton(sheet, "options", palette::purple,
               [](cairo_t* cr, double cx, double cy, double dim) {
                 drawGear(cr, cx, cy, 40, mix(palette::gold, hex(0x888888), 1 - dim));
               });
  // The sound switch: "default" is the picture shown while sound is off.
  for (bool on : {false, true}) {
    Surface s(34, 34);
    {
      Pen cr(s);
      glossyDisc(cr, 17, 17, 17, palette::purple, false, palette::gold);
      drawSpeaker(cr, 16.5, 16, 22, on, on ? hex(0xffffff) : hex(0xd0c0e0));
    }
    sheet.add(on ? "soundoverfile" : "sounddefaultfile", std::move(s));
  }
  squareButton(sheet, "spin", palette::green, textFace("SPIN"));
  // This button has a single resting frame, so its face ignores the brightness factor.
  labelled(sheet, "support", 250, 73, palette::blue, false,
           [](cairo_t* cr, double cx, double cy, double) {
             glossyDisc(cr, cx - 84, cy, 22, palette::gold, false, hex(0xffffff));
             TextStyle q = whiteLabel("Arial Rounded MT Bold", 28);
             q.outline = hex(0x7a4a00);
             drawText(cr, "?", cx - 84, cy, q);
             TextStyle t = whiteLabel("Arial Rounded MT Bold", 32);
             t.maxWidth = 150;
             drawText(cr, "SUPPORT", cx + 22, cy, t);
           });
  return sheet.write(out, error);
}

// The order of names is alphabetical here too. The alias follows "bigwin", the entry it refers to,
// and needs no drawing of its own.
std::optional<PackedSheet> makeBigWins(Output& out, std::string& error) {
  SheetBuilder sheet("bigWins", "images/bigWin/bigWins", 444, 944);
  sheet.add("awesome", banner("AWESOME!", palette::purple, 0));
  sheet.add("bigwin", banner("BIG WIN!", palette::red, 1));
  sheet.alias("doubleawesome", "bigwin");
  sheet.add("jackpotwin", banner("JACKPOT!", palette::red, 2));
  return sheet.write(out, error);
}

}  // namespace dn7::tools

// The single pictures: splash, the machine cabinet, the ad reward popup, the terms
// screen, the menu and gamble backgrounds, the loading spinner, the profile arrows
// and the two coin textures.
#include <cmath>
#include <functional>

#include "art.h"
#include "game/machine/button_definition.h"
#include "game/machine/text_definition.h"

namespace dn7::tools {

namespace {

// The reel windows of the cabinet: left edges 11, 167 and 323, 150 wide; the rows are
// centred on y 361, 458 and 555 and 97 apart, so each window reaches half a row
// beyond the outer rows' centres.
constexpr double kReelLeft[3] = {11, 167, 323};
constexpr double kReelWidth = 150;
constexpr double kRowStep = 97;
constexpr double kWindowTop = 361 - kRowStep / 2;     // 312.5
constexpr double kWindowBottom = 555 + kRowStep / 2;  // 603.5
// This is the centre of the middle row, halfway between kWindowTop and kWindowBottom.
constexpr double kPaylineY = 458;

// The base below the buttons holds the three number displays, each in a window under
// its label, with the sound switch in its own recess between CREDITS and BET. The
// windows are placed from the displays' definitions: each reaches from its number's
// right edge plus a margin to the widest the number may be, and the digits (38.4 units
// of the digital face, standing in the lower part of their text box) sit in its middle.
constexpr double kBaseTop = 702, kBaseBottom = 790;
constexpr double kDisplayTop = 722, kDisplayBottom = 776;
constexpr double kDisplayLabelY = 712;
constexpr double kDisplayMargin = 9;

struct DisplayWindow {
  const char* label;
  double left, right;
};
std::vector<DisplayWindow> displayWindows() {
  std::vector<DisplayWindow> out;
  for (const game::TextDefinition& d : game::textDefinition()) {
    const double right = d.xFraction * 480;
    const char* label = d.id == "credits" ? "CREDITS" : d.id == "bet" ? "BET" : "WIN";
    out.push_back({label, right - d.maxWidthFraction * 480 - kDisplayMargin, right + kDisplayMargin});
  }
  return out;
}

// Centre of the sound switch: its pictures (34 x 34) are centred on (x + 34, y + 34).
std::pair<double, double> soundSwitchCentre() {
  for (const game::ButtonDefinition& b : game::buttonDefinition()) {
    if (b.isToggle) return {b.x + 34, b.y + 34};
  }
  return {0, 0};
}

// Spreads the bulbs evenly with one on each end. count must be at least 2 because of the division
// by count - 1, and litEvery at least 1. From 24 to 456 with 23 bulbs the step is 432 / 22, about
// 19.6; litEvery 2 lights the even ones, both ends included.
void bulbRow(cairo_t* cr, double x0, double x1, double y, int count, int litEvery) {
  for (int i = 0; i < count; ++i) {
    double x = x0 + (x1 - x0) * i / (count - 1);
    bool lit = i % litEvery == 0;
    if (lit) {
      // The halo fades to nothing at radius 9 and is painted first, so the bulb sits on top of it.
      Paint g = radial(x, y, 1, 9);
      g.stop(0, hex(0xfff2a0, 0.8)).stop(1, hex(0xffc040, 0));
      cairo_arc(cr, x, y, 9, 0, 2 * M_PI);
      cairo_set_source(cr, g.get());
      cairo_fill(cr);
    }
    cairo_arc(cr, x, y, 4, 0, 2 * M_PI);
    Paint p = radial(x - 1, y - 1, 0.5, 4.5);
    p.stop(0, lit ? hex(0xffffff) : hex(0xffe0a0)).stop(1, lit ? palette::gold : hex(0xa86a10));
    cairo_set_source(cr, p.get());
    cairo_fill(cr);
  }
}

// The stroke is centred on the rectangle's edge, so half of width falls outside it. Callers that
// need the inside kept clear have to allow for that half.
void goldFrame(cairo_t* cr, double x, double y, double w, double h, double r, double width) {
  roundedRect(cr, x, y, w, h, r);
  Paint p = linear(x, y, x, y + h);
  p.stop(0, palette::goldLight).stop(0.5, palette::gold).stop(1, palette::goldDeep);
  cairo_set_source(cr, p.get());
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

void insetPanel(cairo_t* cr, double x, double y, double w, double h, double r) {
  roundedRect(cr, x, y, w, h, r);
  Paint p = vertical(y, y + h, hex(0x12031f), hex(0x2a0845));
  cairo_set_source(cr, p.get());
  cairo_fill(cr);
  goldFrame(cr, x, y, w, h, r, 2.5);
}

// The name between a diamond and a seven, laid out on the measured text width.
void logo(cairo_t* cr, double cx, double cy, double size) {
  // cairo_text_extents measures with the font currently selected, so this must come first and use
  // the same face and size as the title style below.
  selectFont(cr, "ChunkFive Ex", size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, "DIAMOND NUDGE", &e);
  const double gem = size * 1.1, seven = size * 0.75, gap = size * 0.3;
  // Gem, gap, text, gap and seven are added up and the row is centred on cx. At size 34 the parts
  // other than the text take 37.4 + 10.2 + 10.2 + 25.5 = 83.3 units.
  const double total = gem + gap + e.width + gap + seven;
  const double left = cx - total / 2;
  TextStyle t = goldTitle("ChunkFive Ex", size);
  t.outlineWidth = size * 0.14;
  drawGem(cr, left + gem / 2, cy, gem, gem * 0.9, hex(0x1e90ff));
  drawText(cr, "DIAMOND NUDGE", left + gem + gap + e.width / 2, cy, t);
  drawSeven(cr, left + total - seven / 2, cy, size * 1.05);
}

Surface cabinet() {
  const int w = 480, h = 800;
  return drawn(w, h, [&](cairo_t* cr) {
    // Body: deep purple with red side pillars.
    {
      Paint p = vertical(0, h, palette::purple, palette::night);
      cairo_set_source(cr, p.get());
      cairo_paint(cr);
    }
    for (int side = 0; side < 2; ++side) {
      double x = side == 0 ? 0 : w - 8;
      Paint p = linear(x, 0, x + 8, 0);
      p.stop(0, palette::redDeep).stop(0.5, palette::red).stop(1, palette::redDeep);
      cairo_rectangle(cr, x, 0, 8, h);
      cairo_set_source(cr, p.get());
      cairo_fill(cr);
    }
    // Marquee with chasing bulbs and the name.
    roundedRect(cr, 6, 6, w - 12, 94, 18);
    {
      Paint p = vertical(6, 100, lighter(palette::red, 0.15), palette::redDeep);
      cairo_set_source(cr, p.get());
      cairo_fill(cr);
    }
    goldFrame(cr, 6, 6, w - 12, 94, 18, 4);
    bulbRow(cr, 24, w - 24, 15, 23, 2);
    bulbRow(cr, 24, w - 24, 91, 23, 2);
    logo(cr, w / 2.0, 53, 34);
    // Strip of the double-credits countdown (left), the call to play (middle, while
    // the machine waits) and the free-spins badge (right), all drawn by the game.
    insetPanel(cr, 12, 106, w - 24, 48, 12);
    // The pay table's panel: the game writes the lines and their amounts at the
    // current bet into it.
    insetPanel(cr, 12, 160, w - 24, 144, 14);
    // The reel housing: a dark bed with gold bezels round each window.
    roundedRect(cr, 3, kWindowTop - 7, w - 6, kWindowBottom - kWindowTop + 14, 10);
    {
      Paint p = vertical(kWindowTop - 7, kWindowBottom + 7, hex(0x3a0a1a), hex(0x1a0412));
      cairo_set_source(cr, p.get());
      cairo_fill(cr);
    }
    for (double left : kReelLeft) {
      goldFrame(cr, left - 2.5, kWindowTop - 2.5, kReelWidth + 5, kWindowBottom - kWindowTop + 5,
                6, 3);
    }
    // The payline: red arrows at both ends and red bars across the gaps.
    {
      setColor(cr, hex(0xff2a2a));
      polygon(cr, {{0.5, kPaylineY - 9}, {9.5, kPaylineY}, {0.5, kPaylineY + 9}});
      cairo_fill(cr);
      polygon(cr, {{w - 0.5, kPaylineY - 9}, {w - 6.5, kPaylineY}, {w - 0.5, kPaylineY + 9}});
      cairo_fill(cr);
      for (int i = 0; i < 2; ++i) {
        double x0 = kReelLeft[i] + kReelWidth + 2, x1 = kReelLeft[i + 1] - 2;
        cairo_rectangle(cr, x0, kPaylineY - 2, x1 - x0, 4);
        cairo_fill(cr);
      }
    }
    // Cut the windows free, then shade their top and bottom edges like a drum.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    for (double left : kReelLeft) {
      cairo_rectangle(cr, left, kWindowTop, kReelWidth, kWindowBottom - kWindowTop);
      cairo_fill(cr);
    }
    cairo_restore(cr);
    for (double left : kReelLeft) {
      Paint top = vertical(kWindowTop, kWindowTop + 14, hex(0x12031f, 0.35), hex(0x12031f, 0));
      cairo_rectangle(cr, left, kWindowTop, kReelWidth, 14);
      cairo_set_source(cr, top.get());
      cairo_fill(cr);
      Paint bottom =
          vertical(kWindowBottom - 14, kWindowBottom, hex(0x12031f, 0), hex(0x12031f, 0.35));
      cairo_rectangle(cr, left, kWindowBottom - 14, kReelWidth, 14);
      cairo_set_source(cr, bottom.get());
      cairo_fill(cr);
    }
    // Button deck with a recess behind each of the four buttons (68 x 68 at y 621).
    roundedRect(cr, 12, 616, w - 24, 80, 14);
    {
      Paint p = vertical(616, 696, hex(0x4a1070), hex(0x1c0630));
      cairo_set_source(cr, p.get());
      cairo_fill(cr);
    }
    goldFrame(cr, 12, 616, w - 24, 80, 14, 3);
    for (double x : {32.0, 150.0, 270.0, 388.0}) {
      roundedRect(cr, x - 3, 619, 74, 74, 20);
      setColor(cr, hex(0x0c0216, 0.65));
      cairo_fill(cr);
    }
    // Base: the number displays under their labels and the sound switch's recess.
    roundedRect(cr, 20, kBaseTop, w - 40, kBaseBottom - kBaseTop, 18);
    {
      Paint p = vertical(kBaseTop, kBaseBottom, hex(0x3a0a5a), hex(0x12031f));
      cairo_set_source(cr, p.get());
      cairo_fill(cr);
    }
    goldFrame(cr, 20, kBaseTop, w - 40, kBaseBottom - kBaseTop, 18, 3);
    for (const DisplayWindow& d : displayWindows()) {
      roundedRect(cr, d.left, kDisplayTop, d.right - d.left, kDisplayBottom - kDisplayTop, 8);
      Paint glass = vertical(kDisplayTop, kDisplayBottom, hex(0x050108), hex(0x1a0524));
      cairo_set_source(cr, glass.get());
      cairo_fill(cr);
      goldFrame(cr, d.left, kDisplayTop, d.right - d.left, kDisplayBottom - kDisplayTop, 8, 2);
      TextStyle label = whiteLabel("ChunkFive Ex", 13);
      label.top = palette::goldLight;
      label.bottom = palette::gold;
      label.outlineWidth = 0;  // bold letters on the dark base read best bare
      drawText(cr, d.label, (d.left + d.right) / 2, kDisplayLabelY, label);
    }
    {
      const auto [sx, sy] = soundSwitchCentre();
      cairo_arc(cr, sx, sy, 22, 0, 2 * M_PI);
      setColor(cr, hex(0x0c0216, 0.75));
      cairo_fill_preserve(cr);
      setColor(cr, palette::goldDeep);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
    }
    bulbRow(cr, 30, w - 30, 796, 20, 3);
  });
}

Surface splash() {
  const int w = 480, h = 800;
  return drawn(w, h, [&](cairo_t* cr) {
    Paint bg = radial(w / 2.0, 330, 20, 560);
    bg.stop(0, palette::violet).stop(0.5, palette::purple).stop(1, palette::night);
    cairo_set_source(cr, bg.get());
    cairo_paint(cr);
    // Rays behind the logo.
    for (int i = 0; i < 24; ++i) {
      // Rays start every 15 degrees and are 7.5 wide, so light and background alternate equally.
      // The radius of 700 exceeds the distance from the centre to the farthest corner, about 555,
      // so no ray ends inside the picture.
      double a0 = i * 2 * M_PI / 24, a1 = a0 + M_PI / 24;
      cairo_move_to(cr, w / 2.0, 300);
      cairo_arc(cr, w / 2.0, 300, 700, a0, a1);
      cairo_close_path(cr);
      setColor(cr, hex(0xffd060, 0.08));
      cairo_fill(cr);
    }
    drawGem(cr, w / 2.0, 190, 200, 180, hex(0x1e90ff));
    drawGem(cr, 92, 250, 90, 80, hex(0x2fbf3a));
    drawGem(cr, w - 92, 250, 90, 80, hex(0xff3d2e));
    TextStyle t = goldTitle("ChunkFive Ex", 64);
    t.outlineWidth = 8;
    drawText(cr, "DIAMOND", w / 2.0, 345, t);
    drawText(cr, "NUDGE", w / 2.0, 420, t);
    drawSeven(cr, w / 2.0, 515, 110);
    // i % 2 drops every second coin by 14, which gives a zigzag from x 60 to 420.
    for (int i = 0; i < 7; ++i) drawCoin(cr, 60 + i * 60, 700 + (i % 2) * 14, 24, 0.8);
    TextStyle tag = whiteLabel("Arial Rounded MT Bold", 22);
    drawText(cr, "Spin, nudge and win!", w / 2.0, 36, tag);
  });
}

// The ad reward popup, shown centred at (240, 350). Each choice is drawn inside its
// touch area (screen units): double credits 63..214 x 450..510, free spins
// 279..432 x 452..510, no thanks 100..382 x 543..601.
Surface adPopup() {
  const int w = 440, h = 544;
  // With a 440 x 544 picture the corner is at (20, 78) on the screen. Subtracting it turns screen
  // units into picture units. If the popup is shown around another point, 240 and 350 must change
  // here too.
  const double ox = 240 - w / 2.0, oy = 350 - h / 2.0;  // screen position of the corner
  return drawn(w, h, [&](cairo_t* cr) {
    // Shadow, rim and face are stacked fills. The shadow ends 3 units below the rim, and the face
    // is inset by 8 from the rim, which leaves the gold border.
    roundedRect(cr, 3, 6, w - 6, h - 9, 28);
    setColor(cr, hex(0x000000, 0.4));
    cairo_fill(cr);
    roundedRect(cr, 2, 2, w - 4, h - 8, 28);
    {
      Paint p = vertical(0, h, palette::goldLight, palette::goldDeep);
      cairo_set_source(cr, p.get());
      cairo_fill(cr);
    }
    roundedRect(cr, 10, 10, w - 20, h - 24, 22);
    {
      Paint p = vertical(10, h - 14, palette::violet, palette::purpleDeep);
      cairo_set_source(cr, p.get());
      cairo_fill(cr);
    }
    roundedRect(cr, 40, 22, w - 80, 64, 18);
    {
      Paint p = vertical(22, 86, lighter(palette::red, 0.2), palette::redDeep);
      fillStroke(cr, p.get(), palette::gold, 3);
    }
    drawText(cr, "FREE BONUS!", w / 2.0, 54, goldTitle("ChunkFive Ex", 40));
    TextStyle sub = whiteLabel("Arial Rounded MT Bold", 20);
    sub.maxWidth = w - 60;
    drawText(cr, "Watch a short video and pick", w / 2.0, 112, sub);
    drawText(cr, "your reward:", w / 2.0, 138, sub);
    // The two reward cards above their buttons.
    struct Choice {
      double x0, x1, y0, y1;  // touch area, screen units
      const char* big;
      const char* small;
      Rgb color;
    };
    // These rectangles repeat the touch areas on the screen, so a change to one side needs the
    // same change on the other, or the drawn buttons no longer match where a tap counts.
    const Choice choices[2] = {{63, 214, 450, 510, "2X", "CREDITS FOR 5 MIN", palette::red},
                               {279, 432, 452, 510, "20", "FREE SPINS", palette::blue}};
    for (int i = 0; i < 2; ++i) {
      const Choice& c = choices[i];
      // The first choice becomes 43 to 194 across and 372 to 432 down in the picture, with its
      // centre at x 118.5.
      double x0 = c.x0 - ox, x1 = c.x1 - ox, y0 = c.y0 - oy, y1 = c.y1 - oy;
      double cx = (x0 + x1) / 2;
      // The height y0 - 170 makes the card end 10 units above its button: from 160 to 362 for the
      // first choice, and to 364 for the second.
      roundedRect(cr, x0, 160, x1 - x0, y0 - 170, 18);
      Paint card = vertical(160, y0 - 10, hex(0x12031f, 0.55), hex(0x12031f, 0.25));
      fillStroke(cr, card.get(), hex(0xf6c744, 0.8), 2);
      const double iconY = 232;
      if (i == 0) {
        // star leaves a path that the fillStroke below paints. The disc of radius 36 then covers
        // the middle, so just the outer part of the burst shows.
        star(cr, cx, iconY, 50, 40, 18);
        Paint burst = radial(cx, iconY, 4, 50);
        burst.stop(0, palette::goldLight).stop(1, palette::orange);
        fillStroke(cr, burst.get(), hex(0x7a3a00), 2);
        cairo_arc(cr, cx, iconY, 36, 0, 2 * M_PI);
        Paint disc = radial(cx - 6, iconY - 8, 2, 40);
        disc.stop(0, hex(0xff6a5a)).stop(1, palette::redDeep);
        fillStroke(cr, disc.get(), palette::gold, 3);
        TextStyle t = goldTitle("ChunkFive Ex", 38);
        drawText(cr, c.big, cx, iconY, t);
      } else {
        // The coins go first so that the large number, drawn next, stands in front of them.
        for (int k = -1; k <= 1; ++k) drawCoin(cr, cx + k * 34, iconY + 34, 16, 0.5);
        TextStyle t = goldTitle("ChunkFive Ex", 66);
        drawText(cr, c.big, cx, iconY - 6, t);
      }
      TextStyle s = whiteLabel("BebasNeue", 26);
      s.maxWidth = x1 - x0 - 16;
      drawText(cr, c.small, cx, 308, s);
      // The button fills its touch area less a small margin.
      glossyPanel(cr, x0 + 3, y0 + 3, x1 - x0 - 6, y1 - y0 - 6, 18, palette::green, false,
                  palette::gold);
      TextStyle b = whiteLabel("ChunkFive Ex", 22);
      b.outline = hex(0x0d4a1c);
      b.outlineWidth = 3.5;
      b.maxWidth = x1 - x0 - 24;
      drawText(cr, i == 0 ? "2X CREDITS" : "FREE SPINS", cx, (y0 + y1) / 2 - 1, b);
    }
    {
      // In picture units this button covers 80 to 362 by 465 to 523, and is shrunk by the same
      // margin of 3 as the two above.
      double x0 = 100 - ox, x1 = 382 - ox, y0 = 543 - oy, y1 = 601 - oy;
      glossyPanel(cr, x0 + 3, y0 + 3, x1 - x0 - 6, y1 - y0 - 6, 20, hex(0x6d6676), false,
                  hex(0xd8d0e0));
      TextStyle b = whiteLabel("Arial Rounded MT Bold", 24);
      drawText(cr, "No Thanks", (x0 + x1) / 2, (y0 + y1) / 2 - 1, b);
    }
  });
}

// A dialog with a gold rim, a purple face and a red title ribbon.
void panel(cairo_t* cr, double w, double h, const std::string& title, double titleSize) {
  // Shared by the terms screen and the options menu. Shadow, rim and face are painted in that
  // order, each covering most of the one before, so the gold shows as a border 8 units wide.
  roundedRect(cr, 3, 6, w - 6, h - 8, 26);
  setColor(cr, hex(0x000000, 0.4));
  cairo_fill(cr);
  roundedRect(cr, 2, 2, w - 4, h - 8, 26);
  Paint rim = vertical(0, h, palette::goldLight, palette::goldDeep);
  cairo_set_source(cr, rim.get());
  cairo_fill(cr);
  roundedRect(cr, 10, 10, w - 20, h - 24, 20);
  Paint face = vertical(10, h - 14, palette::purple, palette::night);
  cairo_set_source(cr, face.get());
  cairo_fill(cr);
  // The ribbon keeps clear of the top-right corner, where the close button sits.
  roundedRect(cr, 64, 22, w - 128, 58, 16);
  Paint band = vertical(22, 80, lighter(palette::red, 0.2), palette::redDeep);
  fillStroke(cr, band.get(), palette::gold, 3);
  TextStyle t = goldTitle("ChunkFive Ex", titleSize);
  // The ribbon is w - 128 wide, so a title limited to w - 160 keeps 16 units free at each end. For
  // w = 400 that is a 240 title on a 272 ribbon.
  t.maxWidth = w - 160;
  drawText(cr, title, w / 2, 51, t);
}

Surface feltTable() {
  const int w = 480, h = 800;
  return drawn(w, h, [&](cairo_t* cr) {
    Paint p = radial(w / 2.0, 380, 40, 620);
    // The middle stop lies at radius 40 + 0.6 x 580 = 388, so the table darkens slowly around the
    // cards and faster towards the corners.
    p.stop(0, hex(0x1f8a4a)).stop(0.6, hex(0x0f5a30)).stop(1, hex(0x062a16));
    cairo_set_source(cr, p.get());
    cairo_paint(cr);
    goldFrame(cr, 10, 10, w - 20, h - 20, 26, 5);
    roundedRect(cr, 20, 20, w - 40, h - 40, 20);
    setColor(cr, hex(0xf6c744, 0.35));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The dealer's card place (centred on 320, 250) and the deck's (about 125, 200).
    roundedRect(cr, 228, 123, 184, 254, 16);
    setColor(cr, hex(0xffffff, 0.18));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // This outline spans 44 to 206 by 90 to 314 and takes over the faint white and the width of 3
    // set for the dealer's place.
    roundedRect(cr, 44, 90, 162, 224, 14);
    cairo_stroke(cr);
    TextStyle t = goldTitle("ChunkFive Ex", 34);
    t.top = hex(0xfff4c0, 0.5);
    t.bottom = hex(0xf6c744, 0.5);
    t.outlineWidth = 0;
    // The fill is half transparent, so an outline or shadow would show through the letters. Both
    // are switched off to make the words look printed on the felt.
    t.shadow = hex(0, 0);
    drawText(cr, "DOUBLE OR NOTHING", w / 2.0, 402, t);
    for (int i = 0; i < 4; ++i) {
      const char* suits[4] = {"\u2665", "\u2660", "\u2666", "\u2663"};
      TextStyle s;
      s.font = "native.systemFont";
      s.size = 40;
      s.top = hex(0xffffff, 0.12);
      s.bottom = hex(0xffffff, 0.12);
      // The four suits stand at x 90, 190, 290 and 390, evenly spaced around the middle at 240.
      drawText(cr, suits[i], 90 + i * 100, 700, s);
    }
  });
}

Surface spinner() {
  return drawn(64, 64, [](cairo_t* cr) {
    for (int i = 0; i < 12; ++i) {
      // Subtracting a quarter turn puts dot 0 at the top, and with y pointing down the dots follow
      // clockwise.
      double a = i * 2 * M_PI / 12 - M_PI / 2;
      // Radii grow from 3 to 6.85. The largest dot reaches 24 + 6.85 = 30.85 from the centre, so
      // it stays inside the 64 square.
      cairo_arc(cr, 32 + 24 * std::cos(a), 32 + 24 * std::sin(a), 3 + i * 0.35, 0, 2 * M_PI);
      // Dividing by 11 and not 12 lets the last dot reach the full mix weight of 1.
      Rgb c = mix(hex(0x6a1b9a, 0.25), palette::gold, i / 11.0);
      setColor(cr, c);
      cairo_fill(cr);
    }
  });
}

Surface arrowButton(bool next) {
  return drawn(60, 60, [next](cairo_t* cr) {
    glossyDisc(cr, 30, 30, 29, palette::purple, false, palette::gold);
    cairo_save(cr);
    cairo_translate(cr, 30, 28);
    // The arrow is defined around the origin and points right, so flipping x is enough for the
    // back button. The gradient runs vertically and is not changed by the flip.
    if (!next) cairo_scale(cr, -1, 1);
    polygon(cr, {{-12, -14}, {12, 0}, {-12, 14}, {-6, 0}});
    Paint p = vertical(-14, 14, hex(0xffffff), palette::goldLight);
    fillStroke(cr, p.get(), hex(0x240638), 2.5);
    cairo_restore(cr);
  });
}

}  // namespace

// Draws, encodes and writes the pictures one after another and stops at the first failure.
// Pictures before the failed one have already gone to out by then, so a false result can leave
// part of the set behind.
bool makePictures(Output& out, std::string& error) {
  // draw is a function and not a finished Surface, so a picture is made only when its turn comes
  // in the loop. Functions without arguments go in directly; those that need a size or a flag are
  // wrapped in a lambda.
  struct Job {
    const char* file;
    std::function<Surface()> draw;
  };
  const std::vector<Job> jobs = {
      {"splash.png", splash},
      {"images/background.png", cabinet},
      {"images/new-adpopup.png", adPopup},
      {"images/tos/tos.png",
       [] {
         return drawn(440, 400, [](cairo_t* cr) {
           panel(cr, 440, 400, "TERMS OF SERVICE", 28);
           // Light band behind the "Terms of Service" link (y 420 on the screen).
           roundedRect(cr, 60, 228, 320, 44, 14);
           setColor(cr, hex(0xffffff, 0.1));
           cairo_fill(cr);
         });
       }},
      {"images/tos/agree.png",
       [] {
         return drawn(180, 56, [](cairo_t* cr) {
           glossyPanel(cr, 0, 0, 180, 56, 22, palette::green, false, palette::gold);
           TextStyle t = whiteLabel("ChunkFive Ex", 26);
           t.outline = hex(0x0d4a1c);
           t.outlineWidth = 4;
           drawText(cr, "I AGREE", 90, 26, t);
         });
       }},
      {"images/tos/close.png",
       [] {
         return drawn(48, 48, [](cairo_t* cr) {
           glossyDisc(cr, 24, 24, 24, palette::red, false, palette::gold);
           setColor(cr, hex(0xffffff));
           cairo_set_line_width(cr, 5);
           cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
           // The cross is centred on (24, 23), one unit above the middle of the disc. Two separate
           // lines share one path and one stroke.
           cairo_move_to(cr, 16, 15);
           cairo_line_to(cr, 32, 31);
           cairo_move_to(cr, 32, 15);
           cairo_line_to(cr, 16, 31);
           cairo_stroke(cr);
         });
       }},
      {"images/menu/bg.png",
       [] { return drawn(400, 470, [](cairo_t* cr) { panel(cr, 400, 470, "OPTIONS", 34); }); }},
      {"images/gamble/background.png", feltTable},
      {"images/loading.png", spinner},
      {"images/myprofile/back-button.png", [] { return arrowButton(false); }},
      {"images/myprofile/next-button.png", [] { return arrowButton(true); }},
      {"images/coins/coin.png",
       [] { return drawn(64, 64, [](cairo_t* cr) { drawCoin(cr, 32, 32, 30); }); }},
      {"images/coins/coinRain.png",
       [] {
         return drawn(128, 128, [](cairo_t* cr) {
           drawCoin(cr, 64, 60, 58, 0.82);
           // An outer radius of 16 against an inner one of 3 makes a thin sparkle with four points
           // on the upper right of the coin.
           star(cr, 96, 30, 16, 3, 4);
           setColor(cr, hex(0xffffff, 0.9));
           cairo_fill(cr);
         });
       }},
  };
  for (const Job& job : jobs) {
    std::string png = encodePng(job.draw());
    // An empty string counts as a failed encoding, and the test comes first so that no empty file
    // is written. Both kinds of failure give the same message with the file's name.
    if (png.empty() || !out.write(job.file, png)) {
      error = std::string("could not write ") + job.file;
      return false;
    }
  }
  return true;
}

}  // namespace dn7::tools

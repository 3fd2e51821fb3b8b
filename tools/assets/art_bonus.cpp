// The bonus games' sheets: gamble cards and buttons, the gift popup, the match board
// and the prize wheel.
#include <cmath>
#include <functional>

#include "art.h"

namespace dn7::tools {

namespace {

using Draw = std::function<void(cairo_t*)>;

// The suit glyphs come from the system face, which carries them.
const char* const kHeart = "\u2665";
const char* const kDiamond = "\u2666";
const char* const kSpade = "\u2660";
const char* const kClub = "\u2663";

// The gradient runs from a lighter tone at the top to a darker one at the bottom, both derived
// from the one colour given, so a caller picks a single ink.
void suitText(cairo_t* cr, const char* glyph, double cx, double cy, double size, Rgb color) {
  TextStyle t;
  t.font = "native.systemFont";
  t.size = size;
  t.top = lighter(color, 0.2);
  t.bottom = darker(color, 0.2);
  drawText(cr, glyph, cx, cy, t);
}

// Draws a card in layers from the back: paper, a faint inner frame, the rank and suit in two
// corners, and the large suit in the middle. The size and the outer outline match cardBack, so a
// face can take the place of a back without a shift; change both together.
Surface cardFace(const char* rank, const char* suit, Rgb color) {
  const int w = 176, h = 246;
  return drawn(w, h, [&](cairo_t* cr) {
    // The inset of 1.5 leaves room for the stroke, which is centred on the path: 2 units wide, it
    // covers 0.5 to 2.5 and is not cut at the edge of the picture.
    roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 14);
    Paint p = vertical(0, h, hex(0xffffff), hex(0xf1ece2));
    fillStroke(cr, p.get(), hex(0x8a8070), 2);
    roundedRect(cr, 9, 9, w - 18, h - 18, 9);
    setColor(cr, Rgb{color.r, color.g, color.b, 0.35});
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    TextStyle r;
    r.font = "ChunkFive Ex";
    r.size = 34;
    r.top = color;
    r.bottom = darker(color, 0.25);
    for (int corner = 0; corner < 2; ++corner) {
      cairo_save(cr);
      // The second corner uses the same coordinates under a half turn about the card's centre.
      // Moving the origin to (176, 246) and rotating by pi takes (28, 34) to (148, 212), upside
      // down as on a playing card. The save and restore around it keep the turn away from the
      // large suit drawn after the loop.
      if (corner == 1) {
        cairo_translate(cr, w, h);
        cairo_rotate(cr, M_PI);
      }
      drawText(cr, rank, 28, 34, r);
      suitText(cr, suit, 28, 66, 26, color);
      cairo_restore(cr);
    }
    suitText(cr, suit, w / 2.0, h / 2.0, 110, color);
  });
}

Surface cardBack() {
  const int w = 176, h = 246;
  return drawn(w, h, [&](cairo_t* cr) {
    roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 14);
    Paint p = vertical(0, h, hex(0xffffff), hex(0xece4d6));
    fillStroke(cr, p.get(), hex(0x8a8070), 2);
    roundedRect(cr, 10, 10, w - 20, h - 20, 9);
    {
      Paint q = vertical(10, h - 10, palette::red, palette::redDeep);
      fillStroke(cr, q.get(), palette::gold, 3);
    }
    // A lattice of small diamonds.
    cairo_save(cr);
    // The diamonds start at x 0 and y 0 and reach 6 units beyond their centres, so without this
    // clip they would spill over the gold frame and the white border. The restore after the loop
    // lifts it again.
    roundedRect(cr, 14, 14, w - 28, h - 28, 6);
    cairo_clip(cr);
    // Rows are 20 apart and odd rows start 10 further right: row y 0 has centres at x 0, 20, 40,
    // row y 20 at 10, 30, 50. The diamonds are 12 wide, which leaves 8 between neighbours in a
    // row.
    for (int y = 0; y < h; y += 20)
      for (int x = (y / 20) % 2 ? 10 : 0; x < w; x += 20) {
        polygon(cr, {{x + 0.0, y - 6.0}, {x + 6.0, y + 0.0}, {x + 0.0, y + 6.0}, {x - 6.0, y + 0.0}});
        setColor(cr, hex(0xffd0d0, 0.22));
        cairo_fill(cr);
      }
    cairo_restore(cr);
    cairo_arc(cr, w / 2.0, h / 2.0, 46, 0, 2 * M_PI);
    Paint e = radial(w / 2.0, h / 2.0, 4, 46);
    e.stop(0, palette::purple).stop(1, palette::purpleDeep);
    fillStroke(cr, e.get(), palette::gold, 4);
    drawSeven(cr, w / 2.0, h / 2.0 + 2, 40);
  });
}

// Builds the normal and the pressed picture of a button from the same measures, so that swapping
// them moves nothing but the lettering: pressed, it sits 1.5 lower and its top colour turns grey.
// An empty glyphs string centres the text and leaves glyphColor unused.
Surface pillButton(int w, int h, Rgb base, bool pressed, const std::string& text,
                   const std::string& glyphs, Rgb glyphColor) {
  return drawn(w, h, [&](cairo_t* cr) {
    glossyPanel(cr, 0, 0, w, h, h * 0.4, base, pressed, palette::gold);
    double cy = (h - 3.5) / 2.0 + (pressed ? 1.5 : 0);
    TextStyle t = whiteLabel("ChunkFive Ex", h * 0.42);
    // With glyphs the text gives up room on the left. At w 164 it is centred at 106 and at most 84
    // wide, so it stays within 64 to 148, clear of the glyphs centred at 32. Without them it is
    // centred at 82 and may be 140 wide.
    t.maxWidth = glyphs.empty() ? w - 24 : w - 80;
    if (pressed) t.top = hex(0xd8d8d8);
    drawText(cr, text, glyphs.empty() ? w / 2.0 : w / 2.0 + 24, cy, t);
    if (!glyphs.empty()) {
      TextStyle g;
      g.font = "native.systemFont";
      g.size = h * 0.34;
      g.top = glyphColor;
      g.bottom = darker(glyphColor, 0.2);
      // The white outline separates the suits from the face: red suits stand on a red button and
      // near-black ones on a dark grey button.
      g.outline = hex(0xffffff);
      g.outlineWidth = 2;
      drawText(cr, glyphs, 32, cy, g);
    }
  });
}

// A dialog panel: gold rim, purple face, a red ribbon header.
void dialog(cairo_t* cr, double w, double h, const std::string& title) {
  // The shadow is painted first and ends 4 units below the gold shape that covers the rest of it:
  // for h 260 the shadow reaches y 256, the gold y 252.
  roundedRect(cr, 4, 10, w - 8, h - 14, 24);
  setColor(cr, hex(0x12031f, 0.5));
  cairo_fill(cr);
  roundedRect(cr, 2, 6, w - 6, h - 14, 24);
  {
    Paint p = vertical(6, h, palette::goldLight, palette::goldDeep);
    cairo_set_source(cr, p.get());
    cairo_fill(cr);
  }
  // Inset by 7 units on all four sides of the gold shape, which is what leaves a rim of even
  // width. Both rectangles must change together to keep it even.
  roundedRect(cr, 9, 13, w - 20, h - 28, 18);
  {
    Paint p = vertical(13, h - 15, palette::violet, palette::purpleDeep);
    cairo_set_source(cr, p.get());
    cairo_fill(cr);
  }
  roundedRect(cr, 30, 16, w - 62, 50, 14);
  {
    Paint p = vertical(16, 66, lighter(palette::red, 0.2), palette::redDeep);
    fillStroke(cr, p.get(), palette::gold, 3);
  }
  // The ribbon covers y 16 to 66, so the title at 41 is in its middle. The limit of w - 90 keeps a
  // long title inside the ribbon, which is w - 62 wide.
  TextStyle t = goldTitle("ChunkFive Ex", 30);
  t.maxWidth = w - 90;
  drawText(cr, title, w / 2, 41, t);
}

Surface giftBox(Rgb color, Rgb ribbonColor) {
  return drawn(60, 60, [&](cairo_t* cr) {
    // Box and lid.
    roundedRect(cr, 6, 24, 48, 33, 4);
    Paint p = vertical(24, 57, lighter(color, 0.25), darker(color, 0.35));
    fillStroke(cr, p.get(), darker(color, 0.6), 2);
    // The lid is painted over the top of the box and stands out 3 units on either side: x 3 to 57
    // against 6 to 54.
    roundedRect(cr, 3, 17, 54, 11, 3);
    Paint l = vertical(17, 28, lighter(color, 0.4), darker(color, 0.15));
    fillStroke(cr, l.get(), darker(color, 0.6), 2);
    // Ribbon and bow.
    cairo_rectangle(cr, 26, 17, 8, 40);
    Paint r = vertical(17, 57, lighter(ribbonColor, 0.4), darker(ribbonColor, 0.2));
    cairo_set_source(cr, r.get());
    cairo_fill(cr);
    // The two loops of the bow are centred at x 21 and 39.
    for (int side = -1; side <= 1; side += 2) {
      cairo_save(cr);
      cairo_translate(cr, 30 + side * 9, 11);
      cairo_scale(cr, 10, 7);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      // Restored before the stroke on purpose. The scale has already turned the unit circle into
      // an ellipse 20 wide and 14 high, and cairo keeps the path across a restore; stroking under
      // the scale would stretch the pen and make the outline uneven.
      cairo_restore(cr);
      fillStroke(cr, r.get(), darker(ribbonColor, 0.5), 1.5);
    }
    // The knot comes last because it hides the place where the two loops overlap, x 29 to 31.
    cairo_arc(cr, 30, 14, 4.5, 0, 2 * M_PI);
    fillStroke(cr, r.get(), darker(ribbonColor, 0.5), 1.5);
  });
}

Surface coinPile() {
  return drawn(80, 80, [](cairo_t* cr) {
    // Stacked from the bottom up, since later coins cover earlier ones: this pile has centres at y
    // 64, 56, 48 and 40, the next one at 66, 58 and 50. The larger upright coin is drawn last, in
    // front of both.
    for (int i = 0; i < 4; ++i) drawCoin(cr, 24, 64 - i * 8, 18, 0.45);
    for (int i = 0; i < 3; ++i) drawCoin(cr, 54, 66 - i * 8, 18, 0.45);
    drawCoin(cr, 40, 26, 22, 1.0);
  });
}

Surface doubleBadge() {
  return drawn(80, 80, [](cairo_t* cr) {
    star(cr, 40, 40, 38, 30, 16);
    Paint p = radial(40, 40, 4, 38);
    p.stop(0, palette::goldLight).stop(1, palette::orange);
    fillStroke(cr, p.get(), hex(0x7a3a00), 2);
    cairo_arc(cr, 40, 40, 26, 0, 2 * M_PI);
    // The gradient is centred 4 left of and 6 above the disc's centre, so the light seems to fall
    // from the upper left.
    Paint q = radial(36, 34, 2, 28);
    q.stop(0, hex(0xff6a5a)).stop(1, palette::redDeep);
    fillStroke(cr, q.get(), palette::gold, 3);
    TextStyle t = goldTitle("ChunkFive Ex", 26);
    t.outlineWidth = 3;
    drawText(cr, "2X", 40, 40, t);
  });
}

Surface jackpotBadge() {
  return drawn(80, 80, [](cairo_t* cr) {
    star(cr, 40, 40, 38, 18, 5);
    Paint p = radial(40, 40, 4, 38);
    p.stop(0, palette::goldLight).stop(1, palette::goldDeep);
    fillStroke(cr, p.get(), hex(0x5a2a00), 2.5);
    // The word is white on a gold star, so it needs the dark red outline to stay readable.
    TextStyle t = whiteLabel("ChunkFive Ex", 13);
    t.outline = palette::redDeep;
    t.outlineWidth = 3;
    drawText(cr, "JACKPOT", 40, 44, t);
  });
}

}  // namespace

std::optional<PackedSheet> makeGamble(Output& out, std::string& error) {
  SheetBuilder sheet("gamble", "images/gamble/gamble", 182, 1725);
  // The ink of the card suits and of the button glyphs. The red button's face takes palette::red
  // instead, so changing one does not change the other.
  const Rgb red = hex(0xd0142c), black = hex(0x1a1a22);
  sheet.add("black1", cardFace("A", kSpade, black));
  sheet.add("black2", cardFace("K", kClub, black));
  sheet.add("blackdefault", pillButton(164, 78, hex(0x33303c), false, "BLACK",
                                       std::string(kSpade) + kClub, hex(0x101010)));
  sheet.add("blackpress", pillButton(164, 78, hex(0x33303c), true, "BLACK",
                                     std::string(kSpade) + kClub, hex(0x101010)));
  sheet.add("cardback", cardBack());
  sheet.add("red1", cardFace("A", kHeart, red));
  sheet.add("red2", cardFace("K", kDiamond, red));
  sheet.add("reddefault", pillButton(164, 78, palette::red, false, "RED",
                                     std::string(kHeart) + kDiamond, red));
  sheet.add("redpress", pillButton(164, 78, palette::red, true, "RED",
                                   std::string(kHeart) + kDiamond, red));
  // No glyphs are passed, so these labels are centred and the empty colour is never drawn. They
  // are 80 high where the red and black buttons are 78.
  sheet.add("takedefault", pillButton(164, 80, palette::green, false, "TAKE WIN", "", {}));
  sheet.add("takepress", pillButton(164, 80, palette::green, true, "TAKE WIN", "", {}));
  return sheet.write(out, error);
}

std::optional<PackedSheet> makeGiftPopup(Output& out, std::string& error) {
  // The layout is set by hand: the two dialogs side by side at x 0 and 392, the gifts in a column
  // at 784, the three prize icons in a column at 846. Neighbours keep 2 units between them, so a
  // picture that grows needs the positions after it moved as well.
  SheetBuilder sheet("giftPopup", "images/giftPopup/giftPopup", 981, 260);
  sheet.add("coins", coinPile(), false, std::pair{846, 0});
  sheet.add("doublemoney", doubleBadge(), false, std::pair{846, 82});
  const Rgb boxes[4] = {palette::red, palette::blue, palette::green, palette::violet};
  const Rgb ribbons[4] = {palette::gold, palette::gold, hex(0xff5fa0), palette::gold};
  // Colour and ribbon go by the same index, while the names count from 1: index 2 is gift3, green
  // with a pink ribbon, at y 124. The last one ends at y 246, inside the height of 260.
  for (int i = 0; i < 4; ++i)
    sheet.add("gift" + std::to_string(i + 1), giftBox(boxes[i], ribbons[i]), false,
              std::pair{784, i * 62});
  // The closed dialog: the four gifts stand on the light band (y 115 to 175).
  sheet.add("giftbg", drawn(390, 260, [](cairo_t* cr) {
              dialog(cr, 390, 260, "FREE GIFT!");
              roundedRect(cr, 22, 92, 346, 104, 16);
              setColor(cr, hex(0xffffff, 0.14));
              cairo_fill(cr);
              TextStyle t = whiteLabel("Arial Rounded MT Bold", 19);
              drawText(cr, "Tap a gift to open it!", 195, 220, t);
            }),
            false, std::pair{0, 0});
  // The opened dialog: a cream card for the prize icon and the black texts.
  sheet.add("giftselectedbg", drawn(390, 260, [](cairo_t* cr) {
              dialog(cr, 390, 260, "YOUR GIFT!");
              // The card starts at y 80, below the ribbon that ends at 66, and stops at 214. That
              // leaves the strip down to 245, where the purple face ends, for the line of text at
              // 232.
              roundedRect(cr, 18, 80, 354, 134, 14);
              Paint p = vertical(80, 214, hex(0xfffdf4), hex(0xf4e6c4));
              fillStroke(cr, p.get(), palette::gold, 2.5);
              TextStyle t = whiteLabel("Arial Rounded MT Bold", 16);
              drawText(cr, "Tap to collect", 195, 232, t);
            }),
            false, std::pair{392, 0});
  sheet.add("jackpot", jackpotBadge(), false, std::pair{846, 164});
  return sheet.write(out, error);
}

std::optional<PackedSheet> makeMatch(Output& out, std::string& error) {
  SheetBuilder sheet("match", "images/match/match", 482, 608);
  // The board stands centred on the screen with its top at y 150, so the box centres
  // (60 + 90 column, 265 + 90 row) fall on (60 + 90 c, 115 + 90 r) in its own units.
  sheet.add("board", drawn(480, 440, [](cairo_t* cr) {
              roundedRect(cr, 1, 1, 478, 438, 26);
              Paint rim = vertical(0, 440, palette::goldLight, palette::goldDeep);
              cairo_set_source(cr, rim.get());
              cairo_fill(cr);
              roundedRect(cr, 8, 8, 464, 424, 20);
              Paint face = vertical(8, 432, palette::violet, palette::purpleDeep);
              cairo_set_source(cr, face.get());
              cairo_fill(cr);
              // Twenty recesses of 82 units on a pitch of 90, so 8 units of the face show between
              // them. The first is centred at (60, 115), the last at (420, 385); its edge at y 426
              // is still inside the face, which ends at 432.
              for (int c = 0; c < 5; ++c)
                for (int r = 0; r < 4; ++r) {
                  double x = 60 + 90 * c, y = 115 + 90 * r;
                  roundedRect(cr, x - 41, y - 41, 82, 82, 12);
                  setColor(cr, hex(0x12031f, 0.35));
                  cairo_fill(cr);
                }
            }),
            false, std::pair{0, 0});
  // Narrow enough to stand between the two totals beside it (x 100 and 365).
  sheet.add("collect", drawn(150, 56, [](cairo_t* cr) {
              glossyPanel(cr, 0, 0, 150, 56, 22, palette::green, false, palette::gold);
              TextStyle t = whiteLabel("ChunkFive Ex", 25);
              t.outline = hex(0x0d4a1c);
              t.outlineWidth = 4;
              t.maxWidth = 130;
              drawText(cr, "COLLECT", 75, 26, t);
            }),
            false, std::pair{184, 504});
  sheet.add("cover", drawn(90, 90, [](cairo_t* cr) {
              // The panel is 86 units wide in a picture of 90, so a cover centred on a box hides
              // the 82 unit recess with 2 to spare on each side.
              glossyPanel(cr, 2, 2, 86, 86, 16, palette::blue, false, palette::gold);
              TextStyle t = goldTitle("ChunkFive Ex", 50);
              t.outlineWidth = 5;
              drawText(cr, "?", 45, 43, t);
            }),
            false, std::pair{0, 504});
  sheet.add("prizeBg", drawn(90, 90, [](cairo_t* cr) {
              // The same outline as the cover's panel, so one can replace the other in place. The
              // inner shape is inset by 5, which leaves the gold rim.
              roundedRect(cr, 2, 2, 86, 86, 16);
              Paint rim = vertical(2, 88, palette::goldLight, palette::goldDeep);
              cairo_set_source(cr, rim.get());
              cairo_fill(cr);
              roundedRect(cr, 7, 7, 76, 76, 12);
              Paint p = radial(45, 40, 4, 56);
              p.stop(0, hex(0x5a3aa8)).stop(1, hex(0x1c0a40));
              cairo_set_source(cr, p.get());
              cairo_fill(cr);
            }),
            false, std::pair{92, 504});
  sheet.add("top", drawn(480, 60, [](cairo_t* cr) {
              roundedRect(cr, 1, 1, 478, 58, 20);
              Paint p = vertical(0, 60, lighter(palette::red, 0.2), palette::redDeep);
              fillStroke(cr, p.get(), palette::gold, 4);
              TextStyle t = goldTitle("ChunkFive Ex", 32);
              drawText(cr, "MATCH 3 TO WIN!", 240, 30, t);
              // One coin at either end of the banner, at x 40 and 440.
              for (int side = -1; side <= 1; side += 2) drawCoin(cr, 240 + side * 200, 30, 16);
            }),
            false, std::pair{0, 442});
  return sheet.write(out, error);
}

std::optional<PackedSheet> makeWheel(Output& out, std::string& error) {
  SheetBuilder sheet("wheel", "images/wheel/wheel", 576, 495);
  // The order matters twice: entry k is written on sector k of the wheel, clockwise from three
  // o'clock, and entry i on the sign named v followed by i. As both read this array, reordering it
  // keeps them in step.
  const int prizes[7] = {180, 45, 225, 72, 135, 300, 90};
  // Five slots for each of the seven sectors. Another number of prizes also means changing this,
  // the sector colours and the loops that count to 7.
  const int slots = 35;
  // About 10.29 degrees. Angles grow clockwise, because y points down in cairo's default space.
  const double slotStep = 2 * M_PI / slots;
  const double firstSlot = M_PI / 100;  // slot 0, just clockwise of three o'clock
  auto bulb = [](int level) {
    return drawn(22, 22, [level](cairo_t* cr) {
      // Level 1 is the unlit bulb (and the tail of the trail), 5 the leading one.
      double t = (level - 1) / 4.0;
      // Level 1 has its own brown, which also keeps the mix from going below 0: levels 2 to 5 give
      // 0, 1/3, 2/3 and 1, from orange to yellow.
      Rgb glass = level == 1 ? hex(0x7a4a10) : mix(hex(0xff7a00), hex(0xffee30), (level - 2) / 3.0);
      if (level > 1) {
        // The glow fades to nothing at radius 11, exactly half the picture, so it shows no cut
        // edge. Its strength at the centre grows from 0.625 at level 2 to 1 at level 5.
        Paint g = radial(11, 11, 2, 11);
        g.stop(0, Rgb{1, 0.95, 0.4, 0.5 + 0.5 * t}).stop(1, Rgb{1, 0.75, 0.1, 0});
        cairo_arc(cr, 11, 11, 11, 0, 2 * M_PI);
        cairo_set_source(cr, g.get());
        cairo_fill(cr);
      }
      // The glass has the same place and radius at every level, so a bulb changes its light
      // without seeming to move.
      cairo_arc(cr, 11, 11, 7.5, 0, 2 * M_PI);
      Paint p = radial(9, 9, 0.5, 8);
      p.stop(0, lighter(glass, 0.6)).stop(1, darker(glass, 0.2));
      fillStroke(cr, p.get(), hex(0x3a1a00), 1.2);
      cairo_arc(cr, 8.5, 8.5, 2, 0, 2 * M_PI);
      setColor(cr, hex(0xffffff, 0.5 + 0.4 * t));
      cairo_fill(cr);
    });
  };
  sheet.add("arrow", drawn(24, 40, [](cairo_t* cr) {
              // Points up; the wheel turns it to point out at the leading bulb.
              polygon(cr, {{12, 1}, {23, 20}, {16, 20}, {16, 39}, {8, 39}, {8, 20}, {1, 20}});
              Paint p = vertical(0, 40, palette::goldLight, palette::orange);
              fillStroke(cr, p.get(), palette::redDeep, 2);
            }),
            false, std::pair{462, 126});
  // The wheel art. It is shown centred on the screen, so the bulb ring's centre
  // (309.5, 409.5) lies at (299.5, 179.5) in its own units.
  sheet.add("back", drawn(460, 340, [&](cairo_t* cr) {
              roundedRect(cr, 1, 1, 458, 338, 30);
              Paint rim = vertical(0, 340, palette::goldLight, palette::goldDeep);
              cairo_set_source(cr, rim.get());
              cairo_fill(cr);
              roundedRect(cr, 7, 7, 446, 326, 25);
              Paint face = vertical(7, 333, palette::purple, palette::night);
              cairo_set_source(cr, face.get());
              cairo_fill(cr);
              // Left panel behind the start button and its label.
              roundedRect(cr, 16, 24, 150, 292, 18);
              Paint panel = vertical(24, 316, hex(0x12031f, 0.7), hex(0x12031f, 0.35));
              fillStroke(cr, panel.get(), hex(0xf6c744, 0.6), 2);
              // The rim's radius of 139.5 takes it left to x 160, 6 units over the panel's edge at
              // 166. The panel is therefore drawn first and the wheel on top of it.
              const double cx = 299.5, cy = 179.5, ring = 128.5;
              // Outer rim carrying the bulbs.
              cairo_arc(cr, cx, cy, ring + 11, 0, 2 * M_PI);
              // The gradient spans radius 116.5 to 139.5, so its brightest red lies at 128,
              // practically under the bulb circle at 128.5.
              Paint r = radial(cx, cy, ring - 12, ring + 11);
              r.stop(0, palette::redDeep).stop(0.5, palette::red).stop(1, palette::redDeep);
              fillStroke(cr, r.get(), palette::gold, 3);
              // Sectors: sector k covers slots 5(k-1) to 5k-1.
              const double start = firstSlot - slotStep / 2;
              const Rgb colors[7] = {hex(0xe8262f), hex(0x7b2fd0), hex(0xff8a1f), hex(0x1f78e0),
                                     hex(0x22a84a), hex(0xd8207a), hex(0xf0b020)};
              const double disc = ring - 13;
              for (int k = 0; k < 7; ++k) {
                double a0 = start + k * 5 * slotStep, a1 = a0 + 5 * slotStep;
                // Starting at the centre makes cairo_arc add the first straight side, and closing
                // the path adds the second. The seventh wedge ends where the first began, as 7
                // times 5 steps are a full turn.
                cairo_move_to(cr, cx, cy);
                cairo_arc(cr, cx, cy, disc, a0, a1);
                cairo_close_path(cr);
                Paint p = radial(cx, cy, 10, disc);
                p.stop(0, lighter(colors[k], 0.35)).stop(1, darker(colors[k], 0.15));
                fillStroke(cr, p.get(), palette::gold, 2.5);
              }
              // A second pass, so that no wedge or gold edge drawn later can cover a number.
              for (int k = 0; k < 7; ++k) {
                // The middle of a sector is also the angle of its third bulb: for k 0 about 22.4
                // degrees, which is slot 2.
                double mid = start + (k + 0.5) * 5 * slotStep;
                cairo_save(cr);
                cairo_translate(cr, cx, cy);
                cairo_rotate(cr, mid);
                // Along the radius, turned over on the left half so it never reads
                // upside down; kept inside the arrow, which stands 30 units in from
                // the bulbs.
                double c = std::cos(mid);
                // Moving to the text's own centre, turning by pi and moving back flips the number
                // on the spot; a plain rotation would throw it to the opposite side of the hub.
                // This applies to k 2, 3 and 4, with middles at about 125, 177 and 228 degrees.
                if (c < 0) {
                  cairo_translate(cr, disc * 0.52, 0);
                  cairo_rotate(cr, M_PI);
                  cairo_translate(cr, -disc * 0.52, 0);
                }
                TextStyle t = whiteLabel("BebasNeue", 32);
                t.bottom = palette::goldLight;
                t.outlineWidth = 4.5;
                drawText(cr, std::to_string(prizes[k]), disc * 0.52, 0, t);
                cairo_restore(cr);
              }
              // Bulb sockets on the 35 slots.
              for (int v = 0; v < slots; ++v) {
                double a = firstSlot + v * slotStep;
                // Slot 0 comes out at about (427.9, 183.5). The radius of 8.5 is one more than the
                // bulb's glass, so a thin dark ring stays visible around a bulb placed there.
                cairo_arc(cr, cx + ring * std::cos(a), cy + ring * std::sin(a), 8.5, 0, 2 * M_PI);
                setColor(cr, hex(0x2a0008));
                cairo_fill(cr);
              }
              // Hub.
              cairo_arc(cr, cx, cy, 26, 0, 2 * M_PI);
              Paint hub = radial(cx - 6, cy - 6, 2, 28);
              hub.stop(0, palette::goldLight).stop(1, palette::goldDeep);
              fillStroke(cr, hub.get(), hex(0x5a2a00), 2.5);
              drawGem(cr, cx, cy + 1, 30, 26, hex(0xff3d2e));
            }),
            false, std::pair{0, 0});
  // Five bulbs of 22 units on a pitch of 23: the last begins at x 554 and ends at 576, the full
  // width given for the sheet, so a sixth would not fit in this row.
  for (int level = 1; level <= 5; ++level)
    sheet.add("bulb" + std::to_string(level), bulb(level), false,
              std::pair{462 + 23 * (level - 1), 102});
  // Small enough to sit in the three empty lines of the label around it.
  sheet.add("button", drawn(84, 84, [](cairo_t* cr) {
              glossyDisc(cr, 42, 42, 41, palette::red, false, palette::gold);
              TextStyle t = whiteLabel("ChunkFive Ex", 22);
              t.outline = palette::redDeep;
              t.outlineWidth = 4;
              drawText(cr, "SPIN", 42, 40, t);
            }),
            false, std::pair{462, 0});
  // Both labels come from the same drawing and size, so one can be exchanged for the other in
  // place.
  auto label = [](const std::string& text) {
    return drawn(280, 60, [text](cairo_t* cr) {
      roundedRect(cr, 2, 2, 276, 56, 18);
      Paint p = vertical(2, 58, lighter(palette::red, 0.2), palette::redDeep);
      fillStroke(cr, p.get(), palette::gold, 4);
      drawText(cr, text, 140, 30, goldTitle("ChunkFive Ex", 30));
    });
  };
  sheet.add("label1", label("BONUS WHEEL"), false, std::pair{0, 342});
  sheet.add("label2", label("YOU WON!"), false, std::pair{282, 342});
  // The signs are 76 wide and 78 apart, so v6 covers x 468 to 544.
  for (int i = 0; i < 7; ++i)
    sheet.add("v" + std::to_string(i), drawn(76, 40, [&](cairo_t* cr) {
                roundedRect(cr, 1.5, 1.5, 73, 37, 10);
                Paint p = vertical(0, 40, palette::violet, palette::purpleDeep);
                fillStroke(cr, p.get(), palette::gold, 2.5);
                drawText(cr, std::to_string(prizes[i]), 38, 20, goldTitle("BebasNeue", 30));
              }),
              false, std::pair{78 * i, 404});
  return sheet.write(out, error);
}

}  // namespace dn7::tools

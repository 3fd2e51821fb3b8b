// The options menu's controls and the 111 profile avatars.
#include <cmath>
#include <functional>

#include "art.h"

namespace dn7::tools {

namespace {

// makeMenu calls this twice for each label, once per state. Only the pill's colour, its word and
// the knob depend on the state, so the on and off pictures otherwise match exactly.
Surface toggle(const std::string& label, bool on) {
  const int w = 236, h = 48;
  return drawn(w, h, [&](cairo_t* cr) {
    roundedRect(cr, 1, 1, w - 2, h - 2, 16);
    Paint p = vertical(0, h, hex(0x4a1578), hex(0x220640));
    fillStroke(cr, p.get(), hex(0xf6c744, 0.8), 2);
    TextStyle t = whiteLabel("Arial Rounded MT Bold", 19);
    // The text is centred on x 80, so a width of 130 keeps it between 15 and 145, clear of the
    // switch that starts at 158.
    t.maxWidth = 130;
    drawText(cr, label, 80, h / 2.0, t);
    // The switch: a pill with its knob on the side of the state.
    const double sx = 158, sy = 10, sw = 68, sh = 28;
    roundedRect(cr, sx, sy, sw, sh, sh / 2);
    Rgb c = on ? palette::green : hex(0x6d6676);
    Paint q = vertical(sy, sy + sh, darker(c, 0.25), lighter(c, 0.15));
    fillStroke(cr, q.get(), hex(0x12031f), 2);
    TextStyle s = whiteLabel("Arial Rounded MT Bold", 12);
    s.outlineWidth = 2;
    // Word and knob take opposite ends of the pill. On puts the word at x 180 and the knob at 212;
    // off puts them at 202 and 172.
    drawText(cr, on ? "ON" : "OFF", on ? sx + 22 : sx + sw - 24, sy + sh / 2, s);
    double kx = on ? sx + sw - sh / 2 : sx + sh / 2;
    glossyDisc(cr, kx, sy + sh / 2, sh / 2 + 1, hex(0xf2f2f2), false, palette::gold);
  });
}

// ---------------------------------------------------------------------------
// Avatars: avatar n (1 to 110) is a character kind (n - 1) / 10 on background colour
// (n - 1) % 10, so no two are alike; skin, eyes and mouth vary as well.

const Rgb kBackgrounds[10] = {hex(0xe8262f), hex(0xff8a1f), hex(0xf0c020), hex(0x22a84a),
                              hex(0x18a8b8), hex(0x1f6fe0), hex(0x6a3ad0), hex(0xb03ac8),
                              hex(0xe0407a), hex(0x6d4c3a)};
// drawCharacter indexes this with a literal % 5, so the length and that modulus must change
// together. The same goes for kHair and its % 4.
const Rgb kSkins[5] = {hex(0xffdcb8), hex(0xf1c27d), hex(0xd49a6a), hex(0xa8734a),
                       hex(0x7a4e2e)};
const Rgb kHair[4] = {hex(0x2b1b10), hex(0x7a3e12), hex(0xe8c060), hex(0xb02a1a)};

// Any style other than 0 or 1 gives sunglasses. The colour, line width and cap set here stay set
// in cr afterwards, so a caller that draws next has to choose its own.
void eyes(cairo_t* cr, double cx, double cy, int style) {
  setColor(cr, hex(0x1a1020));
  if (style == 0) {
    cairo_arc(cr, cx - 11, cy, 3.6, 0, 2 * M_PI);
    // Cairo joins this arc to the first with a line. Both circles start and end at height cy, so
    // the joining line encloses no area and one fill gives two clean discs.
    cairo_arc(cr, cx + 11, cy, 3.6, 0, 2 * M_PI);
    cairo_fill(cr);
  } else if (style == 1) {
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // With y pointing down, angles from 1.1 to 1.9 pi trace the upper part of the circle, an
    // arched closed eye. Each eye is stroked by itself, because a shared path would show the line
    // that joins them.
    cairo_arc(cr, cx - 11, cy + 2, 4.5, M_PI * 1.1, M_PI * 1.9);
    cairo_stroke(cr);
    cairo_arc(cr, cx + 11, cy + 2, 4.5, M_PI * 1.1, M_PI * 1.9);
    cairo_stroke(cr);
  } else {
    // Sunglasses.
    roundedRect(cr, cx - 20, cy - 5, 17, 11, 4);
    roundedRect(cr, cx + 3, cy - 5, 17, 11, 4);
    cairo_fill(cr);
    cairo_set_line_width(cr, 2.5);
    // The lenses stop at cx - 3 and start again at cx + 3, so this bridge overlaps each by one
    // unit.
    cairo_move_to(cr, cx - 4, cy - 2);
    cairo_line_to(cr, cx + 4, cy - 2);
    cairo_stroke(cr);
    setColor(cr, hex(0xffffff, 0.6));
    cairo_rectangle(cr, cx - 17, cy - 3, 5, 2);
    cairo_rectangle(cr, cx + 6, cy - 3, 5, 2);
    cairo_fill(cr);
  }
}

void mouth(cairo_t* cr, double cx, double cy, int style) {
  setColor(cr, hex(0x5a1020));
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  if (style == 0) {
    // Angles from 0.2 to 0.8 pi are the lower part of the circle, which makes a smile. Its lowest
    // point is cy + 5.
    cairo_arc(cr, cx, cy - 4, 9, M_PI * 0.2, M_PI * 0.8);
    cairo_stroke(cr);
  } else if (style == 1) {
    cairo_move_to(cr, cx - 10, cy);
    cairo_curve_to(cr, cx - 5, cy + 10, cx + 5, cy + 10, cx + 10, cy);
    cairo_close_path(cr);
    // The path has to survive the fill, since the stroke below uses it again to round off the
    // corners.
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
  } else {
    cairo_arc(cr, cx, cy + 1, 4.5, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

void head(cairo_t* cr, double cx, double cy, double r, Rgb skin) {
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  // The light spot lies up and to the left by 0.3 r. For r = 22 that is 6.6 units each way, with
  // the shading running from radius 2.2 out to 28.6.
  Paint p = radial(cx - r * 0.3, cy - r * 0.3, r * 0.1, r * 1.3);
  p.stop(0, lighter(skin, 0.25)).stop(1, darker(skin, 0.2));
  fillStroke(cr, p.get(), darker(skin, 0.55), 2);
}

void body(cairo_t* cr, double cx, double top, Rgb color) {
  cairo_save(cr);
  cairo_translate(cr, cx, top + 30);
  cairo_scale(cr, 34, 28);
  // This is the upper half of a unit circle, stretched to 34 x 28. The dome peaks at top + 2 and
  // its base lies at top + 30.
  cairo_arc(cr, 0, 0, 1, M_PI, 2 * M_PI);
  // Restoring drops the scale but keeps the path, so the outline below has an even width instead
  // of a stretched one.
  cairo_restore(cr);
  cairo_close_path(cr);
  Paint p = vertical(top, top + 30, lighter(color, 0.2), darker(color, 0.3));
  fillStroke(cr, p.get(), darker(color, 0.6), 2);
}

// (cx, cy) is the middle of the face, and the parts are painted from back to front. Kinds 0 to 5
// share person; the others build their own bodies or heads. Cats, bears and robots do not use
// mouthStyle.
void drawCharacter(cairo_t* cr, int kind, int n, double cx, double cy) {
  // 7 shares no factor with 5, nor 3 with 4, so consecutive avatars step through every skin and
  // hair colour. Avatars 1, 2 and 3 get skins 2, 4 and 1.
  const Rgb skin = kSkins[(n * 7) % 5];
  const Rgb hair = kHair[(n * 3) % 4];
  // Integer division holds a style for several avatars: eyes change every three and mouths every
  // two. Avatar 7 has eyes (7 / 3) % 3 = 2 and mouth (7 / 2) % 3 = 0.
  const int eyeStyle = (n / 3) % 3, mouthStyle = (n / 2) % 3;
  // Avatar 1 gets shirt 8 on background 0. When n ends in 2 or 7 both indices are equal, and the
  // shading and outline set the shirt off from the background.
  const Rgb shirt = kBackgrounds[(n * 3 + 5) % 10];
  // onTop runs last, so hair and hats cover the head. Anything that belongs behind the person must
  // be drawn before this call.
  auto person = [&](const std::function<void()>& onTop) {
    body(cr, cx, cy + 14, darker(shirt, 0.1));
    head(cr, cx, cy - 2, 22, skin);
    eyes(cr, cx, cy - 4, eyeStyle);
    mouth(cr, cx, cy + 8, mouthStyle);
    onTop();
  };
  // The cap has radius 23, one more than the head. A larger depth trims both ends of the arc and
  // lifts the flat lower edge: 0.05 puts it at about cy - 5.6, 0.12 at about cy - 10.5.
  auto hairCap = [&](double depth) {
    cairo_arc(cr, cx, cy - 2, 23, M_PI * (1 + depth), M_PI * (2 - depth));
    cairo_close_path(cr);
    Paint p = vertical(cy - 26, cy, lighter(hair, 0.2), darker(hair, 0.2));
    fillStroke(cr, p.get(), darker(hair, 0.5), 2);
  };
  switch (kind) {
    case 0:  // short hair
      person([&] { hairCap(0.05); });
      break;
    case 1:  // long hair, drawn behind and over the head
      // The block is 50 wide and the head 44, so 3 units of hair show on either side at the widest
      // point. The body, painted later, covers part of the lower end.
      cairo_rectangle(cr, cx - 25, cy - 10, 50, 34);
      setColor(cr, hair);
      cairo_fill(cr);
      person([&] { hairCap(0.0); });
      break;
    case 2:  // spiky hair
      person([&] {
        for (int i = 0; i < 5; ++i) {
          double x = cx - 20 + i * 10;
          // Spikes are 14 wide but 10 apart, so they overlap. i % 2 makes the second and fourth 5
          // units shorter, and hairCap afterwards ties them together at the root.
          polygon(cr, {{x - 7, cy - 14}, {x, cy - 34 + (i % 2) * 5}, {x + 7, cy - 14}});
          setColor(cr, hair);
          cairo_fill(cr);
        }
        hairCap(0.12);
      });
      break;
    case 3:  // cap
      person([&] {
        cairo_arc(cr, cx, cy - 8, 23, M_PI, 2 * M_PI);
        cairo_close_path(cr);
        Paint p = vertical(cy - 31, cy - 8, lighter(shirt, 0.3), darker(shirt, 0.3));
        fillStroke(cr, p.get(), darker(shirt, 0.6), 2);
        // The peak runs from cx - 4 to cx + 30, 7 units past the dome, so the cap faces right.
        roundedRect(cr, cx - 4, cy - 12, 34, 7, 3);
        fillStroke(cr, p.get(), darker(shirt, 0.6), 2);
      });
      break;
    case 4:  // crown
      person([&] {
        hairCap(0.1);
        polygon(cr, {{cx - 18, cy - 20}, {cx - 20, cy - 40}, {cx - 9, cy - 30}, {cx, cy - 44},
                     {cx + 9, cy - 30}, {cx + 20, cy - 40}, {cx + 18, cy - 20}});
        Paint p = vertical(cy - 44, cy - 20, palette::goldLight, palette::goldDeep);
        fillStroke(cr, p.get(), hex(0x6a4000), 2);
      });
      break;
    case 5:  // cowboy hat
      person([&] {
        cairo_save(cr);
        cairo_translate(cr, cx, cy - 18);
        cairo_scale(cr, 36, 7);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        Paint p = vertical(cy - 42, cy - 12, hex(0xb07a40), hex(0x6a4220));
        fillStroke(cr, p.get(), hex(0x3a2410), 2);
        // The crown of the hat goes over the brim and hides its back edge. Both use one gradient,
        // so the shading runs on from one to the other.
        roundedRect(cr, cx - 16, cy - 42, 32, 24, 8);
        fillStroke(cr, p.get(), hex(0x3a2410), 2);
      });
      break;
    case 6:  // cat
    case 7: {  // bear
      // Cats are avatars 61 to 70, with mix weights of 0, 0.5 or 1. Bears are 71 to 80, and 72, 76
      // and 80 take the second colour.
      Rgb fur = kind == 6 ? mix(hex(0xf0a040), hex(0x888890), (n % 3) / 2.0)
                          : mix(hex(0x8a5a30), hex(0xe8e0d8), (n % 4 == 0) ? 1.0 : 0.0);
      if (kind == 6) {
        for (int s = -1; s <= 1; s += 2)
          polygon(cr, {{cx + s * 22, cy - 6}, {cx + s * 20, cy - 36}, {cx + s * 4, cy - 20}});
      } else {
        for (int s = -1; s <= 1; s += 2) cairo_arc(cr, cx + s * 19, cy - 22, 9, 0, 2 * M_PI);
      }
      Paint p = vertical(cy - 36, cy + 20, lighter(fur, 0.2), darker(fur, 0.25));
      // Both ears are in one path and are painted before the head, which then hides their inner
      // parts.
      fillStroke(cr, p.get(), darker(fur, 0.6), 2);
      head(cr, cx, cy, 25, fur);
      cairo_save(cr);
      cairo_translate(cr, cx, cy + 9);
      cairo_scale(cr, 12, 9);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);
      setColor(cr, lighter(fur, 0.6));
      cairo_fill(cr);
      eyes(cr, cx, cy - 4, eyeStyle);
      polygon(cr, {{cx - 4, cy + 5}, {cx + 4, cy + 5}, {cx, cy + 10}});
      setColor(cr, hex(0x3a1a20));
      cairo_fill(cr);
      break;
    }
    case 8: {  // robot
      Rgb metal = mix(hex(0xb8c0cc), shirt, 0.25);
      cairo_move_to(cr, cx, cy - 24);
      cairo_line_to(cr, cx, cy - 36);
      setColor(cr, hex(0x404850));
      cairo_set_line_width(cr, 3);
      cairo_stroke(cr);
      cairo_arc(cr, cx, cy - 37, 4, 0, 2 * M_PI);
      setColor(cr, palette::red);
      cairo_fill(cr);
      body(cr, cx, cy + 16, darker(metal, 0.2));
      roundedRect(cr, cx - 22, cy - 24, 44, 40, 8);
      Paint p = vertical(cy - 24, cy + 16, lighter(metal, 0.3), darker(metal, 0.25));
      fillStroke(cr, p.get(), hex(0x303840), 2);
      roundedRect(cr, cx - 16, cy - 14, 32, 12, 5);
      setColor(cr, hex(0x102030));
      cairo_fill(cr);
      for (int s = -1; s <= 1; s += 2) {
        cairo_arc(cr, cx + s * 8, cy - 8, 3, 0, 2 * M_PI);
        // eyeStyle selects the colour of the lights here instead of a shape: robots 87, 88 and 89
        // get the red ones.
        setColor(cr, eyeStyle == 2 ? hex(0xff5050) : hex(0x40f0ff));
        cairo_fill(cr);
      }
      for (int i = 0; i < 4; ++i) {
        cairo_rectangle(cr, cx - 10 + i * 6, cy + 4, 3, 6);
        setColor(cr, hex(0x303840));
        cairo_fill(cr);
      }
      break;
    }
    case 9: {  // alien
      Rgb green = mix(hex(0x7ee040), hex(0x40d0b0), (n % 3) / 2.0);
      for (int s = -1; s <= 1; s += 2) {
        // The feelers start at cy - 22, inside the head whose top is at cy - 28, so the head
        // painted later hides their feet.
        cairo_move_to(cr, cx + s * 8, cy - 22);
        cairo_line_to(cr, cx + s * 16, cy - 38);
        setColor(cr, darker(green, 0.4));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        cairo_arc(cr, cx + s * 16, cy - 39, 4, 0, 2 * M_PI);
        setColor(cr, palette::gold);
        cairo_fill(cr);
      }
      body(cr, cx, cy + 16, darker(shirt, 0.2));
      cairo_save(cr);
      cairo_translate(cr, cx, cy - 2);
      cairo_scale(cr, 24, 26);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);
      Paint p = radial(cx - 6, cy - 10, 2, 30);
      p.stop(0, lighter(green, 0.3)).stop(1, darker(green, 0.3));
      fillStroke(cr, p.get(), darker(green, 0.6), 2);
      for (int s = -1; s <= 1; s += 2) {
        cairo_save(cr);
        cairo_translate(cr, cx + s * 10, cy - 4);
        // The sign of s mirrors the tilt, so the outer end of each eye hangs lower than the inner
        // one.
        cairo_rotate(cr, s * 0.5);
        cairo_scale(cr, 7, 4.5);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        setColor(cr, hex(0x101018));
        cairo_fill(cr);
      }
      mouth(cr, cx, cy + 10, mouthStyle);
      break;
    }
    default: {  // a gem mascot
      drawGem(cr, cx, cy + 2, 58, 52, shirt);
      // Sunglasses are replaced by round eyes here, which affects avatars 105, 106 and 107.
      eyes(cr, cx, cy - 2, eyeStyle == 2 ? 0 : eyeStyle);
      mouth(cr, cx, cy + 10, mouthStyle);
      break;
    }
  }
}

// n must be at least 1, since 0 would give the background index -1; defaultAvatar draws number 0.
// Avatar 37, for example, has background 36 % 10 = 6 and kind 36 / 10 = 3, the cap.
Surface avatar(int n) {
  Surface s(100, 100);
  Pen cr(s);
  const double cx = 50, cy = 50, r = 39;
  const Rgb bg = kBackgrounds[(n - 1) % 10];
  // This is a full disc of radius 41. The picture is then clipped to radius 37, which leaves a
  // gold ring 4 units wide.
  cairo_arc(cr, cx, cy, r + 2, 0, 2 * M_PI);
  Paint ring = vertical(cy - r, cy + r, palette::goldLight, palette::goldDeep);
  cairo_set_source(cr, ring.get());
  cairo_fill(cr);
  cairo_save(cr);
  cairo_arc(cr, cx, cy, r - 2, 0, 2 * M_PI);
  // The clip also trims the character: a person's body has its flat base at y 98, well below the
  // circle's lowest point at 87, so that edge does not show.
  cairo_clip(cr);
  Paint back = radial(cx, cy - 10, 5, r * 1.3);
  back.stop(0, lighter(bg, 0.35)).stop(1, darker(bg, 0.25));
  cairo_set_source(cr, back.get());
  cairo_paint(cr);
  drawCharacter(cr, (n - 1) / 10, n, cx, cy + 4);
  cairo_restore(cr);
  return s;
}

Surface defaultAvatar() {
  Surface s(80, 80);
  Pen cr(s);
  cairo_arc(cr, 40, 40, 39, 0, 2 * M_PI);
  Paint ring = vertical(1, 79, hex(0xd8d0e0), hex(0x8a80a0));
  cairo_set_source(cr, ring.get());
  cairo_fill(cr);
  cairo_save(cr);
  cairo_arc(cr, 40, 40, 35, 0, 2 * M_PI);
  cairo_clip(cr);
  Paint back = vertical(5, 75, hex(0x6a5a88), hex(0x3a2a58));
  cairo_set_source(cr, back.get());
  cairo_paint(cr);
  // A plain silhouette: the avatar of a player who has not chosen one.
  cairo_arc(cr, 40, 32, 13, 0, 2 * M_PI);
  setColor(cr, hex(0xe8e0f0));
  cairo_fill(cr);
  cairo_save(cr);
  cairo_translate(cr, 40, 76);
  // The shoulders are an ellipse whose top is at y 48, 3 units below the head. The clip circle
  // ends at y 75 and cuts off the lower half. The colour was set before the save, so it still
  // holds after the restore.
  cairo_scale(cr, 26, 28);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
  cairo_restore(cr);
  return s;
}

}  // namespace

std::optional<PackedSheet> makeMenu(Output& out, std::string& error) {
  SheetBuilder sheet("menu", "images/menu/menu", 981, 97);
  // The pairs arrange the sprites in two rows. Toggles are 236 wide and start 238 apart at y 0;
  // the rest start at y 50, where the tallest ends at 96, within the sheet's 97.
  sheet.add("close", drawn(46, 46, [](cairo_t* cr) {
              glossyDisc(cr, 23, 23, 23, palette::red, false, palette::gold);
              setColor(cr, hex(0xffffff));
              cairo_set_line_width(cr, 5);
              cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
              cairo_move_to(cr, 15, 14);
              cairo_line_to(cr, 31, 30);
              cairo_move_to(cr, 31, 14);
              cairo_line_to(cr, 15, 30);
              cairo_stroke(cr);
            }),
            false, std::pair{420, 50});
  sheet.add("leader", drawn(236, 46, [](cairo_t* cr) {
              glossyPanel(cr, 0, 0, 236, 46, 16, palette::gold, false, hex(0xfff1b0));
              drawTrophy(cr, 28, 21, 30, palette::purple);
              TextStyle t = whiteLabel("Arial Rounded MT Bold", 20);
              t.outline = hex(0x6a3a00);
              t.maxWidth = 170;
              drawText(cr, "LEADERBOARD", 130, 21, t);
            }),
            false, std::pair{0, 50});
  // The second name reuses the "leader" picture, so a change to that drawing shows under both
  // names.
  sheet.alias("leaderover", "leader");
  sheet.add("notifcationsoff", toggle("NOTIFICATIONS", false), false, std::pair{0, 0});
  sheet.add("notificationson", toggle("NOTIFICATIONS", true), false, std::pair{238, 0});
  sheet.add("privacy", drawn(180, 40, [](cairo_t* cr) {
              TextStyle t = whiteLabel("Arial Rounded MT Bold", 19);
              t.outlineWidth = 0;
              TextExtent e = drawText(cr, "Privacy Policy", 90, 18, t);
              setColor(cr, hex(0xffffff));
              // The underline takes its length from the measured text. A width of 120 would run
              // from x 30 to 150, centred like the words.
              cairo_rectangle(cr, 90 - e.width / 2, 30, e.width, 2);
              cairo_fill(cr);
            }),
            false, std::pair{238, 50});
  sheet.add("soundoff", toggle("SOUND", false), false, std::pair{476, 0});
  sheet.add("soundon", toggle("SOUND", true), false, std::pair{714, 0});
  return sheet.write(out, error);
}

std::optional<PackedSheet> makeAvatars(Output& out, std::string& error) {
  SheetBuilder sheet("avatars", "images/myprofile/avatars/avatars", 2012, 510);
  sheet.add("0", defaultAvatar());
  // The sprite name is the avatar number itself, so "0" is the default and "1" to "110" match the
  // n passed to avatar.
  for (int n = 1; n <= 110; ++n) sheet.add(std::to_string(n), avatar(n), true);
  return sheet.write(out, error);
}

}  // namespace dn7::tools

// The house ads' creatives: banners (480 x 70) and full-screen interstitials and
// rewarded videos (480 x 800), each advertising one of the game's own features: the
// prize wheel, the gamble game, double credits. The service draws its "Ad" mark, close
// button and countdown in the top 68 units of a full-screen ad, so the art keeps that
// band quiet.
#include <cmath>

#include "art.h"

namespace dn7::tools {

namespace {

const char* const kHeart = "\u2665";
const char* const kSpade = "\u2660";

struct Theme {
  const char* headline;
  const char* line1;
  const char* line2;
  const char* button;
  Rgb top, bottom;  // the background
};

// A prize wheel of `segments` coloured wedges with a gold rim, lights and a hub.
void wheelMotif(cairo_t* cr, double cx, double cy, double r) {
  const Rgb colors[] = {palette::red, palette::gold, palette::blue, palette::green, palette::violet, palette::orange};
  const int segments = 12;
  for (int i = 0; i < segments; ++i) {
    const double a0 = 2 * M_PI * i / segments - M_PI / 2, a1 = 2 * M_PI * (i + 1) / segments - M_PI / 2;
    cairo_move_to(cr, cx, cy);
    cairo_arc(cr, cx, cy, r, a0, a1);
    cairo_close_path(cr);
    Paint p = radial(cx, cy, r * 0.1, r);
    const Rgb c = colors[i % 6];
    p.stop(0, lighter(c, 0.35)).stop(1, darker(c, 0.15));
    fillStroke(cr, p.get(), hex(0x3a0a12, 0.7), 1.5);
  }
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  setColor(cr, palette::gold);
  cairo_set_line_width(cr, r * 0.09);
  cairo_stroke(cr);
  for (int i = 0; i < 24; ++i) {
    const double a = 2 * M_PI * i / 24;
    cairo_arc(cr, cx + std::cos(a) * r, cy + std::sin(a) * r, r * 0.028, 0, 2 * M_PI);
    setColor(cr, i % 2 ? hex(0xffffff) : palette::goldLight);
    cairo_fill(cr);
  }
  cairo_arc(cr, cx, cy, r * 0.16, 0, 2 * M_PI);
  Paint hub = radial(cx - r * 0.04, cy - r * 0.05, 1, r * 0.16);
  hub.stop(0, palette::goldLight).stop(1, palette::goldDeep);
  fillStroke(cr, hub.get(), hex(0x5a2a00), 2);
  // The pointer at the top.
  polygon(cr, {{cx - r * 0.12, cy - r * 1.12}, {cx + r * 0.12, cy - r * 1.12}, {cx, cy - r * 0.86}});
  Paint pin = vertical(cy - r * 1.12, cy - r * 0.86, hex(0xffffff), palette::gold);
  fillStroke(cr, pin.get(), hex(0x3a0a12), 2);
}

// Two cards, a red ace and a black ace, fanned.
void cardsMotif(cairo_t* cr, double cx, double cy, double h) {
  const double w = h * 0.7;
  const struct {
    double angle, dx;
    const char* suit;
    Rgb color;
  } cards[] = {{-0.22, -w * 0.32, kSpade, hex(0x1a1a22)}, {0.22, w * 0.32, kHeart, hex(0xd0142c)}};
  for (const auto& c : cards) {
    cairo_save(cr);
    cairo_translate(cr, cx + c.dx, cy);
    cairo_rotate(cr, c.angle);
    roundedRect(cr, -w / 2, -h / 2, w, h, h * 0.07);
    Paint face = vertical(-h / 2, h / 2, hex(0xffffff), hex(0xf1ece2));
    fillStroke(cr, face.get(), hex(0x8a8070), 2.5);
    TextStyle rank = goldTitle("ChunkFive Ex", h * 0.16);
    rank.top = c.color;
    rank.bottom = darker(c.color, 0.3);
    rank.outlineWidth = 0;
    rank.shadow = hex(0, 0);
    drawText(cr, "A", -w / 2 + h * 0.12, -h / 2 + h * 0.13, rank);
    TextStyle suit;
    suit.font = "native.systemFont";
    suit.size = h * 0.5;
    suit.top = lighter(c.color, 0.2);
    suit.bottom = darker(c.color, 0.2);
    drawText(cr, c.suit, 0, h * 0.03, suit);
    cairo_restore(cr);
  }
}

// The "2X" burst of the double-credits offer.
void doubleMotif(cairo_t* cr, double cx, double cy, double r) {
  star(cr, cx, cy, r, r * 0.78, 18);
  Paint burst = radial(cx, cy, 4, r);
  burst.stop(0, palette::goldLight).stop(1, palette::orange);
  fillStroke(cr, burst.get(), hex(0x7a3a00), 3);
  cairo_arc(cr, cx, cy, r * 0.66, 0, 2 * M_PI);
  Paint disc = radial(cx - r * 0.12, cy - r * 0.16, 2, r * 0.7);
  disc.stop(0, hex(0xff6a5a)).stop(1, palette::redDeep);
  fillStroke(cr, disc.get(), palette::gold, r * 0.06);
  drawText(cr, "2X", cx, cy, goldTitle("ChunkFive Ex", r * 0.72));
}

void motif(cairo_t* cr, int kind, double cx, double cy, double size) {
  if (kind == 0) wheelMotif(cr, cx, cy, size / 2);
  if (kind == 1) cardsMotif(cr, cx, cy, size * 0.9);
  if (kind == 2) doubleMotif(cr, cx, cy, size / 2);
}

// Soft round sparkles scattered by a fixed rule (no randomness: the same bytes each run).
void sparkles(cairo_t* cr, int w, int h, int count, double maxSize) {
  for (int i = 0; i < count; ++i) {
    const double x = std::fmod(i * 137.508 + 31, w), y = std::fmod(i * 89.17 + 53 + i * i * 0.7, h);
    const double s = maxSize * (0.35 + 0.65 * std::fmod(i * 0.618, 1.0));
    star(cr, x, y, s, s * 0.25, 4);
    setColor(cr, hex(0xfff1b0, 0.25 + 0.5 * std::fmod(i * 0.382, 1.0)));
    cairo_fill(cr);
  }
}

const Theme kThemes[3] = {
    {"SPIN THE WHEEL!", "Land a winning line and", "spin for up to 300 credits", "PLAY NOW", hex(0x1f6fe0), hex(0x10123f)},
    {"RED OR BLACK?", "Gamble any win and", "double it in one card", "TRY IT", hex(0x0f6b34), hex(0x082312)},
    {"2X CREDITS", "Every win counts twice", "while double credits run", "GET 2X", hex(0xc8102e), hex(0x2e0a4f)},
};

Surface banner(int kind) {
  const Theme& t = kThemes[kind];
  return drawn(480, 70, [&](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 480, 70);
    Paint bg = vertical(0, 70, t.top, t.bottom);
    cairo_set_source(cr, bg.get());
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 0, 480, 2);
    setColor(cr, palette::gold);
    cairo_fill(cr);
    sparkles(cr, 480, 70, 10, 5);
    motif(cr, kind, 56, 37, 48);
    TextStyle head = goldTitle("ChunkFive Ex", 24);
    head.maxWidth = 250;
    drawText(cr, t.headline, 205, 24, head);
    TextStyle sub = whiteLabel("Arial Rounded MT Bold", 14);
    sub.maxWidth = 250;
    drawText(cr, (std::string(t.line1) + " " + t.line2).c_str(), 205, 52, sub);
    glossyPanel(cr, 350, 14, 116, 42, 18, palette::green, false, palette::gold);
    TextStyle b = whiteLabel("ChunkFive Ex", 18);
    b.outline = hex(0x0d4a1c);
    b.maxWidth = 100;
    drawText(cr, t.button, 408, 34, b);
    // The "Ad" tag in the corner.
    roundedRect(cr, 4, 4, 20, 12, 3);
    setColor(cr, hex(0xf6c744));
    cairo_fill(cr);
    TextStyle tag;
    tag.font = "native.systemFontBold";
    tag.size = 9;
    tag.top = tag.bottom = hex(0x1a0c26);
    drawText(cr, "Ad", 14, 10, tag);
  });
}

// A full-screen creative. The video's variant carries a bigger motif and a reward line.
Surface fullScreen(int kind, bool video) {
  const Theme& t = kThemes[kind];
  return drawn(480, 800, [&](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 480, 800);
    Paint bg = video ? radial(240, 330, 20, 560) : vertical(0, 800, t.top, t.bottom);
    if (video) bg.stop(0, lighter(t.top, 0.15)).stop(1, t.bottom);
    cairo_set_source(cr, bg.get());
    cairo_fill(cr);
    // Rays behind the motif.
    for (int i = 0; i < 16; ++i) {
      const double a0 = 2 * M_PI * i / 16, a1 = a0 + M_PI / 32;
      cairo_move_to(cr, 240, 330);
      cairo_arc(cr, 240, 330, 520, a0, a1);
      cairo_close_path(cr);
      setColor(cr, hex(0xffffff, 0.06));
      cairo_fill(cr);
    }
    sparkles(cr, 480, 800, 36, 9);
    motif(cr, kind, 240, 330, video ? 300 : 260);

    TextStyle head = goldTitle("ChunkFive Ex", 50);
    head.maxWidth = 430;
    drawText(cr, t.headline, 240, 540, head);
    TextStyle sub = whiteLabel("Arial Rounded MT Bold", 24);
    sub.maxWidth = 420;
    drawText(cr, t.line1, 240, 596, sub);
    drawText(cr, t.line2, 240, 630, sub);
    glossyPanel(cr, 120, 676, 240, 70, 28, palette::green, false, palette::gold);
    TextStyle b = whiteLabel("ChunkFive Ex", 30);
    b.outline = hex(0x0d4a1c);
    b.outlineWidth = 4;
    drawText(cr, t.button, 240, 710, b);
    TextStyle small = whiteLabel("Arial Rounded MT Bold", 15);
    drawText(cr, video ? "Only in Diamond Nudge 7" : "Diamond Nudge 7", 240, 772, small);
  });
}

}  // namespace

bool makeHouseAds(Output& out, std::string& error) {
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    const struct {
      std::string file;
      Surface picture;
    } jobs[] = {{"images/houseads/banner" + n + ".png", banner(i)},
                {"images/houseads/interstitial" + n + ".png", fullScreen(i, false)},
                // The videos run the features in another order, so a video and the
                // interstitial after it rarely show the same one.
                {"images/houseads/video" + n + ".png", fullScreen((i + 2) % 3, true)}};
    for (const auto& job : jobs) {
      const std::string png = encodePng(job.picture);
      if (png.empty() || !out.write(job.file, png)) {
        error = "could not write " + job.file;
        return false;
      }
    }
  }
  return true;
}

}  // namespace dn7::tools

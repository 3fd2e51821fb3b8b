#include "platform/sdl/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dn7::platform::sdl {
namespace {

TEST(Viewport, FitsTheContentKeepingItsProportionsAndCentresIt) {
  struct Case {
    double w, h, scale, ox, oy;
  } cases[] = {
      {480, 800, 1, 0, 0},       // exact
      {960, 1600, 2, 0, 0},      // a high-density output
      {1000, 800, 1, 260, 0},    // wide: bars left and right
      {480, 1000, 1, 0, 100},    // tall: bars above and below
      {240, 800, 0.5, 0, 200},   // narrower than the content: shrinks
  };
  for (const Case& c : cases) {
    const Viewport v = Viewport::fit(c.w, c.h, 480, 800);
    EXPECT_DOUBLE_EQ(v.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(v.offsetX, c.ox) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(v.offsetY, c.oy) << c.w << "x" << c.h;
  }
  // A zero-sized (minimised) output does not divide by zero.
  EXPECT_DOUBLE_EQ(Viewport::fit(0, 0, 480, 800).scale, 1);
}

TEST(Viewport, PixelsAndContentUnitsRoundTrip) {
  const Viewport v = Viewport::fit(1000, 800, 480, 800);
  double px = 0, py = 0, cx = 0, cy = 0;
  v.toPixels().apply(240, 400, px, py);
  EXPECT_DOUBLE_EQ(px, 500);
  EXPECT_DOUBLE_EQ(py, 400);
  v.toContent(px, py, cx, cy);
  EXPECT_DOUBLE_EQ(cx, 240);
  EXPECT_DOUBLE_EQ(cy, 400);
  // A click in the left bar is left of the content.
  v.toContent(10, 400, cx, cy);
  EXPECT_LT(cx, 0);
}

TEST(RoundedRectOutline, PointsLieOnTheCornerArcsAndStraightEdges) {
  const double r = 10;
  const auto pts = roundedRectOutline(0, 0, 100, 50, r, 6);
  ASSERT_EQ(pts.size(), 4u * 7u);
  const Point centres[4] = {{10, 10}, {90, 10}, {90, 40}, {10, 40}};
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Point& c = centres[i / 7];
    EXPECT_NEAR(std::hypot(pts[i].x - c.x, pts[i].y - c.y), r, 1e-9) << i;
    EXPECT_GE(pts[i].x, -1e-9);
    EXPECT_LE(pts[i].x, 100 + 1e-9);
    EXPECT_GE(pts[i].y, -1e-9);
    EXPECT_LE(pts[i].y, 50 + 1e-9);
  }
  // Clockwise on a y-down screen: the top-left arc ends where the top-right one starts
  // along the top edge.
  EXPECT_NEAR(pts[6].y, 0, 1e-9);
  EXPECT_NEAR(pts[7].y, 0, 1e-9);
  EXPECT_LT(pts[6].x, pts[7].x);
}

TEST(RoundedRectOutline, RadiusIsClampedAndZeroGivesTheCorners) {
  // A radius beyond half the shorter side makes the ends semicircles, not a bulge.
  for (const Point& p : roundedRectOutline(0, 0, 100, 20, 50, 4)) {
    EXPECT_GE(p.y, -1e-9);
    EXPECT_LE(p.y, 20 + 1e-9);
  }
  const auto square = roundedRectOutline(0, 0, 30, 20, 0, 3);
  EXPECT_EQ(square.size(), 16u);  // same count as any outline with 3 segments per corner
  EXPECT_DOUBLE_EQ(square.front().x, 0);
  EXPECT_DOUBLE_EQ(square.front().y, 0);
  EXPECT_DOUBLE_EQ(square[4].x, 30);
  EXPECT_DOUBLE_EQ(square[8].y, 20);
}

TEST(CornerSegments, ChordsStayWithinHalfAPixelOfTheArc) {
  for (double r : {1.0, 4.0, 20.0, 100.0, 400.0}) {
    const int n = cornerSegments(r);
    const double step = (M_PI / 2) / n;
    const double error = r * (1 - std::cos(step / 2));
    if (n < 48) {
      EXPECT_LE(error, 0.5) << r;
    }
    EXPECT_GE(n, 2) << r;
  }
  EXPECT_LE(cornerSegments(1e6), 48);
  EXPECT_EQ(cornerSegments(0), 1);
}

TEST(PaintAt, GradientRunsTopToBottomAndAlphaMultiplies) {
  const Paint g = Paint::vertical({1, 0, 0, 1}, {0, 0, 1, 0.5f});
  const Rgba8 top = paintAt(g, 0, 1), mid = paintAt(g, 0.5, 1), bottom = paintAt(g, 1, 0.5);
  EXPECT_EQ(top.r, 255);
  EXPECT_EQ(top.b, 0);
  EXPECT_EQ(mid.r, 128);
  EXPECT_EQ(mid.b, 128);
  EXPECT_EQ(bottom.b, 255);
  EXPECT_EQ(bottom.a, 64);  // 0.5 paint alpha x 0.5 object alpha
  // Outside the box the end colours hold.
  EXPECT_EQ(paintAt(g, -1, 1).r, 255);
  EXPECT_EQ(paintAt(Paint::solid({0, 1, 0, 1}), 0.7, 1).g, 255);
}

TEST(Mesh, FanRingAndQuadAreCarriedThroughTheTransform) {
  Mesh m;
  Transform t;  // scale 2, then move by (10, 20)
  t.a = t.d = 2;
  t.tx = 10;
  t.ty = 20;
  const std::vector<Point> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  addFan(m, square, Paint::vertical({1, 1, 1, 1}, {0, 0, 0, 1}), 0, 4, 1, t);
  ASSERT_EQ(m.vertices.size(), 5u);
  ASSERT_EQ(m.indices.size(), 12u);
  EXPECT_FLOAT_EQ(m.vertices[0].x, 14);  // the centre (2, 2)
  EXPECT_FLOAT_EQ(m.vertices[0].y, 24);
  EXPECT_EQ(m.vertices[0].color.r, 128);  // half way down the gradient
  EXPECT_FLOAT_EQ(m.vertices[3].x, 18);   // corner (4, 4)
  EXPECT_FLOAT_EQ(m.vertices[3].y, 28);

  const std::vector<Point> inner{{1, 1}, {3, 1}, {3, 3}, {1, 3}};
  addRing(m, square, inner, Paint::solid({1, 0, 0, 1}), 0, 4, 1, t);
  EXPECT_EQ(m.vertices.size(), 13u);
  EXPECT_EQ(m.indices.size(), 12u + 24u);
  addQuad(m, 0, 0, 1, 1, 0.25f, 0, 0.5f, 1, Rgba8{}, Rgba8{0, 0, 0, 255}, t);
  EXPECT_FLOAT_EQ(m.vertices.back().u, 0.25f);
  EXPECT_FLOAT_EQ(m.vertices.back().v, 1);
  EXPECT_EQ(m.vertices.back().color.r, 0);  // bottom edge takes the bottom colour
  for (int i : m.indices) {
    EXPECT_GE(i, 0);
    EXPECT_LT(i, static_cast<int>(m.vertices.size()));
  }
  // An unset paint or mismatched outlines add nothing.
  const auto before = m.vertices.size();
  addFan(m, square, Paint::none(), 0, 4, 1, t);
  addRing(m, square, {{0, 0}}, Paint::solid({1, 1, 1, 1}), 0, 4, 1, t);
  EXPECT_EQ(m.vertices.size(), before);
}

}  // namespace
}  // namespace dn7::platform::sdl

/*
 * Fits the content area into the output and builds triangle meshes in pixel coordinates. Outlines
 * such as those of roundedRectOutline feed addFan for filled shapes and addRing for borders; both
 * colour their vertices through paintAt. The add functions append to the mesh, offsetting indices
 * by the vertices already there, so many shapes can share one mesh.
 */
#include "platform/sdl/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dn7::platform::sdl {

// The smaller ratio wins so that all content fits, and the rest is split evenly. Content 320 by
// 480 in an output of 1000 by 600 gets scale 1.25 and offsets 300 and 0. A size of zero or less
// gives the default viewport.
Viewport Viewport::fit(double outputWidth, double outputHeight, double contentWidth, double contentHeight) {
  Viewport v;
  if (outputWidth <= 0 || outputHeight <= 0 || contentWidth <= 0 || contentHeight <= 0) return v;
  v.scale = std::min(outputWidth / contentWidth, outputHeight / contentHeight);
  v.offsetX = (outputWidth - contentWidth * v.scale) / 2;
  v.offsetY = (outputHeight - contentHeight * v.scale) / 2;
  return v;
}

Transform Viewport::toPixels() const {
  Transform t;
  t.a = scale;
  t.d = scale;
  t.tx = offsetX;
  t.ty = offsetY;
  return t;
}

// The inverse of toPixels; the scale must not be zero. Positions in the margins fall outside the
// content: with scale 1.25 and offset 300, pixel 0 becomes -240.
void Viewport::toContent(double px, double py, double& cx, double& cy) const {
  cx = (px - offsetX) / scale;
  cy = (py - offsetY) / scale;
}

std::vector<Point> roundedRectOutline(double x0, double y0, double x1, double y1, double radius,
                                      int segmentsPerCorner) {
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  // At most half the shorter side, so that neighbouring corners cannot overlap. A zero radius
  // still yields n + 1 points per corner, all equal, which keeps the point count the same for
  // addRing.
  const double r = std::clamp(radius, 0.0, std::min(x1 - x0, y1 - y0) / 2);
  const int n = std::max(1, segmentsPerCorner);
  // Corner centres and the angle each quarter starts at (y down, so clockwise on screen
  // is increasing angle): top-left from 180°, top-right from 270°, and so on.
  const Point centres[4] = {{x0 + r, y0 + r}, {x1 - r, y0 + r}, {x1 - r, y1 - r}, {x0 + r, y1 - r}};
  std::vector<Point> out;
  out.reserve(static_cast<std::size_t>(4 * (n + 1)));
  for (int c = 0; c < 4; ++c) {
    const double start = std::numbers::pi * (1.0 + 0.5 * c);
    // Both ends of the quarter are included. The first corner starts at (x0, y0 + r) and ends at
    // (x0 + r, y0); the straight edges come from joining one corner's last point to the next one's
    // first.
    for (int i = 0; i <= n; ++i) {
      const double a = start + (std::numbers::pi / 2) * i / n;
      out.push_back(Point{centres[c].x + r * std::cos(a), centres[c].y + r * std::sin(a)});
    }
  }
  return out;
}

int cornerSegments(double radiusPixels) {
  // Written as a negation so that NaN also ends here.
  if (!(radiusPixels > 0)) return 1;
  // A chord over angle θ strays r(1 - cos θ/2) from the arc; keep that under 0.5 px.
  const double maxStep = 2 * std::acos(std::max(-1.0, 1.0 - 0.5 / std::max(radiusPixels, 0.5)));
  const int n = static_cast<int>(std::ceil((std::numbers::pi / 2) / std::max(maxStep, 1e-3)));
  return std::clamp(n, 2, 48);
}

namespace {
std::uint8_t channel8(double v) {
  // Rounds instead of cutting off: 0.5 gives 127.5 and so 128.
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

Vertex vertexAt(const Transform& t, double x, double y, Rgba8 c, float u = 0, float v = 0) {
  double px = 0, py = 0;
  t.apply(x, y, px, py);
  return Vertex{static_cast<float>(px), static_cast<float>(py), c, u, v};
}

double gradientT(double y, double yTop, double yBottom) {
  const double h = yBottom - yTop;
  // A span without height would divide by zero; it takes the top colour instead.
  return h != 0 ? (y - yTop) / h : 0;
}
}  // namespace

Rgba8 paintAt(const Paint& paint, double t, double alpha) {
  Color c = paint.color;
  if (paint.bottom) {
    const double k = std::clamp(t, 0.0, 1.0);
    const Color& b = *paint.bottom;
    c = Color{static_cast<float>(c.r + (b.r - c.r) * k), static_cast<float>(c.g + (b.g - c.g) * k),
              static_cast<float>(c.b + (b.b - c.b) * k), static_cast<float>(c.a + (b.a - c.a) * k)};
  }
  // The extra alpha scales only the alpha channel; the colour channels are not premultiplied.
  return Rgba8{channel8(c.r), channel8(c.g), channel8(c.b), channel8(c.a * alpha)};
}

// Triangles run from the average of the points to each edge, which suits convex outlines. Fewer
// than three points or an unset paint add nothing.
void addFan(Mesh& mesh, const std::vector<Point>& outline, const Paint& paint, double yTop, double yBottom,
            double alpha, const Transform& toPixels) {
  if (outline.size() < 3 || !paint.set) return;
  double cx = 0, cy = 0;
  for (const Point& p : outline) {
    cx += p.x;
    cy += p.y;
  }
  cx /= static_cast<double>(outline.size());
  cy /= static_cast<double>(outline.size());
  const int base = static_cast<int>(mesh.vertices.size());
  mesh.vertices.push_back(vertexAt(toPixels, cx, cy, paintAt(paint, gradientT(cy, yTop, yBottom), alpha)));
  for (const Point& p : outline) {
    mesh.vertices.push_back(vertexAt(toPixels, p.x, p.y, paintAt(paint, gradientT(p.y, yTop, yBottom), alpha)));
  }
  const int n = static_cast<int>(outline.size());
  for (int i = 0; i < n; ++i) {
    // The modulo closes the shape: with four points the last triangle is base, base + 4, base + 1.
    mesh.indices.insert(mesh.indices.end(), {base, base + 1 + i, base + 1 + (i + 1) % n});
  }
}

void addRing(Mesh& mesh, const std::vector<Point>& outer, const std::vector<Point>& inner, const Paint& paint,
             double yTop, double yBottom, double alpha, const Transform& toPixels) {
  // Points are paired by index, so both outlines need the same count; otherwise nothing is added.
  if (outer.size() != inner.size() || outer.size() < 3 || !paint.set) return;
  const int base = static_cast<int>(mesh.vertices.size());
  const int n = static_cast<int>(outer.size());
  for (int i = 0; i < n; ++i) {
    const Point& o = outer[static_cast<std::size_t>(i)];
    const Point& in = inner[static_cast<std::size_t>(i)];
    mesh.vertices.push_back(vertexAt(toPixels, o.x, o.y, paintAt(paint, gradientT(o.y, yTop, yBottom), alpha)));
    mesh.vertices.push_back(vertexAt(toPixels, in.x, in.y, paintAt(paint, gradientT(in.y, yTop, yBottom), alpha)));
  }
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    // Outer and inner vertices alternate. With four pairs, the last segment joins offsets 6 and 7
    // back to 0 and 1.
    const int o0 = base + 2 * i, i0 = o0 + 1, o1 = base + 2 * j, i1 = o1 + 1;
    mesh.indices.insert(mesh.indices.end(), {o0, o1, i1, o0, i1, i0});
  }
}

void addQuad(Mesh& mesh, double x0, double y0, double x1, double y1, float u0, float v0, float u1, float v1,
             Rgba8 top, Rgba8 bottom, const Transform& toPixels) {
  const int base = static_cast<int>(mesh.vertices.size());
  mesh.vertices.push_back(vertexAt(toPixels, x0, y0, top, u0, v0));
  mesh.vertices.push_back(vertexAt(toPixels, x1, y0, top, u1, v0));
  mesh.vertices.push_back(vertexAt(toPixels, x1, y1, bottom, u1, v1));
  mesh.vertices.push_back(vertexAt(toPixels, x0, y1, bottom, u0, v1));
  // Two triangles share the diagonal from the first corner to the third.
  mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace dn7::platform::sdl

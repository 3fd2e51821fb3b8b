// The pure drawing maths of the window backend: the letterboxed content area inside
// the window, mouse positions back to content units, and the triangles of shapes
// (convex outlines, fans, stroke rings, vertical gradients). No SDL call here, so it
// is tested without a window.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace dn7::platform::sdl {

// The content area fitted inside an output of `outputWidth` x `outputHeight` pixels,
// proportions kept, centred, the rest left as bars.
struct Viewport {
  double scale = 1;
  double offsetX = 0, offsetY = 0;

  static Viewport fit(double outputWidth, double outputHeight, double contentWidth, double contentHeight);
  // Content units to output pixels.
  Transform toPixels() const;
  // Output pixels to content units (points outside the area give coordinates outside
  // 0..width, 0..height; a touch there still reaches the stage).
  void toContent(double px, double py, double& cx, double& cy) const;
};

struct Point {
  double x = 0, y = 0;
};

// Corners rounded with `radius` (clamped to half the shorter side), clockwise from the
// top-left corner's start, `segmentsPerCorner` + 1 points per corner. A radius of 0
// gives the four corners repeated, so an outline and its offset always have the same
// number of points (a stroke ring pairs them up). A circle is a square rounded by half
// its side.
std::vector<Point> roundedRectOutline(double x0, double y0, double x1, double y1, double radius,
                                      int segmentsPerCorner);

// Segments per quarter circle for a corner `radiusPixels` wide on screen: smooth
// enough that a chord strays under half a pixel, capped for huge shapes.
int cornerSegments(double radiusPixels);

struct Rgba8 {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

// The paint's colour at `t` (0 top, 1 bottom of the painted box) with `alpha`
// multiplied in, as 8-bit channels.
Rgba8 paintAt(const Paint& paint, double t, double alpha);

// One vertex of a batch: position in output pixels, colour, texture coordinates.
struct Vertex {
  float x = 0, y = 0;
  Rgba8 color;
  float u = 0, v = 0;
};

struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<int> indices;
  void clear() {
    vertices.clear();
    indices.clear();
  }
};

// A filled convex outline (local units) as a fan around its centre, carried to pixels
// through `toPixels`; the gradient runs from `yTop` to `yBottom` in local units.
void addFan(Mesh& mesh, const std::vector<Point>& outline, const Paint& paint, double yTop, double yBottom,
            double alpha, const Transform& toPixels);

// The band between two outlines of the same point count (outer and inner edge of a
// stroke).
void addRing(Mesh& mesh, const std::vector<Point>& outer, const std::vector<Point>& inner, const Paint& paint,
             double yTop, double yBottom, double alpha, const Transform& toPixels);

// A textured quad over the local rectangle (x0, y0)-(x1, y1) showing the texture
// rectangle (u0, v0)-(u1, v1) (fractions of the texture), coloured with `top` on the
// upper edge and `bottom` on the lower one.
void addQuad(Mesh& mesh, double x0, double y0, double x1, double y1, float u0, float v0, float u1, float v1,
             Rgba8 top, Rgba8 bottom, const Transform& toPixels);

}  // namespace dn7::platform::sdl

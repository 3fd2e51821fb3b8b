// Small picture helpers for the window tests: solid-colour PNGs written into a test's
// folder, and reading and comparing the pixels of a loaded picture (a screenshot, a
// generated asset).
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace dn7::pixels {

struct Rgb {
  int r = 0, g = 0, b = 0;
  // Summed over red, green and blue.
  int distance(const Rgb& o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};

inline bool near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline std::string str(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// A rectangle of a picture painted one colour (alpha 255) or left transparent.
struct Patch {
  int x, y, w, h;
  Rgb color;
};

// Writes a `w` x `h` PNG, transparent except for the patches.
inline bool writePng(const std::string& path, int w, int h, const std::vector<Patch>& patches) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
  if (!s) return false;
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
  for (const Patch& p : patches) {
    SDL_Rect r{p.x, p.y, p.w, p.h};
    SDL_FillRect(s, &r, SDL_MapRGBA(s->format, static_cast<Uint8>(p.color.r), static_cast<Uint8>(p.color.g),
                                    static_cast<Uint8>(p.color.b), 255));
  }
  const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

// A loaded picture in a known format.
class Picture {
 public:
  explicit Picture(const std::string& path) {
    if (SDL_Surface* raw = IMG_Load(path.c_str())) {
      surface_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
      SDL_FreeSurface(raw);
    }
  }
  ~Picture() {
    if (surface_) SDL_FreeSurface(surface_);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  bool loaded() const { return surface_ != nullptr; }
  int width() const { return surface_ ? surface_->w : 0; }
  int height() const { return surface_ ? surface_->h : 0; }
  Rgb at(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return Rgb{-1000, -1000, -1000};
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
    const std::uint8_t* p = row + x * 4;  // ABGR8888 in memory order is R, G, B, A
    return Rgb{p[0], p[1], p[2]};
  }
  // 0 (transparent) outside the picture.
  int alpha(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return 0;
    return static_cast<const std::uint8_t*>(surface_->pixels)[y * surface_->pitch + x * 4 + 3];
  }
  // Pixels of the rectangle [x0, x1) x [y0, y1) that differ from `other` by more than
  // `tolerance` (summed over red, green and blue).
  int differing(const Picture& other, int x0, int y0, int x1, int y1, int tolerance = 30) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += at(x, y).distance(other.at(x, y)) > tolerance;
    }
    return n;
  }
  // Pixels of the rectangle within `tolerance` of `color`.
  int countNear(const Rgb& color, int x0, int y0, int x1, int y1, int tolerance = 30) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += at(x, y).distance(color) <= tolerance;
    }
    return n;
  }

 private:
  SDL_Surface* surface_ = nullptr;
};

}  // namespace dn7::pixels

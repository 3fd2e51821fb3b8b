/*
 * Draws a tree of display objects into an SDL renderer, one frame per draw() call. The tree is
 * walked depth first, passing transform and alpha down, and a leaf is either drawn at once as a
 * rectangle or added to a triangle mesh that is sent when the texture, blend mode or clip changes.
 * Painting order is tree order, so code that draws directly must first flush the waiting mesh.
 * Image textures stay cached until their cache is destroyed. Text textures and pre-drawn sprites
 * are shared by key and stamped with the frame that last used them, and a sweep every 60 frames
 * destroys the stale ones.
 */
#include "platform/sdl/stage_renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace dn7::platform::sdl {

namespace {
// Texts not drawn for this many frames give their texture back.
constexpr std::uint64_t kTextKeepFrames = 120;

Transform translate(double dx, double dy) {
  Transform t;
  t.tx = dx;
  t.ty = dy;
  return t;
}

// Pixels per local unit along the transform (the square root of its area scale).
double unitScale(const Transform& t) { return std::sqrt(std::abs(t.a * t.d - t.b * t.c)); }

Rgba8 tint(const Color& c, double alpha) { return paintAt(Paint::solid(c), 0, alpha); }
}  // namespace

// --- TextureCache ------------------------------------------------------------------------

TextureCache::TextureCache(SDL_Renderer* renderer, std::string resourceDir)
    : renderer_(renderer), dir_(std::move(resourceDir)) {}

// The renderer must still exist here, because SDL frees a renderer's textures along with it and
// these pointers would then be stale.
TextureCache::~TextureCache() {
  for (auto& [path, e] : entries_) {
    if (e.texture) SDL_DestroyTexture(e.texture);
  }
  if (disc_) SDL_DestroyTexture(disc_);
}

// Failures are cached like successes: an unreadable file is logged once and afterwards answers
// with its stored entry, without another disk access.
const TextureCache::Entry& TextureCache::load(const std::string& path) {
  auto it = entries_.find(path);
  if (it != entries_.end()) return it->second;
  Entry e;
  // With dir_ "/res", "img/a.png" becomes "/res/img/a.png", while "/tmp/a.png" is used as it
  // stands.
  const std::string full = (path.empty() || path.front() == '/' || dir_.empty()) ? path : dir_ + "/" + path;
  if (SDL_Surface* s = path.empty() ? nullptr : IMG_Load(full.c_str())) {
    e.width = s->w;
    e.height = s->h;
    // The size is recorded before this test, so imageSize() also works without a renderer;
    // texture() then gives null.
    if (renderer_) {
      e.texture = SDL_CreateTextureFromSurface(renderer_, s);
      if (e.texture) SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
    }
    SDL_FreeSurface(s);
  } else if (!path.empty()) {
    SDL_Log("images: cannot read %s (%s)", full.c_str(), IMG_GetError());
  }
  return entries_.emplace(path, e).first->second;
}

ImageInfo::Size TextureCache::imageSize(const std::string& path) {
  const Entry& e = load(path);
  return Size{e.width, e.height};
}

SDL_Texture* TextureCache::texture(const std::string& path) { return load(path).texture; }

// A white round dot, made at the first request, that takes its colour from whoever draws it. If
// creation fails, disc_ stays null and the next call tries again.
SDL_Texture* TextureCache::disc() {
  if (disc_ || !renderer_) return disc_;
  constexpr int n = 32;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  auto* px = static_cast<Uint32*>(s->pixels);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Distance from the pixel's centre to the disc's centre. For x=31, y=15 it is about 15.51,
      // so coverage is 16 - 15.51 = 0.49 and alpha 125; at the corner pixel it is about 21.9,
      // which clamps to 0.
      const double d = std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0);
      const double a = std::clamp(n / 2.0 - d, 0.0, 1.0);  // one pixel of soft edge
      px[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, 255, 255, 255, static_cast<Uint8>(a * 255));
    }
  }
  disc_ = SDL_CreateTextureFromSurface(renderer_, s);
  if (disc_) SDL_SetTextureBlendMode(disc_, SDL_BLENDMODE_BLEND);
  SDL_FreeSurface(s);
  return disc_;
}

// --- StageRenderer -----------------------------------------------------------------------

namespace {
// New sprites per frame (each costs a render-target switch) and sprites in all: past
// either, objects are drawn as geometry, which is slower but always right.
constexpr int kNewSpritesPerFrame = 48;
constexpr std::size_t kMaxSprites = 1200;
// Compared with a count of pixels, not bytes: 8,388,608 pixels at four bytes each.
constexpr std::size_t kMaxSpritePixels = 8u << 20;  // 32 MB of sprite textures at most
// Particle turns are drawn in steps of this many degrees, sizes in steps of 2 pixels.
constexpr double kParticleAngleStep = 10;

// Mirroring passes this test, since a and d may be negative. A quarter turn does not, because its
// scale sits in b and c.
bool axisAligned(const Transform& t) { return std::abs(t.b) < 1e-9 && std::abs(t.c) < 1e-9; }

// Four decimals are finer than one step of an 8-bit channel (about 0.0039), so colours that share
// a key look the same.
std::string colorKey(const Color& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f,%.4f,%.4f,%.4f", c.r, c.g, c.b, c.a);
  return buf;
}

// An unset paint becomes "-", and a gradient's two colours are joined by a slash, so neither can
// be taken for a solid colour.
std::string paintKey(const Paint& p) {
  if (!p.set) return "-";
  return colorKey(p.color) + (p.bottom ? "/" + colorKey(*p.bottom) : std::string());
}

Transform scaleThenMove(double sx, double sy, double dx, double dy) {
  Transform t;
  t.a = sx;
  t.d = sy;
  t.tx = dx;
  t.ty = dy;
  return t;
}

// The fill and stroke of a shape as triangles, through `t`.
void shapeMesh(Mesh& mesh, const Shape& shape, const Bounds& b, double radius, const Transform& t) {
  // Corner segments are chosen from the radius in pixels, not local units, so the smoothness
  // follows the size on screen.
  const double px = unitScale(t);
  if (shape.fill.set) {
    if (radius <= 0) {
      const std::vector<Point> quad{{b.xMin, b.yMin}, {b.xMax, b.yMin}, {b.xMax, b.yMax}, {b.xMin, b.yMax}};
      addFan(mesh, quad, shape.fill, b.yMin, b.yMax, 1, t);
    } else {
      addFan(mesh, roundedRectOutline(b.xMin, b.yMin, b.xMax, b.yMax, radius, cornerSegments(radius * px)),
             shape.fill, b.yMin, b.yMax, 1, t);
    }
  }
  if (shape.stroke.set && shape.strokeWidth > 0) {
    // The stroke is centred on the edge: half inside, half outside.
    const double hw = shape.strokeWidth / 2;
    const double cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
    // Both outlines get the same segment count, taken from the larger outer radius, so the ring
    // can join them point by point.
    const int n = cornerSegments((radius + hw) * px);
    const auto outer = roundedRectOutline(b.xMin - hw, b.yMin - hw, b.xMax + hw, b.yMax + hw, radius + hw, n);
    // The inner edges stop at the centre, or they would cross when the stroke is thicker than the
    // shape. With a box from 0 to 10 and a stroke of 30, the left edge would be 15 and the right
    // -5; both become 5.
    const auto inner = roundedRectOutline(std::min(b.xMin + hw, cx), std::min(b.yMin + hw, cy),
                                          std::max(b.xMax - hw, cx), std::max(b.yMax - hw, cy),
                                          std::max(0.0, radius - hw), n);
    addRing(mesh, outer, inner, shape.stroke, b.yMin - hw, b.yMax + hw, 1, t);
  }
}

// Alpha multiplied into every vertex of the mesh from `first` on.
void fadeMesh(Mesh& mesh, std::size_t first, double alpha) {
  // shapeMesh() builds at full opacity, and the object's alpha is applied here afterwards.
  // Starting at `first` spares the vertices of objects already waiting in the same batch.
  if (alpha >= 1) return;
  for (std::size_t i = first; i < mesh.vertices.size(); ++i) {
    auto& a = mesh.vertices[i].color.a;
    a = static_cast<std::uint8_t>(std::lround(a * std::clamp(alpha, 0.0, 1.0)));
  }
}
}  // namespace

StageRenderer::StageRenderer(SDL_Renderer* renderer, TextureCache& textures, TextEngine& text)
    : renderer_(renderer), textures_(textures), text_(text) {
  mesh_.vertices.reserve(4096);
  mesh_.indices.reserve(8192);
}

// The memos hold second references to the text textures, so destroying goes through textByKey_
// alone and no texture is destroyed twice. The renderer must still be alive.
StageRenderer::~StageRenderer() {
  textMemo_.clear();
  for (auto& [key, t] : textByKey_) {
    if (t->texture) SDL_DestroyTexture(t->texture);
  }
  for (auto& [key, s] : sprites_) {
    if (s.texture) SDL_DestroyTexture(s.texture);
  }
}

// Renders one whole frame. The frame number is raised first because the caches stamp their entries
// with it, and the counters for draw calls and new sprites start again from zero.
void StageRenderer::draw(const Group& stage, const Viewport& viewport, double contentWidth, double contentHeight) {
  ++frame_;
  drawCalls_ = 0;
  newSprites_ = 0;
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  // The content's rectangle in output pixels: a width of 800 at scale 1.5 with offset 60 covers x
  // from 60 to 1260. What lies outside keeps the black of the clear.
  clip_ = SDL_Rect{static_cast<int>(std::lround(viewport.offsetX)), static_cast<int>(std::lround(viewport.offsetY)),
                   static_cast<int>(std::lround(contentWidth * viewport.scale)),
                   static_cast<int>(std::lround(contentHeight * viewport.scale))};
  SDL_RenderSetClipRect(renderer_, &clip_);
  drawObject(stage, viewport.toPixels(), 1.0);
  // The last batch has to go out while the content clip is still set, or its triangles could spill
  // into the bars.
  flush();
  SDL_RenderSetClipRect(renderer_, nullptr);
  // Runs after the flush, so no waiting triangles refer to a texture that is destroyed here.
  if (frame_ % 60 == 0) evict();
}

// Must be called before adding to mesh_. The old batch is flushed before the two members change,
// because flush() draws with whatever they hold.
void StageRenderer::use(SDL_Texture* texture, SDL_BlendMode blend) {
  if (texture == meshTexture_ && blend == meshBlend_) return;
  flush();
  meshTexture_ = texture;
  meshBlend_ = blend;
}

void StageRenderer::flush() {
  if (mesh_.indices.empty()) {
    mesh_.clear();
    return;
  }
  // The cast below needs both structs to have the same layout. The assertion compares sizes alone,
  // so the order of the fields must be kept in step by hand.
  static_assert(sizeof(Vertex) == sizeof(SDL_Vertex), "Vertex mirrors SDL_Vertex");
  const auto* v = reinterpret_cast<const SDL_Vertex*>(mesh_.vertices.data());
  if (meshTexture_) {
    // Geometry takes its colours from the vertices alone.
    SDL_SetTextureColorMod(meshTexture_, 255, 255, 255);
    // copy() leaves its tint and alpha on the texture, so both are reset before the texture is
    // used for triangles.
    SDL_SetTextureAlphaMod(meshTexture_, 255);
    SDL_SetTextureBlendMode(meshTexture_, meshBlend_);
  }
  // Triangles without a texture are blended by the renderer's draw mode; textured ones follow the
  // mode set on the texture.
  SDL_SetRenderDrawBlendMode(renderer_, meshBlend_);
  SDL_RenderGeometry(renderer_, meshTexture_, v, static_cast<int>(mesh_.vertices.size()), mesh_.indices.data(),
                     static_cast<int>(mesh_.indices.size()));
  ++drawCalls_;
  mesh_.clear();
}

// Draws one upright rectangle immediately, the whole texture when source is null. The corners may
// arrive in either order, as a mirroring transform swaps them.
void StageRenderer::copy(SDL_Texture* texture, const SDL_Rect* source, double x0, double y0, double x1, double y1,
                         Rgba8 mod, SDL_BlendMode blend) {
  // Returning before the flush keeps the current batch whole when there is nothing to draw.
  if (!texture || mod.a == 0) return;
  flush();
  int flip = SDL_FLIP_NONE;
  // A span from 100 to 40 becomes 40 to 100 with the picture flipped.
  if (x1 < x0) {
    std::swap(x0, x1);
    flip |= SDL_FLIP_HORIZONTAL;
  }
  if (y1 < y0) {
    std::swap(y0, y1);
    flip |= SDL_FLIP_VERTICAL;
  }
  // Whole pixels: edges stay sharp and neighbours meet without seams.
  const double rx0 = std::round(x0), ry0 = std::round(y0);
  // The size comes from rounded edges, with a minimum of one pixel: a span from 3.2 to 3.4 rounds
  // to 3 on both sides and is still drawn one pixel wide.
  const SDL_FRect dst{static_cast<float>(rx0), static_cast<float>(ry0),
                      static_cast<float>(std::max(1.0, std::round(x1) - rx0)),
                      static_cast<float>(std::max(1.0, std::round(y1) - ry0))};
  SDL_SetTextureColorMod(texture, mod.r, mod.g, mod.b);
  SDL_SetTextureAlphaMod(texture, mod.a);
  SDL_SetTextureBlendMode(texture, blend);
  if (flip == SDL_FLIP_NONE) {
    SDL_RenderCopyF(renderer_, texture, source, &dst);
  } else {
    SDL_RenderCopyExF(renderer_, texture, source, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
  }
  ++drawCalls_;
}

// Returns the cached picture for the key, or makes it by running `build` into a texture of its
// own. Null means there is no sprite this time, and the caller has to draw the object another way.
// The key must name everything that affects the pixels, as a hit is returned without calling
// `build`.
StageRenderer::Sprite* StageRenderer::sprite(const std::string& key, int width, int height, SDL_Texture* texture,
                                             const std::function<void(Mesh&)>& build) {
  auto it = sprites_.find(key);
  if (it != sprites_.end()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // A refusal here leaves candidates_ untouched. If 60 small shapes first appear in frame 10,
  // frame 11 makes 48 of them, frame 12 merely records the other 12 again, and frame 13 makes
  // those.
  if (newSprites_ >= kNewSpritesPerFrame || sprites_.size() >= kMaxSprites || width <= 0 || height <= 0 ||
      width > 4096 || height > 4096 || spritePixels_ + pixels > kMaxSpritePixels) {
    return nullptr;
  }
  // Only what stays the same from one frame to the next is worth a sprite: a shape
  // whose scale is being animated would make a new one every frame.
  std::uint64_t& seen = candidates_[key];
  // A key first seen in frame 10 stores 10 and gets null; asked for again in frame 11 it passes,
  // as 10 + 1 = 11. If the next request comes in frame 12, the wait starts over.
  const bool steady = seen + 1 == frame_;
  seen = frame_;
  if (!steady) return nullptr;
  candidates_.erase(key);
  // Counted before the texture exists, so a failed attempt also uses up part of the frame's
  // allowance.
  ++newSprites_;
  // The waiting triangles belong to the previous render target and would otherwise be drawn into
  // the sprite.
  flush();
  SDL_Texture* made = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!made) return nullptr;
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  if (SDL_SetRenderTarget(renderer_, made) != 0) {
    SDL_DestroyTexture(made);
    return nullptr;
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  // This mode also governs the untextured triangles drawn below, which therefore replace the
  // transparent pixels instead of mixing with them.
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
  SDL_RenderClear(renderer_);
  spriteMesh_.clear();
  build(spriteMesh_);
  if (!spriteMesh_.indices.empty()) {
    // Copied as they are (no blending into the transparent sprite), so a translucent
    // paint keeps its own alpha and is blended once, when the sprite is drawn.
    if (texture) {
      SDL_SetTextureColorMod(texture, 255, 255, 255);
      SDL_SetTextureAlphaMod(texture, 255);
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    }
    SDL_RenderGeometry(renderer_, texture, reinterpret_cast<const SDL_Vertex*>(spriteMesh_.vertices.data()),
                       static_cast<int>(spriteMesh_.vertices.size()), spriteMesh_.indices.data(),
                       static_cast<int>(spriteMesh_.indices.size()));
    if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  }
  SDL_SetRenderTarget(renderer_, previous);
  // clip_ is the clip in force at this point of the walk, perhaps that of a clipped group, so it
  // is restored rather than the stage's rectangle.
  SDL_RenderSetClipRect(renderer_, &clip_);
  SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
  Sprite& s = sprites_[key];
  s = Sprite{made, width, height, frame_};
  // Must mirror the contents of sprites_: evict() subtracts the same width times height when it
  // drops an entry.
  spritePixels_ += pixels;
  return &s;
}

// Tells whether an object's box, widened by a margin, lies wholly outside the current clip. Four
// corners are mapped because after a turn any of them can be the outermost. A box that merely
// touches the clip counts as inside.
bool StageRenderer::outsideClip(const DisplayObject& object, const Transform& t) const {
  const Bounds b = object.localBounds();
  double xs[4], ys[4];
  t.apply(b.xMin, b.yMin, xs[0], ys[0]);
  t.apply(b.xMax, b.yMin, xs[1], ys[1]);
  t.apply(b.xMin, b.yMax, xs[2], ys[2]);
  t.apply(b.xMax, b.yMax, xs[3], ys[3]);
  double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
  double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
  // Room for what may stick out of the bounds: a stroke, a word wider than its text's
  // wrap width, an edge between pixels.
  double margin = 2;
  if (object.kind() == ObjectKind::text) margin += x1 - x0;
  if (object.kind() == ObjectKind::rect || object.kind() == ObjectKind::roundedRect ||
      object.kind() == ObjectKind::circle) {
    margin += static_cast<const Shape&>(object).strokeWidth * unitScale(t);
  }
  x0 -= margin;
  x1 += margin;
  // A stroke of 4 at scale 2 gives a margin of 2 + 8 = 10 sideways and 2 + 10 = 12 up and down.
  // Text is widened by its own width sideways but by 2 pixels vertically.
  y0 -= 2 + (object.kind() == ObjectKind::text ? 0 : margin);
  y1 += 2 + (object.kind() == ObjectKind::text ? 0 : margin);
  return x1 < clip_.x || y1 < clip_.y || x0 > clip_.x + clip_.w || y0 > clip_.y + clip_.h;
}

// Alpha multiplies on the way down: 0.5 in a group of 0.5 draws at 0.25. It is applied per object,
// not to the group as one picture, so overlapping children of a faded group show through each
// other. A hidden or fully transparent group ends the walk for its subtree.
void StageRenderer::drawObject(const DisplayObject& object, const Transform& parent, double parentAlpha) {
  if (!object.isVisible || object.isRemoved()) return;
  const double alpha = parentAlpha * object.alpha;
  if (alpha <= 0) return;
  const Transform t = object.localTransform().then(parent);
  // Nothing of it would land inside the clip (rows scrolled out of a list, objects off
  // the screen): not drawn at all.
  if (object.kind() != ObjectKind::group && object.kind() != ObjectKind::emitter && outsideClip(object, t)) return;
  switch (object.kind()) {
    case ObjectKind::group: {
      const auto& g = static_cast<const Group&>(object);
      double dx = 0, dy = 0;
      g.anchorOffset(dx, dy);
      // The anchor offset moves the children but not the clip rectangle, which is mapped through t
      // below.
      const Transform inner = translate(dx, dy).then(t);
      if (!g.clip) {
        for (const Ref& child : g.children()) drawObject(*child, inner, alpha);
        break;
      }
      // A clipped group: its rectangle in pixels (a turned one by its upright bounds),
      // within every clip around it.
      double xs[4], ys[4];
      t.apply(g.clip->xMin, g.clip->yMin, xs[0], ys[0]);
      t.apply(g.clip->xMax, g.clip->yMin, xs[1], ys[1]);
      t.apply(g.clip->xMin, g.clip->yMax, xs[2], ys[2]);
      t.apply(g.clip->xMax, g.clip->yMax, xs[3], ys[3]);
      const int x0 = static_cast<int>(std::lround(*std::min_element(xs, xs + 4)));
      const int y0 = static_cast<int>(std::lround(*std::min_element(ys, ys + 4)));
      const int x1 = static_cast<int>(std::lround(*std::max_element(xs, xs + 4)));
      const int y1 = static_cast<int>(std::lround(*std::max_element(ys, ys + 4)));
      const SDL_Rect wanted{x0, y0, x1 - x0, y1 - y0};
      SDL_Rect inside{};
      if (!SDL_IntersectRect(&wanted, &clip_, &inside)) break;  // nothing of it shows
      // Triangles queued so far belong to the outer clip and must be drawn before it changes. The
      // flush after the children does the same for the inner one.
      flush();
      // Kept in a local variable, so nested groups restore their clips in reverse order through
      // the recursion. With the outer clip spanning x 0 to 400 and a group wanting 300 to 600, its
      // children are clipped to 300 to 400.
      const SDL_Rect outer = clip_;
      clip_ = inside;
      SDL_RenderSetClipRect(renderer_, &clip_);
      for (const Ref& child : g.children()) drawObject(*child, inner, alpha);
      flush();
      clip_ = outer;
      SDL_RenderSetClipRect(renderer_, &clip_);
      break;
    }
    case ObjectKind::image: drawImage(static_cast<const Image&>(object), t, alpha); break;
    case ObjectKind::text: drawText(static_cast<const Text&>(object), t, alpha); break;
    case ObjectKind::rect:
    case ObjectKind::roundedRect:
    case ObjectKind::circle: drawShape(static_cast<const Shape&>(object), t, alpha); break;
    case ObjectKind::emitter: drawEmitter(static_cast<const Emitter&>(object), t, alpha); break;
  }
}

// Draws a whole picture or one frame of its sheet. Upright images are copied onto whole pixels,
// while turned or skewed ones join the mesh.
void StageRenderer::drawImage(const Image& image, const Transform& t, double alpha) {
  SDL_Texture* tex = textures_.texture(image.file);
  if (!tex) return;
  int tw = 0, th = 0;
  SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
  if (tw <= 0 || th <= 0) return;
  const Bounds b = image.localBounds();
  double x0 = b.xMin, y0 = b.yMin, x1 = b.xMax, y1 = b.yMax;
  double u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  // Frame numbers start at 1. A number outside the sheet's range leaves the texture coordinates at
  // 0 to 1, which shows the whole file.
  if (image.sheet && image.frame >= 1 && image.frame <= static_cast<int>(image.sheet->options.frames.size())) {
    const SheetFrame& f = image.sheet->options.frames[static_cast<std::size_t>(image.frame - 1)];
    // Frame rectangles are in sheet units, which may differ from the file's pixels.
    const double sw = image.sheet->options.sheetContentWidth > 0 ? image.sheet->options.sheetContentWidth : tw;
    const double sh = image.sheet->options.sheetContentHeight > 0 ? image.sheet->options.sheetContentHeight : th;
    // Dividing by the sheet's own size makes the coordinates independent of the file's resolution.
    // A frame at x 64, width 32, in a sheet 128 units wide gives 0.5 to 0.75, which in a 256-pixel
    // file is pixels 128 to 192.
    u0 = f.x / sw;
    v0 = f.y / sh;
    u1 = (f.x + f.width) / sw;
    v1 = (f.y + f.height) / sh;
    if (f.trimmed() && f.displayWidth() > 0 && f.displayHeight() > 0) {
      // The stored rectangle sits at its offset inside the untrimmed picture.
      const double kx = b.width() / f.displayWidth(), ky = b.height() / f.displayHeight();
      // For a picture 100 units wide untrimmed and shown 200 wide, kx is 2; a stored part 60 wide
      // at offset 20 then starts 40 from the left edge and is 120 wide.
      x0 = b.xMin + f.sourceX.value_or(0) * kx;
      y0 = b.yMin + f.sourceY.value_or(0) * ky;
      x1 = x0 + f.width * kx;
      y1 = y0 + f.height * ky;
    }
  }
  const Rgba8 c = tint({1, 1, 1, 1}, alpha);
  if (axisAligned(t)) {
    const SDL_Rect src{static_cast<int>(std::lround(u0 * tw)), static_cast<int>(std::lround(v0 * th)),
                       static_cast<int>(std::lround((u1 - u0) * tw)), static_cast<int>(std::lround((v1 - v0) * th))};
    double px0, py0, px1, py1;
    t.apply(x0, y0, px0, py0);
    t.apply(x1, y1, px1, py1);
    copy(tex, &src, px0, py0, px1, py1, c, SDL_BLENDMODE_BLEND);
    return;
  }
  use(tex, SDL_BLENDMODE_BLEND);
  addQuad(mesh_, x0, y0, x1, y1, static_cast<float>(u0), static_cast<float>(v0), static_cast<float>(u1),
          static_cast<float>(v1), c, c, t);
}

// Finds or renders the texture for a text at a given scale. The memo per object avoids building
// the long key for an unchanged text, and behind it textByKey_ lets objects with equal content and
// style share one texture.
std::shared_ptr<StageRenderer::TextTexture> StageRenderer::textTexture(const Text& text, double scale) {
  TextMemo& memo = textMemo_[&text];
  const auto self = text.weak_from_this();
  // A gradient is baked into the texture; a solid fill tints a white one.
  const std::string fillKey = text.fill.bottom ? paintKey(text.fill) : std::string();
  // The memo is keyed by address, which a new object may reuse after the old one is gone.
  // Comparing ownership both ways and checking for expiry proves it is still the same object.
  const bool same = !memo.object.owner_before(self) && !self.owner_before(memo.object) && !memo.object.expired();
  if (same && memo.texture && memo.revision == text.revision() && memo.align == text.align && memo.scale == scale &&
      memo.fillKey == fillKey) {
    return memo.texture;
  }
  // The separators keep neighbouring fields apart, so text "ab" with font "c" and text "a" with
  // font "bc" get different keys.
  std::string key = text.text();
  key += '\x1f';
  key += text.font();
  key += '\x1f' + std::to_string(text.fontSize()) + '\x1f' + std::to_string(text.wrapWidth()) + '\x1f' +
         std::to_string(static_cast<int>(text.align)) + '\x1f' + std::to_string(scale) + '\x1f' + fillKey;
  std::shared_ptr<TextTexture>& slot = textByKey_[key];
  if (!slot) {
    // The slot is filled even if rendering fails, so a text that cannot be rendered is not tried
    // again each frame; its texture stays null and drawText() skips it.
    slot = std::make_shared<TextTexture>();
    if (SDL_Surface* s = text_.render(text.text(), text.font(), text.fontSize(), text.wrapWidth(), text.align, scale)) {
      if (text.fill.bottom && SDL_LockSurface(s) == 0) {
        for (int y = 0; y < s->h; ++y) {
          // Runs from 0 at the first row to 1 at the last; a surface of one row takes 0 instead of
          // dividing by zero.
          const Rgba8 c = paintAt(text.fill, s->h > 1 ? static_cast<double>(y) / (s->h - 1) : 0, 1);
          auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
          for (int x = 0; x < s->w; ++x) {
            // The glyph's coverage, held in the top byte, is scaled by the paint's alpha with
            // rounding: 128 and 128 give (16384 + 127) / 255 = 64. The colour bytes are replaced
            // by the gradient's.
            const Uint32 a = ((row[x] >> 24) * c.a + 127) / 255;
            row[x] = (a << 24) | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | c.b;
          }
        }
        SDL_UnlockSurface(s);
        slot->baked = true;
      }
      slot->texture = SDL_CreateTextureFromSurface(renderer_, s);
      slot->width = s->w;
      slot->height = s->h;
      if (slot->texture) SDL_SetTextureBlendMode(slot->texture, SDL_BLENDMODE_BLEND);
      SDL_FreeSurface(s);
    }
  }
  // Overwriting the memo also releases its hold on the previous texture, which evict() can then
  // reclaim.
  memo = TextMemo{self, text.revision(), text.align, scale, fillKey, slot};
  return slot;
}

// Drops what has not been drawn for a while. Memos go first, since a texture still referenced by
// one has a use count above 1 and is kept. An entry last used in frame 100 survives the sweep at
// frame 180 (100 + 120 is not below it) and goes at frame 240.
void StageRenderer::evict() {
  constexpr std::uint64_t keep = kTextKeepFrames;
  std::erase_if(textMemo_, [](const auto& kv) { return kv.second.object.expired(); });
  for (auto& [ptr, memo] : textMemo_) {
    if (memo.texture && memo.texture->lastUsed + keep < frame_) memo.texture.reset();
  }
  std::erase_if(textByKey_, [this](const auto& kv) {
    const auto& t = kv.second;
    if (t.use_count() > 1 || t->lastUsed + keep >= frame_) return false;
    if (t->texture) SDL_DestroyTexture(t->texture);
    return true;
  });
  std::erase_if(sprites_, [this](const auto& kv) {
    if (kv.second.lastUsed + keep >= frame_) return false;
    if (kv.second.texture) SDL_DestroyTexture(kv.second.texture);
    spritePixels_ -= static_cast<std::size_t>(kv.second.width) * static_cast<std::size_t>(kv.second.height);
    return true;
  });
  // A record older than the previous frame can no longer lead to a sprite, so it is dropped to
  // keep the map small.
  std::erase_if(candidates_, [this](const auto& kv) { return kv.second + 1 < frame_; });
}

void StageRenderer::drawText(const Text& text, const Transform& t, double alpha) {
  if (!text.fill.set || text.text().empty()) return;
  // Rendered at the on-screen pixel size so text stays sharp in a big window; a
  // quantised scale keeps small window changes from re-rendering every text.
  const double scale = std::max(0.25, std::round(unitScale(t) * 4) / 4);
  auto tt = textTexture(text, scale);
  // Stamped even when the texture is null, so a failed entry also stays cached while its text is
  // being drawn.
  tt->lastUsed = frame_;
  if (!tt->texture) return;
  const Bounds b = text.localBounds();
  // The block is drawn at its own width (a word longer than the wrap width sticks
  // out), placed by the alignment inside the measured box.
  const double w = tt->width / scale;
  // A texture 300 pixels wide at scale 1.25 is 240 units; centred in a box from 0 to 200 it starts
  // at -20 and sticks out equally on both sides.
  double x0 = b.xMin;
  if (text.align == TextAlign::center) x0 = (b.xMin + b.xMax - w) / 2;
  if (text.align == TextAlign::right) x0 = b.xMax - w;
  // A baked gradient already carries its colours and the paint's alpha, so white adds nothing but
  // the object's alpha.
  const Rgba8 top = tt->baked ? tint({1, 1, 1, 1}, alpha) : paintAt(text.fill, 0, alpha);
  const Rgba8 bottom = tt->baked ? top : paintAt(text.fill, 1, alpha);
  if (axisAligned(t)) {
    double px0, py0, px1, py1;
    t.apply(x0, b.yMin, px0, py0);
    t.apply(x0 + w, b.yMax, px1, py1);
    copy(tt->texture, nullptr, px0, py0, px1, py1, top, SDL_BLENDMODE_BLEND);
    return;
  }
  use(tt->texture, SDL_BLENDMODE_BLEND);
  addQuad(mesh_, x0, b.yMin, x0 + w, b.yMax, 0, 0, 1, 1, top, bottom, t);
}

// Chooses between three ways of drawing: a plain upright rectangle is a direct fill, other upright
// shapes use a cached sprite, and the rest, including shapes refused a sprite, become triangles in
// the mesh.
void StageRenderer::drawShape(const Shape& shape, const Transform& t, double alpha) {
  const Bounds b = shape.localBounds();
  double radius = 0;
  if (shape.kind() == ObjectKind::roundedRect) radius = static_cast<const RoundedRect&>(shape).cornerRadius;
  if (shape.kind() == ObjectKind::circle) radius = std::min(b.width(), b.height()) / 2;
  // Corners cannot exceed half the shorter side: a 100 by 40 box with radius 30 gets 20.
  radius = std::clamp(radius, 0.0, std::min(b.width(), b.height()) / 2);
  const bool stroked = shape.stroke.set && shape.strokeWidth > 0;
  if (!shape.fill.set && !stroked) return;

  if (axisAligned(t)) {
    const double sx = std::abs(t.a), sy = std::abs(t.d);
    if (radius <= 0 && !stroked && !shape.fill.bottom) {
      // A plain rectangle: a fill, no texture at all.
      flush();
      double px0, py0, px1, py1;
      t.apply(b.xMin, b.yMin, px0, py0);
      t.apply(b.xMax, b.yMax, px1, py1);
      const Rgba8 c = paintAt(shape.fill, 0, alpha);
      const double rx0 = std::round(std::min(px0, px1)), ry0 = std::round(std::min(py0, py1));
      const SDL_FRect r{static_cast<float>(rx0), static_cast<float>(ry0),
                        static_cast<float>(std::round(std::max(px0, px1)) - rx0),
                        static_cast<float>(std::round(std::max(py0, py1)) - ry0)};
      SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
      SDL_RenderFillRectF(renderer_, &r);
      ++drawCalls_;
      return;
    }
    // Scales near zero are kept out because the placement below divides by them.
    if (sx > 1e-9 && sy > 1e-9) {
      const double hw = stroked ? shape.strokeWidth / 2 : 0;
      const double margin = 1;  // pixels, for edges that fall between pixels
      const double lx0 = b.xMin - hw, ly0 = b.yMin - hw;
      // A box 100 wide with a stroke of 4 at scale 1.5 needs 104 * 1.5 + 2 = 158 pixels.
      const int w = static_cast<int>(std::ceil((b.width() + 2 * hw) * sx + 2 * margin));
      const int h = static_cast<int>(std::ceil((b.height() + 2 * hw) * sy + 2 * margin));
      char dims[160];
      // Position and object alpha are left out of the key, as both are applied when the sprite is
      // copied; a moving or fading shape therefore keeps its sprite. Size and scale are included
      // because they change the pixels.
      std::snprintf(dims, sizeof dims, "shape|%d|%.3f|%.3f|%.3f|%.3f|%.4f|%.4f|", static_cast<int>(shape.kind()),
                    b.width(), b.height(), radius, stroked ? shape.strokeWidth : 0.0, sx, sy);
      const std::string key = dims + paintKey(shape.fill) + "|" + (stroked ? paintKey(shape.stroke) : "-");
      // The shape with its top-left (stroke included) at the sprite's margin.
      const Bounds local{b.xMin - lx0, b.yMin - ly0, b.xMax - lx0, b.yMax - ly0};
      const Transform into = scaleThenMove(sx, sy, margin, margin);
      if (Sprite* s = sprite(key, w, h, nullptr, [&](Mesh& m) { shapeMesh(m, shape, local, radius, into); })) {
        // Back to local units: the sprite's corners, then through the object's transform
        // (which also mirrors it).
        const double ox0 = lx0 - margin / sx, oy0 = ly0 - margin / sy;
        // Undoes the margin so that sprite pixels land one to one. In the example of 158 pixels
        // with b.xMin at 10, the left edge is 8 - 1 / 1.5 = 7.33 units and the right 112.67, which
        // at scale 1.5 are pixels 11 and 169 before the object's offset.
        double px0, py0, px1, py1;
        t.apply(ox0, oy0, px0, py0);
        t.apply(ox0 + s->width / sx, oy0 + s->height / sy, px1, py1);
        copy(s->texture, nullptr, px0, py0, px1, py1, tint({1, 1, 1, 1}, alpha), SDL_BLENDMODE_BLEND);
        return;
      }
    }
  }
  use(nullptr, SDL_BLENDMODE_BLEND);
  // Taken after use(), which may flush and empty the mesh; an index read earlier could point past
  // the new vertices.
  const std::size_t first = mesh_.vertices.size();
  shapeMesh(mesh_, shape, b, radius, t);
  fadeMesh(mesh_, first, alpha);
}

// Draws the particles as tinted copies of turned sprites where possible, otherwise as quads in the
// mesh. A missing or unreadable texture is replaced by the soft disc.
void StageRenderer::drawEmitter(const Emitter& emitter, const Transform& t, double alpha) {
  const auto& particles = emitter.particles();
  if (particles.empty()) return;
  SDL_Texture* tex = emitter.textureFile.empty() ? nullptr : textures_.texture(emitter.textureFile);
  if (!tex) tex = textures_.disc();
  if (!tex) return;
  // Destination factor one is additive blending; everything else draws as ordinary alpha.
  const SDL_BlendMode blend = emitter.params().blendFuncDestination == 1 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
  // The sprite key holds one size and one turn, so this path needs an upright, unmirrored
  // transform with equal scale both ways.
  const bool plain = axisAligned(t) && t.a > 0 && t.d > 0 && std::abs(t.a - t.d) < 1e-6;
  char prefix[48];
  // The texture's address tells pictures apart in the key, which works because the texture cache
  // keeps its textures until it is destroyed.
  std::snprintf(prefix, sizeof prefix, "particle|%p|", static_cast<void*>(tex));
  for (const Particle& q : particles) {
    if (q.size <= 0 || q.color.a <= 0) continue;
    const Rgba8 c = tint(q.color, alpha);
    if (plain) {
      // A turned particle is a sprite per (size, turn) step, copied into place.
      const int size = std::max(2, 2 * static_cast<int>(std::lround(q.size * t.a / 2)));
      // A rotation of 47 gives step 5, drawn at 50 degrees, and 358 rounds to 36 and wraps to 0.
      // Negative turns keep negative steps, which draw correctly under keys of their own.
      const int step = static_cast<int>(std::lround(q.rotation / kParticleAngleStep)) %
                       static_cast<int>(360 / kParticleAngleStep);
      // The box has to hold the square's diagonal at any turn: size 16 gives ceil(22.63) + 2 = 25
      // pixels.
      const int box = static_cast<int>(std::ceil(size * std::numbers::sqrt2)) + 2;
      const std::string key = prefix + std::to_string(size) + "|" + std::to_string(step);
      Sprite* s = sprite(key, box, box, tex, [&](Mesh& m) {
        const double rad = step * kParticleAngleStep * std::numbers::pi / 180.0;
        Transform turn;
        turn.a = std::cos(rad);
        turn.b = std::sin(rad);
        turn.c = -turn.b;
        turn.d = turn.a;
        turn.tx = turn.ty = box / 2.0;
        addQuad(m, -size / 2.0, -size / 2.0, size / 2.0, size / 2.0, 0, 0, 1, 1, Rgba8{}, Rgba8{}, turn);
      });
      if (s) {
        double px, py;
        t.apply(q.x, q.y, px, py);
        copy(s->texture, nullptr, px - box / 2.0, py - box / 2.0, px + box / 2.0, py + box / 2.0, c, blend);
        continue;
      }
    }
    // Without a sprite the particle is drawn at its exact size and rotation, with its colour in
    // the vertices, so neighbours using the same texture and blend can share a batch.
    const double h = q.size / 2;
    const double rad = q.rotation * std::numbers::pi / 180.0;
    Transform local;
    local.a = std::cos(rad);
    local.b = std::sin(rad);
    local.c = -local.b;
    local.d = local.a;
    local.tx = q.x;
    local.ty = q.y;
    use(tex, blend);
    addQuad(mesh_, -h, -h, h, h, 0, 0, 1, 1, c, c, local.then(t));
  }
}

}  // namespace dn7::platform::sdl

// Draws the display tree with an SDL renderer: every shown object with its whole
// transform (anchor, scale and mirroring, rotation, the parents' transforms) and its
// alpha multiplied down the tree. Shapes and textured quads go through
// SDL_RenderGeometry, batched while the texture and blend mode stay the same.
// Textures are cached by file, text blocks by (text, font, size, wrap width,
// alignment, scale) and dropped after a while unused.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/runtime.h"
#include "platform/sdl/geometry.h"
#include "platform/sdl/text_engine.h"

namespace dn7::platform::sdl {

// Image files as textures, loaded once per file through SDL_image; also the image
// sizes the runtime asks for (a file is loaded the first time its size is needed).
class TextureCache : public ImageInfo {
 public:
  TextureCache(SDL_Renderer* renderer, std::string resourceDir);
  ~TextureCache() override;
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  Size imageSize(const std::string& path) override;
  // nullptr when the file cannot be read (logged once per file).
  SDL_Texture* texture(const std::string& path);
  // A white disc for particles whose texture is missing.
  SDL_Texture* disc();
  std::size_t loadedCount() const { return entries_.size(); }

 private:
  struct Entry {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
  };
  const Entry& load(const std::string& path);
  SDL_Renderer* renderer_;
  std::string dir_;
  std::map<std::string, Entry> entries_;
  SDL_Texture* disc_ = nullptr;
};

class StageRenderer {
 public:
  StageRenderer(SDL_Renderer* renderer, TextureCache& textures, TextEngine& text);
  ~StageRenderer();
  StageRenderer(const StageRenderer&) = delete;
  StageRenderer& operator=(const StageRenderer&) = delete;

  // Clears the current target, draws `stage` through `viewport`, clipped to the
  // content area of `contentWidth` x `contentHeight` units. Does not present.
  void draw(const Group& stage, const Viewport& viewport, double contentWidth, double contentHeight);

  std::size_t cachedTextCount() const { return textByKey_.size(); }
  std::size_t cachedSpriteCount() const { return sprites_.size(); }
  // Draw calls of the last draw (after batching).
  int lastDrawCalls() const { return drawCalls_; }

 private:
  struct TextTexture {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    bool baked = false;  // the gradient fill is in the texture's colours
    std::uint64_t lastUsed = 0;
  };
  struct TextMemo {
    std::weak_ptr<const DisplayObject> object;
    std::uint64_t revision = 0;
    TextAlign align = TextAlign::left;
    double scale = 0;
    std::string fillKey;
    std::shared_ptr<TextTexture> texture;
  };
  // A shape or a turned particle rasterised once into a texture, then only copied:
  // copies are what a software renderer does fast.
  struct Sprite {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    std::uint64_t lastUsed = 0;
  };

  void drawObject(const DisplayObject& object, const Transform& parent, double parentAlpha);
  // The object's pixels would all fall outside the current clip.
  bool outsideClip(const DisplayObject& object, const Transform& t) const;
  void drawImage(const Image& image, const Transform& t, double alpha);
  void drawText(const Text& text, const Transform& t, double alpha);
  void drawShape(const Shape& shape, const Transform& t, double alpha);
  void drawEmitter(const Emitter& emitter, const Transform& t, double alpha);
  std::shared_ptr<TextTexture> textTexture(const Text& text, double scale);
  void evict();

  // Batching: switches the mesh's texture/blend, flushing what was gathered.
  void use(SDL_Texture* texture, SDL_BlendMode blend);
  void flush();
  // One textured copy into the pixel rectangle (x0, y0)-(x1, y1); x1 < x0 or y1 < y0
  // mirrors it.
  void copy(SDL_Texture* texture, const SDL_Rect* source, double x0, double y0, double x1, double y1, Rgba8 mod,
            SDL_BlendMode blend);
  // The sprite for `key`, made by `build` (geometry in the sprite's own pixels, drawn
  // with `texture` or untextured) when missing and asked for in the previous frame as
  // well. nullptr otherwise, or when this frame's budget of new sprites is spent or the
  // cache is full: the caller then draws the geometry itself.
  Sprite* sprite(const std::string& key, int width, int height, SDL_Texture* texture,
                 const std::function<void(Mesh&)>& build);

  SDL_Renderer* renderer_;
  TextureCache& textures_;
  TextEngine& text_;
  Mesh mesh_;
  Mesh spriteMesh_;
  SDL_Texture* meshTexture_ = nullptr;
  SDL_BlendMode meshBlend_ = SDL_BLENDMODE_BLEND;
  SDL_Rect clip_{};
  std::uint64_t frame_ = 0;
  int drawCalls_ = 0;
  int newSprites_ = 0;
  std::map<std::string, std::shared_ptr<TextTexture>> textByKey_;
  std::map<const Text*, TextMemo> textMemo_;
  std::map<std::string, Sprite> sprites_;
  std::size_t spritePixels_ = 0;
  std::map<std::string, std::uint64_t> candidates_;  // key -> last frame it was asked for
};

}  // namespace dn7::platform::sdl

/*
 * Folds the drawn state of a display tree into one 64-bit value and decides from it whether a
 * frame has to be drawn. add() walks the tree depth first, passes the multiplied alpha down and
 * feeds each object's fields to a Digest in a fixed order, since the same values in another order
 * give another result. needsDraw() mixes in the caller's surroundings and stores the new value
 * only when it answers true.
 */
#include "platform/stage_watch.h"

#include <bit>
#include <string_view>

namespace dn7::platform {

namespace {

// A 64-bit running digest (the mixing step of splitmix64 over each word).
class Digest {
 public:
  void word(std::uint64_t v) {
    h_ ^= v + 0x9e3779b97f4a7c15ull + (h_ << 6) + (h_ >> 2);
    h_ ^= h_ >> 31;
    h_ *= 0xbf58476d1ce4e5b9ull;
  }
  void number(double v) { word(std::bit_cast<std::uint64_t>(v)); }
  void number(float v) { word(std::bit_cast<std::uint32_t>(v)); }
  void text(std::string_view s) {
    // The length goes in first so that neighbouring strings cannot run together: "ab" then "c"
    // gives 2, 0x6162, 1, 0x63, while "a" then "bc" gives 1, 0x61, 2, 0x6263.
    word(s.size());
    std::uint64_t chunk = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      chunk = (chunk << 8) | static_cast<unsigned char>(s[i]);
      if (i % 8 == 7) {
        word(chunk);
        chunk = 0;
      }
    }
    word(chunk);
  }
  void color(const Color& c) {
    number(c.r);
    number(c.g);
    number(c.b);
    number(c.a);
  }
  void paint(const Paint& p) {
    // 0 for no paint, 1 for one colour, 2 when a bottom colour follows.
    word(p.set ? 1 + (p.bottom ? 1 : 0) : 0);
    if (!p.set) return;
    color(p.color);
    if (p.bottom) color(*p.bottom);
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0x6a09e667f3bcc908ull;
};

void add(Digest& d, const DisplayObject& o, double parentAlpha) {
  // A child of alpha 0.5 in a parent of alpha 0 gets 0 and counts as hidden. The product serves
  // only this test; the object's own alpha is what goes into the digest below.
  const double alpha = parentAlpha * o.alpha;
  if (!o.isVisible || o.isRemoved() || alpha <= 0) {
    d.word(0xdead);  // a hidden object: only that it is there and hidden
    return;
  }
  d.word(static_cast<std::uint64_t>(o.kind()) + 1);
  d.number(o.x);
  d.number(o.y);
  d.number(o.anchorX);
  d.number(o.anchorY);
  d.number(o.xScale);
  d.number(o.yScale);
  d.number(o.rotation);
  d.number(o.alpha);
  switch (o.kind()) {
    case ObjectKind::group: {
      const auto& g = static_cast<const Group&>(o);
      d.word(g.anchorChildren ? 1 : 0);
      d.word(g.clip ? 1 : 0);
      if (g.clip) {
        d.number(g.clip->xMin);
        d.number(g.clip->yMin);
        d.number(g.clip->xMax);
        d.number(g.clip->yMax);
      }
      d.word(g.children().size());
      for (const Ref& child : g.children()) add(d, *child, alpha);
      d.word(0xe0d);  // the group's end: a child moved out of it differs from one after it
      return;
    }
    case ObjectKind::image: {
      const auto& i = static_cast<const Image&>(o);
      d.number(i.width());
      d.number(i.height());
      d.text(i.file);
      // The sheet goes in by address, so another sheet object counts as a change even with equal
      // contents.
      d.word(reinterpret_cast<std::uintptr_t>(i.sheet.get()));
      d.word(static_cast<std::uint64_t>(i.frame));
      return;
    }
    case ObjectKind::text: {
      const auto& t = static_cast<const Text&>(o);
      d.number(t.width());
      d.number(t.height());
      d.text(t.text());
      d.text(t.font());
      d.number(t.fontSize());
      d.number(t.wrapWidth());
      d.word(static_cast<std::uint64_t>(t.align));
      d.paint(t.fill);
      return;
    }
    case ObjectKind::rect:
    case ObjectKind::roundedRect:
    case ObjectKind::circle: {
      const auto& s = static_cast<const Shape&>(o);
      d.number(s.width());
      d.number(s.height());
      d.paint(s.fill);
      d.paint(s.stroke);
      d.number(s.strokeWidth);
      if (o.kind() == ObjectKind::roundedRect) d.number(static_cast<const RoundedRect&>(o).cornerRadius);
      return;
    }
    case ObjectKind::emitter: {
      const auto& e = static_cast<const Emitter&>(o);
      d.text(e.textureFile);
      d.word(static_cast<std::uint64_t>(e.params().blendFuncDestination));
      d.word(e.particles().size());
      for (const Particle& p : e.particles()) {
        d.number(p.x);
        d.number(p.y);
        d.number(p.size);
        d.number(p.rotation);
        d.color(p.color);
      }
      return;
    }
  }
}

}  // namespace

std::uint64_t stageDigest(const Group& stage) {
  Digest d;
  add(d, stage, 1.0);
  return d.value();
}

bool StageWatch::needsDraw(const Group& stage, std::uint64_t surroundings) {
  Digest d;
  d.word(stageDigest(stage));
  d.word(surroundings);
  const std::uint64_t now = d.value();
  // An empty drawn_ equals no value, so the first frame is drawn even without the forced flag.
  // Several invalidate() calls before a frame lead to one forced draw.
  if (!forced_ && drawn_ == now) return false;
  forced_ = false;
  drawn_ = now;
  return true;
}

}  // namespace dn7::platform

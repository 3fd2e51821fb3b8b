// The display tree: groups, images (files or image-sheet frames), texts, shapes and
// particle emitters, with the properties the game animates. Objects are shared
// handles: a handle to a removed object stays valid, changing it is harmless and it
// is never drawn, touched or animated again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/emitter_params.h"
#include "platform/image_sheet.h"
#include "platform/input.h"

namespace dn7::platform {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
};

// A fill or stroke paint: solid, or a vertical gradient from `color` at the top to
// `bottom` at the bottom. An unset paint draws nothing.
struct Paint {
  bool set = false;
  Color color;
  std::optional<Color> bottom{};

  static Paint none() { return {}; }
  static Paint solid(Color c) { return Paint{true, c, std::nullopt}; }
  static Paint vertical(Color top, Color bottomColor) { return Paint{true, top, bottomColor}; }
};

struct Bounds {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  double width() const { return xMax - xMin; }
  double height() const { return yMax - yMin; }
  bool contains(double px, double py) const { return px >= xMin && px <= xMax && py >= yMin && py <= yMax; }
};

// An affine transform from an object's local units to content units.
struct Transform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + c y + tx; y' = b x + d y + ty
  Transform then(const Transform& outer) const;
  void apply(double x, double y, double& ox, double& oy) const;
  std::optional<Transform> inverse() const;
};

enum class ObjectKind { group, image, text, rect, roundedRect, circle, emitter };
const char* toString(ObjectKind kind);  // "group", "image", ...

class Group;

// Touch listener: return true to consume the touch (it then goes to nobody below).
using TouchListener = std::function<bool(const TouchEvent&)>;

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
 public:
  explicit DisplayObject(ObjectKind kind) : kind_(kind) {}
  virtual ~DisplayObject() = default;
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  ObjectKind kind() const { return kind_; }

  // Properties, in the parent's units. Anchors are fractions of the object's size:
  // (0, 0) puts the top-left corner on (x, y), (0.5, 0.5) the centre (the default).
  double x = 0, y = 0;
  double anchorX = 0.5, anchorY = 0.5;
  double xScale = 1, yScale = 1;  // negative mirrors
  double rotation = 0;            // degrees, clockwise
  double alpha = 1;
  bool isVisible = true;
  bool isHitTestable = false;     // receives touches even while invisible or transparent
  std::string name{};               // for look-ups (findByName, tests, the script runner)

  // Untransformed size in local units. Groups compute theirs from their children.
  virtual double width() const { return width_; }
  virtual double height() const { return height_; }
  virtual void setWidth(double w) { width_ = w; }
  virtual void setHeight(double h) { height_ = h; }

  TouchListener onTouch;

  Group* parent() const { return parent_; }
  bool isRemoved() const { return removed_; }
  // Detaches from the parent and marks this object (and its children) removed.
  void removeSelf();
  void toFront();
  void toBack();

  // The object's own rectangle in local units, anchors applied.
  virtual Bounds localBounds() const;
  // Transform from local units to content units (through every parent).
  Transform localToContentTransform() const;
  // Axis-aligned bounds in content units.
  Bounds contentBounds() const;
  void localToContent(double lx, double ly, double& cx, double& cy) const;
  bool contentToLocal(double cx, double cy, double& lx, double& ly) const;
  // Drawn at all: visible, not removed, and every parent visible.
  bool isShown() const;
  // Alpha times every parent's alpha.
  double effectiveAlpha() const;
  // This object's transform relative to its parent.
  Transform localTransform() const;

 protected:
  friend class Group;
  virtual void markRemoved();
  double width_ = 0, height_ = 0;

 private:
  ObjectKind kind_;
  Group* parent_ = nullptr;
  bool removed_ = false;
};

using Ref = std::shared_ptr<DisplayObject>;

class Group : public DisplayObject {
 public:
  Group() : DisplayObject(ObjectKind::group) {}
  // When set, anchorX/anchorY place the children's combined bounds as one block
  // around the group's origin; otherwise the children keep their own positions.
  bool anchorChildren = false;
  // A clip rectangle in the group's own units (the frame its x, y place; children sit
  // in it shifted by the anchor offset): nothing of the children is drawn or touched
  // outside it, and it is the group's bounds whatever the children cover. Clips of
  // nested groups intersect.
  std::optional<Bounds> clip{};
  // Sees every touch bound for this group or anything in it (hit or holding the touch
  // focus) before that object does, innermost group first; returning true takes the
  // event from it. A scroll view uses it to turn a drag that began on a row into a
  // scroll (see Runtime::takeTouch).
  TouchListener onInterceptTouch;

  void insert(const Ref& child);               // on top
  // 0 is the bottom. A control that keeps its parts apart from what is put into it (a
  // scroll view's rows) overrides this; the display factory inserts through it too.
  virtual void insert(std::size_t index, const Ref& child);
  std::size_t numChildren() const { return children_.size(); }
  const std::vector<Ref>& children() const { return children_; }
  Ref findByName(const std::string& name) const;  // depth first, top-most first

  double width() const override;
  double height() const override;
  void setWidth(double) override {}
  void setHeight(double) override {}
  Bounds localBounds() const override;
  // Union of the children's bounds in this group's units (before the anchor offset).
  Bounds childrenBounds() const;
  // Offset applied to the children when anchorChildren is set.
  void anchorOffset(double& dx, double& dy) const;

 protected:
  void markRemoved() override;

 private:
  friend class DisplayObject;
  void detach(DisplayObject* child);
  std::vector<Ref> children_;
};

struct ImageSheet {
  std::string file{};  // the packed image, relative to the resource folder
  SheetOptions options;
};

class Image : public DisplayObject {
 public:
  Image() : DisplayObject(ObjectKind::image) {}
  std::string file{};                          // a whole image file, or the sheet's file
  std::shared_ptr<const ImageSheet> sheet;   // set for a sheet frame
  int frame = 0;                             // 1-based frame of `sheet`
  int textureWidth = 0, textureHeight = 0;   // pixel size of the file as loaded
};

enum class TextAlign { left, center, right };

// Measures texts for layout. The window backend uses the real fonts; the headless one
// an exact, deterministic approximation.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  struct Size {
    double width = 0, height = 0;
  };
  virtual Size measure(const std::string& text, const std::string& font, double fontSize,
                       double wrapWidth) = 0;
};

class Text : public DisplayObject {
 public:
  explicit Text(TextMeasurer* measurer) : DisplayObject(ObjectKind::text), measurer_(measurer) {}
  const std::string& text() const { return text_; }
  const std::string& font() const { return font_; }
  double fontSize() const { return fontSize_; }
  double wrapWidth() const { return wrapWidth_; }  // 0: a single line per line break
  TextAlign align = TextAlign::left;
  Paint fill = Paint::solid({1, 1, 1, 1});
  void setText(std::string text);
  void setFont(std::string font, double size);
  void setWrapWidth(double width);
  // Changes with every text, font or size change; lets a renderer cache glyphs.
  std::uint64_t revision() const { return revision_; }

 private:
  void remeasure();
  TextMeasurer* measurer_;
  std::string text_;
  std::string font_;
  double fontSize_ = 14;
  double wrapWidth_ = 0;
  std::uint64_t revision_ = 0;
};

class Shape : public DisplayObject {
 public:
  using DisplayObject::DisplayObject;
  Paint fill = Paint::solid({1, 1, 1, 1});
  Paint stroke;
  double strokeWidth = 0;
};

class Rect : public Shape {
 public:
  Rect() : Shape(ObjectKind::rect) {}
};

class RoundedRect : public Shape {
 public:
  RoundedRect() : Shape(ObjectKind::roundedRect) {}
  double cornerRadius = 0;
};

class Circle : public Shape {
 public:
  Circle() : Shape(ObjectKind::circle) {}
  double radius() const { return width_ / 2; }
  void setRadius(double r) { width_ = height_ = 2 * r; }
};

struct Particle {
  double x = 0, y = 0;          // in the emitter's units
  double vx = 0, vy = 0;
  double size = 0, sizeDelta = 0;
  double rotation = 0, rotationDelta = 0;
  Color color, colorDelta;
  double timeToLive = 0;        // seconds left
  double radialAccel = 0, tangentialAccel = 0;
  double startX = 0, startY = 0;
};

// A particle emitter of the gravity type. Particles live in the emitter's units
// (absolutePosition false), so moving the emitter moves its particles.
class Emitter : public DisplayObject {
 public:
  explicit Emitter(EmitterParams params);
  const EmitterParams& params() const { return params_; }
  std::string textureFile{};      // from params.textureFileName
  int textureWidth = 0, textureHeight = 0;

  void start();
  void stop();                  // stops emitting; live particles finish
  bool isEmitting() const { return emitting_; }
  const std::vector<Particle>& particles() const { return particles_; }
  // One step of `dt` seconds; `random01` gives uniform numbers in [0, 1).
  void update(double dt, const std::function<double()>& random01);

  Bounds localBounds() const override;

 private:
  void emitOne(const std::function<double()>& random01);
  EmitterParams params_;
  std::vector<Particle> particles_;
  bool emitting_ = true;
  double elapsed_ = 0;
  double emitCounter_ = 0;
};

}  // namespace dn7::platform

#include "platform/display.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace dn7::platform {

const char* toString(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::group: return "group";
    case ObjectKind::image: return "image";
    case ObjectKind::text: return "text";
    case ObjectKind::rect: return "rect";
    case ObjectKind::roundedRect: return "roundedRect";
    case ObjectKind::circle: return "circle";
    case ObjectKind::emitter: return "emitter";
  }
  // Reached only with a value outside the enumerators, as each case above returns.
  return "";
}

// --- Transform -----------------------------------------------------------------------

Transform Transform::then(const Transform& o) const {
  // The result applies this transform first and `o` second. Scaling by 2 and then moving by 10
  // takes x = 3 to 16; the other order gives 26.
  Transform r;
  r.a = o.a * a + o.c * b;
  r.b = o.b * a + o.d * b;
  r.c = o.a * c + o.c * d;
  r.d = o.b * c + o.d * d;
  r.tx = o.a * tx + o.c * ty + o.tx;
  r.ty = o.b * tx + o.d * ty + o.ty;
  return r;
}

void Transform::apply(double x, double y, double& ox, double& oy) const {
  ox = a * x + c * y + tx;
  oy = b * x + d * y + ty;
}

std::optional<Transform> Transform::inverse() const {
  const double det = a * d - b * c;
  // The determinant is the product of both scales, so a scale of 0 on one axis is enough to end
  // here.
  if (std::abs(det) < 1e-12) return std::nullopt;  // a zero scale collapses the object
  Transform r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  // Uses the inverted coefficients just computed, so it must follow them. For scale 2 and tx 10
  // this gives -5, and 16 maps back to 0.5 * 16 - 5 = 3.
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

namespace {
Transform translation(double dx, double dy) {
  Transform t;
  t.tx = dx;
  t.ty = dy;
  return t;
}

// Axis-aligned bounds of `b` carried through `t`.
Bounds transformBounds(const Bounds& b, const Transform& t) {
  // All four corners are needed, because under rotation or mirroring any of them can become an
  // extreme.
  double xs[4], ys[4];
  t.apply(b.xMin, b.yMin, xs[0], ys[0]);
  t.apply(b.xMax, b.yMin, xs[1], ys[1]);
  t.apply(b.xMin, b.yMax, xs[2], ys[2]);
  t.apply(b.xMax, b.yMax, xs[3], ys[3]);
  // Starts from a real corner, not from zeros, which would stretch the box to the origin.
  Bounds r{xs[0], ys[0], xs[0], ys[0]};
  for (int i = 1; i < 4; ++i) {
    r.xMin = std::min(r.xMin, xs[i]);
    r.xMax = std::max(r.xMax, xs[i]);
    r.yMin = std::min(r.yMin, ys[i]);
    r.yMax = std::max(r.yMax, ys[i]);
  }
  return r;
}

// The transform from a group's children's units to the group's own units.
Transform childSpace(const Group& g) {
  // With anchorChildren unset the offset is 0 and this is the identity.
  double dx = 0, dy = 0;
  g.anchorOffset(dx, dy);
  return translation(dx, dy);
}
}  // namespace

// --- DisplayObject --------------------------------------------------------------------

void DisplayObject::removeSelf() {
  // A repeated call ends here, so an object is detached and marked once.
  if (removed_) return;
  if (parent_) parent_->detach(this);
  markRemoved();
}

// Group extends this to its children. Nothing sets the flag back, which is why insert turns
// removed objects away.
void DisplayObject::markRemoved() {
  removed_ = true;
  onTouch = nullptr;  // drops captured state (scenes, closures) with the object
}

void DisplayObject::toFront() {
  if (!parent_) return;
  auto& kids = parent_->children_;
  auto it = std::find_if(kids.begin(), kids.end(), [this](const Ref& r) { return r.get() == this; });
  if (it == kids.end()) return;
  // Holds the object while its slot is erased; the list's handle may be the last one.
  Ref keep = *it;
  kids.erase(it);
  kids.push_back(std::move(keep));
}

void DisplayObject::toBack() {
  if (!parent_) return;
  auto& kids = parent_->children_;
  auto it = std::find_if(kids.begin(), kids.end(), [this](const Ref& r) { return r.get() == this; });
  if (it == kids.end()) return;
  Ref keep = *it;
  kids.erase(it);
  // Index 0 is drawn lowest, so the siblings that were below move up one place.
  kids.insert(kids.begin(), std::move(keep));
}

Bounds DisplayObject::localBounds() const {
  const double w = width(), h = height();
  // A 100 by 40 object with anchors 0.5 spans -50..50 and -20..20; with anchors 0 it spans 0..100
  // and 0..40.
  const double x0 = -anchorX * w, y0 = -anchorY * h;
  return Bounds{x0, y0, x0 + w, y0 + h};
}

Transform DisplayObject::localTransform() const {
  // Anchors play no part here: they shift localBounds instead, which makes (x, y) the pivot for
  // scale and rotation.
  const double rad = rotation * std::numbers::pi / 180.0;
  const double cs = std::cos(rad), sn = std::sin(rad);
  // Scale, then rotate clockwise on a y-down screen, then move to (x, y).
  Transform t;
  // At 90 degrees and scale 1 the point (1, 0) goes to (0, 1), which is downwards on screen, hence
  // clockwise.
  t.a = cs * xScale;
  t.b = sn * xScale;
  t.c = -sn * yScale;
  t.d = cs * yScale;
  t.tx = x;
  t.ty = y;
  return t;
}

Transform DisplayObject::localToContentTransform() const {
  Transform t = localTransform();
  for (const Group* p = parent_; p; p = p->parent()) {
    // The parent's anchor offset comes before its own transform, since it is in the parent's
    // unscaled units. A child at x = 10 in a parent at x = 100 with scale 2 lands at 120.
    t = t.then(childSpace(*p)).then(p->localTransform());
  }
  return t;
}

// For a rotated object this box is larger than the object: a 10 by 10 square at 45 degrees gives
// about 14.1 by 14.1.
Bounds DisplayObject::contentBounds() const { return transformBounds(localBounds(), localToContentTransform()); }

void DisplayObject::localToContent(double lx, double ly, double& cx, double& cy) const {
  localToContentTransform().apply(lx, ly, cx, cy);
}

bool DisplayObject::contentToLocal(double cx, double cy, double& lx, double& ly) const {
  auto inv = localToContentTransform().inverse();
  // On failure lx and ly are left as they were.
  if (!inv) return false;
  inv->apply(cx, cy, lx, ly);
  return true;
}

bool DisplayObject::isShown() const {
  // Alpha is not consulted: a fully transparent object still counts as shown.
  if (removed_ || !isVisible) return false;
  for (const Group* p = parent_; p; p = p->parent()) {
    if (p->isRemoved() || !p->isVisible) return false;
  }
  return true;
}

double DisplayObject::effectiveAlpha() const {
  double a = alpha;
  for (const Group* p = parent_; p; p = p->parent()) a *= p->alpha;
  return a;
}

// --- Group ----------------------------------------------------------------------------

// The top index through the virtual insert, so a control that puts children elsewhere
// puts them on top there.
void Group::insert(const Ref& child) { insert(std::numeric_limits<std::size_t>::max(), child); }

void Group::insert(std::size_t index, const Ref& child) {
  if (!child || child.get() == this || child->isRemoved()) return;
  // A removed group is a stale handle: it must not take a live object away from where
  // it is shown. A fresh object made in it is born removed, so it is never drawn.
  if (isRemoved()) {
    if (!child->parent_) child->markRemoved();
    return;
  }
  // Refuse to insert an ancestor: the tree would become a loop.
  for (const Group* p = this; p; p = p->parent()) {
    if (p == child.get()) return;
  }
  // `child` may refer to the very slot that detach erases, so a handle of its own is taken first.
  Ref keep = child;
  if (keep->parent_) keep->parent_->detach(keep.get());
  // Clamped after the detach, because a move within one group shortens the list. Inserting A at 1
  // into A, B, C gives B, A, C.
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->parent_ = this;
}

// Unlinks without marking the child removed, so insert can use it to move a live object between
// groups.
void Group::detach(DisplayObject* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [child](const Ref& r) { return r.get() == child; });
  if (it != children_.end()) {
    (*it)->parent_ = nullptr;
    children_.erase(it);
  }
}

Ref Group::findByName(const std::string& wanted) const {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    // A group's own name is tested before its contents, and a match deep inside an upper child
    // wins over a lower direct child. The group being searched is no candidate itself.
    if ((*it)->name == wanted) return *it;
    if ((*it)->kind() == ObjectKind::group) {
      if (Ref r = static_cast<const Group&>(**it).findByName(wanted)) return r;
    }
  }
  return nullptr;
}

Bounds Group::childrenBounds() const {
  bool any = false;
  Bounds r;
  for (const Ref& c : children_) {
    if (c->kind() == ObjectKind::group) {
      const auto& g = static_cast<const Group&>(*c);
      if (g.numChildren() == 0 && !g.clip) continue;  // an empty group has no extent
    }
    const Bounds b = transformBounds(c->localBounds(), c->localTransform());
    if (!any) {
      r = b;
      any = true;
    } else {
      r.xMin = std::min(r.xMin, b.xMin);
      r.yMin = std::min(r.yMin, b.yMin);
      r.xMax = std::max(r.xMax, b.xMax);
      r.yMax = std::max(r.yMax, b.yMax);
    }
  }
  return r;
}

void Group::anchorOffset(double& dx, double& dy) const {
  dx = dy = 0;
  if (!anchorChildren) return;
  const Bounds b = childrenBounds();
  // For children spanning 10..50 and anchorX 0.5 the offset is -(10 + 20) = -30, which centres
  // them at -20..20.
  dx = -(b.xMin + anchorX * b.width());
  dy = -(b.yMin + anchorY * b.height());
}

double Group::width() const { return clip ? clip->width() : childrenBounds().width(); }
double Group::height() const { return clip ? clip->height() : childrenBounds().height(); }

Bounds Group::localBounds() const {
  if (clip) return *clip;
  Bounds b = childrenBounds();
  double dx = 0, dy = 0;
  anchorOffset(dx, dy);
  return Bounds{b.xMin + dx, b.yMin + dy, b.xMax + dx, b.yMax + dy};
}

void Group::markRemoved() {
  DisplayObject::markRemoved();
  onInterceptTouch = nullptr;
  // Walk a copy: dropping a child's listener may destroy what it captured, and such a
  // destructor may remove a sibling from this very list.
  const std::vector<Ref> kids = children_;
  for (const Ref& c : kids) {
    if (!c->isRemoved()) c->markRemoved();
  }
}

// --- Text -----------------------------------------------------------------------------

void Text::setText(std::string text) {
  // Measures again and raises the revision even when the text is unchanged.
  text_ = std::move(text);
  remeasure();
}

void Text::setFont(std::string font, double size) {
  font_ = std::move(font);
  fontSize_ = size;
  remeasure();
}

void Text::setWrapWidth(double width) {
  // A negative width becomes 0, which turns wrapping off.
  wrapWidth_ = std::max(0.0, width);
  remeasure();
}

void Text::remeasure() {
  ++revision_;
  TextMeasurer::Size s;
  // Without a measurer the measured size stays 0 by 0.
  if (measurer_) s = measurer_->measure(text_, font_, fontSize_, wrapWidth_);
  // A wrapped text is as wide as its wrap width, whatever its lines measure.
  width_ = wrapWidth_ > 0 ? wrapWidth_ : s.width;
  height_ = s.height;
}

// --- Emitter --------------------------------------------------------------------------

Emitter::Emitter(EmitterParams params) : DisplayObject(ObjectKind::emitter), params_(std::move(params)) {
  // Reads params_, since the argument has already been moved from.
  textureFile = params_.textureFileName;
  // update stops births at maxParticles, so this one allocation is enough.
  particles_.reserve(static_cast<std::size_t>(std::max(0, params_.maxParticles)));
}

void Emitter::start() {
  // Opens a new emitting window; particles still alive are kept.
  emitting_ = true;
  elapsed_ = 0;
  emitCounter_ = 0;
}

void Emitter::stop() { emitting_ = false; }

namespace {
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

void Emitter::emitOne(const std::function<double()>& random01) {
  // Spreads evenly around the base: base 10, variance 3 and a draw of 0.75 give 11.5. Each call
  // takes one number, so reordering calls changes what a seeded source produces.
  const auto vary = [&](double base, double variance) { return base + variance * (random01() * 2 - 1); };
  const EmitterParams& p = params_;
  // yCoordFlipped -1: the record is written in screen terms (y down, angle -90 is up).
  const double ySign = p.yCoordFlipped < 0 ? 1.0 : -1.0;

  Particle q;
  // The floor above zero keeps the divisions by lifetime below finite.
  q.timeToLive = std::max(1e-6, vary(p.particleLifespan, p.particleLifespanVariance));
  // The source centre, not the scattered birth place, is the reference point for radial and
  // tangential acceleration.
  q.startX = p.sourcePositionx;
  q.startY = p.sourcePositiony;
  q.x = vary(p.sourcePositionx, p.sourcePositionVariancex);
  q.y = vary(p.sourcePositiony, p.sourcePositionVariancey);

  const double angle = vary(p.angle, p.angleVariance) * std::numbers::pi / 180.0;
  const double speed = vary(p.speed, p.speedVariance);
  q.vx = std::cos(angle) * speed;
  q.vy = std::sin(angle) * speed * ySign;
  q.radialAccel = vary(p.radialAcceleration, p.radialAccelVariance);
  q.tangentialAccel = vary(p.tangentialAcceleration, p.tangentialAccelVariance);

  const double startSize = std::max(0.0, vary(p.startParticleSize, p.startParticleSizeVariance));
  const double finishSize = std::max(0.0, vary(p.finishParticleSize, p.finishParticleSizeVariance));
  q.size = startSize;
  // Change per second: growing from 10 to 30 over 2 seconds gives 10.
  q.sizeDelta = (finishSize - startSize) / q.timeToLive;

  const double rotStart = vary(p.rotationStart, p.rotationStartVariance);
  const double rotEnd = vary(p.rotationEnd, p.rotationEndVariance);
  q.rotation = rotStart;
  // Two spins add up: 0 to 90 degrees over 3 seconds plus 10 per second gives 40 per second.
  q.rotationDelta = (rotEnd - rotStart) / q.timeToLive + vary(p.rotatePerSecond, p.rotatePerSecondVariance);

  // Clamped before the rates are derived, so the fade runs between the colours actually reached.
  Color start{static_cast<float>(clamp01(vary(p.startColorRed, p.startColorVarianceRed))),
              static_cast<float>(clamp01(vary(p.startColorGreen, p.startColorVarianceGreen))),
              static_cast<float>(clamp01(vary(p.startColorBlue, p.startColorVarianceBlue))),
              static_cast<float>(clamp01(vary(p.startColorAlpha, p.startColorVarianceAlpha)))};
  Color finish{static_cast<float>(clamp01(vary(p.finishColorRed, p.finishColorVarianceRed))),
               static_cast<float>(clamp01(vary(p.finishColorGreen, p.finishColorVarianceGreen))),
               static_cast<float>(clamp01(vary(p.finishColorBlue, p.finishColorVarianceBlue))),
               static_cast<float>(clamp01(vary(p.finishColorAlpha, p.finishColorVarianceAlpha)))};
  const float life = static_cast<float>(q.timeToLive);
  q.color = start;
  q.colorDelta = Color{(finish.r - start.r) / life, (finish.g - start.g) / life, (finish.b - start.b) / life,
                       (finish.a - start.a) / life};
  particles_.push_back(q);
}

void Emitter::update(double dt, const std::function<double()>& random01) {
  if (dt <= 0) return;
  const EmitterParams& p = params_;
  const std::size_t maxCount = static_cast<std::size_t>(std::max(0, p.maxParticles));

  // Age the living first, so a particle dying this step frees its place for one born
  // in the same step and a steady emitter keeps maxParticles alive.
  const double ySign = p.yCoordFlipped < 0 ? 1.0 : -1.0;
  const double gx = p.gravityx, gy = p.gravityy * ySign;
  std::size_t i = 0;
  while (i < particles_.size()) {
    Particle& q = particles_[i];
    q.timeToLive -= dt;
    if (q.timeToLive <= 0) {
      // `i` stays put, because the particle moved into this slot has yet to be aged.
      q = particles_.back();  // order does not matter; no allocation
      particles_.pop_back();
      continue;
    }
    double ax = gx, ay = gy;
    if (q.radialAccel != 0 || q.tangentialAccel != 0) {
      const double rx = q.x - q.startX, ry = q.y - q.startY;
      const double len = std::hypot(rx, ry);
      // Exactly at the centre there is no direction, so only gravity acts.
      if (len > 0) {
        const double nx = rx / len, ny = ry / len;
        // The tangential direction is the radial one turned by a quarter: right of the centre, a
        // positive value pushes towards larger y.
        ax += nx * q.radialAccel - ny * q.tangentialAccel;
        ay += ny * q.radialAccel + nx * q.tangentialAccel;
      }
    }
    // Velocity changes before position, so the new speed already counts in this step.
    q.vx += ax * dt;
    q.vy += ay * dt;
    q.x += q.vx * dt;
    q.y += q.vy * dt;
    q.size = std::max(0.0, q.size + q.sizeDelta * dt);
    q.rotation += q.rotationDelta * dt;
    const float fdt = static_cast<float>(dt);
    q.color.r = std::clamp(q.color.r + q.colorDelta.r * fdt, 0.0f, 1.0f);
    q.color.g = std::clamp(q.color.g + q.colorDelta.g * fdt, 0.0f, 1.0f);
    q.color.b = std::clamp(q.color.b + q.colorDelta.b * fdt, 0.0f, 1.0f);
    q.color.a = std::clamp(q.color.a + q.colorDelta.a * fdt, 0.0f, 1.0f);
    ++i;
  }

  if (emitting_ && p.particleLifespan > 0 && maxCount > 0) {
    // Steady state: maxParticles alive at once, each living particleLifespan seconds.
    const double interval = p.particleLifespan / static_cast<double>(maxCount);
    // Only time inside the emitting window counts.
    double emitTime = dt;
    // A negative duration never ends. With duration 1, elapsed 0.9 and dt 0.3 only 0.1 counts.
    if (p.duration >= 0) emitTime = std::max(0.0, std::min(dt, p.duration - elapsed_));
    emitCounter_ += emitTime;
    // The tolerance keeps summed frame times (0.1 + 0.1 + ...) from losing a particle.
    constexpr double kSlack = 1e-9;
    // With lifespan 2 and 100 particles the interval is 0.02, so 0.05 seconds yield two births and
    // carry 0.01 over. Newborns are first aged in the next update.
    while (particles_.size() < maxCount && emitCounter_ + kSlack >= interval) {
      emitOne(random01);
      emitCounter_ -= interval;
    }
    // While full, keep at most one birth owed: it replaces the next particle to die.
    if (particles_.size() >= maxCount) emitCounter_ = std::min(emitCounter_, interval);
  }
  // Advanced after the births, whose window is reckoned from the time before this step.
  elapsed_ += dt;
  if (p.duration >= 0 && elapsed_ + 1e-12 >= p.duration) emitting_ = false;
}

Bounds Emitter::localBounds() const {
  // With no particles the box is empty at the emitter's origin. Anchors are not applied here.
  if (particles_.empty()) return Bounds{};
  Bounds b{particles_[0].x, particles_[0].y, particles_[0].x, particles_[0].y};
  for (const Particle& q : particles_) {
    const double h = q.size / 2;
    b.xMin = std::min(b.xMin, q.x - h);
    b.yMin = std::min(b.yMin, q.y - h);
    b.xMax = std::max(b.xMax, q.x + h);
    b.yMax = std::max(b.yMax, q.y + h);
  }
  return b;
}

}  // namespace dn7::platform

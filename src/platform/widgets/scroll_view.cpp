#include "platform/widgets/scroll_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/runtime.h"

namespace dn7::platform {

namespace {
// Samples older than this at the release say nothing about the fling.
constexpr double kVelocityWindowMs = 100;
constexpr double kMaxFlingSpeed = 8;  // units per ms
constexpr double kBarWidth = 4;
constexpr double kBarMargin = 2;
constexpr double kMinBarHeight = 20;
}  // namespace

std::shared_ptr<ScrollView> ScrollView::create(Runtime& runtime, Group* parent, ScrollViewOptions options) {
  auto view = std::make_shared<ScrollView>(runtime);
  const double w = std::max(0.0, options.width), h = std::max(0.0, options.height);
  view->x = options.left;
  view->y = options.top;
  view->clip = Bounds{0, 0, w, h};
  view->width_ = w;
  view->height_ = h;
  view->hideBar_ = options.hideScrollBar;
  view->bounce_ = options.isBounceEnabled;
  if (options.scrollHeight) view->scrollHeight_ = std::max(0.0, *options.scrollHeight);

  view->background_ = std::make_shared<Rect>();
  view->background_->anchorX = view->background_->anchorY = 0;
  view->background_->setWidth(w);
  view->background_->setHeight(h);
  view->background_->fill = options.background;
  view->Group::insert(0, view->background_);

  view->content_ = std::make_shared<Group>();
  view->content_->name = "scrollContent";
  view->Group::insert(1, view->content_);

  view->bar_ = std::make_shared<RoundedRect>();
  view->bar_->anchorX = view->bar_->anchorY = 0;
  view->bar_->cornerRadius = kBarWidth / 2;
  view->bar_->fill = Paint::solid({0.5f, 0.5f, 0.5f, 0.6f});
  view->bar_->setWidth(kBarWidth);
  view->bar_->x = w - kBarWidth - kBarMargin;
  view->Group::insert(2, view->bar_);

  (parent ? parent : runtime.stage().get())->insert(view);
  std::weak_ptr<ScrollView> weak = view;
  view->onInterceptTouch = [weak](const TouchEvent& event) {
    auto v = weak.lock();
    return v ? v->intercept(event) : false;
  };
  // Touches on the viewport stop here: what lies below it never sees them.
  view->onTouch = [](const TouchEvent&) { return true; };
  view->updateScrollBar();
  return view;
}

void ScrollView::insert(std::size_t index, const Ref& child) {
  if (!content_) {
    Group::insert(index, child);
    return;
  }
  content_->insert(index, child);
  updateScrollBar();
}

void ScrollView::clearContent() {
  if (!content_) return;
  const std::vector<Ref> rows = content_->children();  // removing changes the list
  for (const Ref& row : rows) row->removeSelf();
  if (!dragging_) {
    motion_ = Motion::none;
    stopTicking();
    setContentY(0);
  }
  updateScrollBar();
}

double ScrollView::contentY() const { return content_ ? content_->y : 0; }

double ScrollView::scrollHeight() const {
  if (scrollHeight_) return *scrollHeight_;
  if (!content_ || content_->numChildren() == 0) return 0;
  return std::max(0.0, content_->childrenBounds().yMax);
}

void ScrollView::setScrollHeight(double height) {
  scrollHeight_ = std::isfinite(height) ? std::max(0.0, height) : 0.0;
  // A list that got shorter than where it stands goes to its new end (unless a finger
  // or a motion has it: they settle it themselves).
  if (!dragging_ && motion_ == Motion::none) setContentY(clampY(contentY()));
  updateScrollBar();
}

double ScrollView::minContentY() const { return std::min(0.0, height_ - scrollHeight()); }

double ScrollView::clampY(double y) const { return std::clamp(y, minContentY(), 0.0); }

void ScrollView::setContentY(double y) {
  if (!content_) return;
  content_->y = y;
  content_->x = 0;  // never sideways
  updateScrollBar();
}

void ScrollView::scrollToPosition(double y, double timeMs) {
  if (!std::isfinite(y)) return;
  const double target = clampY(y);
  if (dragging_) return;
  if (!(timeMs > 0) || target == contentY()) {
    motion_ = Motion::none;
    stopTicking();
    setContentY(target);
    return;
  }
  motion_ = Motion::animate;
  animFrom_ = contentY();
  animTo_ = target;
  animStart_ = runtime_.getTimer();
  animTime_ = timeMs;
  ensureTicking();
}

void ScrollView::scrollTo(ScrollEdge edge, double timeMs) {
  scrollToPosition(edge == ScrollEdge::top ? 0 : minContentY(), timeMs);
}

void ScrollView::setScrollBarHidden(bool hidden) {
  hideBar_ = hidden;
  updateScrollBar();
}

bool ScrollView::isScrollBarShown() const { return bar_ && bar_->isVisible; }

bool ScrollView::isMoving() const { return dragging_ || motion_ != Motion::none; }

void ScrollView::updateScrollBar() {
  if (!bar_) return;
  const double total = scrollHeight();
  const bool scrollable = total > height_ + 1e-9 && height_ > 0;
  bar_->isVisible = scrollable && !hideBar_;
  if (!scrollable) return;
  const double barHeight = std::clamp(height_ * height_ / total, std::min(kMinBarHeight, height_), height_);
  bar_->setHeight(barHeight);
  const double range = total - height_;
  const double progress = std::clamp(-contentY() / range, 0.0, 1.0);
  bar_->y = progress * (height_ - barHeight);
}

// --- Touches -------------------------------------------------------------------------

bool ScrollView::intercept(const TouchEvent& event) {
  switch (event.phase) {
    case TouchPhase::began: {
      if (touchId_ && *touchId_ != event.id) return dragging_;  // a second finger
      touchId_ = event.id;
      dragging_ = false;
      sampleCount_ = 0;
      touchStartY_ = event.y;
      // A touch that stops a moving list only stops it; it is no tap on a row.
      const bool wasMoving = motion_ != Motion::none && (motion_ == Motion::animate ||
                                                         std::abs(velocity_) >= kMinFlingSpeed ||
                                                         contentY() != clampY(contentY()));
      if (wasMoving) {
        startDrag(event);
        return true;
      }
      motion_ = Motion::none;
      stopTicking();
      samples_[0] = Sample{event.time, event.y};
      sampleCount_ = 1;
      return false;
    }
    case TouchPhase::moved: {
      if (!touchId_ || *touchId_ != event.id) return false;
      if (!dragging_) {
        if (std::abs(event.y - touchStartY_) <= kDragThreshold) return false;
        startDrag(event);
      }
      // Past an end the content follows the finger only partly, and at most half a
      // viewport.
      double raw = dragStartContentY_ + (event.y - touchStartY_);
      const double lo = minContentY(), limit = height_ / 2;
      double y = raw;
      if (raw > 0) y = bounce_ ? std::min(raw * kOverscrollResistance, limit) : 0;
      if (raw < lo) y = bounce_ ? lo - std::min((lo - raw) * kOverscrollResistance, limit) : lo;
      setContentY(y);
      if (sampleCount_ == static_cast<int>(std::size(samples_))) {
        std::move(samples_ + 1, samples_ + sampleCount_, samples_);
        --sampleCount_;
      }
      samples_[sampleCount_++] = Sample{event.time, event.y};
      return true;
    }
    case TouchPhase::ended:
    case TouchPhase::cancelled: {
      if (!touchId_ || *touchId_ != event.id) return false;
      touchId_.reset();
      if (!dragging_) return false;  // a tap: the row hears its end
      dragging_ = false;
      release(event.time);
      return true;
    }
  }
  return false;
}

void ScrollView::startDrag(const TouchEvent& event) {
  dragging_ = true;
  motion_ = Motion::none;
  velocity_ = 0;
  stopTicking();
  // The drag starts from here, so the content does not jump by the threshold; a
  // content already past an end is taken where it is, resistance undone.
  touchStartY_ = event.y;
  double y = contentY();
  const double lo = minContentY();
  if (y > 0) y /= kOverscrollResistance;
  if (y < lo) y = lo - (lo - y) / kOverscrollResistance;
  dragStartContentY_ = y;
  samples_[0] = Sample{event.time, event.y};
  sampleCount_ = 1;
  runtime_.takeTouch(this, event.id);
}

void ScrollView::release(double now) {
  // The finger's speed over its last moments; a finger that rested before letting go
  // throws nothing.
  velocity_ = 0;
  if (sampleCount_ >= 2) {
    const Sample& last = samples_[sampleCount_ - 1];
    int first = sampleCount_ - 1;
    while (first > 0 && last.time - samples_[first - 1].time <= kVelocityWindowMs) --first;
    const double dt = last.time - samples_[first].time;
    if (dt > 0 && now - last.time <= kVelocityWindowMs) {
      velocity_ = std::clamp((last.y - samples_[first].y) / dt, -kMaxFlingSpeed, kMaxFlingSpeed);
    }
  }
  sampleCount_ = 0;
  const bool outside = contentY() != clampY(contentY());
  if (!outside && std::abs(velocity_) < kMinFlingSpeed) {
    velocity_ = 0;
    motion_ = Motion::none;
    return;
  }
  motion_ = Motion::fling;
  ensureTicking();
}

// --- Motion --------------------------------------------------------------------------

void ScrollView::ensureTicking() {
  lastStep_ = runtime_.getTimer();
  if (ticker_) return;
  std::weak_ptr<DisplayObject> weak = weak_from_this();
  ticker_ = runtime_.addEnterFrameListener([weak](const FrameEvent& frame) {
    auto self = weak.lock();
    if (!self || self->isRemoved()) return;
    static_cast<ScrollView&>(*self).step(frame.time);
  });
}

void ScrollView::stopTicking() {
  if (!ticker_) return;
  runtime_.removeListener(ticker_);
  ticker_ = 0;
}

void ScrollView::step(double now) {
  const double dt = std::max(0.0, now - lastStep_);
  lastStep_ = now;
  if (motion_ == Motion::animate) {
    const double t = animTime_ > 0 ? std::clamp((now - animStart_) / animTime_, 0.0, 1.0) : 1.0;
    // The end may have moved meanwhile (rows added): never past the limits.
    setContentY(clampY(animFrom_ + (animTo_ - animFrom_) * ease(Easing::outQuad, t)));
    if (t >= 1) {
      motion_ = Motion::none;
      stopTicking();
    }
    return;
  }
  if (motion_ != Motion::fling) {
    stopTicking();
    return;
  }
  const double lo = minContentY();
  double y = contentY();
  const bool outside = y > 0 || y < lo;
  if (!outside) {
    // Exact for any frame length: speed falls as exp(-t / T), the way covered is the
    // integral of it.
    const double k = std::exp(-dt / kFlingTimeConstant);
    y += velocity_ * kFlingTimeConstant * (1 - k);
    velocity_ *= k;
    if (y > 0 || y < lo) {
      if (!bounce_) {
        y = std::clamp(y, lo, 0.0);
        velocity_ = 0;
      } else {
        // Crossing an end: a bounce carries on only a little way.
        velocity_ *= 0.25;
      }
    }
    setContentY(y);
    if (std::abs(velocity_) < kMinFlingSpeed && y == clampY(y)) {
      velocity_ = 0;
      motion_ = Motion::none;
      stopTicking();
    }
    return;
  }
  // Past an end: a moving list is braked hard, then the spring pulls it back.
  const double edge = y > 0 ? 0 : lo;
  if (std::abs(velocity_) >= kMinFlingSpeed) {
    const double k = std::exp(-dt / (kSpringTimeConstant / 3));
    y += velocity_ * (kSpringTimeConstant / 3) * (1 - k);
    velocity_ *= k;
    const double limit = height_ / 2;
    y = std::clamp(y, lo - limit, limit);
  } else {
    velocity_ = 0;
    y = edge + (y - edge) * std::exp(-dt / kSpringTimeConstant);
    if (std::abs(y - edge) < 0.5) y = edge;
  }
  setContentY(y);
  if (y == edge && velocity_ == 0) {
    motion_ = Motion::none;
    stopTicking();
  }
}

void ScrollView::markRemoved() {
  stopTicking();
  touchId_.reset();
  dragging_ = false;
  motion_ = Motion::none;
  Group::markRemoved();
}

}  // namespace dn7::platform

// The scroll view control: a fixed viewport that shows a taller column of content and
// scrolls it vertically (never sideways). A drag moves the content with the finger,
// past either end only with resistance; letting go flings it on with decaying speed,
// and content dragged past an end springs back. A touch that moves more than a few
// units along the column becomes a drag: the row it began on gets "cancelled" and
// never sees it end, so a drag is never a tap on a row. A touch that stops a moving
// list is never a tap either.
//
// Positions: `contentY()` is where the top of the content lies relative to the top of
// the viewport: 0 at the top, down to viewport height - scroll height at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/display.h"
#include "platform/input.h"

namespace dn7::platform {

class Runtime;
using ListenerId = std::uint64_t;

struct ScrollViewOptions {
  // The viewport's top-left corner in the parent's units, and its size.
  double left = 0, top = 0;
  double width = 0, height = 0;
  // Height of the scrollable content; unset: the bottom edge of whatever the content
  // holds (measured from the content's top, y 0), followed as rows come and go.
  std::optional<double> scrollHeight{};
  Paint background = Paint::none();
  bool hideScrollBar = false;
  // Off: the content stops hard at either end instead of stretching and springing back.
  bool isBounceEnabled = true;
};

enum class ScrollEdge { top, bottom };

class ScrollView : public Group {
 public:
  // Creates the view in `parent` (the stage when null).
  static std::shared_ptr<ScrollView> create(Runtime& runtime, Group* parent, ScrollViewOptions options);

  // Rows go into the content: inserting into the view itself (also through the
  // display factory, `newRect(view.get(), ...)`) puts them there. Row positions are in
  // content units, y 0 at the content's top.
  void insert(std::size_t index, const Ref& child) override;
  using Group::insert;
  const std::shared_ptr<Group>& content() const { return content_; }
  // Removes every row (a list shown afresh); the content goes back to the top.
  void clearContent();

  double viewportWidth() const { return width_; }
  double viewportHeight() const { return height_; }
  double contentY() const;
  // The content's height as used for the scroll limits (see ScrollViewOptions).
  double scrollHeight() const;
  // Sets it for good; nothing goes back to following the content.
  void setScrollHeight(double height);
  // The lowest contentY(): 0 when everything fits.
  double minContentY() const;

  // Moves the content so its top lies at `y` (clamped to the limits) over `timeMs`
  // (0: at once). Stops a fling or a spring-back in progress; a drag in progress keeps
  // the finger's say.
  void scrollToPosition(double y, double timeMs = 0);
  void scrollTo(ScrollEdge edge, double timeMs = 0);

  void setScrollBarHidden(bool hidden);
  bool isScrollBarShown() const;
  // True while the content moves by itself (fling, spring-back or scrollTo) or a drag
  // holds it.
  bool isMoving() const;
  bool isDragging() const { return dragging_; }

  explicit ScrollView(Runtime& runtime) : runtime_(runtime) {}

  // Tuning, in content units and milliseconds.
  static constexpr double kDragThreshold = 8;       // movement that turns a touch into a drag
  static constexpr double kFlingTimeConstant = 325;  // a fling's speed falls by 1/e in this time
  static constexpr double kMinFlingSpeed = 0.05;     // units per ms below which a fling stops
  static constexpr double kSpringTimeConstant = 90;  // spring-back past an end
  static constexpr double kOverscrollResistance = 0.5;

 protected:
  void markRemoved() override;

 private:
  enum class Motion { none, fling, animate };
  bool intercept(const TouchEvent& event);
  void startDrag(const TouchEvent& event);
  void release(double now);
  void setContentY(double y);
  void step(double now);
  void ensureTicking();
  void stopTicking();
  void updateScrollBar();
  double clampY(double y) const;

  Runtime& runtime_;
  std::shared_ptr<Group> content_;
  std::shared_ptr<Rect> background_;
  std::shared_ptr<RoundedRect> bar_;
  std::optional<double> scrollHeight_;
  bool hideBar_ = false;
  bool bounce_ = true;

  // The touch being followed.
  std::optional<std::uint64_t> touchId_;
  bool dragging_ = false;
  double touchStartY_ = 0, dragStartContentY_ = 0;
  struct Sample {
    double time, y;
  };
  Sample samples_[6]{};
  int sampleCount_ = 0;

  Motion motion_ = Motion::none;
  double velocity_ = 0;  // units per ms, during a fling
  double lastStep_ = 0;
  double animFrom_ = 0, animTo_ = 0, animStart_ = 0, animTime_ = 0;
  ListenerId ticker_ = 0;
};

}  // namespace dn7::platform

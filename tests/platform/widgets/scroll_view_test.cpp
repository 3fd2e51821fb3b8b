/*
 * Drives a ScrollView inside a HeadlessApp with simulated touches and a clock that the tests move
 * on with advance(). The fixture puts a touch recorder under the list and twenty recording rows in
 * it, so rowTouches and belowPhases tell who heard a touch while contentY() tells where the list
 * went. That position is 0 at the top and falls below zero as the list scrolls down. A list still
 * in motion swallows the next touch, so a test that wants a plain tap or a fresh drag first calls
 * scrollTo() or lets time pass.
 */
#include "platform/widgets/scroll_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_app.h"
#include "platform/widgets/button.h"

namespace dn7::platform {
namespace {

using headless::HeadlessApp;

// A 400 x 300 viewport with its top-left at (40, 100): it covers x 40..440, y 100..400.
// Twenty rows of 50 units make 1000 units of content, so the lowest position is -700.
class ScrollViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Centred on (240, 400) and 480 x 800 in size, this covers x 0..480, y 0..800. It is made
    // before the list and so lies under it: it hears a touch only when the list and its rows leave
    // it alone.
    below = app.display().newRect(nullptr, 240, 400, 480, 800);
    below->onTouch = [this](const TouchEvent& e) {
      belowPhases.push_back(e.phase);
      return true;
    };
    view = ScrollView::create(app.runtime(), nullptr, {.left = 40, .top = 100, .width = 400, .height = 300});
    for (int i = 0; i < 20; ++i) {
      // Rectangles are placed by their centre, so row i fills i * 50 to i * 50 + 50 of the
      // content. On the screen, at position 0, row 5 is at 350..400.
      auto row = app.display().newRect(view.get(), 200, i * 50 + 25, 400, 50);
      row->name = "row" + std::to_string(i);
      // `i` is captured by value because the handler outlives the loop. Returning true takes the
      // touch, which would otherwise be offered further down.
      row->onTouch = [this, i](const TouchEvent& e) {
        rowTouches.push_back({i, e.phase});
        return true;
      };
    }
  }

  // A finger from (x, y0) to (x, y1) in `steps` moves `stepMs` apart, lifted at once.
  void drag(double y0, double y1, int steps = 10, double stepMs = 16, double x = 240, bool lift = true) {
    // Each move is computed from y0, not from the move before, so the last one lands on y1. With
    // drag(380, 230, 5, 10) the finger goes 30 units every 10 ms.
    app.touch(TouchPhase::began, x, y0, 5);
    for (int k = 1; k <= steps; ++k) {
      app.advance(stepMs);
      app.touch(TouchPhase::moved, x, y0 + (y1 - y0) * k / steps, 5);
    }
    // No time passes between the last move and the lift, so the list is released at full speed. A
    // test that wants the finger to rest passes lift = false and sends the end itself.
    if (lift) app.touch(TouchPhase::ended, x, y1, 5);
  }

  struct RowTouch {
    int row;
    TouchPhase phase;
  };
  std::vector<TouchPhase> phasesOf(int row) const {
    std::vector<TouchPhase> out;
    for (const auto& t : rowTouches)
      if (t.row == row) out.push_back(t.phase);
    return out;
  }

  // Declared first, the app is built before the objects made from it and destroyed after the
  // handles to them.
  HeadlessApp app;
  std::shared_ptr<Rect> below;
  std::shared_ptr<ScrollView> view;
  std::vector<RowTouch> rowTouches;
  std::vector<TouchPhase> belowPhases;
};

// The rows were created with the view as parent, yet they hang under content(): the view passes
// new children on. The height of 1000 is measured from them, and the lowest position is the
// viewport less the content, 300 - 1000 = -700.
TEST_F(ScrollViewTest, RowsGoIntoTheContentAndTheViewportIsTheViewsBounds) {
  EXPECT_EQ(view->content()->numChildren(), 20u);
  EXPECT_EQ(app.findByName("row3")->parent(), view->content().get());
  EXPECT_DOUBLE_EQ(view->scrollHeight(), 1000);
  EXPECT_DOUBLE_EQ(view->minContentY(), -700);
  const Bounds b = view->contentBounds();
  EXPECT_DOUBLE_EQ(b.xMin, 40);
  EXPECT_DOUBLE_EQ(b.yMin, 100);
  EXPECT_DOUBLE_EQ(b.xMax, 440);
  EXPECT_DOUBLE_EQ(b.yMax, 400) << "the content below the viewport does not make the view taller";
}

TEST_F(ScrollViewTest, ATapIsTheRowsAndADragIsTheLists) {
  app.tap(240, 130);  // row 0
  EXPECT_EQ(phasesOf(0), (std::vector<TouchPhase>{TouchPhase::began, TouchPhase::ended}));
  EXPECT_DOUBLE_EQ(view->contentY(), 0);

  rowTouches.clear();
  // Ten moves of 20 units. The first one equals the threshold and already starts the drag, so row
  // 5 hears no move, and the other nine carry the content 180 units.
  drag(380, 180);  // began on row 5, 200 units up
  EXPECT_EQ(phasesOf(5), std::vector<TouchPhase>{TouchPhase::began}) << "the row never hears the end";
  EXPECT_EQ(rowTouches.size(), 1u) << "no row under the finger's way hears of it";
  // The drag began with the first move past the threshold (20 units in): the content
  // follows the finger from there, without a jump.
  EXPECT_NEAR(view->contentY(), -180, 1e-9);
  EXPECT_TRUE(belowPhases.empty()) << "nothing below the list hears its touches";
}

TEST_F(ScrollViewTest, AButtonPressedOnARowIsCancelledWhenTheTouchTurnsIntoADrag) {
  app.images().setSize("up.png", 100, 40);
  std::vector<TouchPhase> seen;
  // push_back returns nothing, so the comma operator in onEvent supplies the true that takes the
  // event.
  auto button = Button::create(app.runtime(), view.get(),
                               {.id = "avatar", .defaultFile = "up.png", .x = 100, .y = 125,
                                .onEvent = [&](const ButtonEvent& e) { return seen.push_back(e.phase), true; }});
  ASSERT_TRUE(button);
  ASSERT_EQ(button->parent(), view->content().get());
  // Screen (140, 225) is (100, 125) in the content, where the button was put. Five moves of 20
  // units, less the one that starts the drag, leave the content at -80.
  drag(225, 125, 5, 16, 140);
  EXPECT_EQ(seen, (std::vector<TouchPhase>{TouchPhase::began, TouchPhase::cancelled}));
  EXPECT_FALSE(button->isPressed());
  EXPECT_DOUBLE_EQ(view->contentY(), -80);

  seen.clear();
  // Back at the top, the button is under (140, 225) again. At -80 the same point would be 205
  // units down the content, on row 4.
  view->scrollTo(ScrollEdge::top);
  app.tap(140, 225);
  EXPECT_EQ(seen, (std::vector<TouchPhase>{TouchPhase::began, TouchPhase::ended}));
}

TEST_F(ScrollViewTest, SmallWobblesAndSidewaysDragsStayTaps) {
  app.touch(TouchPhase::began, 240, 200, 5);
  // Twenty units down would start a drag on their own, as the first move does in the test above.
  // The 100 units sideways must outweigh them.
  app.touch(TouchPhase::moved, 340, 200 + ScrollView::kDragThreshold, 5);  // far sideways, a little down
  app.touch(TouchPhase::ended, 340, 200, 5);
  // y 200 is the edge shared by rows 1 and 2, and the touch belongs to the lower of them.
  EXPECT_EQ(phasesOf(2), (std::vector<TouchPhase>{TouchPhase::began, TouchPhase::moved, TouchPhase::ended}));
  EXPECT_DOUBLE_EQ(view->contentY(), 0);
  EXPECT_DOUBLE_EQ(view->content()->x, 0) << "never sideways";
}

TEST_F(ScrollViewTest, PastAnEndTheContentStretchesByHalfAndSpringsBack) {
  drag(150, 350, 10, 16, 240, false);  // 200 down from the top
  const double stretched = view->contentY();
  // Of the 200 units the first 20 start the drag, and the resistance scales the other 180: a
  // factor of one half would give 90.
  EXPECT_NEAR(stretched, (200 - 20) * ScrollView::kOverscrollResistance, 1e-9);
  app.advance(200);  // the finger rests, then lets go
  app.touch(TouchPhase::ended, 240, 350, 5);
  // The rest took the speed out of the finger, so this motion is the spring back alone and not a
  // fling.
  EXPECT_TRUE(view->isMoving());
  app.advance(1000);
  EXPECT_DOUBLE_EQ(view->contentY(), 0);
  EXPECT_FALSE(view->isMoving());
  EXPECT_TRUE(app.runtime().isIdle()) << "a list at rest costs no frames";

  view->scrollTo(ScrollEdge::bottom);
  drag(350, 50, 10, 16, 240, false);  // up past the end
  EXPECT_LT(view->contentY(), -700);
  // 150 is half of the 300-unit viewport. The finger travels 280 units after the drag starts,
  // which without resistance would end at -980.
  EXPECT_GE(view->contentY(), -700 - 150) << "at most half a viewport past the end";
  app.advance(200);
  app.touch(TouchPhase::ended, 240, 50, 5);
  app.advance(1000);
  EXPECT_DOUBLE_EQ(view->contentY(), -700);
}

TEST_F(ScrollViewTest, WithoutBounceTheContentStopsHardAtTheEnds) {
  // This second list lies at y 450..750, clear of the fixture's at 100..400. It has no rows: the
  // given height of 600 alone sets its lowest position, 300 - 600 = -300.
  auto hard = ScrollView::create(app.runtime(), nullptr,
                                 {.left = 40, .top = 450, .width = 400, .height = 300, .scrollHeight = 600,
                                  .isBounceEnabled = false});
  app.touch(TouchPhase::began, 240, 500, 9);
  app.touch(TouchPhase::moved, 240, 700, 9);
  EXPECT_DOUBLE_EQ(hard->contentY(), 0);
  // The finger is now far above this list, over the fixture's one, and still moves it: a drag
  // stays with the list it began in. 600 units up are cut to the limit of -300.
  app.touch(TouchPhase::moved, 240, 100, 9);
  EXPECT_DOUBLE_EQ(hard->contentY(), -300);
  app.touch(TouchPhase::ended, 240, 100, 9);
  app.advance(500);
  EXPECT_DOUBLE_EQ(hard->contentY(), -300);
}

TEST_F(ScrollViewTest, AFlingCarriesOnAndSettlesWithinTheLimits) {
  drag(380, 230, 5, 10);  // 150 units in 50 ms: 3 units per ms
  const double atRelease = view->contentY();
  ASSERT_TRUE(view->isMoving());
  app.advance(100);
  const double soon = view->contentY();
  // The release is at -120, so after 100 ms the list must be beyond -220. At the finger's 3 units
  // per ms without slowing it would have gone 300 more.
  EXPECT_LT(soon, atRelease - 100) << "the list keeps going after the finger lifts";
  app.advance(3000);
  EXPECT_FALSE(view->isMoving());
  const double rest = view->contentY();
  EXPECT_LT(rest, soon);
  EXPECT_GE(rest, -700);
  EXPECT_LE(rest, 0);

  // The same drag with a rest before the lift throws nothing.
  view->scrollTo(ScrollEdge::top);
  drag(380, 230, 5, 10, 240, false);
  app.advance(150);
  app.touch(TouchPhase::ended, 240, 230, 5);
  EXPECT_FALSE(view->isMoving());
  // The first move is 30 units and passes the threshold in one go. All of it is used up in
  // starting the drag, not just 20, so 120 of the 150 units reach the content.
  EXPECT_NEAR(view->contentY(), -150 + 30, 1e-9);
}

TEST_F(ScrollViewTest, ATouchThatStopsAMovingListIsNoTap) {
  drag(380, 230, 5, 10);
  app.advance(50);
  ASSERT_TRUE(view->isMoving());
  // Drops the "began" that row 5 heard from the drag, so what is left can only come from the tap.
  rowTouches.clear();
  app.tap(240, 200);
  EXPECT_TRUE(rowTouches.empty());
  EXPECT_FALSE(view->isMoving());
  app.tap(240, 200);  // at rest, a tap is a tap again
  EXPECT_EQ(rowTouches.size(), 2u);
}

TEST_F(ScrollViewTest, ScrollToTheEndInTimedSteps) {
  view->scrollTo(ScrollEdge::bottom, 300);
  app.advance(150);
  // outQuad at half time has gone three quarters of the way.
  EXPECT_NEAR(view->contentY(), -700 * 0.75, 700 * 0.06);
  app.advance(150);
  EXPECT_DOUBLE_EQ(view->contentY(), -700);
  EXPECT_FALSE(view->isMoving());

  view->scrollToPosition(250);  // past the top: clamped
  EXPECT_DOUBLE_EQ(view->contentY(), 0);
  view->scrollToPosition(-5000, 100);
  app.advance(100);
  EXPECT_DOUBLE_EQ(view->contentY(), -700);

  // Content shorter than the viewport has nowhere to go.
  auto small = ScrollView::create(app.runtime(), nullptr, {.width = 100, .height = 300});
  app.display().newRect(small.get(), 50, 50, 100, 100);
  // 300 - 100 would be a positive lowest position of 200, which would push the content down. The
  // limit must be held at 0.
  small->scrollTo(ScrollEdge::bottom, 300);
  app.advance(300);
  EXPECT_DOUBLE_EQ(small->contentY(), 0);
}

TEST_F(ScrollViewTest, ASetScrollHeightIsTheLimitAndAShorterOneBringsTheListBack) {
  view->setScrollHeight(1532);
  view->scrollTo(ScrollEdge::bottom);
  // 300 - 1532 = -1232: the set height replaces the 1000 units measured from the rows.
  EXPECT_DOUBLE_EQ(view->contentY(), -1232);
  view->setScrollHeight(500);
  // The old position is now past the new limit of 300 - 500 = -200, and the list is moved there at
  // once, with no time passing.
  EXPECT_DOUBLE_EQ(view->contentY(), -200);
  view->setScrollHeight(-3);
  EXPECT_DOUBLE_EQ(view->scrollHeight(), 0);
  EXPECT_DOUBLE_EQ(view->contentY(), 0);
}

TEST_F(ScrollViewTest, ClearingTheContentRemovesTheRowsAndGoesBackToTheTop) {
  view->scrollTo(ScrollEdge::bottom);
  // A weak handle, so the test does not keep the row alive itself: it expires only if
  // clearContent() gives up the last reference.
  std::weak_ptr<DisplayObject> row = app.findByName("row19");
  view->clearContent();
  EXPECT_EQ(view->content()->numChildren(), 0u);
  EXPECT_TRUE(row.expired());
  EXPECT_DOUBLE_EQ(view->contentY(), 0);
  EXPECT_FALSE(view->isScrollBarShown());
  app.display().newRect(view.get(), 200, 25, 400, 50);
  // The height is measured afresh from the one new row, with nothing left of the old 1000.
  EXPECT_DOUBLE_EQ(view->scrollHeight(), 50);
}

TEST_F(ScrollViewTest, OutsideTheViewportItsRowsCannotBeTouched) {
  // Row 6 lies at 400..450 on the screen, below the viewport: the touch goes below.
  app.tap(240, 425);
  EXPECT_TRUE(phasesOf(6).empty());
  // Began and ended. The row does reach this point by its own position, but the viewport cuts off
  // touches as well as drawing.
  EXPECT_EQ(belowPhases.size(), 2u);
  view->scrollToPosition(-100);  // now row 6 shows at 300..350
  app.tap(240, 325);
  EXPECT_EQ(phasesOf(6).size(), 2u);
}

TEST_F(ScrollViewTest, TheScrollBarFollowsAndCanBeHidden) {
  ASSERT_TRUE(view->isScrollBarShown());
  view->scrollTo(ScrollEdge::bottom);
  // The bar is a child of the view itself, not of the content, or it would scroll away with the
  // rows. It is told apart by its kind.
  auto bar = std::find_if(view->children().begin(), view->children().end(),
                          [](const Ref& c) { return c->kind() == ObjectKind::roundedRect; });
  ASSERT_NE(bar, view->children().end());
  const Bounds b = (*bar)->contentBounds();
  EXPECT_NEAR(b.yMax, 400, 1e-9) << "at the end the bar touches the viewport's bottom";
  // The bar takes the same share of the viewport as the viewport takes of the content: 300 / 1000
  // of 300 units is 90.
  EXPECT_NEAR(b.height(), 300 * 300 / 1000.0, 1e-9);
  view->setScrollBarHidden(true);
  EXPECT_FALSE(view->isScrollBarShown());

  auto bare = ScrollView::create(app.runtime(), nullptr, {.width = 100, .height = 100, .hideScrollBar = true});
  // Rows from 0 to 1000 in a viewport of 100 would call for a bar, so only the option can be what
  // hides it.
  app.display().newRect(bare.get(), 50, 500, 100, 1000);
  EXPECT_FALSE(bare->isScrollBarShown());
  auto fits = ScrollView::create(app.runtime(), nullptr, {.width = 100, .height = 100});
  app.display().newRect(fits.get(), 50, 25, 100, 50);
  EXPECT_FALSE(fits->isScrollBarShown()) << "nothing to scroll, no bar";
}

TEST_F(ScrollViewTest, RemovedWhileFlingingItStopsAndLetsGo) {
  std::weak_ptr<ScrollView> weak = view;
  drag(380, 230, 5, 10);
  ASSERT_TRUE(view->isMoving());
  view->removeSelf();
  // Both references have to go: removeSelf() gives up the display's and reset() the fixture's. If
  // the running fling held another, `weak` would not expire.
  view.reset();
  app.advance(100);
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(app.runtime().isIdle());
  app.tap(240, 200);  // the list's place is empty now
  EXPECT_EQ(rowTouches.size(), 1u) << "only the drag's beginning, before the list went";
  EXPECT_EQ(belowPhases.size(), 2u);
}

}  // namespace
}  // namespace dn7::platform

// Touch routing (top-down hit tests, consuming, focus, modal overlays) and the key
// listener chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_app.h"

namespace dn7::platform {
namespace {

using headless::HeadlessApp;

// Each test gets a fresh instance, so objects, focus and log entries from one test can't reach the
// next. A test puts objects on the display, attaches listeners that append to the shared log,
// sends touches through the app, and compares the whole log with the expected list. That checks
// the order of calls as well as who was called, so the log has to be cleared between the steps of
// a test.
struct TouchFixture : ::testing::Test {
  HeadlessApp app;
  // Bound from app, so it must stay declared after it: members are initialised in declaration
  // order.
  Display& d = app.runtime().display();
  std::vector<std::string> log;

  // A listener that logs "name:phase" and consumes when told to.
  TouchListener logger(const std::string& name, bool consume) {
    // The name is captured by copy because the listener runs long after the parameter reference
    // has ended. The fixture is captured by pointer so that entries from different listeners land
    // in the one log.
    return [this, name, consume](const TouchEvent& e) {
      log.push_back(name + ":" + toString(e.phase));
      return consume;
    };
  }
};

TEST_F(TouchFixture, TopMostFirstAndConsumingStopsTheTouch) {
  // Rects are placed by their centre: this one covers 50 to 150 on both axes, and the one above it
  // 75 to 125. The later object lies on top.
  auto bottom = d.newRect(nullptr, 100, 100, 100, 100);
  auto top = d.newRect(nullptr, 100, 100, 50, 50);
  bottom->onTouch = logger("bottom", true);
  top->onTouch = logger("top", false);
  // A tap is a began and an ended, and each is routed from the top again. Taking the began does
  // not bind the rest of the touch to the bottom rect, so the top one still sees the ended first.
  app.tap(100, 100);  // both hit: top passes it on, bottom takes it
  EXPECT_EQ(log, (std::vector<std::string>{"top:began", "bottom:began", "top:ended", "bottom:ended"}));
  log.clear();
  top->onTouch = logger("top", true);
  app.tap(100, 100);
  EXPECT_EQ(log, (std::vector<std::string>{"top:began", "top:ended"}));
  log.clear();
  // 140 is past the small rect's edge at 125 but within the large one's at 150.
  app.tap(140, 140);  // outside the small one
  EXPECT_EQ(log, (std::vector<std::string>{"bottom:began", "bottom:ended"}));
}

TEST_F(TouchFixture, ChildrenBeforeTheirGroupAndGroupsCoverTheirChildren) {
  // The group has no size of its own. Its bounds come from the two children, x 40..60 and
  // 140..160, so it spans x 40..160 and y 40..60.
  auto g = d.newGroup();
  auto child = d.newRect(g.get(), 50, 50, 20, 20);
  auto sibling = d.newRect(g.get(), 150, 50, 20, 20);
  g->onTouch = logger("group", true);
  // The child declines, which is what lets the same event go on to its group.
  child->onTouch = logger("child", false);
  (void)sibling;
  app.tap(50, 50);
  EXPECT_EQ(log, (std::vector<std::string>{"child:began", "group:began", "child:ended", "group:ended"}));
  log.clear();
  app.tap(100, 50);  // between the children but inside the group's bounds
  EXPECT_EQ(log, (std::vector<std::string>{"group:began", "group:ended"}));
}

TEST_F(TouchFixture, WhichObjectsCanBeTouched) {
  struct Case {
    const char* what;
    bool visible;
    double alpha;
    // Overrides the object's own invisibility or zero alpha, but not an invisible parent, as the
    // last case shows.
    bool hitTestable;
    bool parentVisible;
    bool touched;
  } cases[] = {
      {"shown", true, 1, false, true, true},
      {"transparent", true, 0, false, true, false},
      {"transparent but hit-testable", true, 0, true, true, true},
      {"invisible", false, 1, false, true, false},
      {"invisible and hit-testable", false, 1, true, true, true},
      {"inside an invisible group", true, 1, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto g = d.newGroup();
    auto r = d.newRect(g.get(), 100, 100, 50, 50);
    r->isVisible = c.visible;
    r->alpha = c.alpha;
    r->isHitTestable = c.hitTestable;
    g->isVisible = c.parentVisible;
    // Counted per case. The listener holds it by reference, so the object must be out of the tree
    // before this iteration ends.
    int touches = 0;
    r->onTouch = [&](const TouchEvent&) {
      ++touches;
      return true;
    };
    app.tap(100, 100);
    // A touched object gets two calls for a tap, the began and the ended.
    EXPECT_EQ(touches, c.touched ? 2 : 0);
    // Takes the rect away along with its group, so that the next case's tap at the same point
    // meets only its own rect.
    g->removeSelf();
  }
}

TEST_F(TouchFixture, HitTestUsesTheInverseTransform) {
  // Covers x 150..250 and y 190..210 before the turn, and x 190..210 and y 150..250 after it. The
  // first tap is therefore inside only when the rotation is honoured, and the second only when it
  // is ignored.
  auto r = d.newRect(nullptr, 200, 200, 100, 20);  // a long thin bar
  r->rotation = 90;                                // now standing upright
  int touches = 0;
  r->onTouch = [&](const TouchEvent&) {
    ++touches;
    return true;
  };
  app.tap(200, 240);  // on the upright bar
  app.tap(240, 200);  // where the bar lay before turning
  // Both calls come from the first tap. A hit test on the unrotated box would also give 2, but
  // from the second tap, so this count alone does not tell the two apart.
  EXPECT_EQ(touches, 2);

  // With the anchor at its left edge the rect covers x 100..140. The negative scale flips it about
  // that anchor to x 60..100, so a tap at 80 hits only if the mirroring is applied.
  auto mirrored = d.newRect(nullptr, 100, 500, 40, 40);
  mirrored->anchorX = 0;  // extends to the right of x...
  mirrored->xScale = -1;  // ...until mirrored to the left
  bool hitLeft = false;
  mirrored->onTouch = [&](const TouchEvent& e) {
    // Stays false if the listener is never called, so the check below covers both the hit and the
    // reported position.
    hitLeft = e.x < 100;
    return true;
  };
  app.tap(80, 500);
  EXPECT_TRUE(hitLeft);

  auto circle = d.newCircle(nullptr, 300, 600, 20);
  int circleTouches = 0;
  circle->onTouch = [&](const TouchEvent&) {
    ++circleTouches;
    return true;
  };
  // The offset of 18 on both axes is about 25.5 from the centre, more than the radius of 20. The
  // next tap, 10 off on both axes, is about 14.1 away and hits.
  app.tap(318, 618);  // inside the square around it, outside the circle
  EXPECT_EQ(circleTouches, 0);
  app.tap(310, 610);
  EXPECT_EQ(circleTouches, 2);
}

TEST_F(TouchFixture, EventCarriesStartTargetAndTime) {
  auto r = d.newRect(nullptr, 100, 100, 200, 200);
  std::vector<TouchEvent> events;
  r->onTouch = [&](const TouchEvent& e) {
    events.push_back(e);
    return true;
  };
  // Moves the clock off zero first, so that the time in the event can be told from an unset one.
  app.advance(250);
  app.touch(TouchPhase::began, 50, 60, 7);
  app.touch(TouchPhase::moved, 120, 130, 7);
  // Must hold before events[1] is read below.
  ASSERT_EQ(events.size(), 2u);
  // The start stays where the touch began, while x follows the finger to 120.
  EXPECT_EQ(events[1].xStart, 50);
  EXPECT_EQ(events[1].yStart, 60);
  EXPECT_EQ(events[1].x, 120);
  EXPECT_EQ(events[1].id, 7u);
  EXPECT_EQ(events[1].target, r.get());
  EXPECT_EQ(events[1].time, 250);
}

TEST_F(TouchFixture, FocusSendsTheRestOfTheTouchToTheFocusedObject) {
  auto toggle = d.newRect(nullptr, 100, 100, 40, 40);
  auto other = d.newRect(nullptr, 300, 300, 100, 100);
  other->onTouch = logger("other", true);
  toggle->onTouch = [&](const TouchEvent& e) {
    log.push_back(std::string("toggle:") + toString(e.phase));
    // Focus is set while the began is being handled, so the moved and ended that follow skip the
    // hit test. Without it the move to (300, 300) would go to the other rect, which covers
    // 250..350.
    if (e.phase == TouchPhase::began) app.runtime().setFocus(e.target);
    return true;
  };
  app.touch(TouchPhase::began, 100, 100, 1);
  app.touch(TouchPhase::moved, 300, 300, 1);  // over the other object
  app.touch(TouchPhase::ended, 310, 310, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"toggle:began", "toggle:moved", "toggle:ended"}));
  log.clear();
  // The touch is over: focus went with it.
  app.tap(300, 300);
  EXPECT_EQ(log, (std::vector<std::string>{"other:began", "other:ended"}));
}

TEST_F(TouchFixture, FocusIsPerTouchAndReleasable) {
  auto a = d.newRect(nullptr, 100, 100, 40, 40);
  auto b = d.newRect(nullptr, 300, 100, 40, 40);
  a->onTouch = logger("a", true);
  b->onTouch = logger("b", true);
  // Focus can be given before the touch begins. It applies to id 5 alone.
  app.runtime().setFocus(a.get(), 5);
  app.touch(TouchPhase::began, 300, 100, 6);  // another finger: normal routing
  // The same point as for id 6, where b lies, yet a gets it because the focus for id 5 comes
  // before the position.
  app.touch(TouchPhase::began, 300, 100, 5);
  // A null object releases the focus in the middle of the touch, and the next move is routed by
  // position again, to b.
  app.runtime().setFocus(nullptr, 5);
  app.touch(TouchPhase::moved, 300, 100, 5);
  EXPECT_EQ(log, (std::vector<std::string>{"b:began", "a:began", "b:moved"}));
  log.clear();
  a->removeSelf();  // a focused object that is removed no longer takes touches
  app.runtime().setFocus(b.get(), 8);
  // The local pointer still keeps b alive, so it is leaving the tree that ends the focus, not the
  // object's destruction.
  b->removeSelf();
  app.touch(TouchPhase::began, 300, 100, 8);
  EXPECT_TRUE(log.empty());
}

TEST_F(TouchFixture, RestOfAFocusedTouchGoesNowhereOnceItsObjectIsRemoved) {
  // A button below, and a control above it that takes the touch and then goes away
  // (its overlay closed) while the finger is still down.
  auto below = d.newRect(nullptr, 100, 100, 200, 200);
  below->onTouch = logger("below", true);
  auto control = d.newRect(nullptr, 100, 100, 40, 40);
  control->onTouch = [&](const TouchEvent& e) {
    log.push_back(std::string("control:") + toString(e.phase));
    if (e.phase == TouchPhase::began) app.runtime().setFocus(e.target);
    return true;
  };
  app.touch(TouchPhase::began, 100, 100, 3);
  // Removed between two events of a touch it holds. The later points lie inside the rect below,
  // but that one never saw this touch begin, so it must not get the tail of it: a button would
  // otherwise react to a release without a press.
  control->removeSelf();
  app.touch(TouchPhase::moved, 110, 110, 3);
  app.touch(TouchPhase::ended, 110, 110, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"control:began"}));
  log.clear();
  // The touch is over: the next one is routed normally again.
  app.tap(100, 100);
  EXPECT_EQ(log, (std::vector<std::string>{"below:began", "below:ended"}));
  // So is a new touch of an id whose focused object went away before it began.
  log.clear();
  auto gone = d.newRect(nullptr, 300, 300, 10, 10);
  app.runtime().setFocus(gone.get(), 4);
  gone->removeSelf();
  // Focus on a removed object swallows only the remainder of a touch already under way. A began
  // starts afresh, so this one goes by position to the rect below.
  app.touch(TouchPhase::began, 100, 100, 4);
  app.touch(TouchPhase::ended, 100, 100, 4);
  EXPECT_EQ(log, (std::vector<std::string>{"below:began", "below:ended"}));
}

TEST_F(TouchFixture, AClippedGroupIsTouchedOnlyInsideItsClipAndNestedClipsIntersect) {
  // An outer clip of x 0..200 and an inner one of x 100..300 (both y 0..200), the inner
  // group scaled by 2 from (100, 0): only x 100..200 is left of the row inside.
  auto floor = d.newRect(nullptr, 240, 400, 480, 800);
  // Lies under everything and takes what the clipped groups let through, so each tap leaves a
  // trace whichever way it goes.
  floor->onTouch = logger("floor", true);
  auto outer = d.newGroup();
  outer->clip = Bounds{0, 0, 200, 200};
  auto inner = d.newGroup(outer.get());
  inner->x = 100;
  inner->xScale = inner->yScale = 2;
  // A clip is given in the group's own coordinates: 0..100 scaled by 2 and moved by 100 gives x
  // 100..300 on the screen.
  inner->clip = Bounds{0, 0, 100, 100};
  auto row = d.newRect(inner.get(), 50, 25, 100, 50);  // covers x 100..300, y 0..100 on the screen
  row->onTouch = logger("row", true);
  // 90 is left of the inner clip. 150 and 199 are inside both clips. 250 is inside the inner clip
  // and on the row but past the outer clip's edge at 200, so the floor gets it.
  for (double x : {90.0, 150.0, 199.0, 250.0}) app.tap(x, 50);
  EXPECT_EQ(log, (std::vector<std::string>{"floor:began", "floor:ended", "row:began", "row:ended", "row:began",
                                           "row:ended", "floor:began", "floor:ended"}));
  // The bounds stop at the group's own clip and are not cut by the parent's, hence 300 and not
  // 200.
  const Bounds b = inner->contentBounds();
  EXPECT_DOUBLE_EQ(b.xMin, 100);
  EXPECT_DOUBLE_EQ(b.xMax, 300) << "the clip is the group's bounds, scaled with it";
}

TEST_F(TouchFixture, AnInterceptingGroupSeesTheTouchFirstAndCanTakeIt) {
  auto list = d.newGroup();
  auto row = d.newRect(list.get(), 100, 100, 100, 100);
  std::vector<std::string> intercepted;
  bool take = false;
  // Runs ahead of the row's listener for each event. Returning false lets the event go on to the
  // row; calling takeTouch and returning true moves the touch to the group.
  list->onInterceptTouch = [&](const TouchEvent& e) {
    intercepted.push_back(toString(e.phase));
    if (take && e.phase == TouchPhase::moved) {
      app.runtime().takeTouch(list.get(), e.id);
      return true;
    }
    return false;
  };
  row->onTouch = [&](const TouchEvent& e) {
    log.push_back(std::string("row:") + toString(e.phase));
    // The row holds the touch by focus, so both halves of the test show that interception works
    // even on a focused touch.
    if (e.phase == TouchPhase::began) app.runtime().setFocus(row.get(), e.id);
    return true;
  };
  list->onTouch = logger("list", true);

  app.touch(TouchPhase::began, 100, 100, 1);
  app.touch(TouchPhase::moved, 300, 300, 1);  // off the row, still its touch
  app.touch(TouchPhase::ended, 300, 300, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"row:began", "row:moved", "row:ended"}));
  EXPECT_EQ(intercepted, (std::vector<std::string>{"began", "moved", "ended"}))
      << "the group hears the rest of a touch its row holds";

  log.clear();
  intercepted.clear();
  // The listener captured this flag by reference, so from here on it takes the touch at the first
  // move.
  take = true;
  app.touch(TouchPhase::began, 100, 100, 2);
  app.touch(TouchPhase::moved, 100, 130, 2);
  app.touch(TouchPhase::moved, 100, 160, 2);
  app.touch(TouchPhase::ended, 100, 160, 2);
  // There is no "list:moved" because the interceptor returns true for both moves, which uses them
  // up. It returns false for the ended, which then reaches the group as the new holder. The row is
  // cancelled once, although takeTouch is called twice.
  EXPECT_EQ(log, (std::vector<std::string>{"row:began", "row:cancelled", "list:ended"}))
      << "the row lets go, and the rest of the touch is the group's";
  EXPECT_EQ(intercepted, (std::vector<std::string>{"began", "moved", "moved", "ended"}));
}

TEST_F(TouchFixture, ListenerMayRemoveItsOwnObject) {
  auto below = d.newRect(nullptr, 100, 100, 80, 80);
  below->onTouch = logger("below", true);
  auto r = d.newRect(nullptr, 100, 100, 40, 40);
  // The listener holds its object weakly. A shared pointer in it would make the object own itself,
  // and it would never be freed.
  std::weak_ptr<Rect> weak = r;
  r->onTouch = [weak](const TouchEvent&) {
    // Drops the tree's reference while the object's own listener is still running. Returning false
    // then sends the same event on to the rect below.
    if (auto self = weak.lock()) self->removeSelf();
    return false;
  };
  r.reset();  // only the tree holds it
  app.tap(100, 100);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(log, (std::vector<std::string>{"below:began", "below:ended"}));
}

// --- Keys ------------------------------------------------------------------------------

TEST(Keys, NewestListenerFirstAndConsumingStopsTheChain) {
  HeadlessApp app;
  std::vector<std::string> log;
  auto& rt = app.runtime();
  // Takes each key it sees, so an entry from it also shows that the newer listener passed the
  // event on.
  rt.addKeyListener([&](const KeyEvent& e) {
    log.push_back("old:" + e.keyName + (e.phase == KeyPhase::down ? ":down" : ":up"));
    return true;
  });
  ListenerId overlay = rt.addKeyListener([&](const KeyEvent& e) {
    log.push_back("new:" + e.keyName + (e.phase == KeyPhase::down ? ":down" : ":up"));
    // Takes only "back". The "a" goes on to the older listener, separately for down and up.
    return e.keyName == "back";
  });
  app.key("back");
  app.key("a");
  EXPECT_EQ(log, (std::vector<std::string>{"new:back:down", "new:back:up", "new:a:down", "old:a:down", "new:a:up",
                                           "old:a:up"}));
  log.clear();
  // With the newer listener gone, "back" reaches the older one, which was shielded from it before.
  rt.removeListener(overlay);
  app.key("back");
  EXPECT_EQ(log, (std::vector<std::string>{"old:back:down", "old:back:up"}));
}

TEST(Keys, ListenerRemovingItselfWhileRunning) {
  HeadlessApp app;
  auto& rt = app.runtime();
  int calls = 0;
  ListenerId id = 0;
  // The id is known only after this call returns, so the listener captures the variable by
  // reference and reads it when it runs. A copy taken here would still be 0.
  id = rt.addKeyListener([&](const KeyEvent&) {
    ++calls;
    rt.removeListener(id);
    return false;
  });
  app.key("back");
  EXPECT_EQ(calls, 1);  // gone before the "up"
}

}  // namespace
}  // namespace dn7::platform

// The display tree: transforms, anchors, bounds, groups, sheet frames, texts and
// handles to removed objects.
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless_app.h"
#include "platform/runtime.h"

namespace dn7::platform {
namespace {

using headless::HeadlessApp;

void expectBounds(const Bounds& b, double xMin, double yMin, double xMax, double yMax) {
  EXPECT_NEAR(b.xMin, xMin, 1e-9);
  EXPECT_NEAR(b.yMin, yMin, 1e-9);
  EXPECT_NEAR(b.xMax, xMax, 1e-9);
  EXPECT_NEAR(b.yMax, yMax, 1e-9);
}

struct DisplayFixture : ::testing::Test {
  HeadlessApp app;
  Display& d = app.runtime().display();
};

TEST_F(DisplayFixture, AnchorsScalesAndRotationPlaceTheContentBounds) {
  struct Case {
    const char* what;
    double anchorX, anchorY, xScale, yScale, rotation;
    Bounds expected;
  } cases[] = {
      {"centre anchor", 0.5, 0.5, 1, 1, 0, {90, 180, 110, 220}},
      {"top-left anchor", 0, 0, 1, 1, 0, {100, 200, 120, 240}},
      {"bottom-right anchor", 1, 1, 1, 1, 0, {80, 160, 100, 200}},
      {"scaled about the anchor", 0, 0, 2, 0.5, 0, {100, 200, 140, 220}},
      {"mirrored in x", 0, 0, -1, 1, 0, {80, 200, 100, 240}},
      {"quarter turn clockwise", 0, 0, 1, 1, 90, {60, 200, 100, 220}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = d.newRect(nullptr, 100, 200, 20, 40);
    r->anchorX = c.anchorX;
    r->anchorY = c.anchorY;
    r->xScale = c.xScale;
    r->yScale = c.yScale;
    r->rotation = c.rotation;
    expectBounds(r->contentBounds(), c.expected.xMin, c.expected.yMin, c.expected.xMax, c.expected.yMax);
    r->removeSelf();
  }
}

TEST_F(DisplayFixture, TransformsComposeThroughParentsAndInvert) {
  auto outer = d.newGroup();
  outer->x = 100;
  outer->y = 50;
  outer->xScale = 2;
  auto inner = d.newGroup(outer.get());
  inner->rotation = 90;
  auto r = d.newRect(inner.get(), 10, 0, 4, 4);
  double cx = 0, cy = 0;
  r->localToContent(0, 0, cx, cy);
  // (10, 0) turned a quarter clockwise is (0, 10), then x doubled and moved.
  EXPECT_NEAR(cx, 100, 1e-9);
  EXPECT_NEAR(cy, 60, 1e-9);
  double lx = 0, ly = 0;
  ASSERT_TRUE(r->contentToLocal(cx, cy, lx, ly));
  EXPECT_NEAR(lx, 0, 1e-9);
  EXPECT_NEAR(ly, 0, 1e-9);
  r->xScale = 0;  // a collapsed object has no inverse
  EXPECT_FALSE(r->contentToLocal(cx, cy, lx, ly));
}

TEST_F(DisplayFixture, GroupBoundsAndAnchoredChildren) {
  auto g = d.newGroup();
  g->x = 200;
  g->y = 300;
  d.newRect(g.get(), 0, 0, 20, 20);   // -10..10
  d.newRect(g.get(), 50, 30, 20, 20);  // 40..60, 20..40
  expectBounds(g->childrenBounds(), -10, -10, 60, 40);
  EXPECT_EQ(g->width(), 70);
  EXPECT_EQ(g->height(), 50);
  // Without anchorChildren the children keep their own positions.
  expectBounds(g->contentBounds(), 190, 290, 260, 340);
  // With it the block's anchor point lies on the group's origin.
  g->anchorChildren = true;
  expectBounds(g->contentBounds(), 165, 275, 235, 325);
  g->anchorX = 0;
  g->anchorY = 1;
  expectBounds(g->contentBounds(), 200, 250, 270, 300);
  // Children follow the shifted block.
  expectBounds(g->children()[0]->contentBounds(), 200, 250, 220, 270);
}

TEST_F(DisplayFixture, TrimmedSheetFramesShowAtTheirUntrimmedSize) {
  SheetOptions opts;
  opts.frames.push_back(SheetFrame{0, 0, 150, 75});
  SheetFrame trimmed{150, 0, 80, 60};
  trimmed.sourceX = 30;
  trimmed.sourceY = 10;
  trimmed.sourceWidth = 150;
  trimmed.sourceHeight = 75;
  opts.frames.push_back(trimmed);
  auto sheet = d.newImageSheet("images/items/items.png", opts);
  auto plain = d.newSheetImage(nullptr, sheet, 1);
  auto cut = d.newSheetImage(nullptr, sheet, 2);
  ASSERT_TRUE(plain && cut);
  EXPECT_EQ(cut->width(), 150);
  EXPECT_EQ(cut->height(), 75);
  cut->x = 100;
  cut->y = 100;
  expectBounds(cut->contentBounds(), 25, 62.5, 175, 137.5);
  EXPECT_EQ(cut->frame, 2);
  EXPECT_FALSE(d.newSheetImage(nullptr, sheet, 0));
  EXPECT_FALSE(d.newSheetImage(nullptr, sheet, 3));
  EXPECT_FALSE(d.newSheetImage(nullptr, nullptr, 1));
}

TEST_F(DisplayFixture, ImagesNeedAReadableFile) {
  EXPECT_FALSE(d.newImage(nullptr, "images/missing.png"));
  app.images().setSize("images/coin.png", 64, 32);
  auto img = d.newImage(nullptr, "images/coin.png");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), 64);
  EXPECT_EQ(img->height(), 32);
  auto scaled = d.newImageRect(nullptr, "images/coin.png", 10, 20);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->width(), 10);
  EXPECT_EQ(scaled->textureWidth, 64);
}

TEST_F(DisplayFixture, TextSizeFollowsTextFontAndWrap) {
  auto t = d.newText(nullptr, {.text = "abcd", .fontSize = 10});
  EXPECT_NEAR(t->width(), 22, 1e-9);
  EXPECT_NEAR(t->height(), 12, 1e-9);
  const auto rev = t->revision();
  t->setText("abcd\nab");
  EXPECT_NEAR(t->height(), 24, 1e-9);
  EXPECT_GT(t->revision(), rev);
  t->setFont("BebasNeue", 20);
  EXPECT_NEAR(t->width(), 44, 1e-9);
  t->setWrapWidth(60);
  t->setText("aa bb cc dd");  // 11 chars = 121 units: wraps to "aa bb" / "cc dd"
  EXPECT_EQ(t->width(), 60);
  EXPECT_NEAR(t->height(), 48, 1e-9);
}

TEST_F(DisplayFixture, InsertOrderZOrderAndLookups) {
  auto g = d.newGroup();
  auto a = d.newRect(g.get(), 0, 0, 1, 1);
  auto b = d.newRect(g.get(), 0, 0, 1, 1);
  auto c = d.newRect(g.get(), 0, 0, 1, 1);
  a->name = "a";
  b->name = "b";
  c->name = "b";  // the top-most of a name is found
  EXPECT_EQ(g->findByName("b"), c);
  EXPECT_EQ(app.findByName("a"), a);
  a->toFront();
  EXPECT_EQ(g->children().back(), a);
  a->toBack();
  EXPECT_EQ(g->children().front(), a);
  g->insert(0, c);  // re-inserting moves
  EXPECT_EQ(g->children().front(), c);
  EXPECT_EQ(g->numChildren(), 3u);

  auto other = d.newGroup();
  other->insert(b);  // moves to the new parent
  EXPECT_EQ(b->parent(), other.get());
  EXPECT_EQ(g->numChildren(), 2u);
  // A group cannot be put inside itself or its own child.
  auto child = d.newGroup(g.get());
  child->insert(g);
  g->insert(g);
  EXPECT_EQ(g->parent(), app.runtime().stage().get());
}

TEST_F(DisplayFixture, VisibilityAndAlphaComeFromEveryParent) {
  auto g = d.newGroup();
  auto r = d.newRect(g.get(), 0, 0, 1, 1);
  g->alpha = 0.5;
  r->alpha = 0.5;
  EXPECT_DOUBLE_EQ(r->effectiveAlpha(), 0.25);
  EXPECT_TRUE(r->isShown());
  g->isVisible = false;
  EXPECT_FALSE(r->isShown());
}

TEST_F(DisplayFixture, RemovedHandlesAreHarmless) {
  auto g = d.newGroup();
  g->name = "gone";
  auto r = d.newRect(g.get(), 0, 0, 10, 10);
  r->onTouch = [](const TouchEvent&) { return true; };
  g->removeSelf();
  EXPECT_EQ(app.findByName("gone"), nullptr);
  EXPECT_TRUE(g->isRemoved());
  EXPECT_TRUE(r->isRemoved());  // children go with their group
  EXPECT_FALSE(r->isShown());
  EXPECT_FALSE(r->onTouch);     // and drop what their listeners held
  g->removeSelf();              // twice: nothing
  r->x = 5;
  r->toFront();
  r->removeSelf();
  auto late = d.newRect(g.get(), 0, 0, 1, 1);  // made inside a removed group
  EXPECT_TRUE(late->isRemoved());
  app.runtime().stage()->insert(r);  // a removed object cannot come back
  EXPECT_NE(r->parent(), app.runtime().stage().get());
  EXPECT_TRUE(r->isRemoved());
  // A stale group handle cannot take a live object off the screen.
  auto live = d.newRect(nullptr, 0, 0, 1, 1);
  live->name = "live";
  g->insert(live);
  g->insert(0, live);
  EXPECT_FALSE(live->isRemoved());
  EXPECT_EQ(live->parent(), app.runtime().stage().get());
  EXPECT_EQ(app.findByName("live"), live);
}

TEST_F(DisplayFixture, RemovingAGroupCopesWithCapturesThatRemoveSiblings) {
  // What a touch listener captured is freed when its object is removed; a module that
  // cleans up after itself may then remove other objects of the same group.
  struct Cleanup {
    std::vector<Ref> mine;
    ~Cleanup() {
      for (const Ref& o : mine) o->removeSelf();
    }
  };
  auto g = d.newGroup();
  auto first = d.newRect(g.get(), 0, 0, 1, 1);
  auto cleanup = std::make_shared<Cleanup>();
  for (int i = 0; i < 4; ++i) cleanup->mine.push_back(d.newRect(g.get(), 0, 0, 1, 1));
  auto last = d.newRect(g.get(), 0, 0, 1, 1);
  first->onTouch = [cleanup](const TouchEvent&) { return true; };
  cleanup.reset();  // only the listener holds it now
  g->removeSelf();
  EXPECT_TRUE(first->isRemoved());
  EXPECT_TRUE(last->isRemoved());
  for (const Ref& c : g->children()) EXPECT_TRUE(c->isRemoved());
}

}  // namespace
}  // namespace dn7::platform

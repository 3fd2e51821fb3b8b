/*
 * Checks the parts of Utility that work on display objects: scaling an image into a box, the
 * delayed correction of new texts, the free spins badge, and the network question. Each test runs
 * on a headless app and builds its own Utility through the fixture, passing a device model because
 * text size and position depend on it. Timed effects appear when a test advances the app, so the
 * order of creating, advancing and reading matters in the text test.
 */
#include <gtest/gtest.h>

#include "game/core/utility.h"
#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

class UtilityDisplayTest : public ::testing::Test {
 protected:
  // The Utility context keeps a pointer to this app's runtime, so the app has to outlive each
  // Utility made from it.
  platform::headless::HeadlessApp app;
  Utility make(const std::string& model, bool simulator = false,
               platform::NetworkStatus network = platform::NetworkStatus::wifi) {
    UtilityContext c;
    c.runtime = &app.runtime();
    c.deviceModel = model;
    c.isSimulator = simulator;
    // The status is captured by value, so the callback stays valid after make() returns.
    c.networkStatus = [network] { return network; };
    return Utility(c);
  }
};

TEST_F(UtilityDisplayTest, FitImageKeepsProportionsInsideTheBox) {
  struct Case {
    double w, h, boxW, boxH;
    bool enlarge;
    double startScale, expectedScale;
  };
  // The smaller of the two box-to-picture ratios decides. For 120 x 40 in 60 x 30 these are 0.5
  // and 0.75, so 0.5 wins. With a start scale of 2, 100 x 50 shows as 200 x 100, needs 0.25, and
  // ends at 2 * 0.25 = 0.5. Without enlarge the factor stops at 1, so 20 x 20 stays as it is.
  const Case cases[] = {
      {200, 100, 50, 50, true, 1, 0.25},  {100, 200, 50, 50, true, 1, 0.25},
      {20, 20, 50, 50, false, 1, 1},      {20, 20, 50, 50, true, 1, 2.5},
      {100, 100, 50, 50, false, 1, 0.5},  // shrinking is allowed without enlarge
      {100, 50, 50, 50, true, 2, 0.5},    // on top of the scale it has: 200 x 100 on screen
      {120, 40, 60, 30, true, 1, 0.5},    // wide: the width decides
  };
  Utility utility = make("desktop");
  for (const auto& c : cases) {
    auto rect = app.display().newRect(nullptr, 0, 0, c.w, c.h);
    rect->xScale = rect->yScale = c.startScale;
    utility.fitImage(*rect, c.boxW, c.boxH, c.enlarge);
    EXPECT_DOUBLE_EQ(rect->xScale, c.expectedScale) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(rect->yScale, c.expectedScale) << c.w << "x" << c.h;
    rect->removeSelf();
  }
}

TEST_F(UtilityDisplayTest, TextsAreCorrectedByDeviceModel5msLater) {
  struct Case {
    const char* model;
    double size, y;
  };
  // From size 20 at y 100, iPad gives 18 and moves down by 3, while iPhone and iPod touch give 18
  // and move up by 2. "iPad Pro" is not the same name as "iPad", so it gets no correction.
  const Case cases[] = {{"iPad", 18, 103}, {"iPhone", 18, 98}, {"iPod touch", 18, 98}, {"desktop", 20, 100},
                        {"iPad Pro", 20, 100}};
  for (const auto& c : cases) {
    Utility utility = make(c.model);
    platform::Display::TextOptions o;
    o.text = "Hello";
    o.fontSize = 20;
    auto text = utility.newText(nullptr, o);
    // y is set after creation, so the correction has to shift the value it finds when it fires.
    text->y = 100;
    EXPECT_EQ(text->font(), Utility::kDefaultFont);
    app.advance(4);
    EXPECT_EQ(text->fontSize(), 20) << c.model << ": not before 5 ms";
    app.advance(2);
    EXPECT_EQ(text->fontSize(), c.size) << c.model;
    EXPECT_EQ(text->y, c.y) << c.model;
    // A repeated correction would show here as size 16 instead of 18.
    app.advance(50);
    EXPECT_EQ(text->fontSize(), c.size) << c.model << ": only once";
    text->removeSelf();
  }
  // The positional form gets the same treatment.
  Utility phone = make("iPhone");
  // The empty font name falls back to the default font. On iPhone, size 30 becomes 28 and y 60
  // becomes 58.
  auto positional = phone.newText(nullptr, "Hi", 50, 60, "", 30);
  EXPECT_EQ(positional->font(), Utility::kDefaultFont);
  EXPECT_EQ(positional->x, 50);
  app.advance(6);
  EXPECT_EQ(positional->fontSize(), 28);
  EXPECT_EQ(positional->y, 58);
  // A text removed before the correction is left alone.
  Utility ipad = make("iPad");
  platform::Display::TextOptions o;
  o.text = "gone";
  o.fontSize = 20;
  auto text = ipad.newText(nullptr, o);
  // The shared pointer keeps the removed object readable, so its untouched size can still be
  // checked.
  text->removeSelf();
  app.advance(10);
  EXPECT_EQ(text->fontSize(), 20);
}

TEST_F(UtilityDisplayTest, FreeSpinsBadgeLayout) {
  Utility utility = make("desktop");
  FreeSpinsBadge badge = utility.createFreeSpinsRemainingPopup("FREE", "SPINS", 20);
  ASSERT_TRUE(badge.group);
  const auto& children = badge.group->children();
  // The child order is part of the contract: the box lies at the back, followed by the first and
  // the second word.
  ASSERT_EQ(children.size(), 4u);
  auto box = std::dynamic_pointer_cast<platform::RoundedRect>(children[0]);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->width(), 130);
  EXPECT_EQ(box->height(), 40);
  EXPECT_EQ(box->cornerRadius, 15);
  EXPECT_EQ(box->strokeWidth, 1);
  const platform::Bounds boxBounds = box->contentBounds();
  EXPECT_EQ(boxBounds.xMin, 0);
  EXPECT_EQ(boxBounds.yMin, 0);
  auto first = std::dynamic_pointer_cast<platform::Text>(children[1]);
  auto second = std::dynamic_pointer_cast<platform::Text>(children[2]);
  ASSERT_TRUE(first && second && badge.count);
  EXPECT_EQ(first->fontSize(), 26);
  EXPECT_EQ(second->fontSize(), 15);
  EXPECT_EQ(badge.count->fontSize(), 33);
  EXPECT_EQ(badge.count->font(), Utility::kDefaultBoldFont);
  EXPECT_EQ(first->y, 14);
  // The vertical place depends on the measured height of the first word, so the expectation is
  // computed from it instead of fixed.
  EXPECT_DOUBLE_EQ(second->y, 14 + first->height() / 2 + 2);
  // Both words share one x, derived from the width of the second word alone.
  EXPECT_DOUBLE_EQ(first->x, 20 + second->width() / 2);
  EXPECT_EQ(second->x, first->x);
  EXPECT_DOUBLE_EQ(badge.count->contentBounds().xMin, first->x + 40);  // left-aligned
  EXPECT_EQ(badge.count->y, 18);
  EXPECT_EQ(badge.count->text(), "20");
  badge.updateText("19");
  EXPECT_EQ(badge.count->text(), "19");

  Utility phone = make("iPhone");
  // iPhone starts the first word at 19 instead of 14. No time is advanced here, so this is the
  // layout's own offset and not the delayed correction.
  EXPECT_EQ(std::dynamic_pointer_cast<platform::Text>(
                phone.createFreeSpinsRemainingPopup("FREE", "SPINS", 3).group->children()[1])
                ->y,
            19);
}

TEST_F(UtilityDisplayTest, HasNetworkUnlessTheDeviceReportsNone) {
  using N = platform::NetworkStatus;
  EXPECT_TRUE(make("x", false, N::wifi).hasNetwork());
  EXPECT_TRUE(make("x", false, N::cellular).hasNetwork());
  EXPECT_FALSE(make("x", false, N::none).hasNetwork());
  EXPECT_TRUE(make("x", true, N::none).hasNetwork());  // always in the simulator
}

}  // namespace
}  // namespace dn7::game

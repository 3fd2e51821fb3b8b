/*
 * Presses, drags and lifts synthetic touches on picture buttons in the headless runtime and checks
 * both what they show and what they report. The fixture sets the picture sizes first, and make()
 * then builds a button whose handler appends to seen, so a test can send touches and compare the
 * visible picture, the pressed state and the recorded events. Placement by corner and creation
 * from sheet frames are covered too, where a bad frame gives no button.
 */
#include "platform/widgets/button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_app.h"

namespace dn7::platform {
namespace {

using headless::HeadlessApp;

struct Seen {
  TouchPhase phase;
  // Copied out of the event, so a record stays valid whatever becomes of the button.
  std::string id;
  bool inside;
};

// A 100 x 40 button centred on (200, 300): it covers x 150..250, y 280..320.
class ButtonTest : public ::testing::Test {
 protected:
  ButtonTest() {
    app.images().setSize("up.png", 100, 40);
    app.images().setSize("down.png", 100, 40);
  }
  std::shared_ptr<Button> make(ButtonOptions o = {}) {
    o.id = o.id.empty() ? "spin" : o.id;
    o.defaultFile = "up.png";
    o.overFile = "down.png";
    // Only without left is the centre set; with left given, x and y stay as passed in and the
    // corner decides.
    if (!o.left) o.x = 200, o.y = 300;
    o.onEvent = [this](const ButtonEvent& e) {
      seen.push_back({e.phase, e.target ? e.target->id() : "", e.isInside});
      return true;
    };
    return Button::create(app.runtime(), nullptr, o);
  }
  HeadlessApp app;
  std::vector<Seen> seen;
};

TEST_F(ButtonTest, PressShowsThePressedPictureAndTheEndReportsTheId) {
  auto b = make();
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->defaultPicture()->isVisible);
  EXPECT_FALSE(b->overPicture()->isVisible);

  app.touch(TouchPhase::began, 200, 300, 7);
  EXPECT_TRUE(b->isPressed());
  EXPECT_FALSE(b->defaultPicture()->isVisible);
  EXPECT_TRUE(b->overPicture()->isVisible);

  app.touch(TouchPhase::ended, 210, 305, 7);
  EXPECT_FALSE(b->isPressed());
  EXPECT_TRUE(b->defaultPicture()->isVisible);
  EXPECT_FALSE(b->overPicture()->isVisible);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].phase, TouchPhase::began);
  EXPECT_EQ(seen[1].phase, TouchPhase::ended);
  EXPECT_EQ(seen[1].id, "spin");
  EXPECT_TRUE(seen[1].inside);
}

TEST_F(ButtonTest, TheFocusBringsTheEndOfATouchLiftedElsewhere) {
  auto b = make();
  app.touch(TouchPhase::began, 200, 300, 3);
  app.touch(TouchPhase::moved, 400, 600, 3);
  EXPECT_FALSE(b->overPicture()->isVisible) << "off the button the normal picture shows";
  app.touch(TouchPhase::moved, 220, 300, 3);
  EXPECT_TRUE(b->overPicture()->isVisible);
  app.touch(TouchPhase::ended, 400, 600, 3);
  // Began, two moves and the end: the focus taken by the press brings in even the touches off the
  // button.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3].phase, TouchPhase::ended);
  // The end is reported although it lies outside; the flag is how a handler tells it from a click.
  EXPECT_FALSE(seen[3].inside);
  EXPECT_FALSE(b->isPressed());

  // The focus is released: a later touch elsewhere does not come here.
  app.tap(400, 600);
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(ButtonTest, ADisabledButtonIgnoresTouchesAndLetsThemThrough) {
  int below = 0;
  // Made before the button, so it lies beneath it and receives only what the button lets through.
  auto under = app.display().newRect(nullptr, 200, 300, 300, 300);
  under->onTouch = [&](const TouchEvent&) {
    ++below;
    return true;
  };
  auto b = make();
  b->setEnabled(false);
  app.tap(200, 300);
  EXPECT_TRUE(seen.empty());
  // One tap is two touches, began and ended.
  EXPECT_EQ(below, 2);
  EXPECT_FALSE(b->isPressed());

  b->setEnabled(true);
  app.tap(200, 300);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(below, 2) << "an enabled button consumes its touches";
}

TEST_F(ButtonTest, DisablingDuringATouchDropsItsEnd) {
  auto b = make();
  app.touch(TouchPhase::began, 200, 300, 5);
  b->setEnabled(false);
  // Disabling restores the normal picture at once, as no end will come to do it.
  EXPECT_TRUE(b->defaultPicture()->isVisible);
  app.touch(TouchPhase::ended, 200, 300, 5);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].phase, TouchPhase::began);
}

TEST_F(ButtonTest, LeftAndTopPlaceTheTopLeftCorner) {
  ButtonOptions o;
  o.left = 388;
  o.top = 621;
  auto b = make(o);
  const Bounds bounds = b->contentBounds();
  EXPECT_DOUBLE_EQ(bounds.xMin, 388);
  EXPECT_DOUBLE_EQ(bounds.yMin, 621);
  // The centre follows from the 100 x 40 picture: 388 + 50 = 438 and 621 + 20 = 641.
  EXPECT_DOUBLE_EQ(b->x, 438);
  EXPECT_DOUBLE_EQ(b->y, 641);
}

TEST_F(ButtonTest, SheetFramesAndMissingPictures) {
  SheetOptions so;
  so.frames = {SheetFrame{0, 0, 60, 30}, SheetFrame{60, 0, 60, 30}};
  auto sheet = app.display().newImageSheet("images/buttons.png", so);
  ButtonOptions o;
  o.sheet = sheet;
  // Frames count from 1, so 1 and 2 are the whole sheet and 9 makes create() return null.
  o.defaultFrame = 1;
  o.overFrame = 2;
  auto b = Button::create(app.runtime(), nullptr, o);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->defaultPicture()->frame, 1);
  EXPECT_EQ(b->overPicture()->frame, 2);
  EXPECT_DOUBLE_EQ(b->width(), 60);

  o.defaultFrame = 9;  // no such frame
  EXPECT_EQ(Button::create(app.runtime(), nullptr, o), nullptr);

  // Without a pressed picture the normal one stays up while pressed.
  ButtonOptions plain;
  plain.defaultFile = "up.png";
  plain.x = 100;
  plain.y = 100;
  auto single = Button::create(app.runtime(), nullptr, plain);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->overPicture(), nullptr);
  app.touch(TouchPhase::began, 100, 100, 9);
  EXPECT_TRUE(single->isPressed());
  EXPECT_TRUE(single->defaultPicture()->isVisible);
}

}  // namespace
}  // namespace dn7::platform

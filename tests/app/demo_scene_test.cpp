// The engine demo on the headless runtime: a tap on its button plays the tap sound and
// moves the ball across in one second of virtual time.
#include <gtest/gtest.h>

#include "app/demo_scene.h"
#include "platform/headless/headless_app.h"

namespace {

using namespace dn7::platform;

TEST(DemoScene, TapPlaysTheSoundAndMovesTheBallOnVirtualTime) {
  headless::HeadlessApp app;
  dn7::app::registerDemoScene(app.runtime());
  app.runtime().scenes().gotoScene(dn7::app::kDemoSceneName);
  app.advance(20);

  Ref button = app.findByName("demoButton");
  Ref mover = app.findByName("demoMover");
  ASSERT_TRUE(button && mover);
  ASSERT_DOUBLE_EQ(mover->x, dn7::app::kDemoMoverLeft);
  EXPECT_TRUE(app.audio().plays().empty());

  app.tap(button->x, button->y);
  ASSERT_EQ(app.audio().plays().size(), 1u);
  EXPECT_EQ(app.audio().plays()[0].path, "sounds/reelStopSound.ogg");

  app.advance(dn7::app::kDemoMoveTime / 2);
  EXPECT_GT(mover->x, dn7::app::kDemoMoverLeft);
  EXPECT_LT(mover->x, dn7::app::kDemoMoverRight);
  app.advance(dn7::app::kDemoMoveTime / 2 + 20);
  EXPECT_DOUBLE_EQ(mover->x, dn7::app::kDemoMoverRight);
}

}  // namespace

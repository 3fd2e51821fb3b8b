// Frames are drawn only when the stage shows something new: a still stage draws its
// first frame and then nothing; each kind of change draws exactly the frame after it;
// running animations draw while they run and stop with them.
#include "platform/stage_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/headless/headless_app.h"

namespace dn7::platform {
namespace {

using headless::HeadlessApp;

struct StageWatchTest : ::testing::Test {
  HeadlessApp app;
  Runtime& rt = app.runtime();
  Display& d = rt.display();
  StageWatch watch;
  int frame = 0;

  // Runs `frames` frames on the frame clock; the number of them that must be drawn.
  int drawsOver(int frames) {
    int draws = 0;
    for (int i = 0; i < frames; ++i) {
      rt.advanceTo(++frame * rt.frameMs());
      if (watch.needsDraw(*rt.stage())) ++draws;
    }
    return draws;
  }
};

TEST_F(StageWatchTest, AStillStageDrawsItsFirstFrameAndThenNothing) {
  auto box = d.newRect(nullptr, 100, 100, 50, 50);
  d.newText(nullptr, {.text = "1234", .fontSize = 20});
  // A listener that sets what is already there every frame changes nothing on screen.
  rt.addEnterFrameListener([box](const FrameEvent&) { box->x = 100; });
  // So does a timer that only counts.
  int ticks = 0;
  rt.timers().performWithDelay(100, [&ticks](const TimerEvent&) { ++ticks; }, 0);
  EXPECT_EQ(drawsOver(1), 1);
  EXPECT_EQ(drawsOver(120), 0);
  EXPECT_GT(ticks, 10);
}

// One change between two frames: exactly the next frame is drawn, then nothing again.
TEST_F(StageWatchTest, EachKindOfChangeDrawsExactlyTheNextFrame) {
  app.images().setSize("images/sheet.png", 20, 10);
  auto sheet = d.newImageSheet("images/sheet.png", {.frames = {{0, 0, 10, 10}, {10, 0, 10, 10}}});
  struct Objects {
    std::shared_ptr<Group> group, other, faded;
    std::shared_ptr<Rect> box, behindFade;
    std::shared_ptr<Text> label;
    std::shared_ptr<Image> picture;
    std::shared_ptr<RoundedRect> hidden;
  } o;
  o.group = d.newGroup(nullptr);
  o.other = d.newGroup(nullptr);
  o.box = d.newRect(o.group.get(), 10, 10, 20, 20);
  d.newRect(o.group.get(), 40, 10, 20, 20);
  o.label = d.newText(o.group.get(), {.text = "100", .fontSize = 20});
  o.picture = d.newSheetImage(o.group.get(), sheet, 1);
  o.hidden = d.newRoundedRect(nullptr, 0, 0, 10, 10, 3);
  o.hidden->isVisible = false;
  o.faded = d.newGroup(nullptr);
  o.faded->alpha = 0;
  o.behindFade = d.newRect(o.faded.get(), 0, 0, 10, 10);

  const struct Case {
    const char* what;
    std::function<void(Objects&)> change;
    int draws;  // in the 30 frames after it
  } cases[] = {
      {"moved", [](Objects& o) { o.box->x += 1; }, 1},
      {"set to what it was", [](Objects& o) { o.box->y = o.box->y; }, 0},
      {"turned", [](Objects& o) { o.box->rotation = 15; }, 1},
      {"faded", [](Objects& o) { o.box->alpha = 0.5; }, 1},
      {"resized", [](Objects& o) { o.box->setWidth(30); }, 1},
      {"repainted", [](Objects& o) { o.box->fill = Paint::solid({1, 0, 0, 1}); }, 1},
      {"gradient", [](Objects& o) { o.box->fill = Paint::vertical({1, 0, 0, 1}, {0, 0, 1, 1}); }, 1},
      {"stroked",
       [](Objects& o) {
         o.box->stroke = Paint::solid({0, 1, 0, 1});
         o.box->strokeWidth = 2;
       },
       1},
      {"group scaled", [](Objects& o) { o.group->xScale = 2; }, 1},
      {"new text", [](Objects& o) { o.label->setText("200"); }, 1},
      {"new font size", [](Objects& o) { o.label->setFont("", 30); }, 1},
      {"text colour", [](Objects& o) { o.label->fill = Paint::solid({1, 1, 0, 1}); }, 1},
      {"text alignment", [](Objects& o) { o.label->align = TextAlign::right; }, 1},
      {"sheet frame", [](Objects& o) { o.picture->frame = 2; }, 1},
      {"child added", [this](Objects& o) { d.newCircle(o.group.get(), 5, 5, 5); }, 1},
      {"child to the back", [](Objects& o) { o.label->toBack(); }, 1},
      {"moved to another group", [](Objects& o) { o.other->insert(o.picture); }, 1},
      {"clipped", [](Objects& o) { o.group->clip = Bounds{0, 0, 25, 25}; }, 1},
      {"shown", [](Objects& o) { o.hidden->isVisible = true; }, 1},
      {"hidden", [](Objects& o) { o.box->isVisible = false; }, 1},
      {"a hidden object changes", [](Objects& o) { o.box->x = 300; }, 0},
      {"an object inside a transparent group changes", [](Objects& o) { o.behindFade->x = 300; }, 0},
      {"child removed", [](Objects& o) { o.label->removeSelf(); }, 1},
  };
  for (const Case& c : cases) {
    drawsOver(2);  // whatever the case before left is drawn
    c.change(o);
    EXPECT_EQ(drawsOver(30), c.draws) << c.what;
  }
}

TEST_F(StageWatchTest, RunningTransitionsAndEmittersDrawWhileTheyRunAndStopWithThem) {
  auto box = d.newRect(nullptr, 10, 10, 20, 20);
  drawsOver(1);
  // 200 ms: twelve frames of movement, after a 500 ms delay that shows nothing new.
  rt.transitions().to(box, {.time = 200, .delay = 500, .x = 200});
  EXPECT_EQ(drawsOver(29), 0);
  const int moving = drawsOver(30);
  EXPECT_GE(moving, 11);
  EXPECT_LE(moving, 13);
  EXPECT_EQ(box->x, 200);
  EXPECT_EQ(drawsOver(30), 0);

  // A short burst: drawn every frame while particles live, nothing once they are gone.
  EmitterParams burst;
  burst.maxParticles = 20;
  burst.duration = 0.2;
  burst.particleLifespan = 0.3;
  burst.speed = 100;
  burst.angleVariance = 180;
  auto emitter = d.newEmitter(nullptr, burst);
  emitter->x = 240;
  emitter->y = 400;
  EXPECT_GE(drawsOver(40), 28);
  EXPECT_TRUE(emitter->particles().empty());
  EXPECT_EQ(drawsOver(30), 0);
}

class BoxScene : public Scene {
 public:
  explicit BoxScene(double x) : x_(x) {}
  void create(const SceneEvent&) override { runtime().display().newRect(view().get(), x_, 100, 40, 40); }

 private:
  double x_;
};

TEST_F(StageWatchTest, ATimersWorkASceneChangeAndARedrawRequestEachDrawOneFrame) {
  rt.scenes().registerScene("left", [] { return std::make_unique<BoxScene>(100); });
  rt.scenes().registerScene("right", [] { return std::make_unique<BoxScene>(300); });
  rt.scenes().gotoScene("left");
  EXPECT_EQ(drawsOver(1), 1);
  EXPECT_EQ(drawsOver(10), 0);

  rt.scenes().gotoScene("right");
  EXPECT_EQ(drawsOver(30), 1);

  // 250 ms on: the frame after the timer fired is drawn, the ones before it are not.
  auto mark = d.newCircle(nullptr, 0, 0, 4);
  EXPECT_EQ(drawsOver(1), 1);
  rt.timers().performWithDelay(250, [mark](const TimerEvent&) { mark->x = 50; });
  EXPECT_EQ(drawsOver(14), 0);
  EXPECT_EQ(drawsOver(2), 1);
  EXPECT_EQ(drawsOver(30), 0);

  // The window's own reasons: its picture was lost, or its size changed.
  watch.invalidate();
  EXPECT_EQ(drawsOver(30), 1);
  rt.advanceTo(++frame * rt.frameMs());
  EXPECT_TRUE(watch.needsDraw(*rt.stage(), 960));
  EXPECT_FALSE(watch.needsDraw(*rt.stage(), 960));
  EXPECT_TRUE(watch.needsDraw(*rt.stage(), 480));
}

}  // namespace
}  // namespace dn7::platform

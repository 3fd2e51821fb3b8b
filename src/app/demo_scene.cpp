/*
 * Fills one scene's view with named shapes, texts, a particle fountain and a touch button, laid
 * out from the configured content size. Registration only hands over a factory; a caller must
 * still go to the scene by name. After create, the code runs from two listeners: the button's,
 * which sends the ball to its other end, and the key listener, which counts releases of the back
 * key. The tap sound is loaded in create and given back in destroy.
 */
#include "app/demo_scene.h"

#include <memory>

#include "platform/font_aliases.h"

namespace dn7::app {

using namespace dn7::platform;

namespace {

const char* kCoinFile = "images/coins/coin.png";
const char* kTapSound = "sounds/reelStopSound.ogg";

// A duration of -1 keeps it emitting without end. Before the variances, a coin leaves upwards at
// 520 against a pull of 600, so it peaks after about 0.87 s, some 225 units up, and is still about
// 64 above the source when its 1.6 s run out.
EmitterParams fountain() {
  EmitterParams p;
  p.configName = "demoFountain";
  p.textureFileName = kCoinFile;
  p.maxParticles = 40;
  p.duration = -1;
  p.particleLifespan = 1.6;
  p.particleLifespanVariance = 0.2;
  p.sourcePositionVariancex = 40;
  p.angle = -90;
  p.angleVariance = 15;
  p.speed = 520;
  p.speedVariance = 60;
  p.gravityy = 600;
  p.startParticleSize = 22;
  p.finishParticleSize = 10;
  p.rotationStart = 0;
  p.rotationEnd = 360;
  p.finishColorAlpha = 0.2;
  return p;
}

class DemoScene : public Scene {
 public:
  void create(const SceneEvent&) override {
    Runtime& rt = runtime();
    Display& d = rt.display();
    Group* v = view().get();
    const double w = rt.config().contentWidth, h = rt.config().contentHeight;

    // Positions are centres, so half the content size with the full width and height covers the
    // whole screen.
    auto bg = d.newRect(v, w / 2, h / 2, w, h);
    bg->name = "demoBackground";
    bg->fill = Paint::vertical({0.05f, 0.05f, 0.2f, 1}, {0.2f, 0.0f, 0.25f, 1});

    auto title = d.newText(v, {.text = "Diamond Nudge 7", .font = "BebasNeue", .fontSize = 56, .x = w / 2, .y = 80});
    title->name = "demoTitle";
    title->align = TextAlign::center;
    title->fill = Paint::vertical({1, 0.95f, 0.5f, 1}, {0.9f, 0.5f, 0.05f, 1});

    auto hint = d.newText(v, {.text = "Tap the button to move the ball",
                              .font = std::string(kSystemFont),
                              .fontSize = 20,
                              .width = 400,
                              .align = TextAlign::center,
                              .x = w / 2,
                              .y = 140});
    hint->name = "demoHint";

    // The coin art comes from the asset generator; shapes stand in when it is missing.
    if (auto coin = d.newImageRect(v, kCoinFile, 96, 96)) {
      coin->x = w / 2;
      coin->y = 240;
      coin->name = "demoCoin";
    } else {
      // Radius 48 matches the 96 by 96 picture, and the shared name lets a lookup by name work in
      // either case.
      auto c = d.newCircle(v, w / 2, 240, 48);
      c->name = "demoCoin";
      c->fill = Paint::vertical({1, 0.9f, 0.3f, 1}, {0.8f, 0.55f, 0.1f, 1});
      c->stroke = Paint::solid({0.5f, 0.3f, 0.05f, 1});
      c->strokeWidth = 4;
    }

    auto rect = d.newRect(v, 90, 370, 110, 64);
    rect->name = "demoRect";
    rect->fill = Paint::solid({0.85f, 0.15f, 0.2f, 1});
    rect->stroke = Paint::solid({1, 1, 1, 1});
    rect->strokeWidth = 2;

    auto rounded = d.newRoundedRect(v, 240, 370, 110, 64, 14);
    rounded->name = "demoRounded";
    rounded->fill = Paint::vertical({0.2f, 0.8f, 0.4f, 1}, {0.05f, 0.4f, 0.2f, 1});

    auto circle = d.newCircle(v, 390, 370, 34);
    circle->name = "demoCircle";
    circle->fill = Paint::solid({0.2f, 0.45f, 0.95f, 1});
    circle->stroke = Paint::solid({1, 1, 1, 1});
    circle->strokeWidth = 4;

    mover_ = d.newCircle(v, kDemoMoverLeft, 480, 24);
    mover_->name = "demoMover";
    mover_->fill = Paint::solid({1, 0.85f, 0.2f, 1});

    auto emitter = d.newEmitter(v, fountain());
    emitter->name = "demoEmitter";
    emitter->x = w / 2;
    emitter->y = h - 20;

    auto button = d.newRoundedRect(v, w / 2, 620, 240, 72, 20);
    button->name = "demoButton";
    button->fill = Paint::vertical({1, 0.6f, 0.1f, 1}, {0.75f, 0.3f, 0.0f, 1});
    button->stroke = Paint::solid({1, 1, 1, 1});
    button->strokeWidth = 3;
    auto label = d.newText(v, {.text = "MOVE", .font = "BebasNeue", .fontSize = 36, .x = w / 2, .y = 620});
    label->name = "demoButtonLabel";
    label->align = TextAlign::center;
    // Weak: the scene owns its objects, the button's listener must not keep it alive.
    std::weak_ptr<Circle> mover = mover_;
    // Must come before the listener below, which copies the handle when it is created. Without
    // audio the handle stays 0 and taps are silent.
    if (Audio* audio = rt.services().audio) tapSound_ = audio->loadSound(kTapSound);
    // Each phase returns true, but only the release acts.
    button->onTouch = [&rt, mover, sound = tapSound_](const TouchEvent& e) {
      if (e.phase != TouchPhase::ended) return true;
      if (Audio* audio = rt.services().audio; audio && sound) audio->play(sound, {});
      auto m = mover.lock();
      if (!m) return true;
      // A tap may come while the ball is still moving; without this, two transitions would drive
      // the same x.
      rt.transitions().cancel("demoMove");
      // The midpoint is 240: a ball at 80 goes to 400, one at 300 or exactly 240 goes to 80. A tap
      // in mid-flight at 150 keeps it heading right, with the full move time again.
      const double to = m->x < (kDemoMoverLeft + kDemoMoverRight) / 2 ? kDemoMoverRight : kDemoMoverLeft;
      rt.transitions().to(m, {.time = kDemoMoveTime, .x = to, .tag = "demoMove"});
      return true;
    };

    addKeyListener([this](const KeyEvent& e) { return onKey(e); });  // goes with the scene
  }

  void destroy(const SceneEvent&) override {
    if (Audio* audio = runtime().services().audio; audio && tapSound_) audio->dispose(tapSound_);
  }

 private:
  // The first back shows a hint; a second one exits. Acts on the release, like every
  // back handler of the game.
  bool onKey(const KeyEvent& e) {
    if (e.keyName != "back") return false;
    // The press is claimed too, though nothing happens until the release.
    if (e.phase != KeyPhase::up) return true;
    // The flag stays set for the life of the scene, so the second release exits however long after
    // the first.
    if (backPressed_) {
      runtime().requestExit();
      return true;
    }
    backPressed_ = true;
    auto t = runtime().display().newText(
        view().get(), {.text = "Press back again to exit", .font = std::string(kSystemFont), .fontSize = 22,
                       .x = runtime().config().contentWidth / 2, .y = 700});
    t->name = "demoBackText";
    t->align = TextAlign::center;
    return true;
  }

  std::shared_ptr<Circle> mover_;
  // 0 means no sound is held, which both the tap and destroy check.
  SoundId tapSound_ = 0;
  bool backPressed_ = false;
};

}  // namespace

void registerDemoScene(Runtime& runtime) {
  // Each call of the factory makes a new scene, so the back-key flag starts out false again.
  runtime.scenes().registerScene(kDemoSceneName, [] { return std::make_unique<DemoScene>(); });
}

}  // namespace dn7::app

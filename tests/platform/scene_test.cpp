// Scene phases, scene changes, modal overlays with parameters, and session variables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless_app.h"

namespace dn7::platform {
namespace {

using headless::HeadlessApp;

// A scene that logs "name.handler.phase" for every event it receives.
class LoggingScene : public Scene {
 public:
  // The log is held by reference, so it must outlive the scene's last event, which may come after
  // the scene has left the screen.
  LoggingScene(std::vector<std::string>& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  void create(const SceneEvent& e) override {
    record("create", e);
    // The parameter pointer may be null and the value behind it may be empty, so both are checked.
    // The pointer form of any_cast gives null for another type instead of throwing, and param then
    // keeps its 0.
    if (e.params && e.params->has_value()) {
      if (const int* n = std::any_cast<int>(e.params)) param = *n;
    }
    parent = e.parent;
    // The box is a child of the scene's view, so it should disappear with that view. The tests
    // look it up by name to tell whether the scene's objects are still there.
    runtime().display().newRect(view().get(), 10, 10, 20, 20)->name = tag_ + "Box";
  }
  void show(const SceneEvent& e) override { record("show", e); }
  void hide(const SceneEvent& e) override { record("hide", e); }
  void destroy(const SceneEvent& e) override { record("destroy", e); }
  // Staying at 0 tells a new instance without parameters from an old one that was given a number.
  int param = 0;
  Scene* parent = nullptr;

 private:
  void record(const char* what, const SceneEvent& e) {
    // Any phase other than "will" is logged as "did", which is how the create and destroy entries
    // get their suffix too.
    log_.push_back(tag_ + "." + what + (e.phase == ScenePhase::will ? ".will" : ".did"));
  }
  std::vector<std::string>& log_;
  std::string tag_;
};

struct SceneFixture : ::testing::Test {
  HeadlessApp app;
  // This binds to an object reached through app, so app has to be declared first: members are
  // initialised in declaration order.
  SceneManager& scenes = app.runtime().scenes();
  std::vector<std::string> log;
  SceneFixture() {
    for (const char* name : {"menu", "machine", "gift", "wheel"}) {
      // The factory builds a new scene on each call. Capturing name by value copies only a
      // pointer, which stays valid because it points to a string literal.
      scenes.registerScene(name, [this, name] { return std::make_unique<LoggingScene>(log, name); });
    }
  }
};

TEST_F(SceneFixture, ChangingScenesRunsEveryPhaseInOrder) {
  EXPECT_EQ(scenes.currentSceneName(), "");
  ASSERT_TRUE(scenes.gotoScene("menu"));
  // There is no earlier scene to hide, and without an effect time "will" and "did" both happen
  // inside the call.
  EXPECT_EQ(log, (std::vector<std::string>{"menu.create.will", "menu.show.will", "menu.show.did"}));
  log.clear();
  ASSERT_TRUE(scenes.gotoScene("machine"));
  // The new scene is created while the old one still exists, so both are alive for a while. The
  // old one is hidden and destroyed before the new one hears that it is fully shown.
  EXPECT_EQ(log, (std::vector<std::string>{"menu.hide.will", "machine.create.will", "machine.show.will",
                                           "menu.hide.did", "menu.destroy.did", "machine.show.did"}));
  EXPECT_EQ(scenes.currentSceneName(), "machine");
  EXPECT_EQ(app.findByName("menuBox"), nullptr);  // the old view went with its scene
  EXPECT_NE(app.findByName("machineBox"), nullptr);
  // An unknown name is refused with false and leaves the current scene in place.
  EXPECT_FALSE(scenes.gotoScene("nowhere"));
  EXPECT_EQ(scenes.currentSceneName(), "machine");
}

TEST_F(SceneFixture, EffectTimeSeparatesWillAndDidOnTheVirtualClock) {
  scenes.gotoScene("menu");
  log.clear();
  scenes.gotoScene("machine", {.effectTime = 300});
  EXPECT_EQ(log, (std::vector<std::string>{"menu.hide.will", "machine.create.will", "machine.show.will"}));
  // The two advances add up to exactly 300 ms. Just short of it no "did" event may appear, and the
  // last thousandth releases the whole second half in one go.
  app.advance(299.999);
  EXPECT_EQ(log.size(), 3u);
  app.advance(0.001);
  EXPECT_EQ(log, (std::vector<std::string>{"menu.hide.will", "machine.create.will", "machine.show.will",
                                           "menu.hide.did", "menu.destroy.did", "machine.show.did"}));
}

// A logging scene that opens an overlay from its create or its hide ("will") handler.
class OpeningScene : public LoggingScene {
 public:
  OpeningScene(std::vector<std::string>& log, std::string tag, bool fromHide, std::function<void()> open)
      : LoggingScene(log, std::move(tag)), fromHide_(fromHide), open_(std::move(open)) {}
  // The base handler runs first so that the scene's own create entry comes before those of the
  // overlay it opens.
  void create(const SceneEvent& e) override {
    LoggingScene::create(e);
    if (!fromHide_) open_();
  }
  void hide(const SceneEvent& e) override {
    LoggingScene::hide(e);
    // Hide is called once for each phase; without the phase check the overlay would be opened
    // twice.
    if (fromHide_ && e.phase == ScenePhase::will) open_();
  }

 private:
  bool fromHide_;
  std::function<void()> open_;
};

TEST_F(SceneFixture, AnOverlayOpenedFromAHandlerKeepsItsOwnEffectTime) {
  // Each advance is relative to the step before, so 0, 100 and 200 check the log at 0, 100 and 300
  // ms. The expected list is the whole log so far, not only the new entries.
  struct Step {
    double advance;
    std::vector<std::string> expected;  // what the log holds afterwards
  };
  struct Case {
    const char* what;
    bool fromHide;
    std::vector<Step> steps;
  } cases[] = {
      {"a scene change whose new scene opens an overlay in create",
       false,
       {{0, {"menu.hide.will", "opener.create.will", "gift.create.will", "gift.show.will", "opener.show.will"}},
        {100,
         {"menu.hide.will", "opener.create.will", "gift.create.will", "gift.show.will", "opener.show.will",
          "gift.show.did"}},
        {200,
         {"menu.hide.will", "opener.create.will", "gift.create.will", "gift.show.will", "opener.show.will",
          "gift.show.did", "menu.hide.did", "menu.destroy.did", "opener.show.did"}}}},
      {"a closing overlay that opens the next one from its hide",
       true,
       {{0, {"opener.hide.will", "gift.create.will", "gift.show.will"}},
        {100, {"opener.hide.will", "gift.create.will", "gift.show.will", "gift.show.did"}},
        {200,
         {"opener.hide.will", "gift.create.will", "gift.show.will", "gift.show.did", "opener.hide.did",
          "opener.destroy.did"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own app, so clock, scenes and overlays start from nothing and the steps
    // can count from zero.
    HeadlessApp fresh;
    SceneManager& sm = fresh.runtime().scenes();
    std::vector<std::string> seen;
    for (const char* name : {"menu", "gift"}) {
      sm.registerScene(name, [&seen, name] { return std::make_unique<LoggingScene>(seen, name); });
    }
    sm.registerScene("opener", [&, fromHide = c.fromHide] {
      // The overlay's 100 ms run inside the outer 300 ms change. Its "did" must arrive at 100 ms,
      // neither held back to 300 nor bringing the outer change forward.
      return std::make_unique<OpeningScene>(seen, "opener", fromHide,
                                            [&sm] { sm.showOverlay("gift", {.effectTime = 100}); });
    });
    sm.gotoScene("menu");
    // The closing case needs the overlay open beforehand. The log is cleared afterwards so that it
    // begins with the hide.
    if (c.fromHide) sm.showOverlay("opener");
    seen.clear();
    if (c.fromHide) {
      sm.hideOverlay(300);
    } else {
      sm.gotoScene("opener", {.effectTime = 300});
    }
    for (const Step& step : c.steps) {
      fresh.advance(step.advance);
      EXPECT_EQ(seen, step.expected) << "at " << fresh.now() << " ms";
    }
    // In the closing case the first overlay finishes hiding at 300 ms, after its successor has
    // taken its place. That late finish must not clear or remove the successor.
    EXPECT_EQ(sm.overlayName(), "gift");
    EXPECT_NE(fresh.findByName("giftBox"), nullptr);
  }
}

TEST_F(SceneFixture, OverlayGetsParamsAndParentAndIsDiscardedWhenItHides) {
  scenes.gotoScene("machine");
  log.clear();
  // The number travels as an int inside a std::any, which is the type create asks for.
  ASSERT_TRUE(scenes.showOverlay("gift", {.params = 42}));
  EXPECT_TRUE(scenes.isOverlayOpen());
  EXPECT_EQ(scenes.overlayName(), "gift");
  auto* gift = dynamic_cast<LoggingScene*>(scenes.overlay());
  ASSERT_NE(gift, nullptr);
  EXPECT_EQ(gift->param, 42);
  // The overlay's parent is the scene below it, while its view hangs in the separate overlay layer
  // and not in that scene's view.
  EXPECT_EQ(gift->parent, scenes.currentScene());
  EXPECT_EQ(gift->view()->parent(), scenes.overlayLayer().get());
  scenes.hideOverlay();
  EXPECT_FALSE(scenes.isOverlayOpen());
  EXPECT_EQ(scenes.overlayName(), "");
  EXPECT_EQ(log, (std::vector<std::string>{"gift.create.will", "gift.show.will", "gift.show.did", "gift.hide.will",
                                           "gift.hide.did", "gift.destroy.did"}));
  EXPECT_EQ(app.findByName("giftBox"), nullptr);
  scenes.hideOverlay();  // none open: nothing
  // Opened again, it starts afresh.
  log.clear();
  scenes.showOverlay("gift");
  // No parameters are passed this time, so a kept instance would still show 42 and a new one shows
  // 0.
  EXPECT_EQ(dynamic_cast<LoggingScene*>(scenes.overlay())->param, 0);
  EXPECT_EQ(log.front(), "gift.create.will");
}

TEST_F(SceneFixture, OneOverlayAtATimeAndASceneChangeClosesIt) {
  scenes.gotoScene("machine");
  scenes.showOverlay("gift");
  log.clear();
  scenes.showOverlay("wheel");
  EXPECT_EQ(scenes.overlayName(), "wheel");
  // The first overlay is hidden and destroyed before the second is even created, so the two never
  // overlap when there is no effect time.
  EXPECT_EQ(log, (std::vector<std::string>{"gift.hide.will", "gift.hide.did", "gift.destroy.did",
                                           "wheel.create.will", "wheel.show.will", "wheel.show.did"}));
  log.clear();
  scenes.gotoScene("menu");
  EXPECT_FALSE(scenes.isOverlayOpen());
  // Only the first entry is checked: closing the overlay has to come before any event of the scene
  // change itself.
  EXPECT_EQ(log[0], "wheel.hide.will");
  EXPECT_FALSE(scenes.showOverlay("nowhere"));
}

TEST_F(SceneFixture, ModalOverlaySwallowsTouchesMeantForTheSceneBelow) {
  scenes.gotoScene("machine");
  auto button = app.display().newRect(scenes.currentScene()->view().get(), 240, 400, 100, 100);
  int sceneTouches = 0;
  button->onTouch = [&](const TouchEvent&) {
    ++sceneTouches;
    return true;
  };
  scenes.showOverlay("gift");
  app.tap(240, 400);
  // The overlay's own box sits near the corner, well away from the tap, so it is the modal setting
  // and not a covering object that stops the touch.
  EXPECT_EQ(sceneTouches, 0);
  // Objects made later on the stage (toasts) lie above every screen and still get touches.
  auto toast = app.display().newRect(nullptr, 240, 400, 50, 50);
  int toastTouches = 0;
  toast->onTouch = [&](const TouchEvent&) {
    ++toastTouches;
    return true;
  };
  app.tap(240, 400);
  // One tap delivers two touch events, which is why the counts in this test go up in twos.
  EXPECT_EQ(toastTouches, 2);
  scenes.hideOverlay();
  // The toast consumes touches at the same spot, so it has to go before the button can be tested
  // again.
  toast->removeSelf();
  app.tap(240, 400);
  EXPECT_EQ(sceneTouches, 2);
  // A non-modal overlay lets touches through to the scene.
  scenes.showOverlay("wheel", {.isModal = false});
  app.tap(240, 400);
  EXPECT_EQ(sceneTouches, 4);
}

// An overlay that closes itself from its own touch handler and then reads its members.
class SelfClosingOverlay : public Scene {
 public:
  void create(const SceneEvent&) override {
    auto r = runtime().display().newRect(view().get(), 100, 100, 50, 50);
    r->onTouch = [this](const TouchEvent& e) {
      // Other phases are consumed without acting, so a tap closes the overlay once, on release.
      if (e.phase != TouchPhase::ended) return true;
      // This runs inside a callback that belongs to the scene being closed. The scene may only be
      // freed after the handler has returned, since the lines below still use its members.
      runtime().scenes().hideOverlay();
      closedWith = "closed";  // the scene must still be alive here
      if (onClosed) onClosed(closedWith);
      return true;
    };
  }
  std::string closedWith;
  std::function<void(const std::string&)> onClosed;
};

TEST_F(SceneFixture, OverlayMayCloseItselfFromItsOwnHandler) {
  scenes.registerScene("selfClosing", [] { return std::make_unique<SelfClosingOverlay>(); });
  scenes.gotoScene("machine");
  scenes.showOverlay("selfClosing");
  std::string result;
  // The callback is set after opening because the instance exists only from then on. The
  // static_cast relies on the factory registered above building exactly this type.
  static_cast<SelfClosingOverlay*>(scenes.overlay())->onClosed = [&](const std::string& s) { result = s; };
  app.tap(100, 100);
  EXPECT_EQ(result, "closed");
  EXPECT_FALSE(scenes.isOverlayOpen());
  app.advance(100);  // freed at a safe point
}

// An overlay with a repeating timer, a back-key handler and a per-frame handler, all
// owned by the scene.
class BusyOverlay : public Scene {
 public:
  // The counter belongs to the test, so it can still be read after the overlay is gone.
  explicit BusyOverlay(int& calls) : calls_(calls) {}
  void create(const SceneEvent&) override {
    // The timer and listeners are made through the scene's own methods, not through the runtime.
    // That ties them to the scene, and nothing here has to cancel them.
    performWithDelay(100, [this](const TimerEvent&) { ++calls_; }, 0);
    addKeyListener([this](const KeyEvent&) {
      ++calls_;
      return true;
    });
    addEnterFrameListener([this](const FrameEvent&) { ++calls_; });
  }

 private:
  int& calls_;
};

TEST_F(SceneFixture, ClosedOverlayTimersAndListenersNeverRunAgain) {
  int calls = 0;
  scenes.registerScene("busy", [&calls] { return std::make_unique<BusyOverlay>(calls); });
  scenes.gotoScene("machine");
  int keysBelow = 0;
  // Registered before the overlay opens, this handler is the older one and hears the key only when
  // the overlay's handler no longer exists.
  app.runtime().addKeyListener([&](const KeyEvent&) {
    ++keysBelow;
    return true;
  });
  scenes.showOverlay("busy");
  app.advance(250);
  app.key("back");
  // The bound is loose on purpose: timer, key and frame calls share one counter, and the test
  // needs only proof that they ran.
  EXPECT_GT(calls, 2);
  EXPECT_EQ(keysBelow, 0);  // the overlay's handler is newer and consumes
  scenes.hideOverlay();
  const int before = calls;
  app.advance(1000);
  app.key("back");
  EXPECT_EQ(calls, before);
  // One key press arrives as two events, so the handler below counts 2 once the overlay has
  // stopped consuming them.
  EXPECT_EQ(keysBelow, 2);
  // The timer must be removed, not merely silenced; an entry left behind would still count as
  // pending.
  EXPECT_EQ(app.runtime().timers().pendingCount(), 0u);
}

TEST_F(SceneFixture, SessionVariablesHoldValuesOfAnyKind) {
  EXPECT_EQ(scenes.getVariable("isReelSpinning"), nullptr);
  scenes.setVariable("isReelSpinning", true);
  scenes.setVariable("oldAcountID", std::string("abc"));
  int calls = 0;
  // The lambda is wrapped in the exact type that is asked for below, because a value is found only
  // under the type it was stored with.
  scenes.setVariable("onDone", std::function<void()>([&] { ++calls; }));
  EXPECT_EQ(scenes.variable<bool>("isReelSpinning"), true);
  EXPECT_EQ(scenes.variable<std::string>("oldAcountID"), "abc");
  EXPECT_EQ(scenes.variable<int>("oldAcountID"), std::nullopt);  // wrong kind: nothing
  (*scenes.variable<std::function<void()>>("onDone"))();
  EXPECT_EQ(calls, 1);
  scenes.gotoScene("menu");  // variables outlive scene changes
  // A missing variable would read as false here and fail the check instead of throwing.
  EXPECT_TRUE(scenes.variable<bool>("isReelSpinning").value_or(false));
  scenes.clearVariable("isReelSpinning");
  EXPECT_EQ(scenes.getVariable("isReelSpinning"), nullptr);
}

}  // namespace
}  // namespace dn7::platform

/*
 * Opens the options menu on the headless runtime and drives it with taps, keys and system events.
 * The results are read back from the stored state, the saved file, the recorded server calls and
 * the two callbacks handed over when the menu opens. A test may open the menu several times, and
 * each opening has to start from the stored state and report its closing once. The fixture
 * registers the menu but does not open it, so a test can prepare the state first.
 */
#include "game/menus/options_menu.h"

#include <gtest/gtest.h>

#include "game/core/overlays.h"
#include "game/machine/toggle.h"
#include "menu_fixture.h"

namespace dn7::game {
namespace {

using platform::KeyPhase;

class OptionsMenuTest : public test::MenuFixture {
 protected:
  std::vector<bool> machineToggle;  // what the menu showed on the machine's sound toggle
  // Counts onComplete calls, so a menu that reports its closing twice shows up as 2.
  int completed = 0;

  void SetUp() override {
    registerOptionsMenu(game);
    // A stand-in for whatever overlay the machine opens next.
    app.runtime().scenes().registerScene("other", [] { return std::make_unique<platform::Scene>(); });
  }
  void open() {
    // Both callbacks write into the fixture, standing in for the machine that would normally open
    // the menu.
    scenes::MenuParams params{.setSoundButton = [this](bool on) { machineToggle.push_back(on); },
                              .onComplete = [this] { ++completed; }};
    ASSERT_TRUE(app.runtime().scenes().showOverlay(std::string(scenes::menu), {.params = params}));
    app.advance(20);
  }
  bool toggleValue(const std::string& name) {
    // A missing object and one that is not a Toggle both give null. That fails the test through
    // the EXPECT below, even where the caller expects false.
    auto t = std::dynamic_pointer_cast<Toggle>(app.findByName(name));
    EXPECT_TRUE(t) << name;
    return t && t->value();
  }
};

TEST_F(OptionsMenuTest, TogglesShowAndChangeTheStoredSwitches) {
  // Has to come before open(), as the toggle takes its first value from the stored switch.
  game.audioClass.setSoundOn(false);  // switched off on the machine before
  open();
  EXPECT_FALSE(toggleValue("soundToggle"));
  // Nothing has set this switch yet, so the check covers its default, which is on.
  EXPECT_TRUE(toggleValue("notificationsToggle"));

  tapObject("soundToggle");
  EXPECT_TRUE(toggleValue("soundToggle"));
  EXPECT_TRUE(game.stateManager.get(gameKeys::soundOn));
  // Exactly one entry: the callback runs for the tap, not for the value shown on opening.
  EXPECT_EQ(machineToggle, std::vector<bool>{true});
  EXPECT_EQ(app.audio().masterVolume(), 1.0);

  tapObject("notificationsToggle");
  EXPECT_FALSE(toggleValue("notificationsToggle"));
  EXPECT_FALSE(game.stateManager.getTable().notifications);
  // The saved file is checked besides the table, because the change must reach storage while the
  // menu is still open.
  EXPECT_NE(files.files.at("gameData.json").find("\"notifications\":false"), std::string::npos);

  tapObject("menuClose");
  EXPECT_EQ(overlay(), "");
  open();  // a fresh menu reads the stored state again
  EXPECT_TRUE(toggleValue("soundToggle"));
  EXPECT_FALSE(toggleValue("notificationsToggle"));
}

TEST_F(OptionsMenuTest, EveryWayOutClosesOnceAndTellsTheMachine) {
  struct Case {
    const char* name;
    std::function<void(OptionsMenuTest&)> act;
    std::vector<std::string> serverCalls;
  };
  // Each case pairs one way of closing with the full list of server calls it may cause; an empty
  // list means none at all.
  const std::vector<Case> cases = {
      {"close button", [](OptionsMenuTest& t) { t.tapObject("menuClose"); }, {}},
      {"back key", [](OptionsMenuTest& t) { t.app.key("back"); }, {}},
      {"leaderboards", [](OptionsMenuTest& t) { t.tapObject("leaderboardsButton"); }, {"submit+board"}},
      {"support", [](OptionsMenuTest& t) { t.tapObject("supportButton"); }, {"showSupportOverlay"}},
      {"suspend", [](OptionsMenuTest& t) { t.app.system(platform::SystemEventType::applicationSuspend); }, {}},
      {"exit", [](OptionsMenuTest& t) { t.app.system(platform::SystemEventType::applicationExit); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the counter and the call list start afresh before each
    // opening.
    completed = 0;
    server.calls.clear();
    open();
    c.act(*this);
    app.advance(20);
    EXPECT_EQ(overlay(), "");
    // Checked after the extra 20 of time, so a second, delayed report would be caught too.
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(server.calls, c.serverCalls);
  }
  // Once the menu has closed, a suspension leaves the next overlay alone.
  app.system(platform::SystemEventType::applicationResume);
  ASSERT_TRUE(app.runtime().scenes().showOverlay("other"));
  app.system(platform::SystemEventType::applicationSuspend);
  EXPECT_EQ(overlay(), "other");
  // Still 1 from the last case: the closed menu must not react to the later suspension.
  EXPECT_EQ(completed, 1);
}

TEST_F(OptionsMenuTest, BackKeyIsConsumedBothWaysAndActsOnRelease) {
  // A listener installed before the menu's runs after it (newest first).
  std::vector<std::string> reachedBelow;
  // It returns false and so consumes nothing itself; a key missing from reachedBelow was taken by
  // the menu's listener.
  const platform::ListenerId below = app.runtime().addKeyListener([&](const platform::KeyEvent& e) {
    reachedBelow.push_back(e.keyName + (e.phase == KeyPhase::down ? ":down" : ":up"));
    return false;
  });
  open();
  // Press and release are queued separately, with the runtime advanced between them, to see which
  // phase closes the menu.
  app.runtime().queueKey(KeyPhase::down, "back");
  app.advance(1);
  EXPECT_EQ(overlay(), std::string(scenes::menu)) << "closes on the release, not the press";
  app.runtime().queueKey(KeyPhase::up, "back");
  app.advance(1);
  EXPECT_EQ(overlay(), "");
  EXPECT_TRUE(reachedBelow.empty());
  // A second opening shows that only the back key is held back; both phases of another key pass
  // through to the older listener.
  open();
  app.key("a");
  EXPECT_EQ(reachedBelow, (std::vector<std::string>{"a:down", "a:up"}));
  // The listener captures a local vector by reference, so it is removed before that vector goes
  // away.
  app.runtime().removeListener(below);
}

TEST_F(OptionsMenuTest, PrivacyLinkOpensThePageAndKeepsTheMenu) {
  open();
  platform::Ref link = app.findByName("privacyLink");
  ASSERT_TRUE(link);
  const platform::Bounds b = link->contentBounds();
  // Just inside the touch margin, 10 units beyond the text, and just outside it.
  app.tap(b.xMax + 9, (b.yMin + b.yMax) / 2);
  EXPECT_EQ(app.browser().opened, std::vector<std::string>{game.settings.privacyPageBaseUrl + "/privacy.html"});
  app.tap(b.xMax + 11, (b.yMin + b.yMax) / 2);
  // The count stays at 1 because the second tap, 11 units past the text, misses the link.
  EXPECT_EQ(app.browser().opened.size(), 1u);
  EXPECT_EQ(overlay(), std::string(scenes::menu));
}

TEST_F(OptionsMenuTest, VersionTextHasTheVersionCodeInParentheses) {
  platform::DeviceFacts facts;
  facts.appVersion = "1.4.2";
  // The parentheses stay even without a version code, and null facts leave just " ()".
  EXPECT_EQ(menuVersionText(&facts), "1.4.2 ()");
  facts.androidVersionCode = "142";
  EXPECT_EQ(menuVersionText(&facts), "1.4.2 (142)");
  EXPECT_EQ(menuVersionText(nullptr), " ()");
  open();
  auto texts = app.visibleTexts();
  // The headless device is expected to have no version code, hence the empty parentheses after its
  // app version.
  EXPECT_NE(std::find(texts.begin(), texts.end(), app.device().deviceFacts.appVersion + " ()"), texts.end());
}

}  // namespace
}  // namespace dn7::game

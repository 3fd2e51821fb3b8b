/*
 * Runs the machine's buttons on a headless app and checks them through simulated touches. The
 * fixture makes a sheet from the button definitions, gives the manager callbacks for frame lookup,
 * sound and printing, and records the events its listener receives. Sound goes round in a circle:
 * a tap on the toggle reaches the audio class, which changes soundOn, and the toggle then shows
 * the new state. The tests at the end create toggles directly, without a manager, to check what
 * the control does by itself.
 */
#include "game/machine/buttons_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/services/audio_class.h"
#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

using platform::TouchPhase;
using platform::headless::HeadlessApp;

// A "buttons" sheet with every picture of the definitions: push buttons 100 x 50, the
// gamble pictures 200 x 66, the sound pictures 34 x 34.
struct ButtonsSheet {
  std::shared_ptr<const platform::ImageSheet> sheet;
  std::map<std::string, int> frames;
};

// Adds two frames per definition and notes each number after the push, so numbers start at 1 as
// the sheet expects. Just the sizes are set, since nothing here looks at pixels, and the frames
// may all lie at the same place. The gamble id is tested before the toggle flag.
ButtonsSheet makeSheet(platform::Display& display) {
  ButtonsSheet s;
  platform::SheetOptions options;
  for (const ButtonDefinition& def : buttonDefinition()) {
    for (const std::string& name : {def.defaultFrame, def.overFrame}) {
      platform::SheetFrame f;
      f.width = def.id == "gambleButton" ? 200 : def.isToggle ? 34 : 100;
      f.height = def.id == "gambleButton" ? 66 : def.isToggle ? 34 : 50;
      options.frames.push_back(f);
      s.frames[name] = static_cast<int>(options.frames.size());
    }
  }
  s.sheet = display.newImageSheet("images/buttons.png", options);
  return s;
}

struct Seen {
  TouchPhase phase;
  std::string id;  // "" for the sound toggle
};

class ButtonsTest : public ::testing::Test {
 protected:
  // The shipped configuration's opacity, gamble switch and gamble scale.
  static ButtonsConfig shipped() { return buttonsConfigFrom(makeGameConfigs(Settings{})); }
  // The sheet can be made here because app is declared, and so built, before it. The manager is
  // declared after the audio and the records its callbacks use, so it is destroyed before them.
  explicit ButtonsTest(ButtonsConfig config = shipped()) : sheet(makeSheet(app.display())) {
    ButtonsManagerContext c;
    c.runtime = &app.runtime();
    c.sheet = sheet.sheet;
    c.frameIndex = [this](const std::string& name) -> std::optional<int> {
      auto it = sheet.frames.find(name);
      if (it == sheet.frames.end()) return std::nullopt;
      return it->second;
    };
    c.toggleSound = [this] { return audio.toggleSound(); };
    c.print = [this](const std::string& line) { printed.push_back(line); };
    c.config = config;
    manager = std::make_unique<ButtonsManager>(c);
    group = manager->initialize([this](const MachineButtonEvent& e) {
      // The target has to be tested before use, as the sound toggle's events carry none.
      seen.push_back({e.phase, e.target ? e.target->id() : ""});
      return true;
    });
  }
  // Taps the centre of a control's picture.
  void tapOn(const platform::DisplayObject& o) {
    const platform::Bounds b = o.contentBounds();
    app.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
  // A tap produces a began and an ended event. Keeping the ended ones gives one id per completed
  // tap, in order.
  std::vector<std::string> endedIds() const {
    std::vector<std::string> out;
    for (const Seen& s : seen) {
      if (s.phase == TouchPhase::ended) out.push_back(s.id);
    }
    return out;
  }

  HeadlessApp app;
  ButtonsSheet sheet;
  bool soundOn = true;
  // The audio class reads and stores the switch through these two functions, so a test can look at
  // soundOn directly to see whether a toggle got through.
  AudioClass audio{app.audio(), app.runtime().timers(), [this] { return soundOn; }, [this](bool on) { soundOn = on; }};
  std::vector<std::string> printed;
  std::vector<Seen> seen;
  std::unique_ptr<ButtonsManager> manager;
  std::shared_ptr<platform::Group> group;
};

TEST_F(ButtonsTest, SevenControlsInDefinitionOrderWithTheirPicturesTopLeftOnThePosition) {
  ASSERT_EQ(group->numChildren(), 7u);
  const std::vector<ButtonDefinition> defs = buttonDefinition();
  for (std::size_t i = 0; i < defs.size(); ++i) {
    SCOPED_TRACE(defs[i].id);
    const auto& control = group->children()[i];
    EXPECT_EQ(control->name, defs[i].id);
    // The toggle is placed by its centre, so the corner checks below do not fit it. It is checked
    // after the loop.
    if (defs[i].isToggle) continue;
    const platform::Bounds b = control->contentBounds();
    EXPECT_DOUBLE_EQ(b.xMin, defs[i].x);
    EXPECT_DOUBLE_EQ(b.yMin, defs[i].y);
    auto button = manager->button(defs[i].id);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->defaultPicture()->frame, sheet.frames.at(defs[i].defaultFrame));
    EXPECT_EQ(button->overPicture()->frame, sheet.frames.at(defs[i].overFrame));
  }
  // The sound toggle's 34 x 34 pictures are centred on (345, 749), in the cabinet's base.
  auto sound = manager->soundButton();
  ASSERT_TRUE(sound);
  EXPECT_DOUBLE_EQ(sound->x, 345);
  EXPECT_DOUBLE_EQ(sound->y, 749);
  EXPECT_EQ(sound->onPicture()->frame, sheet.frames.at("soundoverfile"));
  EXPECT_EQ(sound->offPicture()->frame, sheet.frames.at("sounddefaultfile"));
  EXPECT_TRUE(manager->areButtonsEnabled());
}

TEST_F(ButtonsTest, PushButtonTouchesReachTheListenerWithTheTouchedButton) {
  tapOn(*manager->button("spinButton"));
  tapOn(*manager->button("betButton"));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].phase, TouchPhase::began);
  EXPECT_EQ(seen[0].id, "spinButton");
  EXPECT_EQ(endedIds(), (std::vector<std::string>{"spinButton", "betButton"}));
}

TEST_F(ButtonsTest, DisablingGreysTheMachineButtonsAndKeepsTheSoundAndGambleOpacity) {
  manager->showGambleButton();
  // Lets the pop-up finish, so the button is at its final scale when it is disabled and tapped.
  app.advance(1000);
  manager->disableButtons();
  EXPECT_FALSE(manager->areButtonsEnabled());
  // The 0.4 is the disabled opacity from the shipped configuration. The gamble button is disabled
  // too but keeps its full opacity, so its look does not tell whether it takes touches.
  const struct {
    const char* id;
    double alpha;
  } cases[] = {{"spinButton", 0.4},   {"betButton", 0.4},     {"maxBetButton", 0.4}, {"optionsButton", 0.4},
               {"leaderboardButton", 0.4}, {"gambleButton", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto b = manager->button(c.id);
    EXPECT_DOUBLE_EQ(b->alpha, c.alpha);
    EXPECT_FALSE(b->isEnabled());
  }
  EXPECT_DOUBLE_EQ(manager->soundButton()->alpha, 1);

  tapOn(*manager->button("spinButton"));
  tapOn(*manager->gambleButton());
  EXPECT_TRUE(seen.empty()) << "disabled buttons ignore touches";

  // The sound switch still works.
  tapOn(*manager->soundButton());
  EXPECT_FALSE(soundOn);
  // A volume of 0 shows that the tap went all the way to the audio system and did not just change
  // the switch.
  EXPECT_DOUBLE_EQ(app.audio().masterVolume(), 0);
}

TEST_F(ButtonsTest, OneEnableUndoesAnyNumberOfDisables) {
  manager->disableButtons();
  manager->disableButtons();
  // If disabling were counted, the count would still stand at 1 after this call and the buttons
  // would stay grey.
  manager->enableButtons();
  EXPECT_TRUE(manager->areButtonsEnabled());
  for (const char* id : {"spinButton", "betButton", "maxBetButton", "optionsButton", "leaderboardButton"}) {
    EXPECT_DOUBLE_EQ(manager->button(id)->alpha, 1) << id;
    EXPECT_TRUE(manager->button(id)->isEnabled()) << id;
  }
  tapOn(*manager->button("maxBetButton"));
  EXPECT_EQ(endedIds(), (std::vector<std::string>{"maxBetButton"}));
}

TEST_F(ButtonsTest, TheSoundToggleFlipsTheSoundAndShowsTheNewState) {
  auto sound = manager->soundButton();
  EXPECT_TRUE(sound->onPicture()->isVisible);
  tapOn(*sound);
  EXPECT_FALSE(soundOn);
  EXPECT_DOUBLE_EQ(app.audio().masterVolume(), 0);
  EXPECT_FALSE(sound->value());
  EXPECT_FALSE(sound->onPicture()->isVisible);
  EXPECT_TRUE(sound->offPicture()->isVisible) << "sounddefaultfile while silent";

  tapOn(*sound);
  EXPECT_TRUE(soundOn);
  EXPECT_DOUBLE_EQ(app.audio().masterVolume(), 1);
  EXPECT_TRUE(sound->onPicture()->isVisible);
  // Its events reach the listener without a touched button.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].phase, TouchPhase::ended);
  EXPECT_EQ(seen[1].id, "");
}

TEST_F(ButtonsTest, TheGambleButtonPopsFrom03To06AboutItsCentreAndRestartsEachTime) {
  auto gamble = manager->gambleButton();
  manager->hideGambleButton();
  EXPECT_FALSE(gamble->isVisible);
  // The centre is taken before the pop-up changes the scale, to compare with the one at the end. A
  // button that grew from its corner would move it.
  const platform::Bounds before = gamble->contentBounds();
  const double cx = (before.xMin + before.xMax) / 2, cy = (before.yMin + before.yMax) / 2;

  manager->showGambleButton();
  EXPECT_TRUE(gamble->isVisible);
  EXPECT_DOUBLE_EQ(gamble->xScale, 0.3);
  EXPECT_DOUBLE_EQ(gamble->yScale, 0.3);
  app.advance(500);
  EXPECT_NE(gamble->xScale, 0.3);
  manager->showGambleButton();  // again, half-way through
  EXPECT_DOUBLE_EQ(gamble->xScale, 0.3);
  // The overshoot passes quickly, so the scale is sampled every 20 ms instead of once at the end.
  double largest = 0;
  for (int i = 0; i < 45; ++i) {  // 900 ms
    app.advance(20);
    largest = std::max(largest, gamble->xScale);
  }
  EXPECT_GT(largest, 0.6) << "an elastic ease springs past its target";
  // Time since the restart is now 900 + 99 = 999 ms, one short of the full second. The next step
  // makes it 1019. Had the first pop-up kept running, it would have ended 500 ms after the
  // restart.
  app.advance(99);
  EXPECT_NE(gamble->xScale, 0.6) << "the second pop-up runs its own full second";
  app.advance(20);
  EXPECT_DOUBLE_EQ(gamble->xScale, 0.6);
  EXPECT_DOUBLE_EQ(gamble->yScale, 0.6);
  const platform::Bounds after = gamble->contentBounds();
  EXPECT_NEAR((after.xMin + after.xMax) / 2, cx, 1e-9);
  EXPECT_NEAR((after.yMin + after.yMax) / 2, cy, 1e-9);
  // The picture is 200 wide, and 200 x 0.6 = 120.
  EXPECT_NEAR(after.width(), 120, 1e-9);
}

class ButtonsWithoutGambleTest : public ButtonsTest {
 protected:
  // Static because it supplies the base constructor's argument, and a member function must not be
  // called on an object whose base is not built yet.
  static ButtonsConfig withoutGamble() {
    ButtonsConfig c = shipped();
    c.hasGambleGame = false;
    return c;
  }
  ButtonsWithoutGambleTest() : ButtonsTest(withoutGamble()) {}
};

TEST_F(ButtonsWithoutGambleTest, ShowGambleButtonLeavesItHidden) {
  manager->showGambleButton();
  EXPECT_FALSE(manager->gambleButton()->isVisible);
  // The hidden button still has bounds to aim at, but a tap there must not reach the listener.
  tapOn(*manager->gambleButton());
  EXPECT_TRUE(seen.empty());
}

TEST_F(ButtonsTest, ControlsOutlivingTheManagerReportToNobody) {
  auto spin = manager->button("spinButton");
  auto sound = manager->soundButton();
  // The shared pointers and the group keep the controls alive and on screen after this. A tap on
  // them must notice that the manager is gone, or it would call into a destroyed object.
  manager.reset();
  tapOn(*spin);
  tapOn(*sound);
  EXPECT_TRUE(seen.empty());
  // The toggle's tap did not reach the audio class either.
  EXPECT_TRUE(soundOn);
}

// --- the toggle control on its own -------------------------------------------------

class ToggleTest : public ::testing::Test {
 protected:
  ToggleTest() {
    // The sizes are set before the toggle is created, because it loads both pictures then. At 40 x
    // 40 around (100, 100) it covers 80 to 120 both ways.
    app.images().setSize("on.png", 40, 40);
    app.images().setSize("off.png", 40, 40);
    ToggleParams p;
    p.defaultFile = "on.png";
    p.offFile = "off.png";
    p.x = 100;
    p.y = 100;
    p.id = "notifications";
    p.onEvent = [this](const ToggleEvent& e) {
      events.push_back(e);
      return true;
    };
    toggle = Toggle::newToggle(app.runtime(), nullptr, p, [this](const std::string& l) { printed.push_back(l); });
  }
  HeadlessApp app;
  std::vector<ToggleEvent> events;
  std::vector<std::string> printed;
  std::shared_ptr<Toggle> toggle;
};

TEST_F(ToggleTest, ReportsBeganAndEndedWithItsValueAndNeverFlipsItself) {
  ASSERT_TRUE(toggle);
  app.touch(TouchPhase::began, 100, 100, 4);
  // The finger leaves the control, which is not reported: two events arrive for three touches.
  app.touch(TouchPhase::moved, 300, 300, 4);
  app.touch(TouchPhase::ended, 300, 300, 4);  // lifted elsewhere: still its end
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].phase, TouchPhase::began);
  EXPECT_EQ(events[1].phase, TouchPhase::ended);
  EXPECT_TRUE(events[1].value);
  EXPECT_EQ(events[1].id, "notifications");
  // A full press leaves the value alone. Whoever listens has to call setValue, as the next step
  // does.
  EXPECT_TRUE(toggle->value());
  EXPECT_TRUE(toggle->onPicture()->isVisible);

  toggle->setValue(false);
  EXPECT_FALSE(toggle->onPicture()->isVisible);
  EXPECT_TRUE(toggle->offPicture()->isVisible);
  app.tap(100, 100);
  EXPECT_FALSE(events.back().value);
}

TEST_F(ToggleTest, MissingValuesPrintTheErrorTextsAndChangeNothing) {
  toggle->setValue(false);
  // A missing value is not taken as false or true: the toggle keeps the false set just before and
  // prints a message.
  toggle->setValue(std::nullopt);
  EXPECT_FALSE(toggle->value());
  EXPECT_TRUE(toggle->offPicture()->isVisible);
  toggle->setEnabled(std::nullopt);
  // This call prints nothing, so the list below holds two texts, one for each missing value.
  toggle->setEnabled(false);  // a toggle cannot be disabled
  EXPECT_EQ(printed, (std::vector<std::string>{"toggle ERROR - self or value not set in setValue",
                                               "toggle ERROR - self or value not set in setEnabled"}));
  app.tap(100, 100);
  // The tap still brings its began and ended events after setEnabled(false).
  EXPECT_EQ(events.size(), 2u);
}

TEST(ToggleCreation, SheetFramesAndAMissingPicture) {
  HeadlessApp app;
  platform::SheetOptions so;
  so.frames = {platform::SheetFrame{0, 0, 34, 34}, platform::SheetFrame{34, 0, 34, 34}};
  ToggleParams p;
  p.sheet = app.display().newImageSheet("images/buttons.png", so);
  // Frame numbers count from 1, so 2 is the last frame of this sheet. Having the on picture second
  // also shows that the two numbers are not swapped.
  p.defaultFrame = 2;
  p.offFrame = 1;
  auto t = Toggle::newToggle(app.runtime(), nullptr, p);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->onPicture()->frame, 2);
  EXPECT_EQ(t->offPicture()->frame, 1);
  // The sheet has two frames, so 3 names none. One missing picture is enough for newToggle to
  // return null instead of a half-built control.
  p.offFrame = 3;
  EXPECT_EQ(Toggle::newToggle(app.runtime(), nullptr, p), nullptr);
}

}  // namespace
}  // namespace dn7::game

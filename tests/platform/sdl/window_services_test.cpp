// The window's input mapping, in-window alerts and desktop web popup, on the headless
// runtime (no window needed: SDL events are plain structs).
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/headless/headless_app.h"
#include "platform/sdl/desktop_web_popup.h"
#include "platform/sdl/event_mapper.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/sdl_keyboard.h"
#include "platform/sdl/window_alerts.h"

namespace dn7::platform::sdl {
namespace {

using headless::HeadlessApp;

// The members of SDL_Event share storage in a union, so motion goes into e.motion and presses and
// releases into e.button, the member that matches the type. The rest stays zero, and the button
// argument has no effect on a motion event.
SDL_Event mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

// A held key arrives from SDL as further SDL_KEYDOWN events with repeat set to 1; passing true
// here imitates one of those.
SDL_Event key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

SDL_Event window(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  return e;
}

class EventMapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pad is centred at (240, 400) and measures 480 x 800, so it covers the whole content area
    // and a press inside the content lands on it.
    auto pad = app.display().newRect(nullptr, 240, 400, 480, 800);
    pad->isHitTestable = true;
    pad->onTouch = [this](const TouchEvent& e) {
      touches.push_back(e);
      return true;
    };
    app.runtime().addKeyListener([this](const KeyEvent& e) {
      keys.push_back((e.phase == KeyPhase::down ? "down " : "up ") + e.keyName);
      return true;
    });
    app.runtime().addSystemListener([this](SystemEventType t) { system.push_back(t); });
    // A 1000 x 1600 output for a 500 x 800 window (two pixels per point): the content
    // is scaled by 2 and centred, 20 pixels of bar left and right.
    mapper.setViewport(Viewport::fit(1000, 1600, 480, 800), 2, 2);
  }
  // handle() only feeds the mapper. The tests call this before they read touches, keys or system,
  // so that the runtime has run and its listeners have filled those lists.
  void deliver() { app.advance(1); }

  // The app must be declared before the mapper, which takes its runtime on construction; members
  // are destroyed in reverse, so the mapper also goes first. Its callbacks touch counters declared
  // further down, which is fine because they run from handle(), after the fixture is built.
  HeadlessApp app;
  EventMapper mapper{app.runtime(), {.onSuspend = [this] { ++suspends; }, .onResume = [this] { ++resumes; }}};
  std::vector<TouchEvent> touches;
  std::vector<std::string> keys;
  std::vector<SystemEventType> system;
  int suspends = 0, resumes = 0;
};

TEST_F(EventMapperTest, ALeftPressIsOneTouchInContentUnits) {
  mapper.handle(mouse(SDL_MOUSEMOTION, 100, 100));  // hovering: no touch
  // Window points become pixels, lose the bar and are divided by the scale: x 250 * 2 = 500, (500
  // - 20) / 2 = 240; y 400 * 2 / 2 = 400, as there is no bar at the top.
  mapper.handle(mouse(SDL_MOUSEBUTTONDOWN, 250, 400));
  mapper.handle(mouse(SDL_MOUSEMOTION, 260, 410));
  mapper.handle(mouse(SDL_MOUSEBUTTONDOWN, 260, 410, SDL_BUTTON_RIGHT));  // ignored
  mapper.handle(mouse(SDL_MOUSEBUTTONUP, 270, 420));
  // The left edge of the content: 10 points are 20 pixels, exactly the width of the bar, so x
  // becomes 0 while y stays 10.
  mapper.handle(mouse(SDL_MOUSEBUTTONDOWN, 10, 10));
  mapper.handle(mouse(SDL_MOUSEBUTTONUP, 10, 10));
  deliver();
  // Three touches from the first press and two from the second. The hover and the right button add
  // none, and the right press does not break the left one still held.
  ASSERT_EQ(touches.size(), 5u);
  const struct {
    TouchPhase phase;
    double x, y;
  } want[] = {{TouchPhase::began, 240, 400},
              {TouchPhase::moved, 250, 410},
              {TouchPhase::ended, 260, 420},
              {TouchPhase::began, 0, 10},
              {TouchPhase::ended, 0, 10}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(touches[i].phase, want[i].phase) << i;
    EXPECT_DOUBLE_EQ(touches[i].x, want[i].x) << i;
    EXPECT_DOUBLE_EQ(touches[i].y, want[i].y) << i;
  }
  // The id ties together the phases of one press, so a listener can follow it from began to ended.
  EXPECT_EQ(touches[0].id, touches[2].id);
  EXPECT_NE(touches[0].id, touches[3].id);  // a new press, a new touch
}

TEST_F(EventMapperTest, EscapeIsBackAndAHeldKeyIsOnePress) {
  mapper.handle(key(SDL_KEYDOWN, SDLK_ESCAPE));
  mapper.handle(key(SDL_KEYDOWN, SDLK_ESCAPE, true));
  mapper.handle(key(SDL_KEYUP, SDLK_ESCAPE));
  mapper.handle(key(SDL_KEYDOWN, SDLK_s));
  // SDLK_AC_BACK maps to the same name as Escape, and its release is delivered although no press
  // of that key came before it.
  mapper.handle(key(SDL_KEYUP, SDLK_AC_BACK));
  deliver();
  EXPECT_EQ(keys, (std::vector<std::string>{"down back", "up back", "down s", "up back"}));
}

// Typed text and the composition go to the keyboard focus; a held backspace repeats
// only while a text field has it.
TEST_F(EventMapperTest, TypedTextGoesToTheKeyboardFocusAndEditingKeysRepeatThere) {
  struct Field : KeyboardTarget {
    std::vector<std::string> seen;
    void keyboardFocusGained() override {}
    void keyboardFocusLost() override {}
    void textInput(const TextInputEvent& e) override {
      // The prefix keeps the two kinds of text apart in one list, and the composition also records
      // its cursor, so order and content are checked with a single comparison.
      seen.push_back((e.composing ? "compose " + std::to_string(e.cursor) + ":" : "text:") + e.text);
    }
    bool keyInput(const KeyEvent& e) override {
      // Only presses are recorded; releases are accepted but would add nothing to the check.
      if (e.phase == KeyPhase::down) seen.push_back("key:" + e.keyName);
      return true;
    }
    KeyboardRequest keyboardRequest() const override { return {}; }
  };
  mapper.handle(key(SDL_KEYDOWN, SDLK_BACKSPACE));
  mapper.handle(key(SDL_KEYDOWN, SDLK_BACKSPACE, true));  // nobody types: one press
  deliver();
  EXPECT_EQ(keys, std::vector<std::string>{"down backspace"});

  auto field = std::make_shared<Field>();
  // The focus must be set before the events are handled, since it decides both where text goes and
  // whether a repeated backspace counts.
  app.runtime().setKeyboardFocus(field);
  SDL_Event typed{};
  typed.type = SDL_TEXTINPUT;
  // The two bytes are the UTF-8 form of one accented letter. SDL keeps the text in a fixed array
  // inside the event, so the copy is bounded by its size and always terminated.
  std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "\xc3\xa9");
  SDL_Event editing{};
  editing.type = SDL_TEXTEDITING;
  std::snprintf(editing.edit.text, sizeof editing.edit.text, "%s", "ni");
  editing.edit.start = 2;
  mapper.handle(editing);
  mapper.handle(typed);
  mapper.handle(key(SDL_KEYDOWN, SDLK_BACKSPACE));
  mapper.handle(key(SDL_KEYDOWN, SDLK_BACKSPACE, true));
  mapper.handle(key(SDL_KEYDOWN, SDLK_RETURN));
  mapper.handle(key(SDL_KEYDOWN, SDLK_RETURN, true));  // not an editing key: one press
  deliver();
  EXPECT_EQ(field->seen, (std::vector<std::string>{"compose 2:ni", "text:\xc3\xa9", "key:backspace", "key:backspace",
                                                   "key:return"}));
}

TEST(SdlKeyboard, TheFieldsRectangleInWindowPoints) {
  SdlKeyboard keyboard;
  // The content scaled by 2 with 20 pixels of bar on the left, two pixels per point.
  keyboard.setViewport(Viewport::fit(1000, 1600, 480, 800), 2, 2);
  // This is the mapper's conversion run backwards: x is (90 * 2 + 20) / 2 = 100 and y is 80 * 2 /
  // 2 = 80. Width and height are only scaled, 300 * 2 / 2 = 300, because the bar shifts the
  // position and not the size.
  const SDL_Rect r = keyboard.windowRect({.x = 90, .y = 80, .width = 300, .height = 40});
  EXPECT_EQ(r.x, 100);
  EXPECT_EQ(r.y, 80);
  EXPECT_EQ(r.w, 300);
  EXPECT_EQ(r.h, 40);
}

TEST_F(EventMapperTest, MinimiseSuspendsRestoreResumesAndCloseExits) {
  mapper.handle(window(SDL_WINDOWEVENT_RESTORED));  // not suspended: nothing
  mapper.handle(window(SDL_WINDOWEVENT_MINIMIZED));
  mapper.handle(window(SDL_WINDOWEVENT_HIDDEN));     // already suspended
  EXPECT_TRUE(mapper.suspended());
  mapper.handle(window(SDL_WINDOWEVENT_RESTORED));
  // handle() returns true as long as the program should go on; the close event below turns that to
  // false, and it stays false for later events.
  EXPECT_TRUE(mapper.handle(mouse(SDL_MOUSEBUTTONDOWN, 250, 400)));  // content (240, 400)
  mapper.handle(window(SDL_WINDOWEVENT_FOCUS_LOST));  // the press is cancelled
  EXPECT_FALSE(mapper.handle(window(SDL_WINDOWEVENT_CLOSE)));
  EXPECT_FALSE(mapper.handle(key(SDL_KEYDOWN, SDLK_ESCAPE)));  // nothing after closing
  deliver();
  EXPECT_EQ(system, (std::vector<SystemEventType>{SystemEventType::applicationSuspend,
                                                  SystemEventType::applicationResume,
                                                  SystemEventType::applicationExit}));
  EXPECT_EQ(suspends, 1);
  EXPECT_EQ(resumes, 1);
  // The press gives began and cancelled. A focus event carries no coordinates, so the mapper has
  // to remember the last position for the cancelled touch.
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_EQ(touches[1].phase, TouchPhase::cancelled);
  EXPECT_DOUBLE_EQ(touches[1].x, 240);  // where the press last was
  EXPECT_TRUE(keys.empty());
}

class WindowAlertsTest : public ::testing::Test {
 protected:
  void SetUp() override { alerts.attach(app.runtime()); }
  // Buttons count from 1, and the tap goes to the middle of the button's bounds in content units.
  // A failed ASSERT here leaves only this helper, not the test that called it.
  void tapButton(int index) {
    auto b = app.findByName(WindowAlerts::buttonName(index));
    ASSERT_TRUE(b) << index;
    const Bounds c = b->contentBounds();
    app.tap((c.xMin + c.xMax) / 2, (c.yMin + c.yMax) / 2);
  }
  HeadlessApp app;
  WindowAlerts alerts;
  std::vector<int> answers;
};

TEST_F(WindowAlertsTest, TheTappedButtonIsTheAnswerAndTheAlertGoes) {
  alerts.show("Rate us", "Do you like the game?", {"Later", "Rate"}, [this](int i) { answers.push_back(i); });
  app.advance(20);
  ASSERT_TRUE(alerts.isOpen());
  const auto texts = app.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Do you like the game?"), texts.end());
  tapButton(2);
  EXPECT_EQ(answers, std::vector<int>{2});
  EXPECT_FALSE(alerts.isOpen());
  EXPECT_FALSE(app.findByName("alert"));
}

TEST_F(WindowAlertsTest, BackDismissesAndAlertsWaitTheirTurn) {
  // Adding 10 or 20 to the index shows which alert answered. Back answers 0, giving 10; the first
  // button of the second alert answers 1, giving 21.
  alerts.show("One", "", {"OK"}, [this](int i) { answers.push_back(10 + i); });
  alerts.show("Two", "", {"Yes", "No"}, [this](int i) { answers.push_back(20 + i); });
  app.key("back");
  EXPECT_EQ(answers, std::vector<int>{10});
  // The second alert was held back while the first was open and appears as soon as that one is
  // answered.
  ASSERT_TRUE(alerts.isOpen());
  tapButton(1);
  EXPECT_EQ(answers, (std::vector<int>{10, 21}));
  EXPECT_FALSE(alerts.isOpen());
}

TEST_F(WindowAlertsTest, TheAlertIsModalAndStaysOnTop) {
  int below = 0;
  auto underneath = app.display().newRect(nullptr, 240, 400, 480, 800);
  // The comma operator adds 1 for an ended touch and 0 for other phases, then returns true. One
  // full tap therefore counts once.
  underneath->onTouch = [&](const TouchEvent& e) { return below += e.phase == TouchPhase::ended, true; };
  alerts.show("Error", "Something broke", {}, [this](int i) { answers.push_back(i); });
  // Children are drawn in order, so a new last child would cover the alert. After some frames the
  // alert must be the last child again.
  app.display().newRect(nullptr, 240, 400, 100, 100);  // inserted later, above the alert
  app.advance(20);
  EXPECT_EQ(app.runtime().stage()->children().back()->name, "alert");
  app.tap(20, 20);  // outside the box, on the dimmed screen
  EXPECT_EQ(below, 0);
  EXPECT_TRUE(alerts.isOpen());
  tapButton(1);  // no buttons given: one "OK"
  EXPECT_EQ(answers, std::vector<int>{1});
  // The same tap now reaches the rectangle below, which shows that the alert was what blocked it
  // before. The point lies outside the 100 x 100 rectangle in the middle, so that one does not
  // interfere.
  app.tap(20, 20);
  EXPECT_EQ(below, 1);
}

TEST_F(WindowAlertsTest, AnAnswerThatThrowsIsReportedAndTheNextAlertStillOpens) {
  // A separate app with an empty showError keeps the deliberate exception from being presented as
  // an error; the runtime still records its message, which is checked below.
  HeadlessApp quiet({.showError = [](const std::string&) {}});
  WindowAlerts own;
  own.attach(quiet.runtime());
  own.show("One", "", {"OK"}, [](int) { throw std::runtime_error("answer broke"); });
  own.show("Two", "", {"OK"}, [this](int i) { answers.push_back(i); });
  quiet.key("back");
  EXPECT_EQ(quiet.runtime().errors(), std::vector<std::string>{"answer broke"});
  EXPECT_TRUE(own.isOpen()) << "the second alert is shown";
  quiet.key("back");
  EXPECT_EQ(answers, std::vector<int>{0});
  own.detach();
}

// The web popup without its web engine: one line says so and the game hears a load
// error on its event thread, never inside show().
TEST(DesktopWebPopup, WithoutTheHelperItSaysSoAndReportsALoadError) {
  HeadlessApp app;
  std::vector<std::string> log;
  DesktopWebPopup popup("/nonexistent/dn7-web-popup", [&](const std::string& l) { log.push_back(l); });
  // The popup hands its callbacks to this poster, which queues them on the runtime. That is why
  // the list is still empty right after show() and filled once advance(0) has run the queue,
  // without any time passing.
  popup.setPoster([&](std::function<void()> fn) { app.runtime().post(std::move(fn)); });
  std::vector<std::string> errors;
  int asked = 0;
  popup.show("https://example.test/support", {.x = 10, .y = 25, .width = 460, .height = 600},
             [&](const std::string&) { return ++asked, true; },
             [&](const WebPopupError& e) { errors.push_back(e.url + " | " + e.message); });
  EXPECT_TRUE(errors.empty());
  app.advance(0);
  EXPECT_EQ(errors, std::vector<std::string>{"https://example.test/support | no web engine"});
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(popup.isOpen());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("no web engine"), std::string::npos);
  popup.close();  // harmless
  popup.pump();
}

// The helper started where there is no display: it says so, and the game hears a load
// error, not a crash.
TEST(DesktopWebPopup, WithoutADisplayTheHelperSaysSoAndTheGameHearsALoadError) {
  // The values are copied into strings because the pointers from getenv may no longer be valid
  // once the environment is changed.
  std::string display, wayland;
  if (const char* d = std::getenv("DISPLAY")) display = d;
  if (const char* w = std::getenv("WAYLAND_DISPLAY")) wayland = w;
  // A child process inherits the environment, so both variables have to be gone before show()
  // starts the helper.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  HeadlessApp app;
  std::vector<std::string> log;
  DesktopWebPopup popup(DesktopWebPopup::defaultHelperPath(), [&](const std::string& l) { log.push_back(l); });
  popup.setPoster([&](std::function<void()> fn) { app.runtime().post(std::move(fn)); });
  std::vector<WebPopupError> errors;
  popup.show("https://example.test/support", {}, nullptr, [&](const WebPopupError& e) { errors.push_back(e); });
  // The helper is a real process and answers in its own time. Each round pumps its output, runs
  // what was posted and sleeps 10 ms, so the wait ends after roughly ten seconds even if no error
  // comes.
  for (int i = 0; i < 1000 && errors.empty(); ++i) {
    popup.pump();
    app.advance(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The environment is put back before the first ASSERT, which would otherwise return early and
  // leave later tests in this process without a display.
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].url, "https://example.test/support");
  EXPECT_NE(errors[0].message.find("no display"), std::string::npos) << errors[0].message;
  EXPECT_FALSE(popup.isOpen());
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log[0].find("no display"), std::string::npos);
}

// Stand-ins for the helper, speaking its protocol, for the ways a helper can go wrong.
class FakeHelper : public ::testing::Test {
 protected:
  // Writes a Python program whose opening lines define say(), which sends one JSON object per line
  // and flushes it, and read the first request into opened. The body can then use both at once.
  std::string script(const std::string& name, const std::string& body) {
    const std::string path = folder.path() + "/" + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the script is made executable and started.
    std::ofstream(path) << "#!/usr/bin/env python3\nimport json, sys\n"
                        << "def say(m): sys.stdout.write(json.dumps(m) + '\\n'); sys.stdout.flush()\n"
                        << "opened = json.loads(sys.stdin.readline())['open']\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  // Polls for at least five seconds in total. Running out of time is not reported here; the
  // caller's own expectations fail instead.
  void runFor(DesktopWebPopup& popup, const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
      popup.pump();
      app.advance(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  headless::TempFolder folder;
  HeadlessApp app{{.showError = [](const std::string&) {}}};
  std::vector<std::string> log;
};

TEST_F(FakeHelper, AHookThatThrowsStillAnswersNoAndAHelperThatDiesIsAnError) {
  // The script asks permission under number 7, waits for the reply and sends back what it read as
  // an error message. The hook's exception must become an answer of no, since the script would
  // otherwise wait forever.
  DesktopWebPopup popup(script("asks.py", "say({'ask': 7, 'popup': opened['popup'], 'url': opened['url']})\n"
                                          "answer = json.loads(sys.stdin.readline())\n"
                                          "say({'error': 'answered %d %s' % (answer['answer'], answer['allow']),"
                                          " 'url': 'u', 'popup': opened['popup']})\n"),
                        [&](const std::string& l) { log.push_back(l); });
  popup.setPoster([&](std::function<void()> fn) { app.runtime().post(std::move(fn)); });
  std::vector<std::string> errors;
  popup.show("https://a.example/", {}, [](const std::string&) -> bool { throw std::runtime_error("hook broke"); },
             [&](const WebPopupError& e) { errors.push_back(e.message); });
  // Two errors are expected: the one the script sends, then the one raised when it reaches its end
  // and exits.
  runFor(popup, [&] { return errors.size() >= 2; });
  EXPECT_EQ(app.runtime().errors(), std::vector<std::string>{"hook broke"});
  EXPECT_EQ(errors, (std::vector<std::string>{"answered 7 False", "the web engine stopped"}));
  EXPECT_FALSE(popup.isOpen());
}

TEST_F(FakeHelper, AHelperThatFloodsIsStopped) {
  // 3 << 20 is 3,145,728 characters with no newline, so the protocol never sees a complete line.
  // The script then waits for input rather than ending by itself, leaving it to the popup to stop
  // it.
  DesktopWebPopup popup(script("floods.py", "sys.stdout.write('x' * (3 << 20)); sys.stdout.flush()\n"
                                            "sys.stdin.readline()\n"),
                        [&](const std::string& l) { log.push_back(l); });
  popup.setPoster([&](std::function<void()> fn) { app.runtime().post(std::move(fn)); });
  std::vector<std::string> errors;
  popup.show("https://a.example/", {}, nullptr, [&](const WebPopupError& e) { errors.push_back(e.message); });
  runFor(popup, [&] { return !errors.empty(); });
  EXPECT_EQ(errors, std::vector<std::string>{"the web engine stopped"});
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log[0].find("longer than"), std::string::npos);
}

TEST(PreferencesFolder, IsTheAppsFolderUnderTheUsersDataFolderAndExists) {
  headless::TempFolder home;
  const char* old = std::getenv("XDG_DATA_HOME");
  // The old value is copied before setenv replaces it. The pointer is afterwards only compared
  // with null, which keeps a variable that was set but empty distinct from one that was not set.
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  const std::string folder = preferencesFolder("SomeGame7");
  if (old) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  EXPECT_EQ(folder, home.path() + "/SomeGame7");  // no trailing separator
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
}  // namespace dn7::platform::sdl

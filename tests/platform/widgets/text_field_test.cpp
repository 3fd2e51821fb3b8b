/*
 * Drives a TextField through a HeadlessApp that stands in for the screen, the keyboard and the
 * clock. Fields come from make(), whose listener stores each event and then calls the test's own
 * `react`, so a test can both check the events and answer them as an application would. Typing
 * reaches a field only while it has the keyboard focus, which a tap or setKeyboardFocus() gives
 * it. Carets and selections count the gaps between characters from 0, while an event's
 * startPosition counts characters from 1.
 */
#include "platform/widgets/text_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_app.h"

namespace dn7::platform {
namespace {

using headless::HeadlessApp;

// A 300 x 40 field centred on (240, 100): x 90..390, y 80..120. The headless measurer
// makes every character 0.55 font sizes wide (11 units at size 20).
class TextFieldTest : public ::testing::Test {
 protected:
  // Overwrites the place, the size and onEvent, so a test sets only the other options and listens
  // through `react`.
  std::shared_ptr<TextField> make(TextFieldOptions o = {}) {
    o.x = 240;
    o.y = 100;
    o.width = 300;
    o.height = 40;
    o.onEvent = [this](const TextFieldEvent& e) {
      // Stored before `react` runs, because `react` may set off further events. When it drops the
      // focus on "submitted", the "ended" this causes comes after it in the list.
      events.push_back(e);
      if (react) react(e);
    };
    return TextField::create(app.runtime(), nullptr, std::move(o));
  }
  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(toString(e.phase));
    return out;
  }

  HeadlessApp app;
  std::vector<TextFieldEvent> events;
  // Empty unless a test sets it, and then the listener only records.
  std::function<void(const TextFieldEvent&)> react;
};

TEST_F(TextFieldTest, ATapFocusesTypingEditsAndLosingTheFocusEnds) {
  auto field = make({.text = "Al", .autocorrection = false, .emoji = false});
  app.typeText("x");  // nothing has the focus: the text goes nowhere
  EXPECT_EQ(field->text(), "Al");
  EXPECT_FALSE(app.keyboard().shown);

  app.tap(240, 100);
  ASSERT_TRUE(field->hasFocus());
  EXPECT_EQ(phases(), std::vector<std::string>{"began"});
  EXPECT_TRUE(app.keyboard().shown);
  // The keyboard request carries the field's left edge, not its centre: 240 - 300 / 2 = 90.
  EXPECT_DOUBLE_EQ(app.keyboard().lastRequest.x, 90);
  EXPECT_DOUBLE_EQ(app.keyboard().lastRequest.width, 300);
  EXPECT_FALSE(app.keyboard().lastRequest.emoji);

  app.typeText("é");
  app.typeText("x");
  EXPECT_EQ(field->text(), "Aléx");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].newCharacters, "é");
  EXPECT_EQ(events[1].oldText, "Al");
  EXPECT_EQ(events[1].startPosition, 3) << "positions count characters from 1";
  // Counted in bytes, the x would be at 5.
  EXPECT_EQ(events[2].startPosition, 4) << "é is one character of two bytes";
  EXPECT_EQ(events[2].text, "Aléx");

  app.runtime().setKeyboardFocus(nullptr);
  EXPECT_FALSE(field->hasFocus());
  EXPECT_FALSE(app.keyboard().shown);
  EXPECT_EQ(events.back().phase, TextFieldPhase::ended);
  EXPECT_EQ(events.back().text, "Aléx");
}

// The profile's name field: everything selected when editing begins, a 16th character
// cut back to 15, the submit key taking the focus away.
TEST_F(TextFieldTest, TheListenerCanSelectAllCutTheTextAndDropTheFocusOnSubmit) {
  auto field = make({.text = "No Name"});
  react = [&](const TextFieldEvent& e) {
    // 100 is past the end of the seven characters, and the selection is cut to the text.
    if (e.phase == TextFieldPhase::began) field->setSelection(0, 100);
    // Only a character that went in behind the 15th is cut, so the test is on where the edit
    // happened and not on how long the text is.
    if (e.phase == TextFieldPhase::editing && e.startPosition > 15) field->setText(e.text.substr(0, 15));
    if (e.phase == TextFieldPhase::submitted) app.runtime().setKeyboardFocus(nullptr);
  };
  app.tap(240, 100);
  EXPECT_EQ(field->selectedText(), "No Name");
  app.typeText("H");
  EXPECT_EQ(field->text(), "H");
  // Typing over a selection is one event that both deletes and inserts: seven characters out and
  // one in at position 1.
  EXPECT_EQ(events.back().numDeleted, 7);
  EXPECT_EQ(events.back().startPosition, 1);
  // One character per call, like key presses, so the listener sees each edit by itself. With the
  // H, these 14 make exactly 15.
  for (char c : std::string("kmkyz625121234")) app.typeText(std::string(1, c));
  EXPECT_EQ(field->text(), "Hkmkyz625121234");
  app.typeText("5");
  EXPECT_EQ(field->text(), "Hkmkyz625121234") << "a 16th character is cut";
  field->setSelection(0, 0);
  app.typeText(">");
  // The ">" went in at position 1, so the listener leaves the 16 characters alone.
  EXPECT_EQ(field->text(), ">Hkmkyz625121234") << "text put in before the 15th character is not cut";
  app.key("return");
  // The listener drops the focus while "submitted" is being reported, which makes "ended" the last
  // event and "submitted" the one before it.
  EXPECT_EQ(phases().back(), "ended");
  EXPECT_EQ(phases()[phases().size() - 2], "submitted");
  EXPECT_FALSE(app.keyboard().shown);
}

TEST_F(TextFieldTest, EditingKeys) {
  // For example "left left backspace" from caret 5: the caret goes to 3, the second l is deleted,
  // and "helo" remains with the caret at 2.
  struct Case {
    const char* keys;  // space-separated
    int caret;         // caret before the keys (a collapsed selection)
    const char* text;
    int caretAfter;
  };
  const Case cases[] = {
      {"backspace", 5, "hell", 4},       {"backspace", 0, "hello", 0},   {"delete", 0, "ello", 0},
      {"delete", 5, "hello", 5},         {"left left backspace", 5, "helo", 2},
      {"home delete", 3, "ello", 0},     {"end backspace", 1, "hell", 4}, {"right right right right right right", 2, "hello", 5},
  };
  for (const Case& c : cases) {
    auto field = make({.text = "hello"});
    app.runtime().setKeyboardFocus(field);
    field->setSelection(c.caret, c.caret);
    std::string keys = c.keys;
    for (std::size_t at = 0; at < keys.size();) {
      // After the last key find() returns npos, which min() turns into the length. `at` then
      // becomes the length plus one and the loop ends.
      const std::size_t end = std::min(keys.find(' ', at), keys.size());
      app.key(keys.substr(at, end - at));
      at = end + 1;
    }
    EXPECT_EQ(field->text(), c.text) << c.keys;
    EXPECT_EQ(field->selectionEnd(), c.caretAfter) << c.keys;
    // Takes the focus and the field away, so the next case starts with a single field.
    field->removeSelf();
  }
  auto field = make({.text = "hello"});
  app.runtime().setKeyboardFocus(field);
  // Gaining the focus was an event too. Without this, the edit would not be events[0].
  events.clear();
  field->setSelection(1, 4);
  app.key("backspace");
  EXPECT_EQ(field->text(), "ho");
  ASSERT_EQ(events.size(), 1u);
  // Gaps 1 and 4 enclose "ell". Backspace deletes just that, not the h before it as well, and the
  // first deleted character is number 2.
  EXPECT_EQ(events[0].numDeleted, 3);
  EXPECT_EQ(events[0].startPosition, 2);
  EXPECT_EQ(events[0].newCharacters, "");
}

TEST_F(TextFieldTest, TheFocusedFieldTakesEveryKeyButBack) {
  std::vector<std::string> heard;
  // The listener hears only what the focused field lets through. It keeps just the down phase, so
  // each key counts once.
  app.runtime().addKeyListener([&](const KeyEvent& e) {
    if (e.phase == KeyPhase::down) heard.push_back(e.keyName);
    return true;
  });
  auto field = make();
  app.key("a");
  app.tap(240, 100);
  app.key("a");
  app.key("backspace");
  app.key("back");
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "back"}));
  field->removeSelf();
  app.key("a");
  // The last entry was "back" until now, so an "a" here proves that this key got through.
  EXPECT_EQ(heard.back(), "a") << "a removed field takes nothing";
}

TEST_F(TextFieldTest, LimitsAndBadBytes) {
  auto field = make({.text = "abc", .maxLength = 5});
  app.runtime().setKeyboardFocus(field);
  app.typeText("defgh");  // a paste: only what fits goes in
  EXPECT_EQ(field->text(), "abcde");
  // Two places are free, and the event reports the two characters that went in, not the five that
  // were typed.
  EXPECT_EQ(events.back().newCharacters, "de");
  const std::size_t before = events.size();
  app.typeText("z");
  EXPECT_EQ(field->text(), "abcde");
  EXPECT_EQ(events.size(), before) << "nothing changed, nothing reported";

  field->setText("0123456789");
  EXPECT_EQ(field->text(), "01234");
  // 0xff occurs in no UTF-8 text, and 0xc3 opens a two-byte character whose second byte is
  // missing. Both are dropped and the good letters stay.
  field->setText(std::string("ab\xff\xc3", 4));  // a stray byte and half a character
  EXPECT_EQ(field->text(), "ab");
  field->setText("Hkmkyz62512\xc3\xa9x");
  EXPECT_EQ(field->text(), "Hkmky");

  auto unlimited = make();
  app.runtime().setKeyboardFocus(unlimited);
  app.typeText("line\none\ttab\x7f");
  EXPECT_EQ(unlimited->text(), "lineonetab") << "one line, no control characters";
  app.typeText(std::string(5000, 'w'));
  // Ten characters are already in, and the limit counts them. All are one byte long, so size() is
  // the number of characters.
  EXPECT_EQ(unlimited->text().size(), TextField::kMaxLength);
}

TEST_F(TextFieldTest, TheCompositionShowsAtTheCaretUntilItIsCommitted) {
  auto field = make({.text = "ab"});
  app.runtime().setKeyboardFocus(field);
  field->setSelection(1, 1);
  events.clear();
  const double caretBefore = field->caretX();
  app.compose("ni", 2);
  EXPECT_EQ(field->composition(), "ni");
  EXPECT_EQ(field->text(), "ab");
  EXPECT_TRUE(events.empty()) << "a composition is no edit yet";
  // The caret stands behind the two composed letters, 11 units each, although text() has not
  // changed.
  EXPECT_NEAR(field->caretX() - caretBefore, 2 * 11, 1e-9);
  auto texts = app.visibleTexts();
  // The part behind the caret is drawn together with the composition: "ni" and then the "b".
  EXPECT_NE(std::find(texts.begin(), texts.end(), "nib"), texts.end()) << "the rest follows the composition";
  // While a composition is open, backspace belongs to the input method. If the field acted on it
  // too, the "a" before the caret would be lost.
  app.key("backspace");  // the input method's key while it composes
  EXPECT_EQ(field->text(), "ab");
  // Committing takes two steps: the composition is emptied, then the finished text is typed. Only
  // the second is an edit, hence the single event below.
  app.compose("", 0);
  app.typeText("你");
  EXPECT_EQ(field->text(), "a你b");
  EXPECT_EQ(field->composition(), "");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].startPosition, 2);
}

TEST_F(TextFieldTest, TheCaretBlinksFollowsTheTextAndALongTextScrolls) {
  auto field = make();
  app.runtime().setKeyboardFocus(field);
  const double left = field->caretX();
  EXPECT_TRUE(field->isCaretShown());
  // One millisecond past the blink time, so the caret has just gone out.
  app.advance(TextField::kBlinkMs + 1);
  EXPECT_FALSE(field->isCaretShown());
  app.typeText("abc");
  EXPECT_TRUE(field->isCaretShown()) << "typing shows the caret at once";
  EXPECT_NEAR(field->caretX() - left, 3 * 11, 1e-9);
  app.typeText(std::string(60, 'm'));  // 693 units of text in a 300-unit field
  // caretX() is measured from the field's centre, so 150 is the right edge of the 300 units.
  // Without scrolling, the caret would be 693 units from its start.
  EXPECT_LE(field->caretX(), 150.0);
  EXPECT_GE(field->caretX(), 150.0 - 10) << "the caret stays at the right edge, in sight";
  app.key("home");
  EXPECT_NEAR(field->caretX(), left, 1e-9);
  app.runtime().setKeyboardFocus(nullptr);
  EXPECT_FALSE(field->isCaretShown());
  // The blink is a timer that has to be cancelled when the focus goes, or it would keep waking the
  // runtime.
  EXPECT_EQ(app.runtime().timers().pendingCount(), 0u) << "no blinking without the focus";
}

TEST_F(TextFieldTest, AFieldRemovedWhileFocusedLetsGoSilently) {
  auto field = make();
  auto other = make();
  app.runtime().setKeyboardFocus(field);
  app.runtime().setKeyboardFocus(other);
  // When the focus moves, the old field's "ended" comes before the new field's "began".
  EXPECT_EQ(phases(), (std::vector<std::string>{"began", "ended", "began"}));
  EXPECT_TRUE(app.keyboard().shown);
  other->removeSelf();
  EXPECT_EQ(phases().size(), 3u) << "no \"ended\" from a field that is gone";
  EXPECT_FALSE(app.runtime().keyboardFocus());
  EXPECT_FALSE(app.keyboard().shown);
  // The handle keeps the object alive, but the field is off the display, so the runtime refuses it
  // the focus and no event or keyboard follows.
  app.runtime().setKeyboardFocus(other);  // a stale handle
  EXPECT_FALSE(app.runtime().keyboardFocus());
  EXPECT_FALSE(app.keyboard().shown);
  EXPECT_EQ(phases().size(), 3u);
}

// Each bad sequence is left out whole, with nothing put in its place, and the good characters
// around it stay. Control characters go as well, unless the second argument is false, which keeps
// the line break.
TEST(Utf8, SanitizeKeepsOnlyValidSequences) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},  // é € 😀
      {"\xc0\xaf", ""},            // overlong "/"
      {"\xed\xa0\x80", ""},        // a surrogate
      {"\xf4\x90\x80\x80", ""},    // past U+10FFFF
      {"a\xe2\x82", "a"},          // cut off
      {"\x80x\xbf", "x"},          // stray continuation bytes
      {"a\r\nb\x1b", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8::sanitize(c.in), c.out) << c.in;
  EXPECT_EQ(utf8::sanitize("a\nb", false), "a\nb");
  EXPECT_EQ(utf8::length("a\xc3\xa9\xf0\x9f\x98\x80"), 3u);
  // offset() turns a count of characters into a count of bytes: a takes one and é two, so two
  // characters end at byte 3. A count past the end gives the length.
  EXPECT_EQ(utf8::offset("a\xc3\xa9z", 2), 3u);
  EXPECT_EQ(utf8::offset("ab", 9), 2u);
}

}  // namespace
}  // namespace dn7::platform

// The single-line text field control. A tap on it gives it the keyboard focus (or the
// game gives it with Runtime::setKeyboardFocus); while focused it takes typed text and
// the input method's composition from the platform, shows a blinking caret and the
// selection, and handles the editing keys (backspace, delete, left, right, home, end;
// return submits). It reports to its listener in four phases:
//   began      the field got the keyboard focus;
//   editing    the user changed the text (typing, deleting): with the new and old text,
//              the characters put in, how many were deleted and where the edit starts;
//   submitted  the return key;
//   ended      the field lost the keyboard focus.
// Changes made by the game (setText, setSelection) are not reported.
//
// Positions count characters (UTF-8 code points), not bytes. The text is always valid
// UTF-8 on one line: invalid bytes and control characters are dropped, from typing and
// from setText alike.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/animation.h"
#include "platform/display.h"
#include "platform/runtime.h"

namespace dn7::platform {

class TextField;

enum class TextFieldPhase { began, editing, submitted, ended };
const char* toString(TextFieldPhase phase);  // "began", "editing", ...

struct TextFieldEvent {
  TextFieldPhase phase = TextFieldPhase::began;
  TextField* target = nullptr;
  std::string text{};           // the field's text (after the edit)
  // editing only:
  std::string oldText{};        // before the edit
  std::string newCharacters{};  // what was put in; "" for a deletion
  int startPosition = 0;        // where the edit starts, counted from 1: typing into an
                                // empty field gives 1, typing a 16th character 16
  int numDeleted = 0;           // characters taken out (a replaced selection included)
};

struct TextFieldOptions {
  // The field's centre and size in the parent's units; height 0 fits the font (one
  // line and a margin).
  double x = 0, y = 0, width = 200, height = 0;
  std::string font{};
  double fontSize = 20;
  std::string text{};
  std::string placeholder{};  // shown in grey while the text is empty and unfocused
  Color textColor{0, 0, 0, 1};
  Paint background = Paint::solid({1, 1, 1, 1});  // Paint::none(): no background
  // Longest text in characters that typing can make (0: kMaxLength).
  std::size_t maxLength = 0;
  // Keyboard hints for the platform.
  std::string inputType = "default";
  bool autocorrection = false;
  bool spellChecking = false;
  bool emoji = true;
  std::function<void(const TextFieldEvent&)> onEvent{};
};

class TextField : public Group, public KeyboardTarget {
 public:
  // Creates the field in `parent` (the stage when null).
  static std::shared_ptr<TextField> create(Runtime& runtime, Group* parent, TextFieldOptions options);

  const std::string& text() const { return text_; }
  // Replaces the text (cut to the limit, invalid bytes dropped: a cut in the middle of
  // a character loses that character) and puts the caret at its end. No event.
  void setText(std::string text);
  // Selects characters [start, end), clamped to the text: (0, 100) selects all of a
  // short text, (n, n) puts the caret before character n + 1.
  void setSelection(int start, int end);
  int selectionStart() const { return selStart_; }
  int selectionEnd() const { return selEnd_; }
  std::string selectedText() const;
  // The input method's composition in progress ("" when none).
  const std::string& composition() const { return composition_; }
  bool hasFocus() const { return focused_; }
  void setOnEvent(std::function<void(const TextFieldEvent&)> onEvent) { onEvent_ = std::move(onEvent); }
  double fieldWidth() const { return width_; }
  double fieldHeight() const { return height_; }
  // The caret's x in the field's units (0 is the field's centre).
  double caretX() const;
  bool isCaretShown() const;

  // The most characters a field ever holds.
  static constexpr std::size_t kMaxLength = 1000;
  static constexpr double kBlinkMs = 530;

  // KeyboardTarget
  void keyboardFocusGained() override;
  void keyboardFocusLost() override;
  void textInput(const TextInputEvent& event) override;
  bool keyInput(const KeyEvent& event) override;
  KeyboardRequest keyboardRequest() const override;

  explicit TextField(Runtime& runtime) : runtime_(runtime) {}

 protected:
  void markRemoved() override;

 private:
  bool handleTouch(const TouchEvent& event);
  void insertText(const std::string& typed);
  void erase(bool forward);
  void emit(TextFieldEvent event);
  void edited(std::string oldText, std::string newCharacters, int start, int deleted);
  void layout();
  void startBlink();
  void stopBlink();
  int characterAt(double localX) const;
  double advance(const std::string& text) const;
  int length() const;

  Runtime& runtime_;
  std::string text_;
  std::string composition_;
  int compositionCursor_ = 0;
  int selStart_ = 0, selEnd_ = 0;  // selEnd_ is where the caret is
  bool focused_ = false;
  std::size_t maxLength_ = kMaxLength;
  double padding_ = 4;
  double scroll_ = 0;  // how far the text is shifted left to keep the caret in sight
  std::string font_;
  double fontSize_ = 20;
  Color textColor_;
  KeyboardRequest hints_;
  std::function<void(const TextFieldEvent&)> onEvent_;

  std::shared_ptr<Rect> background_;
  std::shared_ptr<Rect> selection_;
  std::shared_ptr<Text> label_;
  std::shared_ptr<Text> placeholder_;
  std::shared_ptr<Text> compositionLabel_;
  std::shared_ptr<Rect> underline_;
  std::shared_ptr<Rect> caret_;
  TimerHandle blink_;
  bool caretOn_ = true;
};

// UTF-8 helpers of the field, also for whoever cuts a field's text.
namespace utf8 {
// The valid sequences of `bytes` in order: invalid or cut-off bytes are dropped, and
// so are control characters when `singleLine` is set.
std::string sanitize(const std::string& bytes, bool singleLine = true);
std::size_t length(const std::string& text);  // characters of valid UTF-8
// Byte offset of character `index` (the end for an index past it).
std::size_t offset(const std::string& text, std::size_t index);
}  // namespace utf8

}  // namespace dn7::platform

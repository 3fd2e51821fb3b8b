/*
 * Edits a line of UTF-8 text inside a display group and reports each step to a listener. A touch
 * asks the runtime for the keyboard focus; once focused, typed text and keys change text_ and the
 * selection, layout() places the child objects to match, and an event goes out last. Selection and
 * cursor positions count code points, and utf8::offset() turns them into byte positions just
 * before a string is cut. Text of an unfinished composition stays apart from text_ until it is
 * committed.
 */
#include "platform/widgets/text_field.h"

#include <algorithm>
#include <cmath>

namespace dn7::platform {

const char* toString(TextFieldPhase phase) {
  switch (phase) {
    case TextFieldPhase::began: return "began";
    case TextFieldPhase::editing: return "editing";
    case TextFieldPhase::submitted: return "submitted";
    case TextFieldPhase::ended: return "ended";
  }
  return "";
}

// --- UTF-8 -----------------------------------------------------------------------------

namespace utf8 {

namespace {
// Length of the valid sequence starting at `i`, or 0. Overlong forms, surrogates and
// code points past U+10FFFF are not valid.
std::size_t sequence(const std::string& s, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so the ranges
  // leave them out. Example: E2 82 AC starts with cp = 2, becomes 0x82 after the second byte and
  // 0x20AC after the third.
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  // Checked before the loop so that a sequence cut off by the end of the string is refused without
  // reading past it.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}
}  // namespace

// Drops a bad byte alone and tries again at the next one, so good characters after it survive: E2
// 82 41 loses E2 and 82 and keeps "A". With singleLine, line breaks, tabs and the other control
// characters go too.
std::string sanitize(const std::string& bytes, bool singleLine) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const std::size_t n = sequence(bytes, i, cp);
    if (n == 0) {
      ++i;
      continue;
    }
    const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029;
    if (!(singleLine && control)) out.append(bytes, i, n);
    i += n;
  }
  return out;
}

// Counts the bytes that are not continuation bytes, which is the number of code points only for
// valid UTF-8; hence text is sanitized before it is counted.
std::size_t length(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// An index at or past the end gives the byte size, so the result can always be passed to substr().
// For "aéb" the indexes 0, 1, 2, 3 give 0, 1, 3, 4.
std::size_t offset(const std::string& text, std::size_t index) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == index) return i;
      ++seen;
    }
  }
  return text.size();
}

}  // namespace utf8

namespace {
// The first `count` characters of valid UTF-8.
std::string firstCharacters(const std::string& text, std::size_t count) {
  return text.substr(0, utf8::offset(text, count));
}

std::shared_ptr<Rect> cornerRect(double w, double h, Paint fill) {
  auto r = std::make_shared<Rect>();
  // With both anchors at 0, x and y name the top-left corner, and a later setWidth() grows the
  // rectangle to the right only.
  r->anchorX = r->anchorY = 0;
  r->setWidth(w);
  r->setHeight(h);
  r->fill = fill;
  return r;
}
}  // namespace

// --- TextField -------------------------------------------------------------------------

std::shared_ptr<TextField> TextField::create(Runtime& runtime, Group* parent, TextFieldOptions options) {
  auto field = std::make_shared<TextField>(runtime);
  field->font_ = options.font;
  field->fontSize_ = options.fontSize > 0 ? options.fontSize : 20;
  field->textColor_ = options.textColor;
  // A quarter of the font size, at least 2: size 20 gives 5.
  field->padding_ = std::max(2.0, field->fontSize_ * 0.25);
  // Zero asks for the greatest length allowed, not for an empty field.
  field->maxLength_ = options.maxLength == 0 ? kMaxLength : std::min(options.maxLength, kMaxLength);
  field->onEvent_ = std::move(options.onEvent);
  field->hints_.inputType = options.inputType;
  field->hints_.autocorrection = options.autocorrection;
  field->hints_.spellChecking = options.spellChecking;
  field->hints_.emoji = options.emoji;

  Display& d = runtime.display();
  double h = options.height;
  // Written as a negation so that NaN also takes the measured height. At font size 20 that is the
  // text height plus 10.
  if (!(h > 0)) h = d.measurer().measure("Ag", field->font_, field->fontSize_, 0).height + 2 * field->padding_;
  const double w = std::max(1.0, options.width);
  field->width_ = w;
  field->height_ = h;
  field->x = options.x;
  field->y = options.y;
  // The clip is the field: a long text is cut at its edges, and it is the field's bounds.
  field->clip = Bounds{-w / 2, -h / 2, w / 2, h / 2};

  field->background_ = cornerRect(w, h, options.background);
  field->background_->x = -w / 2;
  field->background_->y = -h / 2;
  // The explicit Group:: calls add the field's own parts in stacking order: background, selection,
  // texts, underline, caret.
  field->Group::insert(field->background_);
  field->selection_ = cornerRect(0, h - 2 * field->padding_ * 0.5, Paint::solid({0.55f, 0.72f, 1.0f, 1}));
  field->Group::insert(field->selection_);

  const auto makeText = [&](Color color) {
    auto t = std::make_shared<Text>(&d.measurer());
    t->setFont(field->font_, field->fontSize_);
    t->anchorX = 0;
    t->fill = Paint::solid(color);
    field->Group::insert(t);
    return t;
  };
  field->placeholder_ = makeText({0.6f, 0.6f, 0.6f, 1});
  field->placeholder_->setText(utf8::sanitize(options.placeholder));
  field->label_ = makeText(field->textColor_);
  field->compositionLabel_ = makeText(field->textColor_);
  field->underline_ = cornerRect(0, 1.5, Paint::solid(field->textColor_));
  field->Group::insert(field->underline_);
  field->caret_ = cornerRect(std::max(1.5, field->fontSize_ / 12), h - 2 * field->padding_,
                             Paint::solid(field->textColor_));
  field->Group::insert(field->caret_);

  // Must come after every part is made: layout() checks only label_ and then uses the others
  // unchecked. The length limit has to be set by now as well.
  field->setText(options.text);
  (parent ? parent : runtime.stage().get())->insert(field);
  // The handler is stored in the field itself, so a shared pointer in it would keep the field
  // alive for ever.
  std::weak_ptr<TextField> weak = field;
  field->onTouch = [weak](const TouchEvent& event) {
    auto f = weak.lock();
    return f ? f->handleTouch(event) : false;
  };
  return field;
}

int TextField::length() const { return static_cast<int>(utf8::length(text_)); }

double TextField::advance(const std::string& text) const {
  if (text.empty()) return 0;
  return runtime_.display().measurer().measure(text, font_, fontSize_, 0).width;
}

// Puts the caret at the end and reports no event, so a listener can call it without being called
// again. Cutting goes by code points and never splits a character.
void TextField::setText(std::string text) {
  std::string clean = utf8::sanitize(text);
  if (utf8::length(clean) > maxLength_) clean = firstCharacters(clean, maxLength_);
  text_ = std::move(clean);
  selStart_ = selEnd_ = length();
  layout();
}

// Takes the ends in any order and range: (5, 2) on four characters becomes 2 to 4. The caret is
// switched on so that it shows right after a move, whatever the blink was doing.
void TextField::setSelection(int start, int end) {
  const int n = length();
  start = std::clamp(start, 0, n);
  end = std::clamp(end, 0, n);
  selStart_ = std::min(start, end);
  selEnd_ = std::max(start, end);
  caretOn_ = true;
  layout();
}

std::string TextField::selectedText() const {
  const std::size_t a = utf8::offset(text_, static_cast<std::size_t>(selStart_));
  const std::size_t b = utf8::offset(text_, static_cast<std::size_t>(selEnd_));
  return text_.substr(a, b - a);
}

// Must stay the same sum as left + caretAt in layout(), including the composed characters before
// the composition's own cursor.
double TextField::caretX() const {
  const std::string before = firstCharacters(text_, static_cast<std::size_t>(selEnd_));
  double x = -width_ / 2 + padding_ - scroll_ + advance(before);
  if (!composition_.empty()) {
    x += advance(firstCharacters(composition_, static_cast<std::size_t>(compositionCursor_)));
  }
  return x;
}

bool TextField::isCaretShown() const { return caret_ && caret_->isVisible; }

// Derives every part's place and visibility from the current state, so it can be called after any
// change and on each blink.
void TextField::layout() {
  if (!label_) return;
  // Keep the caret in sight: shift the text left when it runs past the right edge and
  // back when there is room again.
  const double inner = width_ - 2 * padding_;
  const std::string before = firstCharacters(text_, static_cast<std::size_t>(selEnd_));
  double caretAt = advance(before);
  if (!composition_.empty()) caretAt += advance(firstCharacters(composition_, static_cast<std::size_t>(compositionCursor_)));
  const double total = advance(text_) + advance(composition_);
  // The first clamp brings the caret into view, the second leaves no gap after the text. With
  // inner 100 and the caret at the end of a text 150 wide, scroll_ goes from 0 to 50; when the
  // text shrinks to 120, it falls back to 20.
  scroll_ = std::clamp(scroll_, caretAt - inner, caretAt);
  scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, total - inner));
  const double left = -width_ / 2 + padding_ - scroll_;

  // The composition sits at the caret, inside the text, until it is committed.
  const std::size_t caretByte = utf8::offset(text_, static_cast<std::size_t>(selEnd_));
  // Only real changes: a new text is measured and drawn anew.
  const auto show = [](Text& t, const std::string& wanted) {
    if (t.text() != wanted) t.setText(wanted);
  };
  // While composing, the text is split at the caret: "hello" with the caret at 2 and "XY" composed
  // shows "he" here and "XYllo" in the second label.
  show(*label_, composition_.empty() ? text_ : text_.substr(0, caretByte));
  label_->x = left;
  label_->y = 0;
  compositionLabel_->isVisible = !composition_.empty();
  underline_->isVisible = !composition_.empty();
  if (!composition_.empty()) {
    // Text after the caret follows the composition.
    show(*compositionLabel_, composition_ + text_.substr(caretByte));
    compositionLabel_->x = left + advance(text_.substr(0, caretByte));
    underline_->x = compositionLabel_->x;
    // Only the composed part is underlined, although its label also carries the rest of the text.
    underline_->setWidth(advance(composition_));
    underline_->y = label_->height() / 2 - 1.5;
  }
  placeholder_->x = left;
  placeholder_->isVisible = text_.empty() && composition_.empty() && !focused_;

  const bool selected = selStart_ != selEnd_;
  // Selected text stays in text_ during a composition and is replaced at the commit; only its
  // highlight is hidden meanwhile.
  selection_->isVisible = focused_ && selected && composition_.empty();
  if (selected) {
    const double a = advance(firstCharacters(text_, static_cast<std::size_t>(selStart_)));
    const double b = advance(firstCharacters(text_, static_cast<std::size_t>(selEnd_)));
    selection_->x = left + a;
    selection_->setWidth(b - a);
    selection_->y = -selection_->height() / 2;
  }
  caret_->x = left + caretAt - caret_->width() / 2;
  caret_->y = -caret_->height() / 2;
  // The caret gives way to a selection, except while composing, when the cursor inside the
  // composition has to be seen.
  caret_->isVisible = focused_ && caretOn_ && (!selected || !composition_.empty());
}

// --- Focus and input -------------------------------------------------------------------

bool TextField::handleTouch(const TouchEvent& event) {
  // All phases are consumed, but only a touch that ends on the field acts.
  if (event.phase != TouchPhase::ended) return true;
  const Bounds b = contentBounds();
  if (!b.contains(event.x, event.y)) return true;
  if (!focused_) {
    runtime_.setKeyboardFocus(std::static_pointer_cast<TextField>(shared_from_this()));
    // The began handler may have chosen a selection (select all): it stands.
    return true;
  }
  double lx = 0, ly = 0;
  if (!contentToLocal(event.x, event.y, lx, ly)) return true;
  const int at = characterAt(lx);
  setSelection(at, at);
  return true;
}

// Picks the gap nearest to the touch by comparing with the middle of each character. With
// characters 10 wide, x = 14 passes the middle at 5 but not the one at 15 and gives 1; x = 16
// gives 2. Left of the text gives 0, right of it the length.
int TextField::characterAt(double localX) const {
  const double x = localX - (-width_ / 2 + padding_ - scroll_);
  const int n = length();
  double previous = 0;
  for (int i = 1; i <= n; ++i) {
    const double w = advance(firstCharacters(text_, static_cast<std::size_t>(i)));
    if (x < (previous + w) / 2) return i - 1;
    previous = w;
  }
  return n;
}

void TextField::keyboardFocusGained() {
  if (isRemoved()) {  // a stale handle given the focus: nobody is there to type into
    runtime_.setKeyboardFocus(nullptr);
    return;
  }
  focused_ = true;
  caretOn_ = true;
  // Set before the event goes out, so that a selection made by the listener is not overwritten.
  selStart_ = selEnd_ = length();
  layout();
  startBlink();
  emit({.phase = TextFieldPhase::began, .target = this, .text = text_});
}

void TextField::keyboardFocusLost() {
  focused_ = false;
  // An uncommitted composition is dropped: it never was part of text_, so the reported text lacks
  // it.
  composition_.clear();
  stopBlink();
  layout();
  // A field going away with its scene says nothing to a listener that may be gone too.
  if (!isRemoved()) emit({.phase = TextFieldPhase::ended, .target = this, .text = text_});
}

void TextField::textInput(const TextInputEvent& event) {
  if (!focused_) return;
  if (event.composing) {
    // Each composing event replaces the whole composition and reports nothing. The field's own
    // maxLength_ is applied only at the commit, in insertText().
    composition_ = utf8::sanitize(event.text);
    if (utf8::length(composition_) > kMaxLength) composition_ = firstCharacters(composition_, kMaxLength);
    compositionCursor_ = std::clamp(event.cursor, 0, static_cast<int>(utf8::length(composition_)));
    layout();
    return;
  }
  composition_.clear();
  insertText(utf8::sanitize(event.text));
}

void TextField::insertText(const std::string& typed) {
  const int deleted = selEnd_ - selStart_;
  // The selection about to be replaced counts as free space: limit 10, length 10 and 3 selected
  // leave room for 3. The inner min keeps the unsigned subtraction from wrapping.
  const std::size_t room = maxLength_ - std::min(maxLength_, static_cast<std::size_t>(length() - deleted));
  const std::string put = firstCharacters(typed, room);
  // Nothing changes, so no event, but a composition that was just cleared still has to vanish from
  // the screen.
  if (put.empty() && deleted == 0) {
    layout();
    return;
  }
  std::string old = text_;
  const std::size_t a = utf8::offset(text_, static_cast<std::size_t>(selStart_));
  const std::size_t b = utf8::offset(text_, static_cast<std::size_t>(selEnd_));
  text_ = text_.substr(0, a) + put + text_.substr(b);
  const int start = selStart_;
  selStart_ = selEnd_ = start + static_cast<int>(utf8::length(put));
  // The event counts positions from 1, the selection from 0.
  edited(std::move(old), put, start + 1, deleted);
}

// A selection is removed whichever key was pressed; otherwise one code point goes, and at either
// end of the text nothing happens. Backspace in "aéb" with the caret at 2 removes bytes 1 and 2
// and reports start 2, deleted 1.
void TextField::erase(bool forward) {
  int from = selStart_, to = selEnd_;
  if (from == to) {
    if (forward) {
      if (to >= length()) return;
      ++to;
    } else {
      if (from == 0) return;
      --from;
    }
  }
  std::string old = text_;
  const std::size_t a = utf8::offset(text_, static_cast<std::size_t>(from));
  const std::size_t b = utf8::offset(text_, static_cast<std::size_t>(to));
  text_.erase(a, b - a);
  selStart_ = selEnd_ = from;
  edited(std::move(old), "", from + 1, to - from);
}

// Expects text_ and the selection to be updated already. The layout comes before the event, so the
// listener finds the field consistent and may change it again.
void TextField::edited(std::string oldText, std::string newCharacters, int start, int deleted) {
  caretOn_ = true;
  layout();
  emit({.phase = TextFieldPhase::editing,
        .target = this,
        .text = text_,
        .oldText = std::move(oldText),
        .newCharacters = std::move(newCharacters),
        .startPosition = start,
        .numDeleted = deleted});
}

bool TextField::keyInput(const KeyEvent& event) {
  // The back key is the screen's (it closes what is open); every other key belongs
  // to the typing while the field has the focus.
  if (event.keyName == "back") return false;
  if (event.phase != KeyPhase::down || !focused_) return true;
  // While the input method composes, its keys are its own.
  if (!composition_.empty()) return true;
  const std::string& k = event.keyName;
  if (k == "backspace") {
    erase(false);
  } else if (k == "delete") {
    erase(true);
  } else if (k == "left" || k == "right") {
    int at = selEnd_;
    // With a selection, an arrow only collapses it to that side: 2 to 5 becomes 2 on left and 5 on
    // right. Without one, stepping past an end is clamped by setSelection().
    if (selStart_ != selEnd_) {
      at = k == "left" ? selStart_ : selEnd_;
    } else {
      at += k == "left" ? -1 : 1;
    }
    setSelection(at, at);
  } else if (k == "home") {
    setSelection(0, 0);
  } else if (k == "end") {
    setSelection(length(), length());
  } else if (k == "return" || k == "keypad enter") {
    // Neither the text nor the focus changes here; what a submission leads to is up to the
    // listener.
    emit({.phase = TextFieldPhase::submitted, .target = this, .text = text_});
  }
  return true;
}

KeyboardRequest TextField::keyboardRequest() const {
  KeyboardRequest r = hints_;
  // Read afresh on each call, because the field may have moved since the hints were stored.
  const Bounds b = contentBounds();
  r.x = b.xMin;
  r.y = b.yMin;
  r.width = b.width();
  r.height = b.height();
  return r;
}

void TextField::emit(TextFieldEvent event) {
  if (!onEvent_) return;
  auto fn = onEvent_;  // a copy: the listener may replace it or remove the field
  fn(event);
}

void TextField::startBlink() {
  // Ends an earlier timer first; two running together would toggle the caret against each other.
  stopBlink();
  std::weak_ptr<DisplayObject> weak = weak_from_this();
  blink_ = runtime_.timers().performWithDelay(
      kBlinkMs,
      [weak](const TimerEvent&) {
        auto self = weak.lock();
        if (!self || self->isRemoved()) return;
        auto& f = static_cast<TextField&>(*self);
        f.caretOn_ = !f.caretOn_;
        f.layout();
      },
      0);
}

void TextField::stopBlink() {
  if (blink_) runtime_.timers().cancel(blink_);
  // Clearing the handle makes a second call do nothing.
  blink_ = {};
}

void TextField::markRemoved() {
  // Goes first so that the focus loss caused below finds the field removed and reports no ended
  // event. The focus is given up only if this field holds it.
  Group::markRemoved();
  stopBlink();
  if (runtime_.keyboardFocus().get() == static_cast<KeyboardTarget*>(this)) runtime_.setKeyboardFocus(nullptr);
}

}  // namespace dn7::platform

// Touch, key and system events as the runtime delivers them.
#pragma once

#include <cstdint>
#include <string>

namespace dn7::platform {

class DisplayObject;

enum class TouchPhase { began, moved, ended, cancelled };

struct TouchEvent {
  TouchPhase phase = TouchPhase::began;
  double x = 0, y = 0;            // content units
  double xStart = 0, yStart = 0;  // where this touch began
  std::uint64_t id = 0;           // one id per finger / mouse press
  DisplayObject* target = nullptr;  // the object whose listener is called
  double time = 0;                // runtime milliseconds
};

enum class KeyPhase { down, up };

struct KeyEvent {
  KeyPhase phase = KeyPhase::down;
  std::string keyName;  // "back" for the Android back key (Escape on desktop), else the key's name
};

// Typed text for the holder of the keyboard focus: committed text (UTF-8, as the
// keyboard or the input method gives it), or the input method's composition in
// progress, shown at the caret but not yet part of the text (empty when it ends).
struct TextInputEvent {
  bool composing = false;
  std::string text;
  int cursor = 0;  // composing: the caret inside the composition, in characters
};

enum class SystemEventType { applicationStart, applicationOpen, applicationResume, applicationSuspend, applicationExit };

const char* toString(TouchPhase phase);
const char* toString(SystemEventType type);

}  // namespace dn7::platform

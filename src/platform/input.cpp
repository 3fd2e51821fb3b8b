/*
 * Gives touch phases and system event types as text spelled like their enumerators; the strings
 * are literals, so callers neither free nor copy them.
 */
#include "platform/input.h"

namespace dn7::platform {

const char* toString(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::began: return "began";
    case TouchPhase::moved: return "moved";
    case TouchPhase::ended: return "ended";
    case TouchPhase::cancelled: return "cancelled";
  }
  // Reached only by a value outside the enumerators, such as a cast integer; yields empty text,
  // not null.
  return "";
}

const char* toString(SystemEventType type) {
  switch (type) {
    case SystemEventType::applicationStart: return "applicationStart";
    case SystemEventType::applicationOpen: return "applicationOpen";
    case SystemEventType::applicationResume: return "applicationResume";
    case SystemEventType::applicationSuspend: return "applicationSuspend";
    case SystemEventType::applicationExit: return "applicationExit";
  }
  return "";
}

}  // namespace dn7::platform

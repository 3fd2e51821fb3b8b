/*
 * Answers a rating request with one log line, nothing more.
 */
#include "platform/desktop/desktop_store.h"

namespace dn7::platform {

void DesktopStore::showRatingPopup() { log_("store: the rating popup would show here"); }

}  // namespace dn7::platform

/*
 * Looks a name up in the game's table first, where the first match wins, so an alias can replace a
 * system name before the defaults apply.
 */
#include "platform/font_aliases.h"

namespace dn7::platform {

FontFace FontAliases::faceFor(std::string_view name, bool* known) const {
  for (const auto& a : aliases_) {
    if (a.name == name) {
      if (known) *known = true;
      return a.face;
    }
  }
  if (name == kSystemFont || name == kSystemFontBold) {
    if (known) *known = true;
    return FontFace{defaultFace().family, name == kSystemFontBold};
  }
  if (known) *known = false;
  return defaultFace();
}

}  // namespace dn7::platform

/*
 * Looks up a font name in a fixed table, by exact and case-sensitive match, to get the family and
 * weight to draw with; a name not found falls back to regular DejaVu Sans.
 */
#include "platform/font_aliases.h"

#include <array>
#include <utility>

namespace dn7::platform {

namespace {
struct Alias {
  std::string_view name;
  std::string_view family;
  bool bold;
};

constexpr std::array kAliases{
    Alias{"DS-Digital", "DSEG7 Classic", false},
    Alias{"BebasNeue", "Bebas Neue", false},
    Alias{"Arial", "Liberation Sans", false},
    Alias{"Arial-Rounded", "Quicksand", true},
    Alias{"Arial Rounded MT Bold", "Quicksand", true},
    Alias{"ChunkFive Ex", "Roboto Slab", true},
    Alias{"Star Jedi", "Jura", true},
    Alias{kSystemFont, "DejaVu Sans", false},
    Alias{kSystemFontBold, "DejaVu Sans", true},
};
}  // namespace

FontFace fontFaceFor(std::string_view name, bool* known) {
  for (const auto& a : kAliases) {
    if (a.name == name) {
      if (known) *known = true;
      return FontFace{std::string(a.family), a.bold};
    }
  }
  // kSystemFont gives this same face, so only `known` tells a match from the fallback.
  if (known) *known = false;
  return FontFace{"DejaVu Sans", false};
}

}  // namespace dn7::platform

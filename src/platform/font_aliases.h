// Font names the game asks for, mapped to families installed from Debian's font
// packages. Shared by the window backend and the asset generator so both draw with
// the same faces.
#pragma once

#include <string>
#include <string_view>

namespace dn7::platform {

struct FontFace {
  std::string family;  // a fontconfig family name
  bool bold = false;
};

// The names used by the game; anything else (including "") is the default face.
inline constexpr std::string_view kSystemFont = "native.systemFont";
inline constexpr std::string_view kSystemFontBold = "native.systemFontBold";

// Resolves a game font name. Unknown names give the default face and `known` false.
FontFace fontFaceFor(std::string_view name, bool* known = nullptr);

}  // namespace dn7::platform

// Font names to installed families. The engine knows only the platform's own names
// (the system font, regular and bold); a game brings its table of the names it uses
// (from its settings) and the window backend and the game's tools resolve through it,
// so both draw with the same faces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dn7::platform {

struct FontFace {
  std::string family;  // a fontconfig family name
  bool bold = false;
};

struct FontAlias {
  std::string name;  // as the game asks for it
  FontFace face;
};

// The platform's system font, regular and bold.
inline constexpr std::string_view kSystemFont = "native.systemFont";
inline constexpr std::string_view kSystemFontBold = "native.systemFontBold";

class FontAliases {
 public:
  // The engine's names only.
  FontAliases() = default;
  // The game's names; one of them may also give the system font a face of its own.
  explicit FontAliases(std::vector<FontAlias> aliases) : aliases_(std::move(aliases)) {}

  // The face for a name; unknown names (and "") give the default face and `known` false.
  FontFace faceFor(std::string_view name, bool* known = nullptr) const;
  static FontFace defaultFace() { return FontFace{"DejaVu Sans", false}; }
  // The game's names.
  const std::vector<FontAlias>& aliases() const { return aliases_; }

 private:
  std::vector<FontAlias> aliases_;
};

}  // namespace dn7::platform

// Font names to font files through fontconfig: the alias table (the game's names over
// the engine's system font) picks a family and weight, fontconfig finds its file. A family that is not installed falls back
// to the default face with one warning line per name, never an error.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/font_aliases.h"

struct _FcConfig;  // fontconfig's configuration, kept opaque here

namespace dn7::platform::sdl {

class FontResolver {
 public:
  using Warn = std::function<void(const std::string& line)>;
  // `warn` receives the warning lines (default: standard error).
  explicit FontResolver(FontAliases aliases = {}, Warn warn = {});

  // The file for a game font name ("" and unknown names: the default face). Empty only
  // when not even the default face is installed.
  std::string pathFor(const std::string& gameName);
  // The file of a face; `label` names it in the warning.
  std::string pathForFace(const FontFace& face, const std::string& label);
  // The default face's file.
  std::string defaultPath();

 private:
  // The installed file of exactly this family (and weight), "" when none is.
  std::string lookup(const FontFace& face);
  FontAliases aliases_;
  Warn warn_;
  std::shared_ptr<::_FcConfig> config_;  // loaded once: scanning the fonts is slow
  std::map<std::string, std::string> byName_;
  std::set<std::string> warned_;
  std::string default_;
  bool defaultLooked_ = false;
};

}  // namespace dn7::platform::sdl

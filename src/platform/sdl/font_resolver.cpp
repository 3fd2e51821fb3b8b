/*
 * Resolves font names to file paths. pathFor goes through the alias table and remembers each
 * name's path; pathForFace asks fontconfig on each call and turns to defaultPath when the family
 * is missing. Both share the set of names already warned about and the one configuration that
 * lookup loads.
 */
#include "platform/sdl/font_resolver.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <memory>
#include <strings.h>

namespace dn7::platform::sdl {

FontResolver::FontResolver(FontAliases aliases, Warn warn) : aliases_(std::move(aliases)), warn_(std::move(warn)) {
  if (!warn_) warn_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

std::string FontResolver::lookup(const FontFace& face) {
  if (face.family.empty()) return "";
  // Loaded at the first lookup that names a family; a failed load leaves the pointer null, so the
  // next lookup tries again.
  if (!config_) {
    FcConfig* loaded = FcInitLoadConfigAndFonts();
    if (!loaded) return "";
    config_.reset(loaded, FcConfigDestroy);
  }
  FcConfig* config = config_.get();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, face.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // Both substitutions must precede the match, which expects a pattern completed by them.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return "";
  std::string path;
  FcChar8* family = nullptr;
  FcChar8* file = nullptr;
  // fontconfig always offers something; only the asked family counts as found.
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      strcasecmp(reinterpret_cast<const char*>(family), face.family.c_str()) == 0) {
    // The string belongs to the match, so it is copied before the match is destroyed.
    path = reinterpret_cast<const char*>(file);
  }
  FcPatternDestroy(match);
  return path;
}

std::string FontResolver::defaultPath() {
  if (!defaultLooked_) {
    // Set before the result is known, so a missing default face is looked up and warned about
    // once; later calls return the stored empty path.
    defaultLooked_ = true;
    default_ = lookup(FontAliases::defaultFace());
    if (default_.empty())
      warn_("fonts: the default face \"" + FontAliases::defaultFace().family + "\" is not installed; texts are not drawn");
  }
  return default_;
}

std::string FontResolver::pathForFace(const FontFace& face, const std::string& label) {
  std::string path = lookup(face);
  if (!path.empty()) return path;
  if (warned_.insert(label).second) {
    warn_("fonts: \"" + label + "\" (family \"" + face.family + "\") is not installed; using the default face");
  }
  return defaultPath();
}

std::string FontResolver::pathFor(const std::string& gameName) {
  auto it = byName_.find(gameName);
  if (it != byName_.end()) return it->second;
  bool known = false;
  const FontFace face = aliases_.faceFor(gameName, &known);
  std::string path;
  if (!known && !gameName.empty()) {
    if (warned_.insert(gameName).second) warn_("fonts: unknown font \"" + gameName + "\"; using the default face");
    path = defaultPath();
  } else {
    path = pathForFace(face, gameName.empty() ? "default" : gameName);
  }
  // An empty path is stored too, so a name that resolved to nothing is not searched again.
  byName_[gameName] = path;
  return path;
}

}  // namespace dn7::platform::sdl

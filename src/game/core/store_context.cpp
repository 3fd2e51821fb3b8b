/*
 * Protects state files from being lost and converts numbers between doubles and JSON. When
 * loadStateFile cannot use a file it goes through keepAside, so the caller gets an empty record
 * while the old bytes survive under another name if the rename works.
 */
#include "game/core/store_context.h"

#include <cmath>
#include <cstdlib>

namespace dn7::game {

std::optional<std::string> keepAside(platform::Files& files, const std::string& name) {
  std::string target = name + ".unreadable";
  // The plain name is tried first, then suffixes 2 to 100. The loop can end on a name that is
  // taken, hence the second check.
  for (int n = 2; files.exists(target) && n <= 100; ++n) {
    target = name + ".unreadable." + std::to_string(n);
  }
  if (files.exists(target)) return std::nullopt;  // 100 kept copies: leave this one where it is
  if (!files.rename(name, target)) return std::nullopt;
  return target;
}

StateFileLoad loadStateFile(platform::Files& files, const std::string& name) {
  StateFileLoad out;
  out.existed = files.exists(name);
  if (!out.existed) return out;
  if (auto content = files.read(name)) {
    auto value = nlohmann::ordered_json::parse(*content, nullptr, false);
    if (!value.is_discarded() && value.is_object()) {
      out.record = std::move(value);
      return out;
    }
  }
  out.keptAs = keepAside(files, name);
  out.keepAsideFailed = !out.keptAs;
  return out;
}

nlohmann::ordered_json numberJson(double value) {
  // Doubles hold whole numbers of this size exactly, so 5.0 becomes the integer 5 without loss and
  // the cast stays in range.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15) {
    return static_cast<std::int64_t>(value);
  }
  return value;
}

std::optional<double> readNumber(const nlohmann::ordered_json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  const char* begin = text.c_str();
  while (*begin == ' ') ++begin;
  if (*begin == '\0') return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  while (*end == ' ') ++end;
  // "12 " passes, "12abc" stops early, and "1e999" overflows to infinity; the last two give
  // nothing.
  if (end == begin || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace dn7::game

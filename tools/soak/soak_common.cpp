/*
 * Measures the process and the display tree, and turns uploaded text back into JSON. A bulk body
 * goes through percentDecode, is parsed as an array of requests, and eventsOf flattens their
 * events into one list in order. Parsing runs with exceptions off, so malformed text becomes a
 * discarded value that the is_array checks reject.
 */
#include "soak_common.h"

#include <unistd.h>

#include <fstream>

#include "game/core/utility.h"
#include "platform/display.h"

namespace dn7::soak {

std::uint64_t residentKb() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  // statm counts in pages: 500 resident pages of 4096 bytes give 2000 KiB.
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

std::uint64_t countObjects(const platform::DisplayObject& root) {
  // Starts at 1 for the object itself, so a childless group counts 1; null child slots add
  // nothing.
  std::uint64_t n = 1;
  if (root.kind() == platform::ObjectKind::group) {
    for (const auto& child : static_cast<const platform::Group&>(root).children())
      if (child) n += countObjects(*child);
  }
  return n;
}

std::string percentDecode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      // An incomplete or non-hex escape fails this test and its "%" is copied as it stands; "%2F"
      // gives 2 * 16 + 15 = 47, a "/".
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<nlohmann::json> eventsOf(const nlohmann::json& request) {
  std::vector<nlohmann::json> out;
  if (!request.is_object() || !request.contains("events")) return out;
  nlohmann::json events = request["events"];
  if (events.is_string()) events = nlohmann::json::parse(events.get<std::string>(), nullptr, false);
  if (!events.is_array()) return out;
  for (const auto& e : events) out.push_back(e);
  return out;
}

std::optional<std::vector<nlohmann::json>> bulkEvents(std::string_view body) {
  constexpr std::string_view kPrefix = "requests=";
  if (body.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const nlohmann::json requests = nlohmann::json::parse(percentDecode(body.substr(kPrefix.size())), nullptr, false);
  // An array without events still returns an empty list, distinct from nullopt for a body of
  // another form.
  if (!requests.is_array()) return std::nullopt;
  std::vector<nlohmann::json> out;
  for (const auto& r : requests)
    for (auto& e : eventsOf(r)) out.push_back(std::move(e));
  return out;
}

std::optional<nlohmann::json> decodeStateFile(std::string_view content) { return game::Utility::decodeTable(content); }

}  // namespace dn7::soak

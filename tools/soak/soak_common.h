// Small pieces both soaks use: reading the process's resident size, counting the
// display tree, decoding analytics uploads and the game's files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace dn7::platform {
class DisplayObject;
}

namespace dn7::soak {

// The resident set of this process in KiB (0 when it cannot be read).
std::uint64_t residentKb();

// The object and every object under it.
std::uint64_t countObjects(const platform::DisplayObject& root);

// Undoes the game's address escaping: "%XX" and "+" for a space.
std::string percentDecode(std::string_view text);

// The events of one analytics request (its "events" member, an array or the JSON text
// of one); nothing when it has none.
std::vector<nlohmann::json> eventsOf(const nlohmann::json& request);

// The events of an analytics bulk upload body ("requests=" and the escaped JSON array
// of requests); nothing when the body is not one.
std::optional<std::vector<nlohmann::json>> bulkEvents(std::string_view body);

// A state file's record as the game reads it (plain JSON, or the Base64 of a record
// file); nothing when it does not decode.
std::optional<nlohmann::json> decodeStateFile(std::string_view content);

}  // namespace dn7::soak

// Base64 with the standard alphabet, "=" padding and no line breaks. Shared by the
// game (record files, upload bodies) and the game server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dn7::common {

std::string base64Encode(std::string_view bytes);

// Nothing for text that is not canonical Base64: a length that is not a multiple of 4,
// a character outside the alphabet (line breaks and spaces included), padding anywhere
// but at the end, or padding bits that are not zero. The empty text decodes to "".
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace dn7::common

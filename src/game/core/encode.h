// `encode`: Base64 of a text, worked in pieces of 384 bytes (decoding: 384 characters).
// 384 is a multiple of 3 (and of 4), so the pieces join to exactly the Base64 of the
// whole text; the pieces only bound the working buffer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dn7::game::encode {

inline constexpr std::size_t kPieceBytes = 384;

std::string encode(std::string_view text);
// Nothing when the text is not Base64 (see common/base64.h).
std::optional<std::string> decode(std::string_view text);

}  // namespace dn7::game::encode

/*
 * Runs Base64 over long text in pieces and joins the results, giving the same output as one pass
 * over the whole.
 */
#include "game/core/encode.h"

#include "common/base64.h"

namespace dn7::game::encode {

// A multiple of 3 keeps padding out of the inner encoded pieces; a multiple of 4 makes the decoder
// cut between whole character groups.
static_assert(kPieceBytes % 3 == 0 && kPieceBytes % 4 == 0);

std::string encode(std::string_view text) {
  std::string out;
  out.reserve((text.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < text.size(); i += kPieceBytes) {
    out += common::base64Encode(text.substr(i, kPieceBytes));
  }
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += kPieceBytes) {
    // base64Decode sees one piece at a time and would take padding at the end of an inner one as
    // valid, hence the check here.
    const std::string_view piece = text.substr(i, kPieceBytes);
    // Padding may only close the last piece.
    if (i + kPieceBytes < text.size() && piece.find('=') != std::string_view::npos) return std::nullopt;
    auto decoded = common::base64Decode(piece);
    if (!decoded) return std::nullopt;
    out += *decoded;
  }
  return out;
}

}  // namespace dn7::game::encode

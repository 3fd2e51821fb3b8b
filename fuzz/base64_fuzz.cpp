// Base64 decoding of any text: never crashes, and whatever decodes is canonical (it
// encodes back to the very same text), in one piece and in 384-character pieces.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/base64.h"
#include "game/core/encode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto whole = dn7::common::base64Decode(text);
  if (whole && dn7::common::base64Encode(*whole) != text) std::abort();
  const auto pieces = dn7::game::encode::decode(text);
  if (pieces.has_value() != whole.has_value()) std::abort();
  if (pieces && *pieces != *whole) std::abort();
  // And every byte string round-trips.
  if (dn7::common::base64Decode(dn7::common::base64Encode(text)) != text) std::abort();
  return 0;
}

#include "game/core/encode.h"

#include <gtest/gtest.h>

#include "common/base64.h"

namespace dn7::game {
namespace {

TEST(Encode, PiecesJoinToTheBase64OfTheWholeText) {
  // Lengths around the 384-byte piece edges.
  for (std::size_t n : {0u, 1u, 383u, 384u, 385u, 767u, 768u, 769u, 2000u}) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>((i * 7 + 3) % 256);
    const std::string encoded = encode::encode(text);
    EXPECT_EQ(encoded, common::base64Encode(text)) << n;
    EXPECT_EQ(encode::decode(encoded), text) << n;
  }
}

TEST(Encode, DecodeRefusesPaddingInsideAnEarlierPiece) {
  // Two Base64 texts glued together: padding inside the first 384-character piece.
  std::string glued = common::base64Encode(std::string(382, 'a'));  // 512 chars, ends "=="
  glued = glued.substr(0, 384 - 4) + "YQ==" + common::base64Encode("abc");
  EXPECT_EQ(encode::decode(glued), std::nullopt);
  EXPECT_EQ(encode::decode("not base64!"), std::nullopt);
}

}  // namespace
}  // namespace dn7::game

#include "common/base64.h"

#include <gtest/gtest.h>

namespace dn7::common {
namespace {

struct Vector {
  const char* plain;
  const char* encoded;
};

// The standard test vectors: every padding case.
const Vector kVectors[] = {
    {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    {"{\"a\":1}", "eyJhIjoxfQ=="},
};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  for (const auto& v : kVectors) {
    EXPECT_EQ(base64Encode(v.plain), v.encoded) << v.plain;
    EXPECT_EQ(base64Decode(v.encoded), std::optional<std::string>(v.plain)) << v.encoded;
  }
}

TEST(Base64, RoundTripsEveryByteValueAndUsesBothHighCharacters) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  const std::string text = base64Encode(all);
  EXPECT_NE(text.find('+'), std::string::npos);
  EXPECT_NE(text.find('/'), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(base64Decode(text), all);
}

TEST(Base64, BadInputGivesNothing) {
  const char* bad[] = {
      "Zg",          // length not a multiple of 4
      "Zg=",         // same
      "Z===",        // three pads
      "Zm9v\nYmFy",  // line break
      "Zm 9",        // space
      "Zm9-",        // URL-safe alphabet is not ours
      "Zg==Zm9v",    // padding before the end
      "=Zm9",        // padding first
      "Zh==",        // non-zero padding bits
      "Zm9=",        // non-zero padding bits with one pad
  };
  for (const char* text : bad) EXPECT_EQ(base64Decode(text), std::nullopt) << text;
}

}  // namespace
}  // namespace dn7::common

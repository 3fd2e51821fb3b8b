/*
 * Checks how request text is turned into values, without a running server: form fields, whole
 * numbers, the upload body, the bulk body and UTC days. The upload body and ordinary forms follow
 * different rules for "+" and "%", and the tests hold the two apart.
 */
#include "server/core/request.h"

#include <gtest/gtest.h>

#include "common/base64.h"
#include "server/core/collector.h"
#include "server/core/game_api.h"

namespace dn7::server {
namespace {

TEST(Request, FormFieldsAreDecodedWithPlusAsSpace) {
  // Empty pieces are skipped, and a name without "=" counts as a field with an empty value.
  auto f = parseForm("a=1+2&b=%41%2b&&c&d=");
  ASSERT_TRUE(f);
  EXPECT_EQ(*field(*f, "a"), "1 2");
  EXPECT_EQ(*field(*f, "b"), "A+");
  EXPECT_EQ(*field(*f, "c"), "");
  EXPECT_EQ(*field(*f, "d"), "");
  // One broken escape, in a name or a value, makes the whole form invalid.
  for (const char* bad : {"a=%", "a=%4", "a=%zz", "%g=1"}) EXPECT_FALSE(parseForm(bad)) << bad;
}

TEST(Request, WholeNumbers) {
  // The form of the number does not matter, only whether its value is whole: "1e3" is 1000. The
  // limit is 2^53, 9007199254740992, since a double cannot hold the next whole number.
  struct Case {
    const char* text;
    std::optional<long long> value;
  } cases[] = {{"12", 12},        {"-3", -3},     {"12.0", 12},   {"1e3", 1000}, {"12.5", std::nullopt},
               {"", std::nullopt}, {"1 ", std::nullopt}, {"0x10", std::nullopt}, {"nan", std::nullopt},
               {"9007199254740993", std::nullopt}, {"9007199254740992", 9007199254740992LL}};
  for (const Case& c : cases) EXPECT_EQ(parseWholeNumber(c.text), c.value) << c.text;
}

TEST(Request, UploadBodyIsSplitRawNotFormDecoded) {
  std::string data = common::base64Encode(R"({"username":"~~~???","avatar":7})");
  ASSERT_NE(data.find('/'), std::string::npos);
  ASSERT_NE(data.find('+'), std::string::npos);
  std::string body = "&score=" + common::base64Encode("42") + "&userData=" + data + "&weeklyNum=51&weeklyScore=" +
                     common::base64Encode("-7") + "&oldAcountID=old+id%20";
  auto u = parseUpload("app", "id", body);
  ASSERT_TRUE(std::holds_alternative<Upload>(u)) << std::get<std::string>(u);
  const Upload& up = std::get<Upload>(u);
  EXPECT_EQ(up.credits, 42);
  EXPECT_EQ(up.username, "~~~???");
  // The record has the avatar as the number 7, and it comes out as text.
  EXPECT_EQ(up.avatar, "7");
  EXPECT_FALSE(up.daily);
  ASSERT_TRUE(up.weekly);
  EXPECT_EQ(up.weekly->key, 51);
  EXPECT_EQ(up.weekly->score, -7);
  EXPECT_EQ(up.oldAccountId, "old+id%20") << "the old id is taken as sent";
}

TEST(Request, UploadedRecordIsKeptAsTheGameWroteIt) {
  // "2.50" and the odd spacing would be lost if the record were parsed and written out again, so
  // the sent text itself must be kept.
  struct Case {
    std::string sent, kept;
  } cases[] = {{R"({"username":"Zed","avatar":"7","credits":2.50})", R"({"username":"Zed","avatar":"7","credits":2.50})"},
               {"{ \"b\" : [1, 2] ,\"a\":{}}\n", "{ \"b\" : [1, 2] ,\"a\":{}}\n"},
               // The parser skips a byte order mark; the restore answer embeds the text.
               {"\xEF\xBB\xBF{\"a\":1}", "{\"a\":1}"}};
  for (const Case& c : cases) {
    auto u = parseUpload("app", "id", "&score=" + common::base64Encode("1") + "&userData=" + common::base64Encode(c.sent));
    ASSERT_TRUE(std::holds_alternative<Upload>(u)) << c.sent;
    EXPECT_EQ(std::get<Upload>(u).userData, c.kept);
  }
}

TEST(Request, BulkBodyPercentEncodedOrAsItIs) {
  // The raw form contains a "+" and a space that must both survive, while "%2B" in the encoded
  // form becomes "+".
  const std::string raw = R"([{"device_id":"a+b","events":[{"key":"x y"}]}])";
  EXPECT_EQ(bulkRequestsText("requests=" + raw), raw);
  EXPECT_EQ(bulkRequestsText("requests=%5B%7B%22device_id%22%3A%22a%2Bb%22%7D%5D"), R"([{"device_id":"a+b"}])");
  EXPECT_EQ(bulkRequestsText("app_key=k&requests=%5B%5D"), "[]");
  EXPECT_FALSE(bulkRequestsText("nothing=1"));
  EXPECT_FALSE(bulkRequestsText("requests=%ZZ"));
}

TEST(Request, UtcDays) {
  EXPECT_EQ(utcDay(0), "1970-01-01");
  // A leap day in a century year that is divisible by 400.
  EXPECT_EQ(utcDay(951782400), "2000-02-29");
  EXPECT_EQ(utcDay(1798761599), "2026-12-31");
  EXPECT_EQ(utcDay(1798761600), "2027-01-01");
}

}  // namespace
}  // namespace dn7::server

/*
 * Checks the text and number helpers with tables of inputs and results, then the game-zone clock,
 * then the record files that saveTable writes and loadTable reads. A record is stored as Base64 of
 * its JSON. Loading tells apart a missing file, a stored null and damaged content, and moves the
 * damaged kind to another name. Saving refuses what could not be loaded again or would destroy a
 * damaged file that is still in place.
 */
#include "game/core/utility.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "common/base64.h"
#include "platform/files/memory_files.h"
#include "store_fixture.h"

namespace dn7::game {
namespace {

// The sign is kept but not counted as a digit, so -999 does not become "-,999". Digits after the
// point are not grouped.
TEST(CommaValue, InsertsThousandsSeparators) {
  struct Case {
    double amount;
    const char* expected;
  };
  const Case cases[] = {{1234567, "1,234,567"}, {-1234, "-1,234"},     {999, "999"},
                        {1234.5, "1,234.5"},    {1000, "1,000"},       {100, "100"},
                        {-1000000, "-1,000,000"}, {0, "0"},            {-999, "-999"}};
  for (const auto& c : cases) EXPECT_EQ(Utility::comma_value(c.amount), c.expected) << c.amount;
  // Numeric texts are worked on as they stand.
  EXPECT_EQ(Utility::comma_value(std::string_view("12345678901234567890")), "12,345,678,901,234,567,890");
  // Letters after the digits are kept as a suffix, whereas number_format below rejects such a
  // text.
  EXPECT_EQ(Utility::comma_value(std::string_view("1000fs")), "1,000fs");
}

TEST(Round, GoesHalfUp) {
  struct Case {
    double val;
    std::optional<int> decimal;
    double expected;
  };
  const Case cases[] = {{2.5, std::nullopt, 3},   {-2.5, std::nullopt, -2}, {2.4999, std::nullopt, 2},
                        {1.25, 1, 1.3},           {1.24, 1, 1.2},           {2.5, 0, 3},
                        {-1.25, 1, -1.2},         {1234.5678, 2, 1234.57}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Utility::round(c.val, c.decimal), c.expected) << c.val;
  }
}

// The sign is dropped, so a caller has to add it: -1234.5 gives "1,234.50". Rounding comes before
// the split into whole and fraction, which lets 2.996 carry over to "3.00". With no decimals there
// is no point either.
TEST(NumberFormat, FormatsWholeAndFractionWithoutSign) {
  struct Case {
    double amount;
    int decimal;
    const char* expected;
  };
  const Case cases[] = {
      {1234567.891, 2, "1,234,567.89"}, {0.5, 2, "0.50"},   {12, 2, "12.00"},
      {2.996, 2, "3.00"},               {-1234.5, 2, "1,234.50"}, {1234567.891, 0, "1,234,568"},
      {0.004, 2, "0.00"},               {1000, 2, "1,000.00"},    {0.5, 0, "1"},
      {0.125, 3, "0.125"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utility::number_format(c.amount, c.decimal), std::optional<std::string>(c.expected))
        << c.amount << " / " << c.decimal;
  }
  // Without a count the result has two decimals. A text must be a number from end to end;
  // otherwise the answer is nullopt and not a partly read value.
  EXPECT_EQ(Utility::number_format(std::string_view("1234.5")), "1,234.50");
  EXPECT_EQ(Utility::number_format(std::string_view("abc")), std::nullopt);
  EXPECT_EQ(Utility::number_format(std::string_view("")), std::nullopt);
  EXPECT_EQ(Utility::number_format(std::string_view("12abc")), std::nullopt);
}

// Spaces turn into "+", and a line feed is sent as CR LF, hence "%0D%0A". A letter outside ASCII
// is escaped byte by byte. Even "-", "_", "." and "~" are escaped, which many URL encoders leave
// alone, so the output differs from theirs.
TEST(Escape, EscapesEverythingButLettersDigitsAndSpaces) {
  EXPECT_EQ(Utility::escape(std::string("a b\n&=\xC3\xA9-_.~")), "a+b%0D%0A%26%3D%C3%A9%2D%5F%2E%7E");
  EXPECT_EQ(Utility::escape(std::string("Player 123")), "Player+123");
  EXPECT_EQ(Utility::escape(std::string("{\"a\":\"+/\"}")), "%7B%22a%22%3A%22%2B%2F%22%7D");
  EXPECT_EQ(Utility::escape(std::string("")), "");
  // No text stays no text; it must not become the empty text of the line above.
  EXPECT_EQ(Utility::escape(std::nullopt), std::nullopt);
}

// A text with n separators gives n + 1 pieces, so "a,,b," with three commas gives four, the last
// one empty. An empty text still gives one empty piece. The separator is no pattern: "." splits at
// a point and not at every character.
TEST(Explode, SplitsAtPlainTextKeepingEmptyPieces) {
  using V = std::vector<std::string>;
  struct Case {
    const char* div;
    const char* str;
    V expected;
  };
  const Case cases[] = {
      {",", "a,,b,", {"a", "", "b", ""}}, {",", "abc", {"abc"}},     {",", "", {""}},
      {".", "a.b", {"a", "b"}},           {"::", "x::y::", {"x", "y", ""}}, {",", ",", {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(Utility::explode(c.div, c.str), std::optional<V>(c.expected)) << c.str;
  // An empty separator has no place to split at and is answered with nullopt.
  EXPECT_EQ(Utility::explode("", "a,b"), std::nullopt);
}

// Unlike in explode, the search text is a regular expression. "[0-9]+" takes "22" as one match, so
// "a1b22c" counts two replacements, not three.
TEST(StrReplace, ReplacesEveryMatchAndCounts) {
  EXPECT_EQ(Utility::str_replace("o", "0", "foo boo"), std::make_pair(std::string("f00 b00"), 4));
  EXPECT_EQ(Utility::str_replace("[0-9]+", "#", "a1b22c"), std::make_pair(std::string("a#b#c"), 2));
  EXPECT_EQ(Utility::str_replace("x", "y", "abc"), std::make_pair(std::string("abc"), 0));
  // The replacement is inserted as it is.
  EXPECT_EQ(Utility::str_replace("a", "$1", "ab"), std::make_pair(std::string("$1b"), 1));
  // A broken pattern changes nothing.
  EXPECT_EQ(Utility::str_replace("(", "y", "a(b"), std::make_pair(std::string("a(b"), 0));
}

// Works on a leading ASCII letter. The two bytes of an accented letter pass through unchanged,
// since altering one of them would break the character.
TEST(FirstToUpper, ChangesOnlyALeadingLowerCaseLetter) {
  EXPECT_EQ(Utility::firstToUpper("weekly"), "Weekly");
  EXPECT_EQ(Utility::firstToUpper("Weekly"), "Weekly");
  EXPECT_EQ(Utility::firstToUpper("1st"), "1st");
  EXPECT_EQ(Utility::firstToUpper(""), "");
  EXPECT_EQ(Utility::firstToUpper("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
}

// Other characters are removed first and the rest is converted. That drops the decimal point as
// well, so "12.5" becomes 125. What remains must be a number: "5-" and "--5" give nullopt.
TEST(StringToNumber, KeepsDigitsAndMinusSigns) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  const Case cases[] = {{"1,234", 1234}, {"50fs", 50},        {"-5", -5},          {"12.5", 125},
                        {"5-", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}, {"abc", std::nullopt},
                        {"--5", std::nullopt}, {"#12", 12}};
  for (const auto& c : cases) EXPECT_EQ(stringToNumber(std::string_view(c.text)), c.expected) << c.text;
  // A double goes by its digits like a text, so 12.5 gives 125 too. The next line shows that -40.0
  // counts as "-40"; a text of "-40.0" would have given -400.
  EXPECT_EQ(stringToNumber(12.5), 125);
  EXPECT_EQ(stringToNumber(-40.0), -40);
  EXPECT_EQ(stringToNumber(nlohmann::json("7")), 7);
  EXPECT_EQ(stringToNumber(nlohmann::json(7)), 7);
  EXPECT_EQ(stringToNumber(nlohmann::json::object()), std::nullopt);
  EXPECT_EQ(stringToNumber(nlohmann::json()), std::nullopt);
}

TEST(IsIpad, IsTheExactModelName) {
  for (auto [model, expected] : {std::pair{"iPad", true}, {"iPad Pro", false}, {"iPhone", false}, {"", false}}) {
    UtilityContext context;
    context.deviceModel = model;
    Utility u(context);
    EXPECT_EQ(u.isIpad(), expected) << model;
  }
}

// TZ belongs to the whole process, so a zone left behind here would reach tests that run later.
// The old value, or the fact that there was none, is put back after each test.
class TimezoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied into a string because the memory getenv points to may change once setenv is called.
    if (tz) saved_ = tz;
  }
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    // The C library keeps its own idea of the zone until tzset reads TZ again.
    tzset();
  }
  std::optional<std::string> saved_;
};

// 07:59 UTC is 23:59 on 31 December in the game zone, and 60 seconds later the year changes,
// whatever the device's zone. Here yday counts from 1, while the day keys of the state manager are
// one lower.
TEST_F(TimezoneTest, GameZoneTimeIgnoresTheDeviceZone) {
  double now = 1704067200 + 7 * 3600 + 59 * 60;  // 2024-01-01 07:59Z
  UtilityContext context;
  context.wallClock = [&] { return now; };
  Utility u(context);
  for (const char* zone : {"UTC0", "IST-5:30", "NPT-5:45", "PST8PDT"}) {
    setenv("TZ", zone, 1);
    tzset();
    // Set back for each zone, because the pass before moved the clock on by 60 seconds. The
    // context's clock refers to this variable, so u sees the change.
    now = 1704067200 + 7 * 3600 + 59 * 60;
    auto d = u.getTimezoneTime();
    EXPECT_EQ(d.yday, 365) << zone;
    EXPECT_EQ(d.month, 12) << zone;
    now += 60;
    d = u.getTimezoneTime();
    EXPECT_EQ(d.yday, 1) << zone;
    EXPECT_EQ(d.month, 1) << zone;
    EXPECT_EQ(d.hour, 0) << zone;
  }
}

class RecordFileTest : public ::testing::Test {
 protected:
  platform::MemoryFiles files;
  // The context holds a pointer to files. Members are built in order and destroyed in reverse, so
  // files has to stay declared above utility.
  Utility utility{[this] {
    UtilityContext context;
    context.files = &files;
    return context;
  }()};
};

TEST_F(RecordFileTest, SavedRecordIsBase64OfItsJsonAndLoadsEqual) {
  const nlohmann::json record = {{"deviceID", "abc-123"}, {"areTestAdsRunning", false},
                                 {"configs", {{"forceUpdate", 0}, {"list", {1, 2, 3}}}},
                                 {"name", "\xC3\xA9\xE2\x82\xAC"}};
  ASSERT_TRUE(utility.saveTable(record, "devicestore.json"));
  const std::string& stored = files.files.at("devicestore.json");
  // Compares with the exact encoding of dump(), which fixes the stored form: no line breaks inside
  // the Base64 and nothing around it.
  EXPECT_EQ(stored, common::base64Encode(record.dump()));
  EXPECT_EQ(stored.find('\n'), std::string::npos);
  EXPECT_EQ(utility.loadTable("devicestore.json"), record);
}

// Plain JSON is accepted beside Base64. The four letters of "null" are also well-formed Base64, so
// decoding alone cannot decide which form a file has. A stored null means no record and its file
// stays, while content that gives no JSON either way is moved aside unchanged.
TEST_F(RecordFileTest, LoadsPlainJsonNullAndBadContent) {
  struct Case {
    const char* what;
    std::string content;
    std::optional<nlohmann::json> expected;
    bool keptAside;
  };
  const std::vector<Case> cases = {
      {"plain JSON", R"({"rank":12})", nlohmann::json::parse(R"({"rank":12})"), false},
      {"encoded null", common::base64Encode("null"), std::nullopt, false},
      {"plain null", "null", std::nullopt, false},
      {"empty", "", std::nullopt, true},
      {"neither", "%%%not json%%%", std::nullopt, true},
      {"Base64 of junk", common::base64Encode("{oops"), std::nullopt, true},
      {"torn Base64", common::base64Encode(R"({"deviceID":"abc"})").substr(0, 10), std::nullopt, true},
  };
  for (const auto& c : cases) {
    files.files.clear();
    files.files["gamestore.json"] = c.content;
    EXPECT_EQ(utility.loadTable("gamestore.json"), c.expected) << c.what;
    EXPECT_EQ(files.files.count("gamestore.json.unreadable"), c.keptAside ? 1u : 0u) << c.what;
    if (c.keptAside) {
      EXPECT_EQ(files.files["gamestore.json.unreadable"], c.content) << c.what;
    }
  }
}

// Looking for a missing file must not create one. Saving nullopt does write a file, holding an
// encoded null, and loading it gives nullopt again without treating it as damaged.
TEST_F(RecordFileTest, MissingFileAndNoRecordGiveNothing) {
  EXPECT_EQ(utility.loadTable("missing.json"), std::nullopt);
  EXPECT_TRUE(files.files.empty());
  ASSERT_TRUE(utility.saveTable(std::nullopt, "cacheTable.json"));
  EXPECT_EQ(files.files["cacheTable.json"], common::base64Encode("null"));
  EXPECT_EQ(utility.loadTable("cacheTable.json"), std::nullopt);
  EXPECT_EQ(files.files.count("cacheTable.json.unreadable"), 0u);
}

// The result false tells the caller that nothing was stored. The first record must still load
// afterwards, so a failed write may not leave the file empty or half written.
TEST_F(RecordFileTest, FailedWriteIsReportedAndLeavesTheOldRecord) {
  std::vector<std::string> reported;
  UtilityContext context;
  context.files = &files;
  context.report = [&reported](const std::string& line) { reported.push_back(line); };
  Utility reporting(context);
  ASSERT_TRUE(reporting.saveTable(nlohmann::json{{"v", 1}}, "gamestore.json"));
  files.failWrites = true;
  EXPECT_FALSE(reporting.saveTable(nlohmann::json{{"v", 2}}, "gamestore.json"));
  files.failWrites = false;
  EXPECT_EQ(reporting.loadTable("gamestore.json"), (nlohmann::json{{"v", 1}}));
  EXPECT_EQ(reported, std::vector<std::string>{"utility: could not save gamestore.json: could not write "
                                               "/memory/gamestore.json: failing on purpose"});
}

TEST_F(RecordFileTest, TextCutInsideACharacterIsStillSaved) {
  bool saved = false;
  EXPECT_NO_THROW(saved = utility.saveTable(nlohmann::json{{"username", "ab\xC3"}}, "gamestore.json"));
  EXPECT_TRUE(saved);
  EXPECT_EQ(utility.loadTable("gamestore.json"), (nlohmann::json{{"username", "ab\xEF\xBF\xBD"}}));
}

// A name must be a plain file name: one with a slash, a dot name or an empty one could lead out of
// the documents folder or to no file. The refusal comes before anything is written.
TEST_F(RecordFileTest, UnsafeNamesAreRefused) {
  for (const char* name : {"../x.json", "a/b.json", "..", "", "."}) {
    EXPECT_FALSE(utility.saveTable(nlohmann::json{{"v", 1}}, name)) << name;
  }
  EXPECT_TRUE(files.files.empty());
}

TEST(RecordFileGuard, FileThatCouldNotBeKeptAsideIsNeverWrittenOver) {
  testing::NoRenameFiles files;
  testing::StoreRun run;  // records what is reported
  // Used for its callbacks, which record reports and events in run. They point to run, so run is
  // declared before the utility that calls them.
  const StoreContext store = run.context(&files);
  UtilityContext context;
  context.files = &files;
  context.report = store.report;
  context.logEvent = store.logEvent;
  Utility utility(context);
  files.files["devicestore.json"] = "%%torn";
  EXPECT_EQ(utility.loadTable("devicestore.json"), std::nullopt);
  // The load found a damaged file it could not move, so this save would destroy the last copy of
  // it. Both saves try the move again and give false, but the trouble is sent as an event once.
  EXPECT_FALSE(utility.saveTable(nlohmann::json{{"deviceID", "new"}}, "devicestore.json"));
  EXPECT_FALSE(utility.saveTable(nlohmann::json{{"deviceID", "newer"}}, "devicestore.json"));
  EXPECT_EQ(files.files.at("devicestore.json"), "%%torn");
  EXPECT_EQ(run.errors().size(), 1u);
  files.renameWorks = true;
  EXPECT_TRUE(utility.saveTable(nlohmann::json{{"deviceID", "new"}}, "devicestore.json"));
  EXPECT_EQ(files.files.at("devicestore.json.unreadable"), "%%torn");
  EXPECT_EQ(utility.loadTable("devicestore.json"), (nlohmann::json{{"deviceID", "new"}}));
}

TEST_F(RecordFileTest, KeepsAsideWhateverNumberOfCopiesIsAlreadyThere) {
  files.files["gamestore.json.unreadable"] = "copy";
  for (int n = 2; n <= 100; ++n) files.files["gamestore.json.unreadable." + std::to_string(n)] = "copy";
  files.files["gamestore.json"] = "%%torn";
  EXPECT_EQ(utility.loadTable("gamestore.json"), std::nullopt);
  EXPECT_EQ(files.files.at("gamestore.json.unreadable.101"), "%%torn");
  // loadTable writes no defaults in place of a file it has moved, unlike the state manager, so the
  // old name is free until the next save.
  EXPECT_EQ(files.files.count("gamestore.json"), 0u);
}

TEST_F(RecordFileTest, FileTooDeepOrTooLargeIsKeptAside) {
  const std::string deep = "{\"x\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  const std::string big = "{\"pad\":\"" + std::string(5 << 20, 'x') + "\"}";
  // Both limits must hold for plain JSON and for JSON inside Base64, and the copy put aside keeps
  // the form the file had.
  const std::string cases[] = {deep, common::base64Encode(deep), big, common::base64Encode(big)};
  for (const auto& content : cases) {
    files.files.clear();
    files.files["gamestore.json"] = content;
    EXPECT_EQ(utility.loadTable("gamestore.json"), std::nullopt);
    EXPECT_EQ(files.files["gamestore.json.unreadable"], content);
  }
  // What could not load again is not written: the file on disk stays.
  files.files.clear();
  ASSERT_TRUE(utility.saveTable(nlohmann::json{{"v", 1}}, "gamestore.json"));
  EXPECT_FALSE(utility.saveTable(nlohmann::json::parse(big), "gamestore.json"));
  // 300 levels parse without trouble here, but loadTable would not take them back, so saving them
  // has to fail while the earlier record stays.
  EXPECT_FALSE(utility.saveTable(nlohmann::json::parse(std::string(300, '[') + std::string(300, ']')), "gamestore.json"));
  EXPECT_EQ(utility.loadTable("gamestore.json"), (nlohmann::json{{"v", 1}}));

  // 199 lists inside one object make 200 levels, which must still load.
  const std::string fine = "{\"x\":" + std::string(199, '[') + std::string(199, ']') + "}";
  files.files.clear();
  files.files["gamestore.json"] = common::base64Encode(fine);
  EXPECT_EQ(utility.loadTable("gamestore.json"), nlohmann::json::parse(fine));
}

}  // namespace
}  // namespace dn7::game

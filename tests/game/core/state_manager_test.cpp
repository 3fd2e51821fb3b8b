/*
 * Runs a StateManager over the fixture's in-memory folder and compares two views of one record:
 * what the getters return and what gameData.json holds. Opening a manager loads that file or falls
 * back to defaults; changes then go in through addCredits, set and setData, and a save writes the
 * whole record. Opening another manager on the same run stands for a restart, because the folder
 * outlives the first one. The later tests damage the file or make the folder fail, and check that
 * the player's data is kept under another name before defaults replace it.
 */
#include "game/core/state_manager.h"

#include <gtest/gtest.h>

#include <limits>

#include "store_fixture.h"

namespace dn7::game {
namespace {

using Json = nlohmann::ordered_json;
using testing::kSunday10March;

class StateManagerTest : public ::testing::Test {
 protected:
  testing::StoreRun run;
  // The context's callbacks capture the address of run, so a manager must not outlive it. They
  // read now and fakePlayer when called, so a test can change either one after open().
  StateManager open() { return StateManager(run.context(), run.configs); }
};

// The username is "Player" followed by the fixture's scripted draw, 123456. The scores field has
// no default: it stays out of the file until a first change of credits creates it.
TEST_F(StateManagerTest, FirstLaunchWritesEveryDefaultInTableOrder) {
  StateManager state = open();
  const Json file = run.file("gameData.json");
  std::vector<std::string> keys;
  // ordered_json keeps the keys in the order of the file's text. A plain nlohmann::json would sort
  // them by name, and this check could not see a wrong order.
  for (const auto& [k, v] : file.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"credits", "bonusTime", "videoTime", "timesPlayed", "bet",
                                            "spinNumber", "doubleTime", "rateUsSeen", "username", "avatar",
                                            "agreedTOS", "PR", "adPopupsShown", "adsCompleted", "adClicks",
                                            "soundOn", "notifications"}));
  EXPECT_EQ(file["credits"], 1000);
  EXPECT_EQ(file["bet"], 1);
  EXPECT_EQ(file["spinNumber"], 1);
  EXPECT_EQ(file["agreedTOS"], 1);
  EXPECT_EQ(file["avatar"], "0");
  EXPECT_EQ(file["username"], "Player123456");
  EXPECT_EQ(file["soundOn"], true);
  EXPECT_EQ(file["rateUsSeen"], false);
  EXPECT_FALSE(file.contains("scores"));
  EXPECT_EQ(run.debuggerShows, 0);
}

TEST_F(StateManagerTest, StoredValuesSurviveARestartAndOnlyAbsentFieldsGetDefaults) {
  run.files.files["gameData.json"] =
      R"({"credits": 42, "soundOn": false, "rateUsSeen": true, "username": "Ann", "avatar": 17,
          "custom": {"x": [1, 2]}})";
  StateManager state = open();
  EXPECT_EQ(state.credits(), 42);
  EXPECT_FALSE(state.get(gameKeys::soundOn));
  EXPECT_TRUE(state.get(gameKeys::rateUsSeen));
  EXPECT_TRUE(state.get(gameKeys::notifications));
  EXPECT_EQ(state.get(gameKeys::username), "Ann");
  // An avatar may be a text (the default is "0") or a number. A stored 17 must stay a number both
  // in memory and in the file, not turn into "17".
  EXPECT_EQ(state.get(gameKeys::avatar), Avatar(17.0));
  EXPECT_EQ(state.get(gameKeys::bet), 1);  // absent: the default
  EXPECT_EQ(state.getData("custom"), (Json{{"x", {1, 2}}}));
  EXPECT_EQ(run.file("gameData.json")["avatar"], 17);
  EXPECT_FALSE(state.keptAside());
}

// For setData the key "credits" means an amount to add, not a new balance: 1000 - 3 = 997, then
// 997 + 10 = 1007. The same amounts add up in the period totals, -3 + 10 = 7, so day, week and
// month each hold one entry of 7.
TEST_F(StateManagerTest, CreditsChangeTheBalanceAndThePeriodTotals) {
  StateManager state = open();
  state.addCredits(-3);
  EXPECT_EQ(state.credits(), 997);
  const Scores expected{{{"69", -3}}, {{"9", -3}}, {{"3", -3}}};
  EXPECT_EQ(state.getTable().scores, expected);
  state.setData("credits", 10);
  EXPECT_EQ(state.credits(), 1007);
  EXPECT_EQ(state.getTable().scores->daily.at("69"), 7);
  EXPECT_EQ(run.file("gameData.json")["scores"], (Json{{"daily", {{"69", 7}}}, {"weekly", {{"9", 7}}},
                                                       {"monthly", {{"3", 7}}}}));
}

// A change in a new period adds a key beside the old one, and the old key goes at the following
// change in that period. For the days: {69: 6}, then +2 on Monday gives {69: 6, 70: 2}, then +1
// gives {70: 3}. The month is still March, so its single total just grows from 6 to 8 to 9. The
// expected week keys equal the day key divided by 7, rounded down: 69 gives 9, 70 gives 10, 91
// gives 13.
TEST_F(StateManagerTest, PeriodsRollOverAcrossDayWeekAndMonth) {
  // Each step: a moment, an amount, and the three maps after it.
  using M = std::map<std::string, double>;
  struct Step {
    const char* what;
    double utc;
    double amount;
    M daily, weekly, monthly;
  };
  const double day = 86400;
  // 2024-03-10 is in week 9; 2024-03-11 in week 10 (day key 70); 2024-04-01 is month 4.
  const Step steps[] = {
      {"first change", kSunday10March, 5, {{"69", 5}}, {{"9", 5}}, {{"3", 5}}},
      {"same day", kSunday10March + 3600, 1, {{"69", 6}}, {{"9", 6}}, {{"3", 6}}},
      {"new day and week: old entries stay", kSunday10March + day, 2, {{"69", 6}, {"70", 2}},
       {{"9", 6}, {"10", 2}}, {{"3", 8}}},
      {"next change drops them", kSunday10March + day + 60, 1, {{"70", 3}}, {{"10", 3}}, {{"3", 9}}},
      {"new month", kSunday10March + 22 * day, 4, {{"70", 3}, {"91", 4}}, {{"10", 3}, {"13", 4}},
       {{"3", 9}, {"4", 4}}},
      {"after it", kSunday10March + 22 * day + 60, -1, {{"91", 3}}, {{"13", 3}}, {{"4", 3}}},
  };
  StateManager state = open();
  for (const auto& s : steps) {
    // The manager asks the clock through the context, so setting now before the change decides
    // which keys the amount goes to.
    run.now = s.utc;
    state.addCredits(s.amount);
    const Scores& scores = *state.getTable().scores;
    EXPECT_EQ(scores.daily, s.daily) << s.what;
    EXPECT_EQ(scores.weekly, s.weekly) << s.what;
    EXPECT_EQ(scores.monthly, s.monthly) << s.what;
  }
  EXPECT_EQ(state.credits(), 1000 + 5 + 1 + 2 + 1 + 4 - 1);
}

// The game zone is eight hours behind UTC. At 07:59 UTC on 1 January it is still 23:59 on 31
// December there, so the keys are day "364" and month "12"; one minute later they start again at
// day "0" and week "0".
TEST_F(StateManagerTest, DayChangesAtEightUtcNotAtMidnight) {
  StateManager state = open();
  const double jan1 = 1704067200;  // 2024-01-01 00:00Z
  run.now = jan1 + 7 * 3600 + 59 * 60;
  state.addCredits(1);
  EXPECT_EQ(state.getTable().scores->daily.count("364"), 1u);  // 31 Dec 2023: yday 365
  EXPECT_EQ(state.getTable().scores->monthly.count("12"), 1u);
  run.now = jan1 + 8 * 3600;
  state.addCredits(1);
  EXPECT_EQ(state.getTable().scores->daily.count("0"), 1u);
  EXPECT_EQ(state.getTable().scores->weekly.count("0"), 1u);
}

TEST_F(StateManagerTest, RestoreCreditsSetsTheBalanceWithoutScores) {
  StateManager state = open();
  state.addCredits(5);
  const Scores before = *state.getTable().scores;
  const std::pair<Json, double> cases[] = {{1000, 1000}, {"250", 250}, {" 12.5 ", 12.5},
                                           {"abc", 12.5}, {Json(), 12.5}, {Json{{"a", 1}}, 12.5}};
  for (const auto& [value, expected] : cases) {
    // Taken anew for each case, because the check is that one setData causes exactly one write,
    // even when the value is refused.
    const int writes = run.files.writes;
    state.setData("restoreCredits", value);
    EXPECT_EQ(state.credits(), expected) << value.dump();
    EXPECT_EQ(run.files.writes, writes + 1) << "saves either way: " << value.dump();
  }
  EXPECT_EQ(*state.getTable().scores, before);
}

// Known fields have a type and refuse a value that does not fit, so spinNumber keeps its default 1
// after "seven". Unknown keys such as "fromServer" take whole JSON values and are saved beside the
// known ones. A key that was never set gives nullopt.
TEST_F(StateManagerTest, OtherKeysAreStoredAndTyped) {
  StateManager state = open();
  state.set(gameKeys::bet, std::int64_t{3});
  state.setData("adClicks", 2);
  state.setData("spinNumber", "seven");  // refused: wrong type
  state.setData("fromServer", Json{{"nested", true}});
  EXPECT_EQ(state.get(gameKeys::bet), 3);
  EXPECT_EQ(state.get(gameKeys::adClicks), 2);
  EXPECT_EQ(state.get(gameKeys::spinNumber), 1);
  const Json file = run.file("gameData.json");
  EXPECT_EQ(file["bet"], 3);
  EXPECT_EQ(file["adClicks"], 2);
  EXPECT_EQ(file["fromServer"], (Json{{"nested", true}}));
  EXPECT_EQ(state.getData("missing"), std::nullopt);
}

TEST_F(StateManagerTest, NumberFieldsTakeNumericTextsAsAServerCopyMayHoldThem) {
  // A restore writes every field of the server's copy as it comes; numbers may come as texts.
  StateManager state = open();
  const std::pair<const char*, Json> restored[] = {
      {"spinNumber", "12"}, {"bonusTime", "1710111600"}, {"doubleTime", 1710100900.0}, {"adClicks", " 4 "}};
  for (const auto& [key, value] : restored) state.setData(key, value);
  EXPECT_EQ(state.get(gameKeys::spinNumber), 12);
  EXPECT_EQ(state.get(gameKeys::bonusTime), 1710111600);
  EXPECT_EQ(state.get(gameKeys::doubleTime), 1710100900);
  EXPECT_EQ(state.get(gameKeys::adClicks), 4);
  const Json file = run.file("gameData.json");
  // Compares with a number, which a JSON text would not equal: the field is converted when it is
  // set, not merely when it is read.
  EXPECT_EQ(file["spinNumber"], 12);
  EXPECT_EQ(file["bonusTime"], 1710111600);
  // Texts that are no number are still refused and change nothing.
  for (const Json& bad : {Json("twelve"), Json(""), Json("12 spins"), Json(true)}) {
    // The whole text must be a number, so "12 spins" is not read as 12, and true does not count as
    // 1. The earlier value stays instead of the default coming back.
    state.setData("spinNumber", bad);
    EXPECT_EQ(state.get(gameKeys::spinNumber), 12) << bad.dump();
  }
  // The same holds for a stored file.
  run.files.files["gameData.json"] = R"({"credits": "1500", "timesPlayed": "7", "bet": "three"})";
  // On load there is no earlier value to fall back on, so the text "three" leaves bet at its
  // default of 1, while "1500" and "7" are read as numbers.
  StateManager loaded = open();
  EXPECT_EQ(loaded.credits(), 1500);
  EXPECT_EQ(loaded.get(gameKeys::timesPlayed), 7);
  EXPECT_EQ(loaded.get(gameKeys::bet), 1);
}

// The comparison is exact: a name one character short and one with a small first letter both leave
// the panel closed.
TEST_F(StateManagerTest, DebugUserNameOpensTheDebugPanel) {
  StateManager state = open();
  state.setData("username", "Hkmkyz6251");
  state.set(gameKeys::username, std::string("hkmkyz62512"));
  EXPECT_EQ(run.debuggerShows, 0);
  state.setData("username", "Hkmkyz62512");
  EXPECT_EQ(run.debuggerShows, 1);
  EXPECT_EQ(run.file("gameData.json")["username"], "Hkmkyz62512");
  // Only a value that is the debug name opens it: a refused value sets nothing (and
  // still saves), even while the stored name is the debug name.
  const int writes = run.files.writes;
  state.setData("username", 62512);
  state.setData("username", Json());
  EXPECT_EQ(run.debuggerShows, 1);
  EXPECT_EQ(run.files.writes, writes + 2);
  // Setting the same name again opens the panel again, so it is the act of setting that counts,
  // not a change of the stored name.
  state.setData("username", "Hkmkyz62512");
  EXPECT_EQ(run.debuggerShows, 2);
}

// nlohmann's dump() throws on invalid UTF-8 by default. If a save let that through, one cut name
// would stop this change and later ones from reaching the file. The save writes U+FFFD in place of
// the broken byte instead.
TEST_F(StateManagerTest, TextCutInsideACharacterIsStillSaved) {
  // The profile cuts a typed name at 15 bytes, which can split a two-byte letter.
  const std::string cut = std::string(10, 'A') + "\xC3\xA9\xC3\xA9\xC3";  // 15 bytes
  StateManager state = open();
  EXPECT_NO_THROW(state.set(gameKeys::username, cut));
  EXPECT_NO_THROW(state.setData("fromServer", Json(std::string("\xFF"))));
  // Here the broken text goes to the printed message and not into the record, so the printing path
  // has to cope with it as well.
  EXPECT_NO_THROW(state.setData("spinNumber", Json(std::string("\xFF"))));  // refused, and printed
  const Json file = run.file("gameData.json");
  EXPECT_EQ(file["username"], std::string(10, 'A') + "\xC3\xA9\xC3\xA9\xEF\xBF\xBD");  // U+FFFD for the cut byte
  EXPECT_EQ(file["fromServer"], "\xEF\xBF\xBD");
  // Later changes keep reaching the file.
  state.addCredits(5);
  EXPECT_EQ(run.file("gameData.json")["credits"], 1005);
}

// An empty key is treated as a mistake of the caller: the result is the same nullopt as for a
// missing key, but an "Error" event goes out as well.
TEST_F(StateManagerTest, GetDataWithoutKeyReportsAnError) {
  StateManager state = open();
  EXPECT_EQ(state.getData(""), std::nullopt);
  ASSERT_EQ(run.events.size(), 1u);
  EXPECT_EQ(run.events[0].first, "Error");
  EXPECT_EQ(run.events[0].second.count("error"), 1u);
}

TEST_F(StateManagerTest, AutomaticPlayerWritesNothingUntilSwitchedOff) {
  StateManager state = open();
  // Must be a copy: a reference into the map would follow later writes, and the comparison below
  // would pass whatever happened.
  const std::string before = run.files.files.at("gameData.json");
  run.fakePlayer = true;
  state.addCredits(-1);
  state.set(gameKeys::spinNumber, std::int64_t{9});
  EXPECT_EQ(run.files.files.at("gameData.json"), before);
  run.fakePlayer = false;
  // One real save is enough to catch up. It writes the whole record, so the credits of 999 and the
  // spinNumber of 9 changed under the automatic player reach the file together with bet.
  state.set(gameKeys::bet, std::int64_t{2});
  const Json file = run.file("gameData.json");
  EXPECT_EQ(file["credits"], 999);
  EXPECT_EQ(file["spinNumber"], 9);
  EXPECT_EQ(file["bet"], 2);
}

// A failed write does not undo the change: memory goes on to 1000 + 50 + 50 = 1100 while the file
// still says 1000. As a save writes the complete record, a later change of another field brings
// the credits along.
TEST_F(StateManagerTest, FailedWriteKeepsTheRecordAndTheNextChangeWritesIt) {
  StateManager state = open();
  run.files.failWrites = true;
  state.addCredits(50);
  state.addCredits(50);
  EXPECT_EQ(state.credits(), 1100);
  EXPECT_EQ(run.file("gameData.json")["credits"], 1000);
  // Reported once while it goes on failing: the path and the error on the console, the
  // analytics event without the folder's path.
  EXPECT_EQ(run.reported, std::vector<std::string>{
                              "stateManager: could not save gameData.json: could not write /memory/gameData.json: "
                              "failing on purpose"});
  EXPECT_EQ(run.errors(), std::vector<std::string>{
                              "stateManager: could not save gameData.json: could not write <documents>/gameData.json: "
                              "failing on purpose"});
  run.files.failWrites = false;
  state.set(gameKeys::bet, std::int64_t{2});
  EXPECT_EQ(run.file("gameData.json")["credits"], 1100);
  // Failing again after a success is news again.
  run.files.failWrites = true;
  state.addCredits(1);
  // The first streak of failures gave one event and this one gives the second. The successful save
  // in between is what made the manager ready to report again.
  EXPECT_EQ(run.errors().size(), 2u);
}

// A file that cannot be used is renamed before the defaults are written, so its content is still
// there byte for byte. An empty file counts as damaged, not as a first launch.
TEST_F(StateManagerTest, UnreadableFileIsKeptAsideBeforeDefaultsAreWritten) {
  struct Case {
    const char* what;
    std::string content;
    bool readFails;
  };
  const Case cases[] = {{"not JSON", "{\"credits\": 52", false},
                        {"not a record", "[1, 2]", false},
                        {"empty", "", false},
                        {"cannot be read", R"({"credits": 77})", true}};
  for (const auto& c : cases) {
    run.files.files.clear();
    run.files.unreadable.clear();
    run.files.files["gameData.json"] = c.content;
    if (c.readFails) run.files.unreadable.insert("gameData.json");
    StateManager state = open();
    EXPECT_EQ(state.keptAside(), std::optional<std::string>("gameData.json.unreadable")) << c.what;
    EXPECT_EQ(run.files.files.at("gameData.json.unreadable"), c.content) << c.what;
    // run.file() parses the map of the in-memory folder directly, so a name marked unreadable for
    // the manager does not stop this check.
    EXPECT_EQ(run.file("gameData.json")["credits"], 1000) << c.what;
  }
  // A second bad file does not replace the first kept copy.
  run.files.files["gameData.json"] = "garbage";
  // Builds on the copy that the last case left behind, which is why the folder is not cleared
  // first.
  StateManager again = open();
  EXPECT_EQ(again.keptAside(), std::optional<std::string>("gameData.json.unreadable.2"));
  EXPECT_EQ(run.files.files.at("gameData.json.unreadable.2"), "garbage");
}

// A record whose field "x" holds lists nested so that the whole file is `depth` levels
// deep (the record itself is the first level).
std::string nestedRecord(int depth) {
  // The record is level one, so depth - 1 lists follow: nestedRecord(200) holds 199 opening and
  // 199 closing brackets.
  return R"({"credits":5000,"x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

// The cases fix a range, not the exact limits: 200 levels and 3 MiB must load, 1000 levels and 5
// MiB must not. The file's 5000 credits differ from the default 1000, so the balance alone tells
// whether the file was loaded.
TEST_F(StateManagerTest, FileTooDeepOrTooLargeIsKeptAsideAndNotLoaded) {
  struct Case {
    const char* what;
    std::string content;
    bool loads;
  };
  const Case cases[] = {
      {"200 levels", nestedRecord(200), true},
      {"1000 levels", nestedRecord(1000), false},
      // Deep enough to overflow the stack of any recursive copy of the parsed value.
      {"200000 levels", nestedRecord(200000), false},
      {"3 MiB", R"({"credits":5000,"pad":")" + std::string(3 << 20, 'x') + "\"}", true},
      {"5 MiB", R"({"credits":5000,"pad":")" + std::string(5 << 20, 'x') + "\"}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run.files.files.clear();
    run.files.files["gameData.json"] = c.content;
    StateManager state = open();
    EXPECT_EQ(state.credits(), c.loads ? 5000 : 1000);
    if (c.loads) {
      EXPECT_FALSE(state.keptAside());
    } else {
      EXPECT_EQ(state.keptAside(), std::optional<std::string>("gameData.json.unreadable"));
      EXPECT_EQ(run.files.files["gameData.json.unreadable"], c.content);
      EXPECT_EQ(run.file("gameData.json")["credits"], 1000);
    }
  }
}

// These files are valid JSON with one field that does not fit. The other fields still load, shown
// by the username, but the next save would wipe out the odd value, so the untouched text is first
// stored as ".original". The name ".unreadable" is for files from which nothing could be loaded.
TEST_F(StateManagerTest, LoadThatResetsOrDropsAFieldKeepsTheOriginalFileAside) {
  const char* const reset[] = {
      R"({"credits": "lots", "username": "Ann"})",
      R"({"credits": true, "username": "Ann"})",
      R"({"soundOn": "off", "username": "Ann"})",
      R"({"bet": 2.5, "username": "Ann"})",
      R"({"scores": {"daily": {"69": "many"}}, "username": "Ann"})",
      R"({"scores": [1, 2], "username": "Ann"})",
  };
  for (const char* content : reset) {
    SCOPED_TRACE(content);
    run.files.files.clear();
    run.reported.clear();
    run.files.files["gameData.json"] = content;
    StateManager state = open();
    EXPECT_EQ(state.get(gameKeys::username), "Ann");
    EXPECT_EQ(run.files.files.at("gameData.json.original"), content);
    EXPECT_EQ(run.file("gameData.json")["username"], "Ann");
    EXPECT_EQ(state.keptAside(), std::optional<std::string>("gameData.json.original"));
    ASSERT_EQ(run.reported.size(), 1u);
    EXPECT_NE(run.reported[0].find("kept as gameData.json.original"), std::string::npos) << run.reported[0];
  }
  // A number written as a text is read, not reset: nothing to keep.
  run.files.files.clear();
  // Whole-number fields accept 2.0 as 2, while the 2.5 above counts as a reset because it cannot
  // be held without loss.
  run.files.files["gameData.json"] = R"({"credits": "1200", "bet": 2.0, "username": "Ann"})";
  StateManager state = open();
  EXPECT_EQ(state.credits(), 1200);
  EXPECT_EQ(state.get(gameKeys::bet), 2);
  EXPECT_FALSE(state.keptAside());
  EXPECT_EQ(run.files.files.size(), 1u);
}

// A double ends near 1.8e308, so 1e308 + 1e308 becomes infinity. JSON has no such number and
// nlohmann writes null for it, which would lose the balance at the next load. The sum is checked,
// not just the amount: the second 1e308 is finite by itself.
TEST_F(StateManagerTest, ChangeThatWouldMakeTheBalanceNonFiniteIsRefused) {
  StateManager state = open();
  state.addCredits(1e308);
  const double big = state.credits();
  state.setData("credits", 1e308);  // the sum would be infinity
  state.setData("credits", -std::numeric_limits<double>::infinity());
  state.setData("restoreCredits", std::numeric_limits<double>::infinity());
  state.setData("restoreCredits", std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(state.credits(), big);
  // The refused amounts must stay out of the period totals too; otherwise these would no longer
  // agree with the balance.
  EXPECT_EQ(state.getTable().scores->daily.at("69"), 1e308);
  EXPECT_EQ(run.errors().size(), 4u);  // each refusal is reported
  EXPECT_EQ(run.reported.size(), 4u);
  const Json file = run.file("gameData.json");
  ASSERT_TRUE(file["credits"].is_number()) << file.dump();
  EXPECT_EQ(file["credits"].get<double>(), big);
  EXPECT_EQ(open().credits(), big);
}

// The limits of loading also hold when a value is set. If such a value were saved, the next launch
// would put the whole file aside and start from defaults, losing the credits and every other field
// because of one key.
TEST_F(StateManagerTest, ValueThatWouldMakeTheFileUnloadableIsRefused) {
  StateManager state = open();
  Json deep = Json::array();
  // Wraps an empty list 300 times, which makes 301 levels before the record's own level is
  // counted.
  for (int i = 0; i < 300; ++i) deep = Json::array({std::move(deep)});
  const std::pair<const char*, Json> refused[] = {{"huge", std::string(5 << 20, 'x')}, {"deep", deep}};
  state.setData("kept", "small");
  for (const auto& [key, value] : refused) {
    SCOPED_TRACE(key);
    state.setData(key, value);
    EXPECT_EQ(state.getData(key), std::nullopt);
  }
  state.addCredits(7);  // the rest of the record still saves
  EXPECT_EQ(run.errors().size(), 2u);
  EXPECT_EQ(open().getData("kept"), Json("small"));
  EXPECT_EQ(open().credits(), 1007);
}

// The first copy has no number and the second ends in ".2". With copies up to ".100" taken, the
// next free name is ".101", and the older copies stay as they were.
TEST_F(StateManagerTest, KeepsAsideWhateverNumberOfCopiesIsAlreadyThere) {
  run.files.files["gameData.json.unreadable"] = "copy 1";
  for (int n = 2; n <= 100; ++n) run.files.files["gameData.json.unreadable." + std::to_string(n)] = "copy";
  run.files.files["gameData.json"] = "{damaged";
  StateManager state = open();
  EXPECT_EQ(state.keptAside(), std::optional<std::string>("gameData.json.unreadable.101"));
  EXPECT_EQ(run.files.files.at("gameData.json.unreadable.101"), "{damaged");
  EXPECT_EQ(run.files.files.at("gameData.json.unreadable"), "copy 1");
  EXPECT_EQ(run.file("gameData.json")["credits"], 1000);
}

TEST_F(StateManagerTest, FileThatCouldNotBeKeptAsideIsNeverWrittenOver) {
  testing::NoRenameFiles files;
  files.files["gameData.json"] = "{torn";
  // Passes its own folder in place of run.files. The manager works through a pointer to it, so
  // files is declared first and outlives state.
  StateManager state(run.context(&files), run.configs);
  state.addCredits(5);
  state.set(gameKeys::bet, std::int64_t{2});
  EXPECT_EQ(files.files.at("gameData.json"), "{torn");
  EXPECT_EQ(files.files.size(), 1u);
  // Opening and both changes ran into the same failing rename, yet the changes counted in memory:
  // 1000 + 5 = 1005.
  EXPECT_EQ(state.credits(), 1005);  // the game goes on, on the defaults in memory
  // Said once, not at every save: on the console and as the analytics "Error".
  ASSERT_EQ(run.errors().size(), 1u);
  EXPECT_NE(run.errors()[0].find("gameData.json is not JSON and could not be kept aside"), std::string::npos)
      << run.errors()[0];
  EXPECT_EQ(run.reported.size(), 1u);

  // Each save tries again; the first that can move the file aside writes the record.
  files.renameWorks = true;
  // This save moves the file and then writes the record as it stands in memory, so it also carries
  // what the blocked saves left out: 1005 + 5 = 1010 credits and a bet of 2.
  state.addCredits(5);
  EXPECT_EQ(files.files.at("gameData.json.unreadable"), "{torn");
  EXPECT_EQ(run.reported.back(), "stateManager: gameData.json is not JSON; kept as gameData.json.unreadable");
  const Json written = Json::parse(files.files.at("gameData.json"));
  EXPECT_EQ(written["credits"], 1010);
  EXPECT_EQ(written["bet"], 2);
}

}  // namespace
}  // namespace dn7::game

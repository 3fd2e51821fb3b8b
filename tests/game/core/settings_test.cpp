/*
 * Checks how settings are loaded and then turned into game configs. The loaders take JSON files in
 * order, let a later file override an earlier one key by key, and return the merged settings
 * together with a list of one-line problems instead of failing. The shipped file is tested through
 * its real path, and the merge and error rules through texts given inline or files in a temporary
 * folder. The second half feeds such loads into makeGameConfigs and checks that good overrides
 * arrive, that bad ones leave the shipped value in place, and that the two can mix in one record.
 */
#include "game/core/settings.h"

#include <gtest/gtest.h>

#include <functional>

#include "faulty_file_ops.h"
#include "game/core/game_configs.h"

namespace dn7::game {
namespace {

// Pins the contents of the real shipped file, so a change to one of these deployment values has to
// be made here too. Values that are long or may vary are checked by form rather than by text.
TEST(Settings, ShippedFileHoldsEveryDeploymentValue) {
  const SettingsLoad load = loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt);
  // The streamed message is evaluated only when the expectation fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(load.problems.empty()) << load.problems.front();
  const Settings& s = load.settings;
  EXPECT_EQ(s.displayName, "Diamond Nudge 7!");
  EXPECT_EQ(s.debugUserName, "Hkmkyz62512");
  EXPECT_EQ(s.disabledAdNetworks, (std::vector<std::string>{"chartboost", "startapp", "mytarget", "tapjoy"}));
  EXPECT_FALSE(s.developmentSimulator);
  EXPECT_EQ(s.renderer, "auto");
  EXPECT_EQ(s.iosAdAppKey, "");
  // The length and the character set are both checked: capital letters fail, and so does an empty
  // text, because its size is not n.
  auto isHex = [](const std::string& t, std::size_t n) {
    return t.size() == n && t.find_first_not_of("0123456789abcdef") == std::string::npos;
  };
  EXPECT_TRUE(isHex(s.countlyID, 40)) << s.countlyID;
  EXPECT_TRUE(isHex(s.analyticsFallbackAppKey, 40));
  EXPECT_TRUE(isHex(s.androidAdAppKey, 48));
  // Needed beside the digit check below: in an empty text find_first_not_of finds nothing and
  // returns npos, so an empty id would pass as all digits.
  EXPECT_FALSE(s.iosID.empty());
  EXPECT_EQ(s.iosID.find_first_not_of("0123456789"), std::string::npos);
  for (const std::string* url : {&s.gameServerBaseUrl, &s.analyticsServerBaseUrl, &s.avatarImageHost,
                                 &s.privacyPageBaseUrl}) {
    EXPECT_EQ(url->rfind("https://", 0), 0u) << *url;
    EXPECT_NE(url->back(), '/') << *url;
  }
  EXPECT_FALSE(s.supportCloseScheme.empty());
  EXPECT_TRUE(s.houseAds.is_object());  // its fields are the house-ads service's to check
  // The faces the game has always drawn its fonts with.
  const platform::FontAliases fonts(s.fontAliases);
  // Pairs a font name used by the game with the family and weight it must resolve to. Different
  // names may share a face: both spellings of rounded Arial give bold Quicksand.
  const struct {
    const char* name;
    const char* family;
    bool bold;
  } faces[] = {{"DS-Digital", "DSEG7 Classic", false}, {"BebasNeue", "Bebas Neue", false},
               {"Arial", "Liberation Sans", false},    {"Arial-Rounded", "Quicksand", true},
               {"Arial Rounded MT Bold", "Quicksand", true}, {"ChunkFive Ex", "Roboto Slab", true},
               {"Star Jedi", "Jura", true},            {"native.systemFontBold", "DejaVu Sans", true}};
  for (const auto& f : faces) {
    // Starts false and is reset for each name, so the check passes only when faceFor itself
    // reports the name as known; a face that merely happens to match is not enough.
    bool known = false;
    const platform::FontFace face = fonts.faceFor(f.name, &known);
    EXPECT_TRUE(known) << f.name;
    EXPECT_EQ(face.family, f.family) << f.name;
    EXPECT_EQ(face.bold, f.bold) << f.name;
  }
}

TEST(Settings, UserFileOverridesSingleKeys) {
  // Files are listed from lowest to highest priority. The three keys in user.json replace those of
  // settings.json, while debugUserName, which it leaves out, must come through from the first
  // file.
  const SettingsLoad load = loadSettings({
      {"settings.json", R"({"gameServerBaseUrl": "https://a", "debugUserName": "Hkmkyz62512",
                           "developmentSimulator": false, "renderer": "auto"})"},
      {"user.json", R"({"gameServerBaseUrl": "http://127.0.0.1:9000", "developmentSimulator": true,
                       "renderer": "software"})", false},
  });
  EXPECT_TRUE(load.problems.empty());
  EXPECT_EQ(load.settings.renderer, "software");
  EXPECT_EQ(load.settings.gameServerBaseUrl, "http://127.0.0.1:9000");
  EXPECT_TRUE(load.settings.developmentSimulator);
  EXPECT_EQ(load.settings.debugUserName, "Hkmkyz62512");
}

TEST(Settings, ProblemsAreOneLineNamingTheFileAndKey) {
  struct Case {
    const char* what;
    // The text of user.json; nullopt stands for a file that could not be read.
    std::optional<std::string> userText;
    // Decides whether a nullopt text counts as a problem: a required file gives a "cannot be read"
    // line, an optional one is passed over in silence.
    bool userRequired;
    std::vector<std::string> lines;  // pieces every problem line must hold
    std::string serverAfter;
  };
  const std::vector<Case> cases = {
      {"ill-typed key", R"({"gameServerBaseUrl": 12, "iosID": "9"})", false,
       {"user.json", "\"gameServerBaseUrl\"", "must be a text"}, "https://a"},
      {"ill-typed list", R"({"disabledAdNetworks": ["a", 1]})", false,
       {"user.json", "\"disabledAdNetworks\"", "a list of texts"}, "https://a"},
      {"ill-typed record", R"({"houseAds": [1]})", false, {"user.json", "\"houseAds\"", "a record"}, "https://a"},
      {"unknown renderer", R"({"renderer": "opengl"})", false, {"user.json", "\"renderer\"", "\"accelerated\""},
       "https://a"},
      {"unknown key (typo)", R"({"gameServerBaseURL": "https://b"})", false,
       {"user.json", "\"gameServerBaseURL\"", "unknown"}, "https://a"},
      {"not JSON", R"({"gameServerBaseUrl": "https://b",)", false, {"user.json", "not a JSON record"},
       "https://a"},
      {"not a record", R"(["https://b"])", false, {"user.json", "not a JSON record"}, "https://a"},
      {"required file missing", std::nullopt, true, {"user.json", "cannot be read"}, "https://a"},
      {"font table entry without a family", R"({"fontAliases": {"Arial": {"bold": true}}})", false,
       {"user.json", "\"fontAliases\"", "font names"}, "https://a"},
      {"font table with an unknown field", R"({"fontAliases": {"Arial": {"family": "A", "size": 3}}})", false,
       {"user.json", "\"fontAliases\""}, "https://a"},
      {"font table as a list", R"({"fontAliases": ["Arial"]})", false, {"user.json", "\"fontAliases\""},
       "https://a"},
  };
  for (const auto& c : cases) {
    const SettingsLoad load = loadSettings({
        {"settings.json", R"({"gameServerBaseUrl": "https://a"})"},
        {"user.json", c.userText, c.userRequired},
    });
    // Has to be an ASSERT because the next line indexes the list. It ends the whole test, so the
    // cases after a failing one are not run.
    ASSERT_EQ(load.problems.size(), 1u) << c.what;
    const std::string& line = load.problems[0];
    EXPECT_EQ(line.find('\n'), std::string::npos) << c.what;
    for (const auto& piece : c.lines) EXPECT_NE(line.find(piece), std::string::npos) << c.what << ": " << line;
    EXPECT_EQ(load.settings.gameServerBaseUrl, c.serverAfter) << c.what;
  }
  // An optional user file that is absent is no problem.
  EXPECT_TRUE(loadSettings({{"settings.json", "{}"}, {"user.json", std::nullopt, false}}).problems.empty());
}

TEST(Settings, UnreadableShippedFileLeavesEmptyDefaults) {
  // With no user file given, the missing shipped file is the sole source of problems, and its full
  // path must appear in the line.
  const SettingsLoad load = loadSettingsFiles("/nonexistent/settings.json", std::nullopt);
  ASSERT_EQ(load.problems.size(), 1u);
  EXPECT_NE(load.problems[0].find("/nonexistent/settings.json"), std::string::npos);
  // No deployment value is built into the code.
  EXPECT_EQ(load.settings.debugUserName, "");
  EXPECT_EQ(load.settings.gameServerBaseUrl, "");
}

TEST(Settings, RunSettingsTakeTheDataFolderFileOrTheOption) {
  // The steps below share this folder and depend on their order: the first load must run while it
  // is still empty, since its result is the baseline for the shipped server address later on.
  platform::testing::TempFolder data;
  // No user file: the shipped values, no problem.
  SettingsLoad plain = loadRunSettings(DN7_SHIPPED_SETTINGS, data.path(), std::nullopt);
  EXPECT_TRUE(plain.problems.empty());
  EXPECT_EQ(plain.settings.debugUserName, "Hkmkyz62512");

  // A file called settings.json in the data folder is picked up without being named in the option.
  // It overrides the server address, and the display name still comes from the shipped file.
  data.writeFile("settings.json", R"({"gameServerBaseUrl": "http://127.0.0.1:8123"})");
  SettingsLoad user = loadRunSettings(DN7_SHIPPED_SETTINGS, data.path(), std::nullopt);
  EXPECT_TRUE(user.problems.empty());
  EXPECT_EQ(user.settings.gameServerBaseUrl, "http://127.0.0.1:8123");
  EXPECT_EQ(user.settings.displayName, "Diamond Nudge 7!");

  data.writeFile("other.json", R"({"developmentSimulator": "yes"})");
  SettingsLoad option = loadRunSettings(DN7_SHIPPED_SETTINGS, data.path(), data.path() + "/other.json");
  ASSERT_EQ(option.problems.size(), 1u);
  EXPECT_NE(option.problems[0].find(data.path() + "/other.json"), std::string::npos);
  EXPECT_NE(option.problems[0].find("\"developmentSimulator\""), std::string::npos);
  EXPECT_EQ(option.settings.gameServerBaseUrl, plain.settings.gameServerBaseUrl);  // the data folder file is not read

  // A file named by the option is required, so its absence is a problem, whereas the first load
  // above found no settings.json in the data folder and reported none.
  SettingsLoad missing = loadRunSettings(DN7_SHIPPED_SETTINGS, data.path(), data.path() + "/nope.json");
  ASSERT_EQ(missing.problems.size(), 1u);
  EXPECT_NE(missing.problems[0].find("nope.json"), std::string::npos);
}

// Covers both sources of a config: values copied from Settings, and shipped game values that are
// present although the Settings here say nothing about them.
TEST(GameConfigs, CarriesShippedValuesAndTheSettingsKeys) {
  Settings s;
  s.countlyID = "c";
  s.iosID = "42";
  s.androidAdAppKey = "k";
  const GameConfigs c = makeGameConfigs(s);
  EXPECT_EQ(c.countlyID, "c");
  EXPECT_EQ(c.iosID, "42");
  EXPECT_EQ(c.adCodes.android.mediator.appKey, "k");
  // Only the Android key was set, so an empty iOS key shows that the two platforms are not mixed
  // up.
  EXPECT_EQ(c.adCodes.ios.mediator.appKey, "");
  EXPECT_EQ(c.betAmounts, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(c.startingCredits, 1000);
  EXPECT_EQ(c.leaderboardButtons, (std::vector<std::string>{"All Time"}));
  // Centre-relative values.
  EXPECT_EQ(c.adPopup.adPopupY, 350);
  EXPECT_EQ(c.matchScene.backgroundY, 370);
  EXPECT_EQ(c.wheelScene.prizeWonY, 450);
  EXPECT_EQ(c.wheelScene.buttonY, 407);
  EXPECT_EQ(c.wheelScene.labelY, 410);
  EXPECT_EQ(c.giftScene.boxX, 75);
  EXPECT_EQ(c.giftScene.giftX, 95);
  EXPECT_EQ(c.tosScene.backgroundY, 370);
  EXPECT_EQ(c.tosScene.tosGroupY, 420);
  EXPECT_EQ(c.menu.backgroundY, 350);
  std::vector<std::string> labels;
  // Compares prizes through label(), which writes free spins as "3fs" and credits as plain digits,
  // so one list of texts covers both kinds in order.
  for (const auto& p : c.matchScene.prizes) labels.push_back(p.label());
  EXPECT_EQ(labels, (std::vector<std::string>{"3fs", "5fs", "1000", "2000", "5000", "10000"}));
  EXPECT_EQ(c.wheelScene.prizes, (std::vector<std::int64_t>{180, 45, 225, 72, 135, 300, 90}));
}

TEST(GameConfigs, PayoutTimeIsTheFirstEntryStrictlyBelowTheWin) {
  const GameConfigs c = makeGameConfigs({});
  // Probes both sides of each boundary: 201 gives 1750 but 200 gives 1250, because a win equal to
  // an entry does not reach it. The times do not simply grow with the win: 1 and 0 get 500, more
  // than the 250 for a win of 2.
  const std::pair<double, double> cases[] = {{201, 1750}, {200, 1250}, {51, 1250}, {50, 750},
                                             {21, 750},   {20, 250},   {2, 250},   {1, 500}, {0, 500}};
  for (auto [win, ms] : cases) EXPECT_EQ(c.payoutTimeFor(win), ms) << win;
}


TEST(GameConfigs, ADeployerOverridesTheBonusGamesEntries) {
  // Three layers, where the last two both touch wheelScene. Records are merged at depth, so the
  // later scale of 0.9 must not wipe out the prizes and labelFontSize set by user.json.
  const SettingsLoad load = loadSettings({
      {"settings.json", R"({"gameServerBaseUrl": "https://a"})"},
      {"user.json", R"({"gameConfigs": {
          "matchScene": {"prizes": ["10fs", 250, 500], "scale": 0.8, "headText": {"size": 28, "color": [1, 0.5, 0]},
                         "endMatchLocations": {"winTextX": 200}},
          "wheelScene": {"prizes": [1, 2, 3, 4, 5, 6, 7], "labelFontSize": 26},
          "gambleScene": {"buttonLocations": {"y": 500}, "deckLocation": {"scale": 0.8}}}})", false},
      {"later.json", R"({"gameConfigs": {"wheelScene": {"scale": 0.9}}})", false},
  });
  EXPECT_TRUE(load.problems.empty()) << load.problems.front();
  const GameConfigs c = makeGameConfigs(load.settings);
  std::vector<std::string> labels;
  for (const auto& p : c.matchScene.prizes) labels.push_back(p.label());
  // A list is replaced as a whole, not merged: three prizes given means three prizes left, not the
  // six shipped ones with the first three changed. Texts and plain numbers may be mixed in it.
  EXPECT_EQ(labels, (std::vector<std::string>{"10fs", "250", "500"}));
  EXPECT_EQ(c.matchScene.scale, 0.8);
  EXPECT_EQ(c.matchScene.backgroundScale, 1) << "keys not given keep their shipped values";
  EXPECT_EQ(c.matchScene.headText.size, 28);
  // The override gave headText a size and a colour but no y, so 60 shows that nested records also
  // keep their shipped fields.
  EXPECT_EQ(c.matchScene.headText.y, 60);
  EXPECT_EQ(c.matchScene.headText.color.g, 0.5);
  EXPECT_EQ(c.matchScene.endMatchLocations.winTextX, 200);
  EXPECT_EQ(c.matchScene.endMatchLocations.winTextY, 255);
  EXPECT_EQ(c.wheelScene.prizes, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(c.wheelScene.labelFontSize, 26) << "a later file adds to an earlier one's record";
  EXPECT_EQ(c.wheelScene.scale, 0.9);
  EXPECT_EQ(c.gambleScene.buttonLocations.y, 500);
  EXPECT_EQ(c.gambleScene.buttonLocations.redX, 61);
  EXPECT_EQ(c.gambleScene.deckLocation.scale, 0.8);
  EXPECT_EQ(c.gambleScene.deckLocation.x, -125);
}

TEST(GameConfigs, ABadEntryKeepsItsShippedValueWithOneLine) {
  // The baseline built from empty settings. The lambdas below capture it by reference, so it must
  // outlive the case table.
  const GameConfigs shipped = makeGameConfigs({});
  struct Case {
    const char* what;
    const char* record;           // the "gameConfigs" value
    std::vector<std::string> in;  // pieces of the one line
    // Runs on the finished configs and returns true when the entry the case tried to spoil still
    // has its shipped value.
    std::function<bool(const GameConfigs&)> shippedKept;
  };
  const auto prizes = [&](const GameConfigs& c) {
    // Comparing sizes first keeps the indexing below within both lists.
    if (c.matchScene.prizes.size() != shipped.matchScene.prizes.size()) return false;
    for (std::size_t i = 0; i < c.matchScene.prizes.size(); ++i)
      if (c.matchScene.prizes[i].label() != shipped.matchScene.prizes[i].label()) return false;
    return true;
  };
  // Besides wrong types, the table covers values of the right type that are out of range: a zero
  // scale, a colour part of 2, a negative prize, six wheel prizes where seven are needed. "menu"
  // is reported as an unknown key although GameConfigs has a menu, because that part takes no
  // overrides.
  const std::vector<Case> cases = {
      {"unknown prize text", R"({"matchScene": {"prizes": ["3fs", "7x", 1000]}})",
       {"matchScene.prizes", "\"7x\"", "shipped prizes"}, prizes},
      {"free spins without digits", R"({"matchScene": {"prizes": ["fs"]}})", {"\"fs\""}, prizes},
      {"a fractional prize", R"({"matchScene": {"prizes": [1000.5]}})", {"1000.5"}, prizes},
      {"a negative prize", R"({"matchScene": {"prizes": [-5]}})", {"-5"}, prizes},
      {"no prizes", R"({"matchScene": {"prizes": []}})", {"matchScene.prizes", "a list of prizes"}, prizes},
      {"a text for a number", R"({"matchScene": {"scale": "big"}})", {"matchScene.scale", "positive number", "0.9"},
       [](const GameConfigs& c) { return c.matchScene.scale == 0.9; }},
      {"a zero scale", R"({"matchScene": {"collectScale": 0}})", {"matchScene.collectScale", "positive"},
       [](const GameConfigs& c) { return c.matchScene.collectScale == 1; }},
      {"a missing (null) value", R"({"matchScene": {"boxX": null}})", {"matchScene.boxX", "null"},
       [](const GameConfigs& c) { return c.matchScene.boxX == 60; }},
      {"a colour out of range", R"({"matchScene": {"headText": {"color": [1, 2, 0]}}})", {"matchScene.headText.color"},
       [](const GameConfigs& c) { return c.matchScene.headText.color.g == 1; }},
      {"a nested record of the wrong type", R"({"matchScene": {"endMatchLocations": 4}})",
       {"matchScene.endMatchLocations", "a record"},
       [](const GameConfigs& c) { return c.matchScene.endMatchLocations.prizeBoxY == 170; }},
      {"six wheel prizes", R"({"wheelScene": {"prizes": [1, 2, 3, 4, 5, 6]}})", {"wheelScene.prizes", "seven"},
       [&](const GameConfigs& c) { return c.wheelScene.prizes == shipped.wheelScene.prizes; }},
      {"a text among the wheel prizes", R"({"wheelScene": {"prizes": [1, 2, 3, 4, 5, 6, "7"]}})",
       {"wheelScene.prizes"}, [&](const GameConfigs& c) { return c.wheelScene.prizes == shipped.wheelScene.prizes; }},
      {"an unknown key", R"({"wheelScene": {"colour": 1}})", {"unknown key", "wheelScene.colour"},
       [](const GameConfigs& c) { return c.wheelScene.scale == 1; }},
      {"a game that has no overrides", R"({"menu": {"scale": 2}})", {"unknown key", "\"menu\""},
       [](const GameConfigs& c) { return c.menu.scale == 1; }},
      {"a list for the gamble record", R"({"gambleScene": [1]})", {"gambleScene", "a record"},
       [](const GameConfigs& c) { return c.gambleScene.buttonLocations.y == 512; }},
      {"gameConfigs not a record", R"([1, 2])", {"\"gameConfigs\"", "must be a record"},
       [](const GameConfigs& c) { return c.matchScene.scale == 0.9; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The record is pasted in as text, so it can be any JSON value, including the list [1, 2] of
    // the last case. No settings.json is needed, as only the game configs are examined.
    const SettingsLoad load = loadSettings({{"user.json", std::string(R"({"gameConfigs": )") + c.record + "}", false}});
    // The message is built only on failure, when the size is 0 or at least 2, so problems[1]
    // exists whenever it is read; it shows the first unexpected line.
    ASSERT_EQ(load.problems.size(), 1u) << (load.problems.empty() ? "" : load.problems[1]);
    EXPECT_NE(load.problems[0].find("user.json"), std::string::npos) << load.problems[0];
    for (const std::string& piece : c.in) EXPECT_NE(load.problems[0].find(piece), std::string::npos) << load.problems[0];
    // Goes on to build the configs, because reporting a bad entry is not enough: it must also have
    // no effect on the game.
    EXPECT_TRUE(c.shippedKept(makeGameConfigs(load.settings)));
  }
}

TEST(GameConfigs, OneBadEntryLeavesTheGoodOnesOfTheSameRecord) {
  // Two bad entries around a good one: scale and prizes give one line each, and boxX between them
  // must still be taken.
  const SettingsLoad load = loadSettings(
      {{"user.json", R"({"gameConfigs": {"matchScene": {"scale": "x", "boxX": 70, "prizes": ["2fs", "huge"]}}})", false}});
  EXPECT_EQ(load.problems.size(), 2u);
  const GameConfigs c = makeGameConfigs(load.settings);
  EXPECT_EQ(c.matchScene.boxX, 70);
  EXPECT_EQ(c.matchScene.scale, 0.9);
  // "2fs" is a valid prize, but "huge" spoils the whole list, so the result is the six shipped
  // prizes and not a list of one.
  EXPECT_EQ(c.matchScene.prizes.size(), 6u);
}

}  // namespace
}  // namespace dn7::game

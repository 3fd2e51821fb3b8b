/*
 * Runs Game on a headless app with in-memory files, a settable clock and listeners that record
 * debugger and analytics messages. Tests build a Game from the shipped settings, act on its
 * stores, printing, random source, sound or keys, and read the outcome from the saved JSON, the
 * captured lines and the recorded messages. Building a Game already loads and saves both stores
 * and draws from the seeded generator, so whatever should affect loading has to be set before it.
 * Games built one after another on the same app share its files, which is how a later run is
 * played.
 */
#include "game/core/game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "game/core/analytics_listener.h"
#include "game/core/channels.h"
#include "platform/files/memory_files.h"
#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

using Json = nlohmann::ordered_json;

Settings testSettings() {
  Settings s = loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings;
  return s;
}

class GameTest : public ::testing::Test {
 protected:
  platform::MemoryFiles files;
  // The app is given a pointer to files, so files is declared first: it exists when the lambda
  // runs and outlives the app.
  platform::headless::HeadlessApp app{[this] {
    platform::headless::HeadlessOptions o;
    o.files = &files;
    o.wallClock = 1710100800;  // 2024-03-10 12:00 in the game zone
    return o;
  }()};
  std::vector<std::string> debuggerIntents;
  std::vector<channels::countly::RecordEventParams> recorded;

  void SetUp() override {
    channels::listen<channels::Debugger>(app.runtime().dispatcher(),
                                         [this](const channels::Message<channels::Debugger>& m) -> std::any {
                                           debuggerIntents.emplace_back(channels::intentOf<channels::Debugger>(m));
                                           return {};
                                         });
    channels::listen<channels::CountlyListener>(
        app.runtime().dispatcher(), [this](const channels::Message<channels::CountlyListener>& m) -> std::any {
          if (auto* r = std::get_if<channels::countly::RecordEvent>(&m)) recorded.push_back(r->params);
          return {};
        });
  }
  // Parses the stored text anew on each call, so it shows the last save and not the state in
  // memory; a name never written makes at() throw.
  Json file(const std::string& name) { return Json::parse(files.files.at(name)); }
};

TEST_F(GameTest, BuildsConfigurationAndLoadsBothStoresAtOnce) {
  Game game(app.runtime(), testSettings(), {.seed = 7});
  EXPECT_EQ(game.gameConfigs.countlyID, game.settings.countlyID);
  EXPECT_EQ(game.fonts[0], "ChunkFive Ex");
  EXPECT_EQ(game.fonts[3], "Arial");
  EXPECT_FALSE(game.isDebug);
  EXPECT_FALSE(game.isExiting);
  EXPECT_FALSE(game.isSimulator);
  EXPECT_EQ(file("gameData.json")["credits"], 1000);
  EXPECT_EQ(file("deviceData.json")["adGiftOwed"], false);
  const std::string name = game.stateManager.get(gameKeys::username);
  const long number = std::stol(name.substr(6));
  EXPECT_EQ(name.substr(0, 6), "Player");
  EXPECT_GE(number, 50000);
  EXPECT_LE(number, 1000000);
}

TEST_F(GameTest, StoresUseTheRuntimeClockSessionVariablesAndChannels) {
  Game game(app.runtime(), testSettings(), {.seed = 7});
  AnalyticsListener analytics(app.runtime().dispatcher());

  app.setWallClock(1710100800 + 86400);  // the next game-zone day
  game.stateManager.addCredits(5);
  // 31 + 29 + 10 = 70 days of 2024 come before March 11, and the daily scores count days from
  // zero, so the new day's key is 70.
  EXPECT_EQ(game.stateManager.getTable().scores->daily.count("70"), 1u);

  session::set(app.runtime().scenes(), session::fakePlayerActive, true);
  game.stateManager.addCredits(5);
  // With the automatic player active the credits reach 1010 in memory while the file stays at
  // 1005. The next save after it ends, caused here by setting the bet, writes the full 1010.
  EXPECT_EQ(file("gameData.json")["credits"], 1005);
  session::set(app.runtime().scenes(), session::fakePlayerActive, false);
  game.stateManager.set(gameKeys::bet, std::int64_t{2});
  EXPECT_EQ(file("gameData.json")["credits"], 1010);

  game.stateManager.setData("username", "Hkmkyz62512");
  EXPECT_EQ(debuggerIntents, std::vector<std::string>{"show"});

  game.deviceStateManager.getData("missingKey");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].key, "Error");
  EXPECT_EQ(recorded[0].segmentation->at("error"), "State Manager missingKey is nil");
}

TEST_F(GameTest, ConsoleIsSilentOutsideDebugAndSimulator) {
  std::vector<std::string> lines;
  Game game(app.runtime(), testSettings(), {.seed = 7});
  game.printCapture = [&](const std::string& l) { lines.push_back(l); };
  game.print("quiet");
  game.isDebug = true;
  game.print("loud");
  EXPECT_EQ(lines, std::vector<std::string>{"loud"});

  Settings simulator = testSettings();
  simulator.developmentSimulator = true;
  platform::MemoryFiles otherFiles;
  platform::headless::HeadlessOptions o;
  o.files = &otherFiles;
  platform::headless::HeadlessApp other(o);
  Game inSimulator(other.runtime(), simulator, {.seed = 7});
  inSimulator.printCapture = [&](const std::string& l) { lines.push_back(l); };
  inSimulator.print("simulator");
  EXPECT_TRUE(inSimulator.isSimulator);
  EXPECT_EQ(lines.back(), "simulator");
}

TEST_F(GameTest, SeveralValuesJoinWithFourSpacesLeavingOutNothingAndFalse) {
  Game game(app.runtime(), testSettings(), {.seed = 7});
  std::vector<std::string> lines;
  game.printCapture = [&](const std::string& l) { lines.push_back(l); };
  game.print("a", std::nullopt, "b");  // silent outside debug mode, like one text
  EXPECT_TRUE(lines.empty());
  game.isDebug = true;

  const std::optional<std::string> none, some = "opt";
  struct Case {
    const char* name;
    std::function<void()> print;
    std::string line;
  };
  // An argument left out takes its separator with it, but an empty text keeps its own: "a", "" and
  // "b" give eight spaces between the letters. A tab turns into four spaces, so the case with a
  // lone tab at the end has eight there, four from the join and four from the tab.
  const Case cases[] = {
      {"missing between", [&] { game.print("a", std::nullopt, "b"); }, "a    b"},
      {"false left out, true kept", [&] { game.print("a", false, "b", true); }, "a    b    true"},
      {"numbers", [&] { game.print("n", 3, -2.5, 1e20); }, "n    3    -2.5    1e+20"},
      {"optionals and null", [&] { game.print(none, some, nullptr, nlohmann::json(), "x"); }, "opt    x"},
      {"JSON scalars", [&] { game.print(nlohmann::json("s"), nlohmann::json(false), nlohmann::json(7)); }, "s    7"},
      {"empty text kept", [&] { game.print("a", "", "b"); }, "a        b"},
      {"tabs", [&] { game.print(std::string("x\ty"), std::string_view("\t")); }, "x    y        "},
      {"one text, tabbed", [&] { game.print(std::string("p\tq")); }, "p    q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    c.print();
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
  }

  // A record after the first argument is only named by its identity.
  lines.clear();
  game.print("r", nlohmann::json::object({{"k", 1}}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("r    table: ")) << lines[0];
}

TEST_F(GameTest, ARecordFirstIsPrintedLineByLineWithItsNestedIndents) {
  // nlohmann::json keeps object keys sorted, so the lines come as data, n, phase and not in the
  // order written here.
  const auto record = nlohmann::json::parse(R"({"phase":"closed","data":{"finished":false},"n":3})");
  const auto lines = print_r(record);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_TRUE(lines[0].starts_with("table: ") && lines[0].ends_with(" {")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("  [data] => table: ") && lines[1].ends_with(" {")) << lines[1];
  // The nested record is indented from the column where its own table: starts. That is 2 + 4
  // letters of data + 6 for the brackets and arrow = 12, where its closing brace stands; its field
  // lies two further, at 14.
  EXPECT_EQ(lines[2], std::string(2 + 4 + 8, ' ') + "[finished] => false");
  EXPECT_EQ(lines[3], std::string(2 + 4 + 6, ' ') + "}");
  EXPECT_EQ(lines[4], "  [n] => 3");
  EXPECT_EQ(lines[5], "  [phase] => \"closed\"");
  EXPECT_EQ(lines[6], "}");
  EXPECT_EQ(print_r(nlohmann::json("plain")), std::vector<std::string>{"  plain"});
  const auto list = nlohmann::json::array({"x", 2});
  // The head line holds an identity that cannot be written out beforehand, so it is taken from a
  // second call on the same list. Elements are numbered from 1.
  EXPECT_EQ(print_r(list), (std::vector<std::string>{print_r(list)[0], "  [1] => \"x\"", "  [2] => 2", "}"}));

  // Through print, every line is captured; what follows the record is ignored.
  Game game(app.runtime(), testSettings(), {.seed = 7});
  game.isDebug = true;
  std::vector<std::string> printed;
  game.printCapture = [&](const std::string& l) { printed.push_back(l); };
  game.print(record, "ignored", 5);
  ASSERT_EQ(printed.size(), 7u);
  // The first two lines name the outer and the inner table by identity, so the comparison with
  // print_r begins at the third.
  EXPECT_EQ(std::vector<std::string>(printed.begin() + 2, printed.end()),
            std::vector<std::string>(lines.begin() + 2, lines.end()));
  EXPECT_TRUE(printed[0].starts_with("table: ") && printed[0].ends_with(" {"));
  EXPECT_TRUE(std::none_of(printed.begin(), printed.end(), [](const std::string& l) {
    return l.find("ignored") != std::string::npos;
  }));
}

TEST_F(GameTest, SystemEventsKeepIsExitingAndPrintTheirLine) {
  Game game(app.runtime(), testSettings(), {.seed = 7});
  std::vector<std::string> lines;
  game.isDebug = true;
  game.printCapture = [&](const std::string& l) { lines.push_back(l); };
  using T = platform::SystemEventType;
  // Suspending sets the flag just as an exit does, and resuming takes it back. The order matters,
  // since each step starts from the flag the one before it left.
  const std::pair<T, bool> steps[] = {{T::applicationStart, false}, {T::applicationSuspend, true},
                                      {T::applicationResume, false}, {T::applicationOpen, false},
                                      {T::applicationExit, true}};
  for (auto [type, exiting] : steps) {
    app.system(type);
    EXPECT_EQ(game.isExiting, exiting) << platform::toString(type);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"APP START", "APP SUSPEND", "APP RESUME", "APP OPEN", "APP EXIT"}));
}

TEST_F(GameTest, OnADeviceTheScreenStaysAwakeAndTheStatusBarIsHidden) {
  // In the development simulator (reported by the platform or switched on by the
  // settings) both are left as the platform set them.
  struct Case {
    const char* what;
    bool platformSimulator, settingsSimulator, changed;
  };
  const Case cases[] = {{"device", false, false, true},
                        {"platform simulator", true, false, false},
                        {"settings simulator", false, true, false}};
  for (const auto& c : cases) {
    platform::MemoryFiles runFiles;
    platform::headless::HeadlessOptions o;
    o.files = &runFiles;
    platform::headless::HeadlessApp run(o);
    // Set before the Game is built, because its constructor is what changes the screen and status
    // bar.
    run.device().deviceFacts.isSimulator = c.platformSimulator;
    Settings s = testSettings();
    s.developmentSimulator = c.settingsSimulator;
    Game game(run.runtime(), s, {.seed = 7});
    EXPECT_EQ(run.device().screenAwake, c.changed) << c.what;
    EXPECT_EQ(run.device().statusBarHidden, c.changed) << c.what;
  }
}

TEST_F(GameTest, SeedIsTheClockMadeOdd) {
  // An even second goes up by one and an odd one stays, so clocks at 1000 and 1001 s share a seed.
  EXPECT_EQ(Game::startSeed(1000), 1001u);
  EXPECT_EQ(Game::startSeed(1001), 1001u);
  EXPECT_EQ(Game::startSeed(1000.9), 1001u);
}

// The first draws of a session, pinned: the same on every platform and compiler, since
// the game draws only from the slot engine's portable generator.
TEST_F(GameTest, SeedGivesTheSameFirstDrawsEverywhere) {
  Game game(app.runtime(), testSettings(), {.seed = 1001});  // the seed of a clock at 1000 s
  // The name takes its draw while the store loads, ahead of the dice. A draw added or moved during
  // loading would shift the values pinned below.
  EXPECT_EQ(game.stateManager.get(gameKeys::username), "Player378178");  // drawn while loading
  std::vector<std::int64_t> dice;
  for (int i = 0; i < 8; ++i) dice.push_back(game.random(1, 6));
  EXPECT_EQ(dice, (std::vector<std::int64_t>{1, 4, 5, 1, 3, 3, 6, 6}));
  // A range of 2^41 + 1 values needs more than 32 random bits.
  EXPECT_EQ(game.random(-(std::int64_t{1} << 40), std::int64_t{1} << 40), 711772189041);
  // The slot engine's draws come from the same source, continuing the same sequence.
  EXPECT_EQ(game.randomSource().random(), 0.89670476946076627);
  EXPECT_EQ(game.randomSource().random(1, 100), 45);

  // Without a seed the clock gives it, by the start-up rule (even seconds made odd).
  platform::MemoryFiles otherFiles;
  platform::headless::HeadlessOptions o;
  o.files = &otherFiles;
  // 1000 is even, so the clock gives seed 1001, the one passed above, and the name and first die
  // must match.
  o.wallClock = 1000;
  platform::headless::HeadlessApp other(o);
  Game fromClock(other.runtime(), testSettings());
  EXPECT_EQ(fromClock.stateManager.get(gameKeys::username), "Player378178");
  EXPECT_EQ(fromClock.random(1, 6), dice[0]);
}

TEST_F(GameTest, RandomStaysInItsRangeAtTheEdges) {
  Game game(app.runtime(), testSettings(), {.seed = 7});
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The full 64-bit range is among the cases: its count of values, b - a + 1, does not fit in 64
  // bits.
  const std::pair<std::int64_t, std::int64_t> ranges[] = {
      {1, 3}, {-5, -5}, {50000, 1000000}, {0, std::int64_t{1} << 33}, {kMin, kMax}, {kMax - 2, kMax}, {kMin, kMin + 2}};
  for (const auto& [a, b] : ranges) {
    std::int64_t low = kMax, high = kMin;
    for (int i = 0; i < 2000; ++i) {
      const std::int64_t x = game.random(a, b);
      ASSERT_GE(x, a);
      ASSERT_LE(x, b);
      low = std::min(low, x);
      high = std::max(high, x);
    }
    // Taken in unsigned arithmetic, because kMax - kMin overflows a signed 64-bit integer. With at
    // most three values, 2000 draws from a fixed seed are enough to meet both ends.
    if (static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a) <= 2) {  // a small range is hit end to end
      EXPECT_EQ(low, a);
      EXPECT_EQ(high, b);
    }
  }
}

TEST_F(GameTest, ProblemsAreReportedOutsideDebugModeToo) {
  Game game(app.runtime(), testSettings(), {.seed = 7});
  AnalyticsListener analytics(app.runtime().dispatcher());
  std::vector<std::string> lines;
  game.printCapture = [&](const std::string& l) { lines.push_back(l); };
  ASSERT_FALSE(game.isDebug);
  // Writes start failing after the stores were loaded and saved, so the one report comes from
  // addCredits.
  files.failWrites = true;
  ::testing::internal::CaptureStderr();
  game.stateManager.addCredits(1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string expected = "stateManager: could not save gameData.json: could not write /memory/gameData.json: "
                               "failing on purpose";
  // The same text reaches the capture and stderr although debug mode is off. The recorded event
  // differs: it names the documents folder in general terms where the local line has the real
  // path.
  EXPECT_EQ(lines, std::vector<std::string>{expected});
  EXPECT_EQ(err, expected + "\n");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].key, "Error");
  EXPECT_EQ(recorded[0].segmentation->at("error"),
            "stateManager: could not save gameData.json: could not write <documents>/gameData.json: failing on purpose");
}

// The effects' particles draw from a source seeded by the run's seed, apart from the
// game's own (whose draws would otherwise depend on how many frames a window drew).
TEST_F(GameTest, EffectsDrawFromASourceSeededByTheRun) {
  // Builds a new Game on the one shared app and draws from the runtime, not from the game.
  // Building it seeds that source afresh, so equal seeds give equal draws whatever was used up in
  // between.
  const auto draws = [this](std::uint64_t seed) {
    Game game(app.runtime(), testSettings(), {.seed = seed});
    std::vector<double> d;
    for (int i = 0; i < 4; ++i) d.push_back(app.runtime().random01());
    return d;
  };
  const std::vector<double> first = draws(7);
  app.runtime().random01();  // whatever was drawn before, a new run starts afresh
  EXPECT_EQ(draws(7), first);
  EXPECT_NE(draws(9), first);
  for (double x : first) {
    EXPECT_GE(x, 0);
    EXPECT_LT(x, 1);
  }
}

TEST_F(GameTest, SimulatorScreenshotKeyClosesTheDebugPanelAndPassesTheKeyOn) {
  Settings simulator = testSettings();
  simulator.developmentSimulator = true;
  Game game(app.runtime(), simulator, {.seed = 7});
  int later = 0;
  // Key listeners run newest first: one added before the game's sees the key after it.
  app.runtime().addKeyListener([&](const platform::KeyEvent& e) {
    // Counts the up phase alone, so one press adds one, and returns false to leave the key to the
    // listeners after it.
    if (e.keyName == "s" && e.phase == platform::KeyPhase::up) ++later;
    return false;
  });
  app.key("s");
  app.key("x");
  EXPECT_EQ(debuggerIntents, std::vector<std::string>{"hide"});
  EXPECT_EQ(later, 1);
  EXPECT_EQ(app.screenCapture().captures, 1);
}

// The capture over the screen: a white flash fading in 300 ms, the picture shrinking to
// 0.6 in 300 ms, a 250 ms pause, then 500 ms to (50, 100) at 0.2 while fading, then gone.
TEST_F(GameTest, SimulatorScreenshotShowsTheCaptureFlashingShrinkingAndFlyingToTheCorner) {
  Settings simulator = testSettings();
  simulator.developmentSimulator = true;
  Game game(app.runtime(), simulator, {.seed = 7});
  app.key("s");
  const double t0 = app.now();
  platform::Ref picture = app.findByName("screenCapture");
  platform::Ref flash = app.findByName("screenCaptureFlash");
  ASSERT_TRUE(picture && flash);
  auto* image = dynamic_cast<platform::Image*>(picture.get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->file, "/captures/screenshot-1.png");
  EXPECT_EQ(app.runtime().stage()->children().back().get(), flash.get()) << "the flash lies over everything";
  struct Moment {
    double at;  // ms after the key
    bool flashShown;
    double flashAlpha, scale, x, y, alpha;
    bool pictureShown;
  };
  // At 150 ms half of the shrink is done: from 1 to 0.6 gives 0.8. The flight begins at 300 + 250
  // = 550 ms, so at 800 it is halfway: scale (0.6 + 0.2) / 2 = 0.4, x (240 + 50) / 2 = 145, y (400
  // + 100) / 2 = 250 and alpha 0.5. It ends at 1050, and at 1060 the picture is gone.
  const Moment moments[] = {
      {150, true, 0.5, 0.8, 240, 400, 1, true},
      {310, false, 0, 0.6, 240, 400, 1, true},
      {540, false, 0, 0.6, 240, 400, 1, true},  // the pause
      {800, false, 0, 0.4, 145, 250, 0.5, true},
      {1060, false, 0, 0, 0, 0, 0, false},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE("at " + std::to_string(m.at) + " ms");
    // Advances by what remains to the moment, counted from the current time, so an overshoot in
    // one step does not carry into the next.
    app.advance(t0 + m.at - app.now());
    EXPECT_EQ(app.findByName("screenCaptureFlash") != nullptr, m.flashShown);
    if (m.flashShown) {
      EXPECT_NEAR(flash->alpha, m.flashAlpha, 0.06);
    }
    EXPECT_EQ(app.findByName("screenCapture") != nullptr, m.pictureShown);
    if (!m.pictureShown) continue;
    EXPECT_NEAR(picture->xScale, m.scale, 0.02);
    EXPECT_NEAR(picture->yScale, m.scale, 0.02);
    EXPECT_NEAR(picture->x, m.x, 4);
    EXPECT_NEAR(picture->y, m.y, 6);
    EXPECT_NEAR(picture->alpha, m.alpha, 0.04);
  }
}

TEST_F(GameTest, AFailedScreenCaptureShowsNothing) {
  Settings simulator = testSettings();
  simulator.developmentSimulator = true;
  Game game(app.runtime(), simulator, {.seed = 7});
  // The capture now answers with nothing. It is still asked for, and the debug panel is still
  // closed; just the picture and the flash are left out.
  app.screenCapture().answer.reset();
  app.key("s");
  EXPECT_EQ(app.screenCapture().captures, 1);
  EXPECT_EQ(app.findByName("screenCapture"), nullptr);
  EXPECT_EQ(app.findByName("screenCaptureFlash"), nullptr);
  EXPECT_EQ(debuggerIntents, std::vector<std::string>{"hide"});
}

TEST_F(GameTest, NoScreenshotKeyOnADevice) {
  // The shipped settings leave the simulator off, and the key then neither closes the panel nor
  // takes a picture.
  Game game(app.runtime(), testSettings(), {.seed = 7});
  app.key("s");
  EXPECT_TRUE(debuggerIntents.empty());
  EXPECT_EQ(app.screenCapture().captures, 0);
}

TEST_F(GameTest, SoundSwitchLivesInTheStoredStateBothWays) {
  {
    // The block ends the first game before the next is built on the same files, as a restart
    // would.
    Game game(app.runtime(), testSettings(), {.seed = 7});
    EXPECT_TRUE(game.audioClass.isSoundOn());
    // toggleSound returns the new state, and the stored switch and the master volume follow it:
    // false with volume 0 here, true with volume 1 in the later run.
    EXPECT_FALSE(game.audioClass.toggleSound());
    EXPECT_EQ(file("gameData.json")["soundOn"], false);
    EXPECT_EQ(app.audio().masterVolume(), 0.0);
  }
  // A later run reads the stored switch and can turn the sound on again.
  Game game(app.runtime(), testSettings(), {.seed = 7});
  EXPECT_FALSE(game.audioClass.isSoundOn());
  EXPECT_TRUE(game.audioClass.toggleSound());
  EXPECT_EQ(file("gameData.json")["soundOn"], true);
  EXPECT_EQ(app.audio().masterVolume(), 1.0);
}

}  // namespace
}  // namespace dn7::game

// The program end to end: `diamondnudge --headless --script FILE`, on the game and on
// the engine demo (--demo).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files/documents_folder.h"
#include "platform/headless/script_runner.h"

namespace {

using nlohmann::json;

// status stays -1 if the program could not be started or did not exit normally. lines holds the
// parsed stdout; raw holds stdout followed by stderr, for messages and text searches.
struct Result {
  int status = -1;
  std::vector<json> lines;
  std::string raw;
};

// Runs the program on `script` with extra arguments; stderr goes to `errFile`.
Result runProgram(const std::string& script, const std::string& extra = "") {
  // The process id and test name keep tests that run at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("dn7-app-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  const auto scriptFile = dir / "script.jsonl";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before the program reads it.
  std::ofstream(scriptFile) << script;
  // extra goes in unquoted so that the shell splits it into arguments and '' arrives as an empty
  // one. The shell also removes the redirection, so an option at the end of extra really is the
  // program's last argument.
  const std::string command = std::string(DN7_PROGRAM) + " --headless --script '" + scriptFile.string() + "' " +
                              extra + " 2>'" + (dir / "stderr.txt").string() + "'";
  Result r;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.raw.append(buf, n);
    const int rc = ::pclose(p);
    // pclose returns a wait status, from which the exit code has to be extracted.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::ifstream errIn(dir / "stderr.txt");
  std::string errText((std::istreambuf_iterator<char>(errIn)), std::istreambuf_iterator<char>());
  r.raw += errText;
  // Cuts the stderr text off again by its length, since only stdout is one JSON value per line.
  std::istringstream in(r.raw.substr(0, r.raw.size() - errText.size()));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) r.lines.push_back(json::parse(line));
  }
  std::filesystem::remove_all(dir);
  return r;
}

// Depth-first search that returns the first match, or null if there is none. The pointer refers
// into the given tree, so the parsed result must outlive it.
const json* findNamed(const json& node, const std::string& name) {
  if (node.value("name", "") == name) return &node;
  if (node.contains("children")) {
    for (const json& c : node["children"]) {
      if (const json* f = findNamed(c, name)) return f;
    }
  }
  return nullptr;
}

TEST(Diamondnudge, TapOnTheDemoButtonStartsATweenSeenAtVirtualTime) {
  const Result r = runProgram(
      "{\"dump\": \"tree\"}\n"
      "{\"tap\": [240, 620]}\n"
      "{\"advance\": 250}\n"
      "{\"dump\": \"tree\"}\n"
      "{\"advance\": 250}\n"
      "{\"dump\": \"tree\"}\n"
      "{\"advance\": 600}\n"
      "{\"dump\": \"tree\"}\n",
      "--demo");
  ASSERT_EQ(r.status, 0) << r.raw;
  ASSERT_EQ(r.lines.size(), 4u) << r.raw;
  // The mover runs from 80 to 400 in 1000 ms, linear.
  const double expected[] = {80, 160, 240, 400};
  const double times[] = {0, 250, 500, 1100};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.lines[i]["time"], times[i]);
    const json* mover = findNamed(r.lines[i]["tree"], "demoMover");
    ASSERT_NE(mover, nullptr);
    EXPECT_NEAR((*mover)["x"].get<double>(), expected[i], 1e-3);
    const json& b = (*mover)["bounds"];
    EXPECT_NEAR(b[0].get<double>(), expected[i] - 24, 1e-3);
  }
  // Every object of the demo is named and shown.
  for (const char* name : {"demoTitle", "demoHint", "demoCoin", "demoRect", "demoRounded", "demoCircle",
                           "demoEmitter", "demoButton", "demoButtonLabel"}) {
    EXPECT_NE(findNamed(r.lines[0]["tree"], name), nullptr) << name;
  }
}

TEST(Diamondnudge, BackShowsAHintAndASecondBackExits) {
  const Result r = runProgram(
      "{\"key\": \"back\"}\n"
      "{\"dump\": \"texts\"}\n"
      "{\"advance\": 100}\n"
      "{\"key\": \"back\"}\n"
      "{\"dump\": \"texts\"}\n",
      "--demo");
  ASSERT_EQ(r.status, 0) << r.raw;
  ASSERT_EQ(r.lines.size(), 2u) << r.raw;
  const auto& texts = r.lines[0]["texts"];
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Press back again to exit"), texts.end());
  EXPECT_EQ(r.lines[1]["event"], "exit");  // the last dump never ran
  EXPECT_EQ(r.lines[1]["time"], 100);
}

TEST(Diamondnudge, BadScriptsAndArgumentsExitWithStatusTwo) {
  struct Case {
    std::string script, extra, message;
  } cases[] = {
      {"{\"advance\": 10}\n{oops\n", "", "script line 2: not valid JSON"},
      {"{\"warp\": 9}\n", "", "script line 1: unknown step \"warp\""},
      {"", "--bogus", "bad argument \"--bogus\""},
      // A missing value is reported, never filled with the next option or an empty text.
      {"", "--settings", "--settings needs a value"},
      {"", "--settings --headless", "--settings needs a value"},
      {"", "--documents ''", "--documents needs a value"},
      {"", "--frames -3", "bad value \"-3\" for --frames"},
      {"", "--clock soon", "bad value \"soon\" for --clock"},
      {"{\"dump\": \"everything\"}\n", "", "script line 1: unknown dump \"everything\""},
      {"{\"key\": \"esc\"}\n", "", "script line 1: unknown key \"esc\""},
      // Options of the window mean nothing without one.
      {"", "--screenshot out.png --frames 10", "--screenshot draws the window; --headless has none"},
      {"", "--frames 10", "--frames counts the window's frames; --headless has none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + c.extra);
    const Result r = runProgram(c.script, c.extra);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.raw.find(c.message), std::string::npos) << r.raw;
  }
}

// Runs the program with `args` alone; its status, standard output and error together.
Result runCommand(const std::string& args) {
  Result r;
  if (FILE* p = ::popen((std::string(DN7_PROGRAM) + " " + args + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.raw.append(buf, n);
    const int rc = ::pclose(p);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  return r;
}

// What cannot run is refused before anything starts, with one line: a resource folder
// that is missing or not the game's (the window would open white), a script that is a
// folder, and options of one mode given to the other.
TEST(Diamondnudge, StartsThatCannotWorkAreRefusedWithOneLine) {
  const auto dir = std::filesystem::temp_directory_path() / ("dn7-app-start-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "empty");
  std::ofstream(dir / "script.jsonl") << "{\"dump\": \"texts\"}\n";
  const std::string script = " --script '" + (dir / "script.jsonl").string() + "'";
  const std::string missing = (dir / "missing").string(), empty = (dir / "empty").string();
  struct Case {
    std::string args, message;
    int status;
  } cases[] = {
      {"--headless" + script + " --resources '" + missing + "'", "the resource folder " + missing + " does not exist", 1},
      {"--resources '" + missing + "'", "the resource folder " + missing + " does not exist", 1},
      {"--headless" + script + " --resources '" + empty + "'",
       empty + " is not the game's resource folder: it has no settings.json", 1},
      {"--demo --resources '" + empty + "'", empty + " is not the game's resource folder", 1},
      {"--headless --script '" + dir.string() + "'", "the script " + dir.string() + " is a folder, not a file", 2},
      {script, "--script goes with --headless", 2},
      {"--clock 1767268800", "--clock goes with --headless", 2},
      {"--file-events", "--file-events goes with --headless", 2},
      {"--frames 5", "--frames goes with --screenshot FILE", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = runCommand(c.args);
    EXPECT_EQ(r.status, c.status) << r.raw;
    EXPECT_EQ(r.raw.rfind("diamondnudge: " + c.message, 0), 0u) << r.raw;
  }
  std::filesystem::remove_all(dir);
}

TEST(Diamondnudge, HelpPrintsTheUsageAndTheScriptReference) {
  std::string out;
  int status = -1;
  if (FILE* p = ::popen((std::string(DN7_PROGRAM) + " --help").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = ::pclose(p);
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.rfind("usage: diamondnudge", 0), 0u) << out;
  EXPECT_NE(out.find(dn7::platform::headless::ScriptRunner::help()), std::string::npos);
}

TEST(Diamondnudge, AScriptAnswersTheGamesFirstRequestsAndSeesThemWhole) {
  const auto docs = std::filesystem::temp_directory_path() / ("dn7-game-http-" + std::to_string(::getpid()));
  std::filesystem::remove_all(docs);
  // The splash asks for the machine configuration at once: answers given before any
  // other step are there for it.
  const Result r = runProgram(
      "{\"http\": {\"match\": \"event=machineconfigs\", \"body\": \"{\\\"configs\\\":{\\\"forceUpdate\\\":0}}\"}}\n"
      "{\"http\": {\"match\": \"event=userdata\", \"method\": \"GET\", \"times\": 1,"
      " \"body\": \"{\\\"userData\\\":{\\\"credits\\\":4321,\\\"timesPlayed\\\":5}}\"}}\n"
      "{\"advance\": 100}\n"
      "{\"dump\": \"state\"}\n",
      "--documents '" + docs.string() + "'");
  std::filesystem::remove_all(docs);
  ASSERT_EQ(r.status, 0) << r.raw;
  std::vector<json> requests;
  for (const json& line : r.lines)
    if (line.value("event", "") == "http") requests.push_back(line);
  ASSERT_GE(requests.size(), 2u) << r.raw;
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_NE(requests[0]["url"].get<std::string>().find("/get/v2/?appName=diamondnudge7&event=machineconfigs&accountID="),
            std::string::npos);
  EXPECT_EQ(requests[0]["headers"], json::object());
  EXPECT_EQ(requests[0]["body"], "");
  EXPECT_EQ(requests[0]["timeout"], 5);
  EXPECT_NE(requests[1]["url"].get<std::string>().find("event=userdata"), std::string::npos) << "forceUpdate 0 restores";
  const json& state = r.lines.back()["state"];
  EXPECT_EQ(state["devicestore.json"]["machineConfigs"], json::parse(R"({"forceUpdate":0})"));
  EXPECT_EQ(state["gameData.json"]["credits"], 4321);
  EXPECT_EQ(state["gameData.json"]["timesPlayed"], 7);
}

TEST(Diamondnudge, DumpsFilesFromTheDocumentsFolder) {
  const auto docs = std::filesystem::temp_directory_path() / ("dn7-docs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(docs);
  std::ofstream(docs / "notes.json") << R"({"credits":1000})";
  const Result r = runProgram("{\"dump\": \"file\", \"name\": \"notes.json\"}\n"
                              "{\"dump\": \"file\", \"name\": \"../etc/passwd\"}\n",
                              "--documents '" + docs.string() + "' --settings /nonexistent/settings.json");
  std::filesystem::remove_all(docs);
  ASSERT_EQ(r.status, 0) << r.raw;
  std::vector<json> dumps;
  for (const json& line : r.lines)
    if (line.contains("dump")) dumps.push_back(line);
  ASSERT_EQ(dumps.size(), 2u) << r.raw;
  EXPECT_EQ(dumps[0]["content"], R"({"credits":1000})");
  EXPECT_EQ(dumps[1]["exists"], false);  // not a plain file name: refused
}

TEST(Diamondnudge, SecondGameOnTheSameFolderSaysSoAndExits) {
  const auto docs = std::filesystem::temp_directory_path() / ("dn7-docs-locked-" + std::to_string(::getpid()));
  std::filesystem::create_directories(docs);
  std::ofstream(docs / "gameData.json") << R"({"credits":1234})";
  Result r;
  {
    dn7::platform::DocumentsFolder running(docs.string());  // the first game
    ASSERT_TRUE(running.lock());
    r = runProgram("{\"dump\": \"texts\"}\n", "--documents '" + docs.string() + "'");
  }
  std::ifstream in(docs / "gameData.json");
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(docs);
  EXPECT_EQ(r.status, 1) << r.raw;
  EXPECT_NE(r.raw.find("diamondnudge: the documents folder " + docs.string() + " is in use by another run of the game"),
            std::string::npos)
      << r.raw;
  EXPECT_EQ(after, R"({"credits":1234})");
}

// The game from its first launch on a given date, as a player meets it: the splash,
// the gift of a new game, the machine, a spin, and what the files, the session
// variables and the open overlay say about it.
TEST(Diamondnudge, GameStartsOnTheSplashAndPlaysFromAGivenDate) {
  const auto docs = std::filesystem::temp_directory_path() / ("dn7-game-" + std::to_string(::getpid()));
  std::filesystem::remove_all(docs);
  const std::string script =
      "{\"dump\": \"tree\"}\n"
      "{\"dump\": \"vars\"}\n"
      "{\"advance\": 3020}\n"
      "{\"dump\": \"overlay\"}\n"
      "{\"tap\": [105, 390]}\n"   // a gift
      "{\"advance\": 500}\n"
      "{\"tap\": [240, 400]}\n"   // the dialog closes
      "{\"advance\": 7000}\n"     // the gift's count-up
      "{\"dump\": \"overlay\"}\n"
      "{\"dump\": \"texts\"}\n"
      "{\"tap\": [422, 655]}\n"   // SPIN
      "{\"dump\": \"texts\"}\n"
      "{\"advance\": 6000}\n"
      "{\"dump\": \"state\"}\n"
      "{\"dump\": \"vars\"}\n";
  const Result run = runProgram(script, "--documents '" + docs.string() + "' --clock 1767268800");
  ASSERT_EQ(run.status, 0) << run.raw;
  // The dumps; the services' requests come as event lines in between.
  std::vector<json> d;
  bool askedForMachineConfigs = false;
  for (const json& line : run.lines) {
    if (line.contains("dump")) d.push_back(line);
    if (line.value("event", "") == "http" && line.value("url", "").find("machineconfigs") != std::string::npos)
      askedForMachineConfigs = true;
  }
  ASSERT_EQ(d.size(), 8u) << run.raw;
  EXPECT_TRUE(askedForMachineConfigs);
  EXPECT_NE(findNamed(d[0]["tree"], "splashPicture"), nullptr);
  EXPECT_EQ(d[1]["vars"], json::parse(R"({"firstStart": true})"));
  EXPECT_EQ(d[2]["overlay"], "giftPopup");  // a new game's gift is due at once
  EXPECT_EQ(d[3]["overlay"], nullptr);
  // The machine's numbers follow the pay table's last line: [the call to play,]
  // credits, bet, winnings.
  struct Numbers {
    bool prompt = false;
    double credits = -1, win = -1;
    std::string bet;
  };
  auto numbers = [](const json& texts) {
    Numbers n;
    const auto last = std::find(texts.begin(), texts.end(), "DIAMONDS NUDGE ONTO THE LINE THE WAY THEIR ARROWS POINT");
    if (last == texts.end()) return n;
    auto it = last + 1;
    n.prompt = it != texts.end() && *it == "PRESS SPIN TO PLAY!";
    if (n.prompt) ++it;
    if (texts.end() - it < 3) return n;
    n.credits = std::stod(it[0].get<std::string>());
    n.bet = it[1].get<std::string>();
    n.win = std::stod(it[2].get<std::string>());
    return n;
  };
  // The machine waits with the gift paid: credits counted up, or double credits running.
  const json& idleTexts = d[4]["texts"];
  const Numbers idle = numbers(idleTexts);
  EXPECT_TRUE(idle.prompt);
  EXPECT_EQ(idle.bet, "1");
  const bool doubleCredits = std::find(idleTexts.begin(), idleTexts.end(), "2X") != idleTexts.end();
  if (doubleCredits) {
    EXPECT_EQ(idle.credits, 1000);
  } else {
    EXPECT_GT(idle.credits, 1000);
    EXPECT_EQ(idle.win, idle.credits - 1000);
  }
  // The bet is taken as the reels start; the prompt goes.
  const Numbers spinning = numbers(d[5]["texts"]);
  EXPECT_FALSE(spinning.prompt);
  EXPECT_EQ(spinning.credits, idle.credits - 1);
  const json& state = d[6]["state"];
  EXPECT_EQ(state["gameData.json"]["spinNumber"], 2);
  EXPECT_EQ(state["gameData.json"]["timesPlayed"], 1);
  EXPECT_EQ(state["gameData.json"]["bonusTime"], 1767268800 + 3 + 10800);  // the next gift in three hours
  // 1 January 2026: the first day of the year in both clocks at 12:00 UTC.
  EXPECT_EQ(state["gamestore.json"]["scores"]["daily"], json::parse(R"({"0": 0})"));
  EXPECT_EQ(state["devicestore.json"]["deviceID"], "headless-device-0001");
  EXPECT_EQ(d[7]["vars"]["isReelSpinning"], false);
  // A second launch on the same folder is no first start.
  const Result again = runProgram("{\"dump\": \"vars\"}\n", "--documents '" + docs.string() + "'");
  std::filesystem::remove_all(docs);
  ASSERT_FALSE(again.lines.empty()) << again.raw;
  EXPECT_EQ(again.lines.back()["dump"], "vars");
  EXPECT_FALSE(again.lines.back()["vars"].contains("firstStart"));
}

}  // namespace

// The program end to end: `diamondnudge --headless --script FILE` on the demo scene.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files/documents_folder.h"

namespace {

using nlohmann::json;

struct Result {
  int status = -1;
  std::vector<json> lines;
  std::string raw;
};

// Runs the program on `script` with extra arguments; stderr goes to `errFile`.
Result runProgram(const std::string& script, const std::string& extra = "") {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("dn7-app-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  const auto scriptFile = dir / "script.jsonl";
  std::ofstream(scriptFile) << script;
  const std::string command = std::string(DN7_PROGRAM) + " --headless --script '" + scriptFile.string() + "' " +
                              extra + " 2>'" + (dir / "stderr.txt").string() + "'";
  Result r;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.raw.append(buf, n);
    const int rc = ::pclose(p);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::ifstream errIn(dir / "stderr.txt");
  std::string errText((std::istreambuf_iterator<char>(errIn)), std::istreambuf_iterator<char>());
  r.raw += errText;
  std::istringstream in(r.raw.substr(0, r.raw.size() - errText.size()));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) r.lines.push_back(json::parse(line));
  }
  std::filesystem::remove_all(dir);
  return r;
}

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
      "{\"dump\": \"tree\"}\n");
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
      "{\"dump\": \"texts\"}\n");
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
      {"", "--preview slots", "bad value \"slots\" for --preview"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + c.extra);
    const Result r = runProgram(c.script, c.extra);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.raw.find(c.message), std::string::npos) << r.raw;
  }
}

TEST(Diamondnudge, DumpsFilesFromTheDocumentsFolder) {
  const auto docs = std::filesystem::temp_directory_path() / ("dn7-docs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(docs);
  std::ofstream(docs / "gameData.json") << R"({"credits":1000})";
  const Result r = runProgram("{\"dump\": \"file\", \"name\": \"gameData.json\"}\n"
                              "{\"dump\": \"file\", \"name\": \"../etc/passwd\"}\n",
                              "--documents '" + docs.string() + "' --settings /nonexistent/settings.json");
  std::filesystem::remove_all(docs);
  ASSERT_EQ(r.status, 0) << r.raw;
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0]["content"], R"({"credits":1000})");
  EXPECT_EQ(r.lines[1]["exists"], false);  // not a plain file name: refused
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

}  // namespace

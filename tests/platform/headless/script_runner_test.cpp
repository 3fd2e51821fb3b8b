// The scripted session runner, in process: steps, dumps, event lines and bad scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless/script_runner.h"

namespace dn7::platform::headless {
namespace {

using nlohmann::json;

// Each call of run makes a new runner over the same app and streams, so the clock, the scripted
// answers and the printed lines of one script are still there for the next. A test that wants only
// later lines empties out between runs.
struct RunnerFixture : ::testing::Test {
  HeadlessApp app{HeadlessOptions{.showError = [](const std::string&) {}}};
  std::ostringstream out, err;

  // Gives back the runner's own result: 0 for a script that ran, also when it ended with an exit
  // event, and 2 for a bad line.
  int run(const std::string& script) {
    ScriptRunner runner(app, out, err);
    std::istringstream in(script);
    return runner.run(in);
  }
  // Reads the whole output so far, one JSON value a line. Text that is not JSON makes the parser
  // throw, which fails the test, so this also checks that nothing else is printed to out.
  std::vector<json> lines() const {
    std::vector<json> result;
    std::istringstream in(out.str());
    std::string line;
    while (std::getline(in, line)) result.push_back(json::parse(line));
    return result;
  }
};

// watchFiles: a line for every change of the game's folder, with the size and hash of
// what is written (and the content of a small file), and one for a failed change.
TEST_F(RunnerFixture, WatchedFilesGiveALineForEveryChange) {
  // No script is needed: once watching is on, the lines are written as the game's calls are made.
  // It is turned on before the first call, as the test counts a line for each of them.
  ScriptRunner runner(app, out, err);
  runner.watchFiles();
  Files& game = *app.runtime().services().files;
  const std::string big(ScriptRunner::kFileContentBytes + 1, 'x');
  // Made through the app's own files, not the game's, so it gives no line. The six lines below
  // come from five calls, the last of which also fails.
  app.files().writeAtomic("mine", "not the game's");
  game.writeAtomic("gameData.json", "a");
  game.writeAtomic("cacheTable.json", big);
  game.rename("gameData.json", "gameData.bad");
  game.remove("gameData.bad");
  game.writeAtomic("bad/name", "x");
  const auto l = lines();
  ASSERT_EQ(l.size(), 6u) << out.str();
  EXPECT_EQ(l[0]["event"], "file");
  EXPECT_EQ(l[0]["action"], "write");
  EXPECT_EQ(l[0]["name"], "gameData.json");
  EXPECT_EQ(l[0]["bytes"], 1);
  EXPECT_EQ(l[0]["fnv1a64"], "af63dc4c8601ec8c");  // the published FNV-1a of "a"
  EXPECT_EQ(l[0]["content"], "a");
  EXPECT_EQ(l[1]["bytes"], big.size());
  EXPECT_FALSE(l[1].contains("content"));
  // Sixteen hex digits and the closing zero. The zero padding in the format matters, as the hash
  // is compared as text and may begin with zeros.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a64(big)));
  EXPECT_EQ(l[1]["fnv1a64"], hex);
  EXPECT_EQ(l[2], (json{{"event", "file"}, {"action", "rename"}, {"name", "gameData.json"}, {"to", "gameData.bad"},
                        {"time", 0.0}}));
  EXPECT_EQ(l[3]["action"], "remove");
  // The line for a change is printed before it is tried, so a refused name first shows up as a
  // write and then as a failure that names the action in "of".
  EXPECT_EQ(l[4]["name"], "bad/name");
  EXPECT_EQ(l[5]["action"], "failed");
  EXPECT_EQ(l[5]["of"], "write");
  EXPECT_NE(l[5]["error"].get<std::string>().find("not a plain file name"), std::string::npos);
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
}

TEST_F(RunnerFixture, BadLinesStopTheRunWithTheirLineNumber) {
  struct Case {
    std::string script;
    std::string message;
  } cases[] = {
      {"{\"advance\": 10}\n\n{\"advance\": 10\n", "script line 3: not valid JSON"},
      {"{\"fly\": 1}\n", "script line 1: unknown step \"fly\""},
      {"[1, 2]\n", "script line 1:"},
      {"{\"advance\": -5}\n", "script line 1: \"advance\""},
      {"{\"tap\": [1]}\n", "script line 1: \"tap\""},
      {"{\"system\": \"reboot\"}\n", "script line 1: unknown system event"},
      {"{\"dump\": \"screen\"}\n", "script line 1: unknown dump"},
      {"{\"dump\": \"file\"}\n", "script line 1: \"dump\": \"file\" needs a \"name\""},
      {"{\"touch\": {\"phase\": \"hover\", \"x\": 1, \"y\": 2}}\n", "script line 1: unknown touch phase"},
      {"{\"advance\": 1}\n{\"http\": {\"match\": \"/get/\", \"status\": \"ok\"}}\n", "script line 2: \"http\" \"status\""},
      {"{\"http\": {\"match\": \"/get/\", \"body\": 7}}\n", "script line 1: \"http\" \"body\""},
      {"{\"http\": {\"match\": \"/get/\", \"delay\": \"soon\"}}\n", "script line 1: \"http\" \"delay\""},
      {"{\"http\": {\"match\": \"/get/\", \"delay\": -1}}\n", "script line 1: \"http\" \"delay\""},
      // Every key of a line belongs to its one step: nothing on a line is skipped unseen.
      {"{\"advance\": 10, \"fly\": 1}\n", "script line 1: unknown step \"fly\""},
      {"{\"tap\": [1, 2], \"advance\": 10}\n", "script line 1: one step per line"},
      {"{\"advance\": 5}\n{\"name\": \"gameData.json\"}\n", "script line 2: unknown step \"name\""},
      {"{\"dump\": \"tree\", \"name\": \"gameData.json\"}\n", "script line 1: \"name\" goes only with"},
      // So does every option inside a step: a misspelt one is never dropped unseen.
      {"{\"http\": {\"match\": \"/get/\", \"dealy\": 5000}}\n", "script line 1: unknown \"http\" option \"dealy\""},
      {"{\"touch\": {\"phase\": \"began\", \"x\": 1, \"y\": 2, \"ID\": 4}}\n",
       "script line 1: unknown \"touch\" option \"ID\""},
      // Numbers that would wrap or cannot be a button.
      {"{\"http\": {\"match\": \"/get/\", \"status\": 4294967496}}\n", "script line 1: \"http\" \"status\""},
      {"{\"answerAlert\": -1}\n", "script line 1: \"answerAlert\""},
      {"{\"answerAlert\": 4294967297}\n", "script line 1: \"answerAlert\""},
      // Ad events: a known phase, a known type, and options that fit the phase.
      {"{\"ad\": {\"phase\": \"exploded\", \"type\": \"banner\"}}\n", "script line 1: unknown ad phase"},
      {"{\"ad\": {\"phase\": \"closed\", \"type\": \"video\"}}\n", "script line 1: \"ad\" \"type\" must be"},
      {"{\"ad\": {\"phase\": \"closed\"}}\n", "script line 1: \"ad\" \"closed\" needs a \"type\""},
      {"{\"ad\": {\"phase\": \"loaded\", \"type\": \"banner\", \"finished\": true}}\n",
       "script line 1: \"finished\" goes only with"},
      {"{\"ad\": {\"phase\": \"closed\", \"type\": \"banner\", \"finished\": \"yes\"}}\n",
       "script line 1: \"ad\" \"finished\" must be"},
      {"{\"ad\": {\"phase\": \"closed\", \"type\": \"banner\", \"finsihed\": true}}\n",
       "script line 1: unknown \"ad\" option \"finsihed\""},
      {"{\"ad\": \"closed\"}\n", "script line 1: \"ad\" needs"},
      // Typing, popups and the platform's answers.
      {"{\"typeText\": 5}\n", "script line 1: \"typeText\""},
      {"{\"typeText\": \"" + std::string(4097, 'a') + "\"}\n", "script line 1: \"typeText\" needs a text of at most"},
      {"{\"compose\": {\"text\": \"ni\", \"caret\": 1}}\n", "script line 1: unknown \"compose\" option \"caret\""},
      {"{\"compose\": {\"text\": \"ni\", \"cursor\": -1}}\n", "script line 1: \"compose\" \"cursor\""},
      {"{\"webPopup\": {\"navigate\": \"https://x\"}}\n", "script line 1: \"webPopup\": no popup is open"},
      {"{\"webPopup\": {\"go\": \"https://x\"}}\n", "script line 1: unknown \"webPopup\" option \"go\""},
      {"{\"webPopup\": {\"navigate\": \"a\", \"fail\": \"b\"}}\n", "script line 1: \"webPopup\" needs"},
      {"{\"advertising\": {\"id\": 12}}\n", "script line 1: \"advertising\" \"id\""},
      {"{\"advertising\": {\"tracking\": \"yes\"}}\n", "script line 1: \"advertising\" \"tracking\""},
      {"{\"permissions\": {\"granted\": true}}\n", "script line 1: unknown \"permissions\" option \"granted\""},
      {"{\"permissions\": {\"hold\": 1}}\n", "script line 1: \"permissions\" \"hold\""},
      // Answers the HTTP client could really get, and nothing unseen.
      {"{\"http\": {\"status\": 200}}\n", "script line 1: \"http\" needs {\"match\""},
      {"{\"http\": {\"match\": \"/\", \"status\": 99}}\n", "script line 1: \"http\" \"status\" must be a whole number from 100 to 599"},
      {"{\"http\": {\"match\": \"/\", \"status\": 600}}\n", "script line 1: \"http\" \"status\" must be"},
      {"{\"http\": {\"match\": \"/\", \"status\": -1}}\n", "script line 1: \"http\" \"status\" must be"},
      {"{\"http\": {\"match\": \"/\", \"body\": \"" + std::string((1 << 20) + 1, 'b') + "\"}}\n",
       "script line 1: \"http\" \"body\" is larger than the limit of 1048576 bytes"},
      {"{\"http\": {\"match\": \"/\", \"fail\": \"gone\", \"status\": 500}}\n",
       "script line 1: \"http\" \"fail\" goes without \"status\""},
      {"{\"http\": {\"match\": \"/\", \"fail\": 1}}\n", "script line 1: \"http\" \"fail\" needs a message"},
      {"{\"http\": {\"match\": \"/\", \"headers\": [\"a\"]}}\n", "script line 1: \"http\" \"headers\" needs"},
      {"{\"http\": {\"match\": \"/\", \"headers\": {\"Set Cookie\": \"a\"}}}\n",
       "script line 1: \"http\" header name \"Set Cookie\" is not a header name"},
      {"{\"http\": {\"match\": \"/\", \"headers\": {\"X-A\": \"1\\r\\nX-B: 2\"}}}\n",
       "script line 1: \"http\" header \"X-A\" needs a one-line text"},
      {"{\"http\": {\"match\": \"/\", \"headers\": {\"X-A\": 1}}}\n", "script line 1: \"http\" header \"X-A\""},
      {"{\"http\": {\"match\": \"/\", \"method\": \"PUT\"}}\n", "script line 1: \"http\" \"method\" must be"},
      {"{\"http\": {\"match\": \"/\", \"times\": 0}}\n", "script line 1: \"http\" \"times\" must be"},
      {"{\"http\": {\"match\": \"/\", \"header\": {}}}\n", "script line 1: unknown \"http\" option \"header\""},
      // Keys the engine never delivers would be pressed in silence.
      {"{\"advance\": 1}\n{\"key\": \"bakc\"}\n", "script line 2: unknown key \"bakc\""},
      {"{\"key\": \"escape\"}\n", "script line 1: unknown key \"escape\""},
      {"{\"key\": \"A\"}\n", "script line 1: unknown key \"A\""},
      {"{\"key\": \"\"}\n", "script line 1: unknown key \"\""},
      // Virtual time: at most ten days in one step, never backwards, never endless.
      {"{\"advance\": 864000001}\n", "script line 1: \"advance\" needs a number of milliseconds from 0 to 864000000"},
      {"{\"advance\": 1e400}\n", "script line 1: not valid JSON"},
      {"{\"http\": {\"match\": \"/\", \"delay\": 1e12}}\n", "script line 1: \"http\" \"delay\""},
      {"{\"ad\": {\"phase\": \"init\", \"delay\": 864000001}}\n", "script line 1: \"ad\" \"delay\""},
      {"{\"clock\": -1}\n", "script line 1: \"clock\" needs seconds since the epoch (>= 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The fixture's err would otherwise still hold the message of the case before, and the check
    // for the start would read that.
    err.str("");
    // The cases share one app, so their order counts: the popup step expects that no earlier case
    // has opened a popup.
    EXPECT_EQ(run(c.script), 2);
    EXPECT_EQ(err.str().rfind(c.message, 0), 0u) << err.str();
  }
}

TEST_F(RunnerFixture, StepsDriveTheAppAndDumpsPrintOneLineEach) {
  auto box = app.display().newRect(nullptr, 100, 100, 50, 50);
  box->name = "box";
  // The square is centred on (100, 100), so the tap hits it. The transition starts when the touch
  // ends, at time 0, and the dump at 500 finds x at 100 + 300 / 2.
  box->onTouch = [&](const TouchEvent& e) {
    if (e.phase == TouchPhase::ended) app.runtime().transitions().to(box, {.time = 1000, .x = 400});
    return true;
  };
  app.display().newText(nullptr, {.text = "Hello"});
  std::vector<std::string> keys;
  // Holds down and up events alike, which is why one key step leaves back twice.
  app.runtime().addKeyListener([&](const KeyEvent& e) {
    keys.push_back(e.keyName);
    return true;
  });
  app.files().writeAtomic("gameData.json", R"({"credits":1000})");

  // Only the four dumps print a line; the tap, key, clock and advance steps work in silence. The
  // time in the tree dump is 500 because the advance comes before it.
  const std::string script =
      "{\"tap\": [100, 100]}\n"
      "{\"advance\": 500}\n"
      "{\"dump\": \"tree\"}\n"
      "{\"key\": \"back\"}\n"
      "{\"clock\": 1767225600}\n"
      "{\"dump\": \"texts\"}\n"
      "{\"dump\": \"file\", \"name\": \"gameData.json\"}\n"
      "{\"dump\": \"file\", \"name\": \"missing.json\"}\n";
  ASSERT_EQ(run(script), 0) << err.str();
  const auto l = lines();
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0]["dump"], "tree");
  EXPECT_EQ(l[0]["time"], 500);
  const json& shapes = l[0]["tree"]["children"];
  EXPECT_EQ(shapes[2]["name"], "box");
  EXPECT_EQ(shapes[2]["x"], 250);  // half-way at 500 ms of virtual time
  EXPECT_EQ(l[1]["texts"], json({"Hello"}));
  EXPECT_EQ(keys, (std::vector<std::string>{"back", "back"}));
  EXPECT_DOUBLE_EQ(app.runtime().wallClock(), 1767225600);
  EXPECT_EQ(l[2]["content"], R"({"credits":1000})");
  EXPECT_EQ(l[3]["exists"], false);
}

TEST_F(RunnerFixture, HttpStepsAnswerRequestsAndEachRequestIsPrintedWhole) {
  std::vector<HttpResponse> answers;
  auto button = app.display().newRect(nullptr, 100, 100, 50, 50);
  // Each tap sends one POST and one GET. Phases other than the end are claimed but send nothing,
  // so that one tap stays one pair of requests.
  button->onTouch = [&](const TouchEvent& e) {
    if (e.phase != TouchPhase::ended) return true;
    Http& http = *app.runtime().services().http;
    http.request({.method = "POST",
                  .url = "https://game.example/post/v2/?event=userdata&accountID=a+b",
                  .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                  .body = "&score=MTAwMA==&userData=e30=",
                  .timeoutSeconds = 5},
                 [&](const HttpResponse& r) { answers.push_back(r); });
    http.request({.url = "https://game.example/get/v2/?event=currentrank", .timeoutSeconds = 5},
                 [&](const HttpResponse& r) { answers.push_back(r); });
    return true;
  };
  // The GET fails after 10 ms and the POST is answered after 50, once only. Stopping at 49 lets
  // the first one in and leaves the second a millisecond short.
  ASSERT_EQ(run("{\"http\": {\"match\": \"/get/\", \"fail\": \"timed out\", \"delay\": 10}}\n"
                "{\"http\": {\"match\": \"event=\", \"method\": \"POST\", \"status\": 201, \"times\": 1,"
                " \"headers\": {\"X-Rank\": \"7\"}, \"body\": \"{\\\"result\\\":\\\"Success\\\"}\", \"delay\": 50}}\n"
                "{\"tap\": [100, 100]}\n"
                "{\"advance\": 49}\n"),
            0)
      << err.str();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, -1);
  EXPECT_TRUE(answers[0].isError);
  EXPECT_EQ(answers[0].errorMessage, "timed out");
  // The millisecond brings the POST's answer. The tap then sends both again: the POST has no
  // answer left and fails at once, while the GET's failure is 10 ms away, so three answers are in
  // and not four.
  ASSERT_EQ(run("{\"advance\": 1}\n{\"tap\": [100, 100]}\n"), 0) << err.str();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[1].status, 201);
  EXPECT_FALSE(answers[1].isError);
  // Header names arrive in small letters: X-Rank is given as x-rank, and code that reads it has to
  // ask for that.
  EXPECT_EQ(answers[1].headers, (std::map<std::string, std::string>{{"x-rank", "7"}}));
  EXPECT_EQ(answers[1].body, "{\"result\":\"Success\"}");
  EXPECT_EQ(answers[2].status, -1) << "the answer was for one request only; the next fails at once";

  const auto l = lines();
  ASSERT_EQ(l.size(), 4u);
  // Compared as whole objects, so a missing or extra key fails. Query and body are printed as
  // sent, with + and = untouched, and the timeout in seconds.
  EXPECT_EQ(l[0], json::parse(R"({"event":"http","method":"POST","time":0,"timeout":5,
      "url":"https://game.example/post/v2/?event=userdata&accountID=a+b",
      "headers":{"Content-Type":"application/x-www-form-urlencoded"},"body":"&score=MTAwMA==&userData=e30="})"));
  EXPECT_EQ(l[1], json::parse(R"({"event":"http","method":"GET","time":0,"timeout":5,
      "url":"https://game.example/get/v2/?event=currentrank","headers":{},"body":""})"));
  EXPECT_EQ(l[2]["time"], 50);
}

TEST_F(RunnerFixture, LeadingHttpStepsAnswerTheRequestsOfTheStart) {
  int starts = 0;
  std::vector<int> statuses;
  auto start = [&] {
    ++starts;
    app.runtime().services().http->request({.url = "https://game.example/get/v2/?event=machineconfigs"},
                                            [&](const HttpResponse& r) { statuses.push_back(r.status); });
  };
  ScriptRunner runner(app, out, err);
  // The http steps before the first other step are in place when start is called, so the request
  // gets 204. The later 500 comes too late for it, and no second request is made.
  std::istringstream in("{\"http\": {\"match\": \"machineconfigs\", \"status\": 204}}\n"
                        "{\"http\": {\"match\": \"userdata\", \"status\": 404}}\n"
                        "{\"advance\": 0}\n"
                        "{\"http\": {\"match\": \"machineconfigs\", \"status\": 500}}\n"
                        "{\"advance\": 0}\n");
  ASSERT_EQ(runner.run(in, start), 0) << err.str();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(statuses, std::vector<int>{204});
  // A script of answers only still starts the program.
  std::istringstream answersOnly("{\"http\": {\"match\": \"x\"}}\n");
  // The same runner takes a second script and calls start again: once for each run, also when no
  // other step follows the answers.
  ASSERT_EQ(runner.run(answersOnly, start), 0);
  EXPECT_EQ(starts, 2);
}

// The edges of what the refusals above refuse are taken: ten days at once, the epoch
// itself, and the keys the window delivers by their own names.
TEST_F(RunnerFixture, LimitsAreInclusiveAndWindowKeysAreTaken) {
  std::vector<std::string> keys;
  app.runtime().addKeyListener([&keys](const KeyEvent& e) {
    if (e.phase == KeyPhase::down) keys.push_back(e.keyName);
    return false;
  });
  // 864000000 ms is ten days, the longest advance. The wall clock is set to 0 and moves with the
  // virtual one, so it ends at 864000 seconds.
  ASSERT_EQ(run("{\"clock\": 0}\n{\"advance\": 864000000}\n{\"key\": \"back\"}\n{\"key\": \"z\"}\n"
                "{\"key\": \"3\"}\n{\"key\": \"return\"}\n"),
            0)
      << err.str();
  EXPECT_DOUBLE_EQ(app.now(), 864000000);
  EXPECT_DOUBLE_EQ(app.runtime().wallClock(), 864000);
  EXPECT_EQ(keys, (std::vector<std::string>{"back", "z", "3", "return"}));
}

TEST(ScriptRunnerHelp, NamesEveryStepAndOption) {
  // The help is searched for each step in the form a line takes, with brace, quotes and colon, so
  // the word in running text is not enough.
  const std::string help(ScriptRunner::help());
  // Every step a line may take, from the runner's own list: a new step is documented.
  for (const std::string& step : ScriptRunner::steps())
    EXPECT_NE(help.find("{\"" + step + "\":"), std::string::npos) << step;
  EXPECT_NE(help.find("864000000"), std::string::npos) << "the longest advance";
  // Written out by hand, unlike the steps above: a new option inside a step has to be added here
  // to be checked.
  for (const char* name : {"advance", "tap", "touch", "phase", "id", "key", "system", "clock", "dump", "name",
                           "overlay", "answerAlert", "http", "match", "method", "status", "headers", "body", "fail", "delay",
                           "times", "ad", "type", "finished", "response", "error", "typeText", "compose", "text",
                           "cursor", "webPopup", "navigate", "advertising", "tracking", "permissions", "answer",
                           "hold", "answerPending"})
    EXPECT_NE(help.find(std::string("\"") + name + "\""), std::string::npos) << name;
}

TEST_F(RunnerFixture, EventsWorthSeeingArePrinted) {
  auto button = app.display().newRect(nullptr, 100, 100, 50, 50);
  // One tap makes three calls, and their lines come out in the order of the calls: http,
  // notification, alert.
  button->onTouch = [&](const TouchEvent& e) {
    if (e.phase != TouchPhase::ended) return true;
    app.runtime().services().http->request({.url = "https://game.example/get/v2/?event=rank"}, [](auto&) {});
    app.runtime().services().notifications->schedule(60, "Your bonus is ready, tap here to claim!");
    app.runtime().services().alerts->show("Oops", "Try later", {"OK"}, [&](int i) {
      // Thrown from the alert's callback, after answerAlert picked button 1. It has to come out as
      // an error line and must not end the run.
      if (i == 1) throw std::runtime_error("answer broke");
    });
    return true;
  };
  // An exit is a normal end, hence the 0; the time of its line is the 10 ms of the one advance
  // that ran.
  ASSERT_EQ(run("{\"tap\": [100, 100]}\n{\"answerAlert\": 1}\n{\"advance\": 10}\n{\"system\": \"exit\"}\n"
                "{\"advance\": 10}\n"),
            0);
  const auto l = lines();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0]["event"], "http");
  EXPECT_EQ(l[0]["url"], "https://game.example/get/v2/?event=rank");
  EXPECT_EQ(l[1]["event"], "notification");
  EXPECT_EQ(l[1]["seconds"], 60);
  EXPECT_EQ(l[2]["event"], "alert");
  EXPECT_EQ(l[2]["buttons"], json({"OK"}));
  EXPECT_EQ(l[3]["event"], "error");
  EXPECT_EQ(l[3]["message"], "answer broke");
  EXPECT_EQ(l[4]["event"], "exit");  // and the last step never ran
  EXPECT_EQ(l[4]["time"], 10);
}

TEST_F(RunnerFixture, AdStepsDriveTheServiceAndAdRequestsArePrinted) {
  std::vector<AdEvent> seen;
  Ads& ads = *app.runtime().services().ads;
  // Its own init event waits for the loop, so the script begins with an advance of 0 to have it
  // first in the list.
  ads.init([&](const AdEvent& e) { seen.push_back(e); }, {.appKey = "key"});
  ASSERT_EQ(run("{\"advance\": 0}\n"
                "{\"ad\": {\"phase\": \"loaded\", \"type\": \"rewardedVideo\"}}\n"
                "{\"ad\": {\"phase\": \"closed\", \"type\": \"rewardedVideo\", \"finished\": false}}\n"
                "{\"ad\": {\"phase\": \"closed\", \"type\": \"interstitial\"}}\n"
                "{\"ad\": {\"phase\": \"failed\", \"type\": \"interstitial\", \"response\": \"no fill\", "
                "\"delay\": 100}}\n"
                "{\"advance\": 100}\n"),
            0)
      << err.str();
  // The init event and one for each of the four ad steps; the failed one is there because the last
  // advance covers its delay of 100.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].phase, "init");
  EXPECT_EQ(seen[1].phase, "loaded");
  // Still true after the closed event, as nothing was shown: a closed event alone does not use up
  // what was loaded.
  EXPECT_TRUE(ads.canShow("rewardedVideo"));  // a load makes the type ready
  // Both the data and its finished value may be absent, so both are checked before the value is
  // read.
  ASSERT_TRUE(seen[2].data && seen[2].data->finished);
  EXPECT_FALSE(*seen[2].data->finished);  // cut short
  // Leaving finished out of the step gives an event with no data at all, which differs from
  // finished false.
  EXPECT_FALSE(seen[3].data);             // closed without a word on how
  EXPECT_TRUE(seen[4].isError);
  EXPECT_EQ(seen[4].response, "no fill");
  EXPECT_EQ(seen[4].provider, "fake");

  // What the game asks of the service shows in the output.
  out.str("");
  auto button = app.display().newRect(nullptr, 100, 100, 50, 50);
  button->onTouch = [&](const TouchEvent& e) {
    if (e.phase == TouchPhase::ended) ads.show("rewardedVideo", {.placement = "videoonly"});
    return true;
  };
  ASSERT_EQ(run("{\"tap\": [100, 100]}\n"), 0);
  const auto l = lines();
  // The show is the only line: what the game asks for is printed, while the events sent back to it
  // are not.
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0]["event"], "ad");
  EXPECT_EQ(l[0]["call"], "show");
  EXPECT_EQ(l[0]["type"], "rewardedVideo");
  EXPECT_EQ(l[0]["placement"], "videoonly");
}

// A scripted session can type into a text field, drive the web popup and set what the
// platform answers about the advertising id and permissions (an account switch).
TEST_F(RunnerFixture, TypingPopupsAndThePlatformsAnswers) {
  // A stand-in for a text field: takes the keyboard focus on a tap and records typing.
  struct Field : KeyboardTarget {
    std::vector<std::string> seen;
    void keyboardFocusGained() override { seen.push_back("began"); }
    void keyboardFocusLost() override { seen.push_back("ended"); }
    // The composing flag tells text still being put together from text that is final, and the
    // prefix keeps the two apart in the list.
    void textInput(const TextInputEvent& e) override { seen.push_back((e.composing ? "compose:" : "text:") + e.text); }
    bool keyInput(const KeyEvent& e) override {
      if (e.phase == KeyPhase::down) seen.push_back("key:" + e.keyName);
      return true;
    }
    KeyboardRequest keyboardRequest() const override { return {}; }
  };
  auto field = std::make_shared<Field>();
  auto pad = app.display().newRect(nullptr, 100, 100, 50, 50);
  pad->onTouch = [&](const TouchEvent& e) {
    if (e.phase == TouchPhase::ended) app.runtime().setKeyboardFocus(field);
    return true;
  };
  auto popupButton = app.display().newRect(nullptr, 300, 300, 50, 50);
  std::vector<std::string> hooked;
  popupButton->onTouch = [&](const TouchEvent& e) {
    if (e.phase != TouchPhase::ended) return true;
    app.runtime().services().webPopup->show(
        "https://game.example/support", {.x = 10, .y = 25, .width = 460, .height = 600},
        [&](const std::string& url) {
          hooked.push_back(url);
          // Closes the popup from inside its own hook and then refuses the address, so the close
          // is done before the popup learns the answer.
          if (url == "dn7support:close") app.runtime().services().webPopup->close();
          return url != "dn7support:close";
        },
        [&](const WebPopupError& err) { hooked.push_back("error " + err.message); });
    // Permissions are on hold when this is asked, so the answer comes only with the answerPending
    // step, after the popup's error.
    app.runtime().services().permissions->request({.group = "Storage"}, [&](bool granted) {
      hooked.push_back(granted ? "granted" : "denied");
    });
    return true;
  };

  // The order counts: the tap gives the field the focus before anything is typed, hold is set
  // before the tap that asks for the permission, and the popup is open before it is made to fail
  // or navigate, as a navigate step without one is a bad line.
  ASSERT_EQ(run("{\"tap\": [100, 100]}\n"
                "{\"compose\": {\"text\": \"ni\", \"cursor\": 2}}\n"
                "{\"typeText\": \"Hkmkyz62512\"}\n"
                "{\"key\": \"return\"}\n"
                "{\"advertising\": {\"id\": \"ad-7\", \"tracking\": true}}\n"
                "{\"permissions\": {\"hold\": true}}\n"
                "{\"tap\": [300, 300]}\n"
                "{\"webPopup\": {\"fail\": \"no connection\"}}\n"
                "{\"permissions\": {\"answerPending\": false}}\n"
                "{\"webPopup\": {\"navigate\": \"dn7support:close\"}}\n"),
            0)
      << err.str();
  // No ended here: the tap on the other button and the popup leave the focus where it was.
  EXPECT_EQ(field->seen, (std::vector<std::string>{"began", "compose:ni", "text:Hkmkyz62512", "key:return"}));
  EXPECT_EQ(app.advertising().id, std::optional<std::string>("ad-7"));
  EXPECT_TRUE(app.advertising().trackingEnabled);
  EXPECT_EQ(hooked, (std::vector<std::string>{"https://game.example/support", "error no connection", "denied",
                                              "dn7support:close"}));
  // The hook runs before the load line is printed, so the refused address gives close first and
  // load after it. A load line thus tells that an address was offered, not that it was let
  // through.
  std::vector<std::string> popupEvents;
  for (const json& l : lines()) {
    if (l.value("event", "") == "webPopup") popupEvents.push_back(l["action"].get<std::string>());
  }
  // The hook closed the popup before it answered no.
  EXPECT_EQ(popupEvents, (std::vector<std::string>{"show", "load", "error", "close", "load"}));
  EXPECT_EQ(lines()[0]["event"], "keyboard") << "the keyboard came up with the focus";
  EXPECT_EQ(lines()[1]["rect"], json({10, 25, 460, 600}));

  out.str("");
  // null is taken here, though a number is refused: it makes the platform give no id.
  ASSERT_EQ(run("{\"advertising\": {\"id\": null}}\n"), 0);
  EXPECT_FALSE(app.advertising().id);
}

TEST_F(RunnerFixture, TouchStepWithItsOwnId) {
  std::vector<std::pair<TouchPhase, std::uint64_t>> seen;
  // The square reaches from -100 to 300 both ways, so all three touches land on it.
  auto r = app.display().newRect(nullptr, 100, 100, 400, 400);
  r->onTouch = [&](const TouchEvent& e) {
    seen.emplace_back(e.phase, e.id);
    return true;
  };
  // The last step leaves id out and gets 1, so it is a different touch from the one with id 3.
  ASSERT_EQ(run("{\"touch\": {\"phase\": \"began\", \"x\": 10, \"y\": 10, \"id\": 3}}\n"
                "{\"touch\": {\"phase\": \"moved\", \"x\": 20, \"y\": 10, \"id\": 3}}\n"
                "{\"touch\": {\"phase\": \"cancelled\", \"x\": 20, \"y\": 10}}\n"),
            0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].first, TouchPhase::moved);
  EXPECT_EQ(seen[1].second, 3u);
  EXPECT_EQ(seen[2].second, 1u);  // the default id
}

}  // namespace
}  // namespace dn7::platform::headless

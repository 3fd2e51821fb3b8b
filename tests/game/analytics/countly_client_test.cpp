/*
 * Drives the analytics client on a simulated clock against scripted HTTP answers, checking which
 * requests leave, when, and what stays cached. Events enter through the countly channel, wait in a
 * saved cache kept per device id, and go out in bulk uploads once a session has begun. Each test
 * builds one or more runs over the same in-memory files, so a later run sees what an earlier one
 * saved, as after a restart. Answers have to be scripted before time is advanced, because a
 * request without one fails. Results are read by decoding the logged requests or by asking the
 * client for its cache.
 */
#include "game/analytics/countly_client.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/base64.h"
#include "platform/files/memory_files.h"
#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

using Json = nlohmann::json;
using platform::SystemEventType;
using platform::headless::FakeHttp;
using platform::headless::HeadlessApp;

// Percent-decoding of a query value or a form body (the reverse of Utility::escape).
std::string unescape(const std::string& s) {
  // Turns "a%26b+c" into "a&b c": the two digits after the percent sign are read as hex 26, the
  // ampersand, and skipped. A percent sign with fewer than two characters after it is copied as it
  // stands, while two characters that do not start a number make stoi throw.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The value of `key` in a URL's query, decoded.
std::string queryValue(const std::string& url, const std::string& key) {
  // Without a question mark, find returns npos, adding one wraps to zero, and the whole string is
  // searched as a query.
  const std::string query = url.substr(url.find('?') + 1);
  std::size_t at = 0;
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(at, end - at);
    const std::size_t eq = pair.find('=');
    // A key without an equals sign gives an empty string and a missing key gives "<absent>", so
    // tests can tell them apart. The first match wins.
    if (pair.substr(0, eq) == key) return unescape(eq == std::string::npos ? "" : pair.substr(eq + 1));
    at = end + 1;
  }
  return "<absent>";
}

Json bulkBatch(const platform::HttpRequest& request) {
  EXPECT_EQ(request.body.rfind("requests=", 0), 0u);
  // Skips the 9 characters of "requests=", then undoes the form encoding before parsing, in that
  // order because the JSON itself is encoded.
  return Json::parse(unescape(request.body.substr(9)));
}

// One run of the game with the client: a fresh runtime over the same documents.
struct GameRun {
  explicit GameRun(platform::MemoryFiles& files, Settings settings = {}) {
    platform::headless::HeadlessOptions o;
    o.files = &files;
    app = std::make_unique<HeadlessApp>(o);
    // An empty server address means no settings were given, and the shipped ones then replace the
    // whole object, including any other field the caller had set.
    if (settings.analyticsServerBaseUrl.empty())
      settings = loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings;
    game = std::make_unique<Game>(app->runtime(), settings, GameOptions{.seed = 9});
    client = std::make_unique<CountlyClient>(*game);
    // Sent after the client is built, so that it is there to receive the start.
    app->system(SystemEventType::applicationStart);
  }
  // The client goes before the game it was built on. The app, declared first, is destroyed last.
  ~GameRun() {
    client.reset();
    game.reset();
  }
  // Goes through the dispatcher as the game's own events do, so the client's listener is tested as
  // well.
  void record(const std::string& key) {
    channels::send(app->runtime().dispatcher(), channels::countly::RecordEvent{{.key = key}});
  }
  std::vector<FakeHttp::Logged> to(const std::string& part) { return app->http().requestsTo(part); }
  std::size_t cached() { return client->cachedRequests(client->deviceId()).size(); }
  std::vector<Json> mine() { return client->cachedRequests(client->deviceId()); }
  std::unique_ptr<HeadlessApp> app;
  std::unique_ptr<Game> game;
  std::unique_ptr<CountlyClient> client;
};

// Picks out session begins, since heartbeats and user updates go to the same "/i?" address.
const std::string kBegin = "begin_session=1";

class CountlyClientTest : public ::testing::Test {
 protected:
  platform::MemoryFiles files;
};

TEST_F(CountlyClientTest, ADayOfflineThenARestartSendsEverythingInBatchesOf100) {
  {
    GameRun offline(files);  // no answers at all: every request fails
    for (int i = 0; i < 250; ++i) offline.record("spin" + std::to_string(i));
    // An hour of failed attempts to begin. No upload is tried without a session, so all 250 events
    // must still be cached.
    offline.app->advance(3600 * 1000);
    EXPECT_FALSE(offline.client->sessionBegun());
    EXPECT_TRUE(offline.to("/i/bulk").empty());
    EXPECT_EQ(offline.cached(), 250u);
  }
  GameRun online(files);
  EXPECT_EQ(online.cached(), 250u) << "the cache survives the restart";
  online.app->http().answer("/i?", FakeHttp::ok("{\"result\":\"Success\"}"));
  // Each bulk answer takes 50 ms, so three uploads sent one after another need 150 of the 500 ms
  // allowed below.
  online.app->http().answer("/i/bulk", FakeHttp::ok("{\"result\":\"Success\"}"), 50);
  online.app->advance(9999);
  EXPECT_TRUE(online.to(kBegin).empty()) << "the session begins on the first tick, 10 s after the start";
  online.app->advance(1);
  ASSERT_EQ(online.to(kBegin).size(), 1u);
  online.app->advance(500);
  const auto bulks = online.to("/i/bulk");
  ASSERT_EQ(bulks.size(), 3u);
  std::vector<std::size_t> sizes;
  std::vector<std::string> firstKeys;
  for (const auto& b : bulks) {
    EXPECT_EQ(b.request.method, "POST");
    EXPECT_EQ(b.request.headers.at("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(b.request.url, online.game->settings.analyticsServerBaseUrl + "/i/bulk?app_key=" + online.client->appKey());
    const Json batch = bulkBatch(b.request);
    sizes.push_back(batch.size());
    firstKeys.push_back(batch[0]["events"][0]["key"]);
  }
  // 250 cached requests make 100, 100 and 50, oldest first, so the batches start at events 0, 100
  // and 200.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 100, 50}));
  EXPECT_EQ(firstKeys, (std::vector<std::string>{"spin0", "spin100", "spin200"}));
  EXPECT_EQ(online.cached(), 0u);
  // The file holds the emptied cache too.
  GameRun after(files);
  EXPECT_EQ(after.cached(), 0u);
}

TEST_F(CountlyClientTest, OnlyTheExactSuccessBodyRemovesTheBatch) {
  GameRun run(files);
  // An empty object is enough for the session to begin; only bulk uploads need the exact body.
  run.app->http().answer("/i?", FakeHttp::ok("{}"));
  // Near misses: an extra space inside, no JSON at all, nothing, and a trailing space. Each must
  // leave the batch cached.
  for (const char* body : {"{\"result\": \"Success\"}", "Success", "", "{\"result\":\"Success\"} "}) {
    SCOPED_TRACE(body);
    run.app->http().answer("/i/bulk", FakeHttp::ok(body));
    run.record("x");
    run.app->advance(20000);  // two heartbeats: a bulk upload
    EXPECT_GT(run.cached(), 0u);
  }
  const std::size_t before = run.to("/i/bulk").size();
  // At least one upload for each of the four bodies. Without this the cache could have stayed full
  // simply because nothing was sent.
  EXPECT_GE(before, 4u);
  run.app->http().answer("/i/bulk", FakeHttp::ok("{\"result\":\"Success\"}"));
  run.app->advance(20000);
  EXPECT_EQ(run.cached(), 0u);
}

TEST_F(CountlyClientTest, BeginRetriesWaitLongerEachTimeUpToTenSeconds) {
  GameRun run(files);
  run.app->advance(10000);  // first tick: the first begin request, which fails
  std::vector<double> times;
  for (const auto& r : run.to(kBegin)) times.push_back(r.time);
  ASSERT_EQ(times.size(), 1u);
  run.app->advance(190000);
  times.clear();
  for (const auto& r : run.to(kBegin)) times.push_back(r.time);
  // The waits after each failure: 1000, 1500, 2000 ... (heartbeat ticks every 10 s start
  // a begin as well).
  for (double expected : {11000.0, 12500.0, 14500.0, 17000.0, 20000.0, 23500.0, 27500.0}) {
    // Adding the waits to the first failure at 10000: 1000 gives 11000, 1500 gives 12500, 2000
    // gives 14500, and so on to 4000 giving 27500. Only presence is checked, as the heartbeat adds
    // begins of its own.
    EXPECT_NE(std::find(times.begin(), times.end(), expected), times.end()) << expected;
  }
  EXPECT_EQ(run.client->nextBeginRetryMs(), 10000) << "the wait stops growing at 10 s";
  // At 20000 a retry and a heartbeat tick fall on the same instant; strictly rising times mean
  // only one of them sent a request.
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << "one begin in flight at a time";
}

TEST_F(CountlyClientTest, SessionRequestsCarryTheirFields) {
  GameRun run(files);
  // With no user name the begin request carries empty names, while the separate update further
  // down uses the device id as the name.
  run.game->stateManager.set(gameKeys::username, std::string());
  run.app->http().answer("/i?", FakeHttp::ok("{}"));
  channels::send(run.app->runtime().dispatcher(), channels::countly::UpdateUser{});
  run.app->advance(10000);
  const auto begin = run.to(kBegin);
  ASSERT_EQ(begin.size(), 1u);
  const std::string& url = begin[0].request.url;
  EXPECT_EQ(url.substr(0, url.find('?')), run.game->settings.analyticsServerBaseUrl + "/i");
  // Compares everything between the question mark and the metrics as one string, so the order of
  // these fields is fixed too.
  EXPECT_EQ(url.substr(url.find('?') + 1, url.find("&metrics") - url.find('?') - 1),
            "app_key=" + run.client->appKey() + "&device_id=headless-device-0001&begin_session=1&token_session=1");
  const Json metrics = Json::parse(queryValue(url, "metrics"));
  EXPECT_EQ(metrics, Json::parse(R"({"_os":"desktop","_os_version":"headless","_device":"Headless",
                                     "_resolution":"480x800","_app_version":"0.1.0"})"));
  const Json user = Json::parse(queryValue(url, "user_details"));
  EXPECT_EQ(user["name"], "");
  EXPECT_EQ(user["username"], "");
  EXPECT_EQ(user["picture"], run.game->settings.avatarImageHost + "/old/0.png");
  // The update asked before the session began goes out 5 s later, naming the device.
  run.app->advance(5000);
  // The begin request also carries user_details, so it is filtered out to leave only the separate
  // update.
  std::vector<FakeHttp::Logged> details;
  for (const auto& r : run.to("user_details="))
    if (r.request.url.find(kBegin) == std::string::npos) details.push_back(r);
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(Json::parse(queryValue(details[0].request.url, "user_details"))["name"], "headless-device-0001");
  // Heartbeats: session_duration 10 every 10 s.
  run.app->advance(10000);
  const auto beats = run.to("session_duration=10");
  ASSERT_EQ(beats.size(), 1u);
  EXPECT_EQ(queryValue(beats[0].request.url, "app_key"), run.client->appKey());
}

TEST_F(CountlyClientTest, SuspendPausesHeartbeatsAndTheSameSessionGoesOn) {
  GameRun run(files);
  run.app->http().answer("/i?", FakeHttp::ok("{}"));
  run.app->advance(10000);
  ASSERT_TRUE(run.client->sessionBegun());
  // The session began at 10 s and the next tick is due at 20 s, so 4 s are used up and 6 s remain
  // at the suspend.
  run.app->advance(4000);
  run.app->system(SystemEventType::applicationSuspend);
  // Counted after the suspend, so a request sent by the suspend itself would not disturb the
  // comparison.
  const std::size_t requests = run.app->http().requests().size();
  run.app->advance(3600 * 1000);
  EXPECT_EQ(run.app->http().requests().size(), requests) << "nothing while in the background";
  run.app->system(SystemEventType::applicationResume);
  run.app->advance(5999);
  EXPECT_EQ(run.to("session_duration").size(), 0u);
  run.app->advance(1);
  EXPECT_EQ(run.to("session_duration").size(), 1u) << "the paused tick resumes with its remaining 6 s";
  // Still the first begin: resuming does not open a new session.
  EXPECT_EQ(run.to(kBegin).size(), 1u);
}

TEST_F(CountlyClientTest, CacheKeepsTheNewestThousandAndExitAppendsTheEnd) {
  GameRun run(files);
  // No time passes, so nothing is sent. Five more than the limit push out e0 to e4, leaving e5 in
  // front.
  for (int i = 0; i < 1005; ++i) run.record("e" + std::to_string(i));
  EXPECT_EQ(run.cached(), 1000u);
  const std::vector<Json> list = run.mine();
  EXPECT_EQ(list[0]["events"][0]["key"], "e5");
  EXPECT_EQ(list[999]["events"][0]["key"], "e1004");
  EXPECT_EQ(list[0]["app_key"], run.client->appKey());
  EXPECT_EQ(list[0]["events"][0]["count"], 1);
  run.app->system(SystemEventType::applicationExit);
  const std::vector<Json> after = run.mine();
  // The end entry is added to a full cache, so the oldest one gives way and the size stays at
  // 1000.
  EXPECT_EQ(after.size(), 1000u);
  EXPECT_EQ(after[999], Json::parse(R"({"device_id":"headless-device-0001","end_session":1,"timestamp":"1767225600"})"));
  // Nothing is recorded while exiting.
  run.record("late");
  EXPECT_EQ(run.mine()[999]["end_session"], 1);
}

TEST_F(CountlyClientTest, BulkBodyIsPercentEncodedSoAmpersandsSurvive) {
  GameRun run(files);
  // This fragment occurs in both the session and the bulk address, so one answer serves both.
  run.app->http().answer("/i", FakeHttp::ok("{\"result\":\"Success\"}"));
  channels::send(run.app->runtime().dispatcher(),
                 channels::countly::RecordEvent{{.key = "Ads:_ALL",
                                                 .segmentation = channels::Segmentation{{"errors", "a&b=c+d%e"}},
                                                 .sum = 2.5,
                                                 .duration = 3}});
  run.app->advance(10000);
  const auto bulks = run.to("/i/bulk");
  ASSERT_EQ(bulks.size(), 1u);
  const std::string& body = bulks[0].request.body;
  // In a form body a bare ampersand would start a new field and cut the JSON short, so the one in
  // the event has to be encoded.
  EXPECT_EQ(body.find('&'), std::string::npos);
  const Json event = bulkBatch(bulks[0].request)[0]["events"][0];
  // The count was not given and goes out as 1, and the duration is sent under the shorter name
  // "dur".
  EXPECT_EQ(event, Json::parse(R"({"key":"Ads:_ALL","count":1,"sum":2.5,"segmentation":{"errors":"a&b=c+d%e"},"dur":3})"));
}

TEST_F(CountlyClientTest, SwitchUserMergesThePreviousIdsCacheInFront) {
  GameRun run(files);
  // Requests of the previous id, left from an earlier run, and one of this device.
  ASSERT_TRUE(run.game->utility.saveTable(
      Json::parse(R"({"requests":{"old-id":[{"app_key":"k","device_id":"old-id","events":[]}],
                                  "headless-device-0001":[{"app_key":"k","device_id":"headless-device-0001",
                                                           "events":[{"key":"mine","count":1}]}]}})"),
      CountlyClient::kCacheFile));
  run.client.reset();  // one client per run: the old one takes its handlers with it
  // The first client was built before the cache file was written, so a new one is needed to load
  // it.
  run.client = std::make_unique<CountlyClient>(*run.game);
  session::set(run.app->runtime().scenes(), session::oldAcountID, std::string("old-id"));
  // Applies to one request only: the first merge fails and the second gets the good answer set
  // below.
  run.app->http().answer("old_device_id=", FakeHttp::noConnection(), 0, 1);
  channels::send(run.app->runtime().dispatcher(), channels::countly::SwitchUser{});
  run.app->advance(1);
  EXPECT_EQ(run.client->cachedDeviceIds(), (std::vector<std::string>{"headless-device-0001", "old-id"}))
      << "a failed merge changes nothing";
  run.app->http().answer("old_device_id=", FakeHttp::ok("{}"));
  channels::send(run.app->runtime().dispatcher(), channels::countly::SwitchUser{});
  // Only two milliseconds pass in the whole test, so a merge does not wait for a session to begin.
  run.app->advance(1);
  const auto merges = run.to("old_device_id=");
  ASSERT_EQ(merges.size(), 2u);
  EXPECT_EQ(queryValue(merges[1].request.url, "device_id"), "headless-device-0001");
  EXPECT_EQ(queryValue(merges[1].request.url, "old_device_id"), "old-id");
  EXPECT_EQ(run.client->cachedDeviceIds(), std::vector<std::string>{"headless-device-0001"});
  const std::vector<Json> merged = run.mine();
  ASSERT_EQ(merged.size(), 2u);
  // The moved request stands in front with its device id rewritten from "old-id", its app_key is
  // kept, and this device's own event follows.
  EXPECT_EQ(merged[0]["device_id"], "headless-device-0001");
  EXPECT_EQ(merged[0]["app_key"], "k");
  EXPECT_EQ(merged[1]["events"][0]["key"], "mine");
  // Saved too.
  GameRun after(files);
  EXPECT_EQ(after.cached(), 2u);
}

TEST_F(CountlyClientTest, UnhandledErrorSendsACrashReportAtOnce) {
  GameRun run(files);
  // Nothing is answered, so no session ever begins here, and the crash report must go out without
  // one.
  run.app->advance(61500);
  run.app->device().battery = 0.476;
  run.app->device().memoryReading.heapInUseKb = 12345;  // not the resident size
  // Going to the background and back checks that the background flag is cleared again before the
  // crash.
  run.app->system(SystemEventType::applicationSuspend);
  run.app->system(SystemEventType::applicationResume);
  // Thrown from a posted task so that the runtime meets it as an unhandled error; thrown here
  // directly it would only fail the test.
  run.app->runtime().post([] { throw std::runtime_error("reel fell off"); });
  run.app->advance(1);
  const auto crashes = run.to("crash=");
  ASSERT_EQ(crashes.size(), 1u);
  const Json crash = Json::parse(queryValue(crashes[0].request.url, "crash"));
  EXPECT_EQ(crash["_name"], "reel fell off");
  // 61.5 seconds are reported as whole seconds, cut and not rounded, whereas the battery's 47.6
  // percent is rounded up to 48.
  EXPECT_EQ(crash["_run"], 61);
  EXPECT_EQ(crash["_bat"], 48);
  EXPECT_EQ(crash["_online"], true);
  EXPECT_EQ(crash["_background"], false);
  EXPECT_EQ(crash["_cpu"], "x86_64");
  EXPECT_EQ(crash["_disk_total"], 16384);
  EXPECT_EQ(crash["_disk_current"], 4096);
  // 12345 KB divided by 1000, not 1024.
  EXPECT_EQ(crash["_ram_current"], 12.345);
}

TEST_F(CountlyClientTest, ShortConfiguredKeyFallsBackToTheSettingsKey) {
  // Starting from the shipped settings keeps the server address filled in. If it were empty,
  // GameRun would load its own settings and lose the key changed below.
  Settings s = loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings;
  // The temporary run lives until the end of the whole statement, so its client is still valid
  // during the comparison.
  EXPECT_EQ(GameRun(files, s).client->appKey(), s.countlyID);
  s.countlyID = "12345";
  EXPECT_EQ(GameRun(files, s).client->appKey(), s.analyticsFallbackAppKey);
}

}  // namespace
}  // namespace dn7::game

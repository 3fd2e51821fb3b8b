// The analytics client against the real collector, through the real HTTP client and a
// recording relay; what the collector kept is read from its own store and dashboard.
// Runs on SQLite and (with DN7_TEST_PG_URL_FILE) PostgreSQL.
#include <gtest/gtest.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "game/analytics/countly_client.h"
#include "platform/files/memory_files.h"
#include "server/core/collector.h"
#include "server/server_process.h"
#include "wire/curl_headless.h"
#include "wire/server_store.h"
#include "wire/wire_tap.h"

namespace dn7::game {
namespace {

using Json = nlohmann::json;
using channels::Segmentation;
using platform::SystemEventType;
using server::Sql;
using testing::freshDatabase;
using testing::ServerProcess;
using wire::WireTap;

// The tests read columns by position: 0 device, 1 key, 2 count, 3 sum, 4 duration, 5 segmentation.
// A new column belongs at the end, or the indexes below shift. The fixed order lets whole lists of
// rows be compared.
const Sql kEvents{"SELECT device_id, key, count, sum, dur, segmentation FROM an_events ORDER BY id"};
const Sql kEventCount{"SELECT COUNT(*) FROM an_events WHERE device_id = $1"};
const Sql kSessions{"SELECT device_id, duration, ended, metrics FROM an_sessions ORDER BY id"};
// Position 0 is the device's metrics, 1 the user details and 2 the id it was merged into.
const Sql kDevice{"SELECT metrics, user_details, merged_into FROM an_devices WHERE device_id = $1"};
const Sql kMerges{"SELECT device_id, old_device_id FROM an_merges"};
const Sql kCrashes{"SELECT device_id, name, error, crash FROM an_crashes"};

// One run of the game with the analytics client, on documents that outlive it.
struct GameRun {
  // The device id is put in place before the client is made, and the start event is sent only
  // afterwards, when there is a client to hear it.
  GameRun(platform::MemoryFiles& files, const std::string& baseUrl, const std::string& deviceId)
      : net(files), game(net.app().runtime(), settingsFor(baseUrl), {.seed = 9, .report = nullptr}) {
    net.app().device().deviceFacts.deviceId = deviceId;
    client = std::make_unique<CountlyClient>(game);
    net.app().system(SystemEventType::applicationStart);
  }
  // The client was built on the game and must go before it. The reverse order of the members gives
  // the same, and the reset keeps it so if the members are ever moved.
  ~GameRun() { client.reset(); }
  // The shipped settings with only the collector's address replaced, so a run talks to the relay
  // or to a dead port and otherwise behaves as configured.
  static Settings settingsFor(const std::string& baseUrl) {
    Settings s = loadSettingsFiles(DN7_SHIPPED_SETTINGS, std::nullopt).settings;
    s.analyticsServerBaseUrl = baseUrl;
    return s;
  }
  platform::headless::HeadlessApp& app() { return net.app(); }
  void record(channels::countly::RecordEventParams params) {
    channels::send(app().runtime().dispatcher(), channels::countly::RecordEvent{std::move(params)});
  }
  // One heartbeat period, and the answers to what it sent.
  void tick() {
    // Virtual time jumps a whole heartbeat, then settle() waits in real time for the answers. A
    // failed assertion here leaves only tick(); the test itself goes on.
    app().advance(CountlyClient::kHeartbeatMs);
    ASSERT_TRUE(net.settle()) << "the collector did not answer in time";
  }
  // Counts what waits under the current device id only. Requests kept under another id do not show
  // here until a switch has moved them over.
  std::size_t cached() { return client->cachedRequests(client->deviceId()).size(); }

  // The order of these three members matters: the game takes its runtime from net, and the client
  // takes the game.
  wire::CurlHeadless net;
  Game game;
  std::unique_ptr<CountlyClient> client;
};

class CountlyWire : public ::testing::Test {
 protected:
  // Each test gets an empty database and a server of its own. The store opens the same database
  // beside the server, so what was kept is checked without asking the collector. A failed
  // assertion here keeps the test body from running.
  void SetUp() override {
    db = freshDatabase();
    std::string error;
    auto started = ServerProcess::start(db, {}, &error);
    ASSERT_TRUE(started) << error;
    server.emplace(std::move(*started));
    tap = std::make_unique<WireTap>(server->port());
    store = std::make_unique<wire::ServerStore>(db);
  }
  // Runs made one after another share `files`, so a second run finds the cache the first one left,
  // as after a restart of the game.
  std::unique_ptr<GameRun> online(const std::string& deviceId) {
    return std::make_unique<GameRun>(files, tap->baseUrl(), deviceId);
  }
  // The requests of the batches that reached the collector, decoded.
  std::vector<Json> bulks() {
    // One entry for each request, in the order of the relay's record. A body that cannot be
    // decoded becomes a null value and still holds its place, so the sizes and indexes keep
    // matching the requests.
    std::vector<Json> out;
    for (const auto& r : tap->requestsTo("/i/bulk")) {
      auto text = server::bulkRequestsText(r.body);
      out.push_back(text ? Json::parse(*text, nullptr, false) : Json());
    }
    return out;
  }
  // The last day listed on the dashboard, or null when there is none. It is fetched from the
  // server directly and so never appears among the relay's requests.
  Json today() {
    const auto a = server->get("/dashboard.json");
    EXPECT_EQ(a.status, 200) << a.body;
    const Json days = Json::parse(a.body, nullptr, false)["days"];
    return days.empty() ? Json() : days.back();
  }

  platform::MemoryFiles files;
  std::string db;
  std::optional<ServerProcess> server;
  std::unique_ptr<WireTap> tap;
  std::unique_ptr<wire::ServerStore> store;
};

// 250 events and one session end make 251 cached requests, which must leave as 100 + 100 + 51.
TEST_F(CountlyWire, ASessionBeginsAndWhatWasRecordedOfflineLeavesInBatchesOf100) {
  {
    // The first run lives in this block only. Its end destroys the game and the client, while the
    // documents with the cache stay in the fixture.
    const wire::DeadPort nobody;
    GameRun offline(files, nobody.baseUrl(), "dev-1");
    // Each event has its own `n`, from 0 to 249, so no two of them are alike and the count on the
    // server can tell a lost or doubled one.
    for (int i = 0; i < 250; ++i) offline.record({.key = "Spin", .segmentation = Segmentation{{"n", std::to_string(i)}}});
    offline.tick();
    offline.tick();
    EXPECT_FALSE(offline.client->sessionBegun());
    offline.app().system(SystemEventType::applicationExit);  // caches the end of the session
    EXPECT_EQ(offline.cached(), 251u);
  }
  auto run = online("dev-1");
  run->tick();  // the session begins on the first tick; the cache goes out at once
  ASSERT_TRUE(run->client->sessionBegun());
  const auto sent = tap->requestsTo("/i/bulk");
  ASSERT_EQ(sent.size(), 3u);
  std::vector<std::size_t> sizes;
  for (const Json& batch : bulks()) sizes.push_back(batch.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 100, 51}));
  for (const auto& r : sent) EXPECT_EQ(r.status, 200);
  EXPECT_EQ(run->cached(), 0u) << "each batch answered with the exact success body left the cache";
  // 250 and not 251: the cached session end travels in the last batch but is no event.
  EXPECT_EQ(store->count(kEventCount, {std::string("dev-1")}), 250);

  // The session goes on with heartbeats and the user's details.
  run->game.stateManager.set(gameKeys::username, std::string());
  channels::send(run->app().runtime().dispatcher(), channels::countly::UpdateUser{});
  run->tick();
  run->tick();
  const auto sessions = store->rows(kSessions);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].integer(1), 20) << "two heartbeats of 10 s";
  EXPECT_EQ(sessions[0].integer(2), 0) << "the previous run's end does not end this session";
  // Compared as parsed JSON, so the order of the keys in the stored text does not matter.
  EXPECT_EQ(Json::parse(sessions[0].text(3)), Json::parse(R"({"_os":"desktop","_os_version":"headless",
      "_device":"Headless","_resolution":"480x800","_app_version":"0.1.0"})"));
  const auto device = store->rows(kDevice, {std::string("dev-1")});
  ASSERT_EQ(device.size(), 1u);
  EXPECT_EQ(Json::parse(device[0].text(1))["name"], "dev-1") << "no user name: the device id stands in";
  const Json day = today();
  // Two runs, yet one session: the offline run never began one at the collector, and only its end
  // arrived.
  EXPECT_EQ(day["sessions"], 1);
  EXPECT_EQ(day["devices"], 1);
  EXPECT_EQ(day["events"]["Spin"]["count"], 250);
}

// The values hold what a form body would lose if sent raw: the separators & and =, the signs + and
// %, a double space, a line break and characters outside ASCII.
TEST_F(CountlyWire, TheBulkBodyIsPercentEncodedAndItsEventIsStoredExactly) {
  const Segmentation segmentation = {{"name", "Double & Credits + 5% =x"},
                                     {"greeting", "Grüße 😀"},
                                     {"spaces", "two  words"},
                                     {"lines", "one\ntwo"}};
  auto run = online("dev-1");
  run->record({.key = "Ad Popup & Button", .count = 3, .segmentation = segmentation, .sum = 1.5, .duration = 2.25});
  run->tick();
  const auto sent = tap->requestsTo("/i/bulk");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/i/bulk?app_key=" + run->client->appKey());
  EXPECT_EQ(sent[0].headers.at("content-type"), "application/x-www-form-urlencoded");
  ASSERT_TRUE(sent[0].body.starts_with("requests="));
  // The search starts at 9, the length of "requests=", because that "=" is the one allowed to
  // stand unencoded. A "+" is accepted since form encoding writes a space that way.
  EXPECT_EQ(sent[0].body.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789%+", 9),
            std::string::npos)
      << "every other byte percent-encoded: " << sent[0].body;
  Json batch = bulks()[0];
  ASSERT_TRUE(batch[0].contains("timestamp"));
  EXPECT_TRUE(batch[0]["timestamp"].is_number_integer()) << "milliseconds of the recording";
  // The time differs from run to run, so it is checked by type and taken out. The rest is compared
  // whole, and an unexpected extra field would fail the test.
  batch[0].erase("timestamp");
  EXPECT_EQ(batch, Json::parse(R"([{"app_key":")" + run->client->appKey() + R"(","device_id":"dev-1","events":[
      {"key":"Ad Popup & Button","count":3,"sum":1.5,"dur":2.25,"segmentation":{"name":"Double & Credits + 5% =x",
       "greeting":"Grüße 😀","spaces":"two  words","lines":"one\ntwo"}}]}])"));

  const auto events = store->rows(kEvents);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].text(0), "dev-1");
  EXPECT_EQ(events[0].text(1), "Ad Popup & Button");
  EXPECT_EQ(events[0].integer(2), 3);
  // 1.5 and 2.25 have exact binary forms, so plain equality holds after the trip through JSON and
  // the database.
  EXPECT_EQ(events[0].real(3), 1.5);
  EXPECT_EQ(events[0].real(4), 2.25);
  EXPECT_EQ(Json::parse(events[0].text(5)), Json(segmentation));
}

TEST_F(CountlyWire, ABulkSentTwiceIsCountedOnce) {
  auto run = online("dev-1");
  // Begins the session while nothing is cached, so no batch goes out yet and the first one holds
  // exactly the three events below.
  run->tick();
  for (const char* key : {"A", "B", "C"}) run->record({.key = key});
  tap->loseAnswers(1, "/i/bulk");  // the collector stores the batch; the game never hears back
  run->tick();
  run->tick();
  EXPECT_EQ(run->cached(), 3u) << "unanswered: kept for the next upload";
  run->record({.key = "D"});
  run->tick();
  run->tick();
  EXPECT_EQ(run->cached(), 0u);
  std::vector<std::size_t> sizes;
  for (const Json& batch : bulks()) sizes.push_back(batch.size());
  // Seven events reach the collector in two batches, but the rows below must be four: A, B and C
  // from the first batch are recognised when they come again.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 4})) << "the same three again, and the new one";
  std::vector<std::string> keys;
  for (const auto& row : store->rows(kEvents)) keys.push_back(row.text(1));
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(today()["events"]["A"]["count"], 1);
}

// The counterpart of the test before: recognising a repeated batch must not swallow a real second
// press with the same key and segmentation. The two are recorded two heartbeats apart.
TEST_F(CountlyWire, TheSameEventInTwoBatchesIsCountedTwice) {
  auto run = online("dev-1");
  run->tick();
  // Two presses of one button, each going out in a batch of its own.
  run->record({.key = "Button Pushed", .segmentation = Segmentation{{"name", "Gamble"}}});
  run->tick();
  run->tick();
  run->record({.key = "Button Pushed", .segmentation = Segmentation{{"name", "Gamble"}}});
  run->tick();
  run->tick();
  EXPECT_EQ(bulks().size(), 2u);
  EXPECT_EQ(store->rows(kEvents).size(), 2u);
  EXPECT_EQ(today()["events"]["Button Pushed"]["count"], 2);
}

TEST_F(CountlyWire, AnAccountSwitchMergesTheOldDeviceIntoTheNewOne) {
  {
    auto before = online("dev-old");
    // "Sent" reaches the collector under the old id. "Kept" and the session end after it stay in
    // the cache, which gives the switch both stored and unsent data to move.
    before->record({.key = "Sent"});
    before->tick();  // begins, and the first batch goes with it
    before->record({.key = "Kept"});
    before->app().system(SystemEventType::applicationExit);
  }
  auto run = online("dev-new");
  // The old id has to be in the session before the switch is announced, since the merge request
  // names it.
  session::set(run->app().runtime().scenes(), session::oldAcountID, std::string("dev-old"));
  channels::send(run->app().runtime().dispatcher(), channels::countly::SwitchUser{});
  // No heartbeat passes here: the merge request leaves on the switch itself, ahead of the cached
  // batch that the later tick sends.
  ASSERT_TRUE(run->net.settle());
  const auto merge = tap->requestsTo("old_device_id=");
  ASSERT_EQ(merge.size(), 1u);
  EXPECT_EQ(merge[0].target, "/i?app_key=" + run->client->appKey() + "&device_id=dev-new&old_device_id=dev-old");
  EXPECT_EQ(run->client->cachedDeviceIds(), std::vector<std::string>{"dev-new"});
  EXPECT_EQ(run->cached(), 2u) << "the old id's cached event and session end, now the new id's";
  run->tick();
  EXPECT_EQ(run->cached(), 0u);

  std::vector<std::string> events;
  // Key and device are joined, so one comparison covers both. "Sent" was stored for dev-old and
  // must have been moved to dev-new by the merge.
  for (const auto& row : store->rows(kEvents)) events.push_back(row.text(1) + "@" + row.text(0));
  EXPECT_EQ(events, (std::vector<std::string>{"Sent@dev-new", "Kept@dev-new"}));
  const auto merges = store->rows(kMerges);
  ASSERT_EQ(merges.size(), 1u);
  EXPECT_EQ(merges[0].text(0) + " <- " + merges[0].text(1), "dev-new <- dev-old");
  // The old device's row stays and points to the new one, while the day's count below takes the
  // two ids as one device.
  EXPECT_EQ(store->rows(kDevice, {std::string("dev-old")}).at(0).text(2), "dev-new");
  EXPECT_EQ(today()["devices"], 1) << "one player";
}

TEST_F(CountlyWire, AnUnhandledErrorIsReportedAtOnce) {
  auto run = online("dev-1");
  run->app().device().network = platform::NetworkStatus::none;  // the extension may be wrong
  run->app().runtime().guarded([] { throw std::runtime_error("reel strip lost"); });
  // There is no tick in this test, so a report that waited for the heartbeat or for a session
  // would not be in the store.
  ASSERT_TRUE(run->net.settle());
  const auto crashes = store->rows(kCrashes);
  ASSERT_EQ(crashes.size(), 1u);
  EXPECT_EQ(crashes[0].text(0), "dev-1");
  EXPECT_EQ(crashes[0].text(1), "reel strip lost");
  EXPECT_EQ(crashes[0].text(2), "reel strip lost");
  const Json crash = Json::parse(crashes[0].text(3));
  EXPECT_EQ(crash["_os"], "desktop");
  EXPECT_EQ(crash["_app_version"], "0.1.0");
  // Follows the network status set above, although the report itself got through.
  EXPECT_EQ(crash["_online"], false);
  EXPECT_EQ(crash["_background"], false);
  EXPECT_EQ(crash["_run"], 0);
  EXPECT_FALSE(run->client->sessionBegun()) << "sent without a session";
}

}  // namespace
}  // namespace dn7::game

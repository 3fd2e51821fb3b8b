// The analytics collector and the dashboard's figures against the real program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/core/collector.h"
#include "server/server_process.h"

namespace {

using dn7::testing::freshDatabase;
using dn7::testing::ServerProcess;
using nlohmann::json;

// The one key these tests expect the collector to accept. A request with another one is answered
// with 401.
const std::string kKey = "b17eaa5bddc12ceb6af1b2814ac4220ad7b04747";

// Encodes a form value: letters and digits stay, a space becomes "+", and any other byte becomes
// "%" and two hex digits, so "{" turns into "%7B".
std::string escape(const std::string& s) {
  std::string out;
  // Unsigned, because isalnum() is undefined for negative values, and a byte such as 0xc3 would
  // otherwise print as more than two digits.
  for (unsigned char c : s) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      // The percent sign, two digits and the closing zero.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// A client that gave up waiting sends its bulk again while the first is still being
// stored: many copies of one bulk at once are stored once.
TEST(Collector, ABulkSentManyTimesAtOnceIsStoredOnce) {
  std::string error;
  auto server = ServerProcess::start(freshDatabase(), {}, &error);
  ASSERT_TRUE(server) << error;
  json requests = json::array();
  // `n` makes the fifty requests differ from each other, so only the repeated bulk can be taken
  // for a duplicate and not its parts.
  for (int i = 0; i < 50; ++i)
    requests.push_back({{"app_key", kKey}, {"device_id", "phone-2"},
                        {"events", {{{"key", "Spin"}, {"count", 1}, {"segmentation", {{"n", i}}}}}}});
  const std::string body = "requests=" + escape(requests.dump());
  // Counted here and checked after the join, since a fatal assertion in a client's thread would
  // leave only that thread's function.
  std::atomic<int> failed{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t)
    clients.emplace_back([&] {
      // Eight clients with three posts each send the same body 24 times. Each must get a 200,
      // including those that come while the first is still being stored.
      for (int i = 0; i < 3; ++i)
        if (server->post("/i/bulk?app_key=" + kKey, body).status != 200) ++failed;
    });
  for (auto& c : clients) c.join();
  ASSERT_EQ(failed.load(), 0);
  auto figures = server->get("/dashboard.json");
  ASSERT_EQ(figures.status, 200);
  json days = json::parse(figures.body)["days"];
  ASSERT_EQ(days.size(), 1u) << figures.body;
  // Storing every copy would give 24 * 50 = 1200.
  EXPECT_EQ(days[0]["events"]["Spin"]["count"], 50);
}

TEST(Collector, ASessionOfTheGameShowsInTheDashboardFigures) {
  std::string error;
  auto server = ServerProcess::start(freshDatabase(), {}, &error);
  ASSERT_TRUE(server) << error;
  const std::string dev = "&device_id=phone-1";
  json metrics = {{"_os", "Android"}, {"_os_version", "13"}, {"_device", "Pixel"}, {"_resolution", "1080x2400"},
                  {"_app_version", "1.0"}};
  json details = {{"name", "Ann"}, {"username", "Ann"}, {"picture", "https://a.example/old/3.png"}};
  // Puts the key and the device in front of every query, so the calls below give only what
  // differs.
  auto get = [&](const std::string& q) { return server->get("/i?app_key=" + kKey + dev + q); };
  auto begin = get("&begin_session=1&token_session=1&metrics=" + escape(metrics.dump()) +
                   "&user_details=" + escape(details.dump()));
  ASSERT_EQ(begin.status, 200);
  EXPECT_EQ(begin.body, "{\"result\":\"Success\"}");
  ASSERT_EQ(get("&session_duration=10").status, 200);
  ASSERT_EQ(get("&session_duration=10").status, 200);

  json requests = json::array();
  for (int i = 0; i < 3; ++i)
    requests.push_back({{"app_key", kKey}, {"device_id", "phone-1"},
                        {"events", {{{"key", "Button Pushed"}, {"count", 1}, {"segmentation", {{"name", "Gamble"}}}}}}});
  requests.push_back({{"app_key", kKey}, {"device_id", "phone-1"},
                      {"events", {{{"key", "Ads:_ALL"}, {"count", 1}, {"segmentation", {{"errors", "No Ad Available"}}}}}}});
  // This request names no key of its own and relies on the one in the address of the bulk.
  requests.push_back({{"device_id", "phone-1"}, {"end_session", 1}, {"timestamp", "1700000000"}});
  std::string body = "requests=" + escape(requests.dump());
  ASSERT_EQ(server->post("/i/bulk?app_key=" + kKey, body).body, "{\"result\":\"Success\"}");
  ASSERT_EQ(server->post("/i/bulk?app_key=" + kKey, body).status, 200) << "a retry is answered as a success";
  // The same requests unencoded, as an older client sends them: still the same bulk.
  ASSERT_EQ(server->post("/i/bulk?app_key=" + kKey, "requests=" + requests.dump()).status, 200);

  EXPECT_EQ(server->get("/i?app_key=0123&device_id=x&begin_session=1").status, 401);
  // "%5B1" decodes to "[1", an array that never closes. The key is right, so this is a 400 and not
  // a 401.
  EXPECT_EQ(server->get("/i?app_key=" + kKey + "&device_id=x&events=%5B1").status, 400);

  auto figures = server->get("/dashboard.json");
  ASSERT_EQ(figures.status, 200);
  json days = json::parse(figures.body)["days"];
  std::string today = dn7::server::utcDay(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  ASSERT_EQ(days.size(), 1u) << figures.body;  // the old end-session time stamp falls back to today
  EXPECT_EQ(days[0]["date"], today);
  EXPECT_EQ(days[0]["sessions"], 1);
  // Device "x" is not counted: neither refused request left a trace.
  EXPECT_EQ(days[0]["devices"], 1);
  // Three in the bulk, which was sent three times. Nine would mean that the retries were stored
  // too.
  EXPECT_EQ(days[0]["events"]["Button Pushed"]["count"], 3);
  EXPECT_EQ(days[0]["events"]["Ads:_ALL"]["count"], 1);

  auto page = server->get("/dashboard");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("No Ad Available"), std::string::npos);
  EXPECT_NE(page.body.find("Average session length"), std::string::npos);
  // The page shows sums and messages but must not give away the ids of devices.
  EXPECT_EQ(page.body.find("phone-1"), std::string::npos);
  EXPECT_EQ(server->stop(), 0);
}

}  // namespace

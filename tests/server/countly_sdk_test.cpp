// The collector against a client written elsewhere: the official Countly Node SDK
// (installed by scripts/setup into .tools/node) runs a session; the test reads what
// the collector stored.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "server/core/db.h"
#include "server/server_process.h"

namespace {

namespace fs = std::filesystem;
using namespace dn7::server;
using dn7::testing::ServerProcess;
using nlohmann::json;

const std::string kKey = "b17eaa5bddc12ceb6af1b2814ac4220ad7b04747";

TEST(CountlySdk, ASessionOfTheOfficialNodeSdkIsStored) {
  std::string db = dn7::testing::freshDatabase();
  std::string error;
  auto server = ServerProcess::start(db, {}, &error);
  ASSERT_TRUE(server) << error;
  // The process id keeps test runs that overlap out of each other's storage. Clearing it first
  // matters because the client could otherwise pick up what an earlier run with the same id left
  // behind.
  fs::path storage = fs::temp_directory_path() / ("dn7-sdk-" + std::to_string(getpid()));
  fs::remove_all(storage);
  fs::create_directories(storage);
  // The literals around DN7_SOURCE_DIR are joined by the compiler, so the macro has to be a string
  // literal itself.
  std::string cmd = "node " DN7_SOURCE_DIR "/tests/server/countly_sdk_client.js " DN7_SOURCE_DIR "/.tools/node " +
                    server->baseUrl() + " " + kKey + " sdk-device-1 " + storage.string() + "/";
  int rc = std::system(cmd.c_str());
  // system() returns a wait status, not the exit code. The code can be read only once WIFEXITED
  // says the shell ended normally.
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
  // The server is stopped before the database is opened here, so the test reads what is left after
  // a clean exit.
  EXPECT_EQ(server->stop(), 0);

  auto opened = openDatabase(db);
  ASSERT_TRUE(opened) << opened.error().message;
  auto lease = opened.value()->acquire();
  // A reference into the lease, which therefore has to live as long as `c` is used.
  DbConnection& c = *lease.value();
  static const Sql sessions{"SELECT ended, metrics FROM an_sessions WHERE device_id = 'sdk-device-1'"};
  auto s = c.run(sessions);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 1u);
  EXPECT_EQ(s->front().integer(0), 1) << "the session was ended";
  EXPECT_EQ(json::parse(s->front().text(1))["_app_version"], "7.0.1");

  static const Sql events{
      "SELECT key, count, sum, dur, segmentation FROM an_events WHERE device_id = 'sdk-device-1' ORDER BY key"};
  auto e = c.run(events);
  ASSERT_TRUE(e);
  // Keyed by event name, so the checks do not depend on how many other events there are or on
  // their order.
  std::map<std::string, DbRow> byKey;
  for (const DbRow& row : e.value()) byKey.emplace(row.text(0), row);
  ASSERT_TRUE(byKey.count("Button Pushed")) << "events stored: " << e->size();
  const DbRow& b = byKey.at("Button Pushed");
  // Columns go by their place in the SELECT, from 0: key, count, sum, dur, segmentation.
  EXPECT_EQ(b.integer(1), 2);
  EXPECT_DOUBLE_EQ(b.real(2), 3.5);
  EXPECT_DOUBLE_EQ(b.real(3), 4);
  EXPECT_EQ(json::parse(b.text(4))["name"], "Gamble");
  // Checked first, because at() throws when the key is missing.
  ASSERT_TRUE(byKey.count("Ads:_ALL"));
  EXPECT_EQ(json::parse(byKey.at("Ads:_ALL").text(4))["errors"], "No Ad Available");

  static const Sql details{"SELECT user_details FROM an_devices WHERE device_id = 'sdk-device-1'"};
  auto d = c.run(details);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->size(), 1u);
  EXPECT_EQ(json::parse(d->front().text(0))["username"], "sdkuser");

  static const Sql crashes{"SELECT error FROM an_crashes WHERE device_id = 'sdk-device-1'"};
  auto cr = c.run(crashes);
  ASSERT_TRUE(cr);
  ASSERT_EQ(cr->size(), 1u);
  // The stored error may hold more than the message, so it is searched and not compared.
  EXPECT_NE(cr->front().text(0).find("sdk test error"), std::string::npos);
  fs::remove_all(storage);
}

}  // namespace

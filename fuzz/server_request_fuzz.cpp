// Any request to the server's handlers: no crash, and a request that is not answered
// 200 stores nothing. Input: one byte choosing the route, then the query, a 0 byte and
// the body.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "server/core/service.h"

namespace {

using namespace dn7::server;

// One total over these nine tables lets a single comparison notice rows added or removed in them;
// a table left out of the sum goes unchecked.
const Sql kCount{
    "SELECT (SELECT count(*) FROM users) + (SELECT count(*) FROM scores) + (SELECT count(*) FROM rank_counts) + "
    "(SELECT count(*) FROM an_events) + (SELECT count(*) FROM an_sessions) + (SELECT count(*) FROM an_devices) + "
    "(SELECT count(*) FROM an_crashes) + (SELECT count(*) FROM an_merges) + (SELECT count(*) FROM an_last_bulk)"};

struct Fixture {
  OpenedService opened;
  Fixture() {
    // Static, so the captureless exit handler below can name it; the process id keeps parallel
    // fuzzing processes apart.
    static const auto dir = std::filesystem::temp_directory_path() / ("dn7-fuzz-server-" + std::to_string(getpid()));
    // Exit work runs in reverse order of registration: the fixture, finished after this call, is
    // destroyed first, then the directory is removed, and the path itself goes last.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ServiceOptions o;
    o.game.adminDeletes = true;
    o.collector.appKeys = {"b1fcd85163717d4db0f36fcacb2d8db0f92e21b4"};
    // The clock is fixed, so a replayed input meets the same time.
    auto s = openService((dir / "f.sqlite").string(), o, [] { return std::int64_t{1781524800}; });
    if (!s) __builtin_trap();
    opened = std::move(s.value());
  }
  std::int64_t rows() {
    auto lease = opened.db->acquire();
    auto r = lease.value()->run(kCount);
    if (!r) __builtin_trap();
    return r->front().integer(0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once and kept for later inputs, so rows accumulate and the check needs a count from just
  // before each request.
  static Fixture f;
  if (size == 0) return 0;
  static const char* kRoutes[][2] = {{"POST", "/post/v2/"}, {"GET", "/get/v2/"}, {"POST", "/get/v2/"},
                                     {"GET", "/i"},         {"POST", "/i"},      {"POST", "/i/bulk"},
                                     {"GET", "/dashboard"}, {"GET", "/dashboard.json"}};
  // The low three bits pick the route and the next bit sets loopback: 13 gives route 5, POST
  // /i/bulk, with loopback true.
  const auto& route = kRoutes[data[0] % 8];
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  Request r;
  r.method = route[0];
  r.path = route[1];
  r.loopback = data[0] & 8;
  // Without a 0 byte the whole rest is the query and the body stays empty; later 0 bytes belong to
  // the body.
  auto zero = rest.find('\0');
  r.query = rest.substr(0, zero);
  if (zero != std::string::npos) r.body = rest.substr(zero + 1);
  std::int64_t before = f.rows();
  Response res = f.opened.service->handle(r);
  if (res.status < 200 || res.status > 599) __builtin_trap();
  if (res.status != 200 && f.rows() != before) __builtin_trap();
  return 0;
}

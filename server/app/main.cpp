// diamondnudge-server: the game server and the analytics collector with its dashboard.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "server/app/http_server.h"
#include "server/core/service.h"

namespace {

using namespace dn7::server;

// Goes to standard output for --help and to standard error after an unknown option. The defaults
// it names are set elsewhere (the port and app keys in parse, the database in Options), so a
// changed default has to be changed here too.
const char* kUsage = R"(usage: diamondnudge-server [options]
  --port N                port to listen on (default 8080; 0 picks a free port)
  --listen ADDR           address to listen on (default 127.0.0.1)
  --database FILE|URL     SQLite file (default diamondnudge-server.sqlite) or
                          postgresql://user@host:port/db for a shared PostgreSQL
  --config FILE           JSON record served as the machine configuration
  --admin-deletes         allow the leaderboard's request that deletes another user
  --support-scheme WORD   scheme word of the support page's close link (default dn7support)
  --app-keys K1,K2        analytics app keys taken by /i and /i/bulk
                          (default: the game's key and its fallback key)
  --dashboard-token T     lets clients other than this machine open the dashboard
                          with this token (?token=T or Authorization: Bearer T)
  --threads N             worker threads (default: one per core)
  --seed-users N          fill the database with N made-up users, then exit
  --help                  this text
)";

struct Options {
  HttpOptions http;
  std::string database = "diamondnudge-server.sqlite";
  std::string config;
  ServiceOptions service;
  // Negative means serve. Zero is a valid request too: the database is opened, nobody is added and
  // the program exits.
  long long seedUsers = -1;
};

// stoll throws when there is no leading number or it overflows, and the count of characters used
// catches a tail: "80x" (2 used of 3) is refused. out may have changed even when the result is
// false, so callers use it only after true.
bool parseInt(const std::string& s, long long lo, long long hi, long long& out) {
  try {
    std::size_t used = 0;
    out = std::stoll(s, &used);
    return used == s.size() && out >= lo && out <= hi;
  } catch (...) {
    return false;
  }
}

// Empty pieces are dropped but spaces are kept: "a,,b" gives a and b, while "a, b" gives "a" and "
// b".
std::vector<std::string> splitKeys(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string k;
  while (std::getline(ss, k, ','))
    if (!k.empty()) out.push_back(k);
  return out;
}

// Exit code for a bad command line: 2.
int parse(int argc, char** argv, Options& o) {
  o.http.port = 8080;
  o.service.collector.appKeys = {"b1fcd85163717d4db0f36fcacb2d8db0f92e21b4", "6ae5a000408eb3275f18ef2bd43d7549bbbe52a9"};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on to the value, so the loop doesn't read it as an option. The value is taken
    // whatever it looks like: "--port --help" tries --help as a port and fails.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= argc) {
        std::cerr << "diamondnudge-server: " << a << " needs a value\n";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--admin-deletes") {
      o.service.game.adminDeletes = true;
    } else if (a == "--port") {
      if (!value(v)) return 2;
      if (!parseInt(v, 0, 65535, n)) { std::cerr << "diamondnudge-server: bad port " << v << "\n"; return 2; }
      o.http.port = static_cast<int>(n);
    } else if (a == "--threads") {
      if (!value(v)) return 2;
      if (!parseInt(v, 1, 1024, n)) { std::cerr << "diamondnudge-server: bad thread count " << v << "\n"; return 2; }
      o.http.threads = static_cast<int>(n);
    } else if (a == "--seed-users") {
      if (!value(v)) return 2;
      if (!parseInt(v, 0, 100000000, n)) { std::cerr << "diamondnudge-server: bad user count " << v << "\n"; return 2; }
      o.seedUsers = n;
    } else if (a == "--listen") {
      if (!value(o.http.listen)) return 2;
    } else if (a == "--database") {
      if (!value(o.database)) return 2;
    } else if (a == "--config") {
      if (!value(o.config)) return 2;
    } else if (a == "--support-scheme") {
      if (!value(v)) return 2;
      // A URI scheme starts with a letter and goes on with letters, digits, +, - or a dot, so
      // "7dn" is refused. The ctype functions are undefined for negative char values, hence
      // unsigned char.
      bool okWord = !v.empty() && std::isalpha(static_cast<unsigned char>(v[0]));
      for (unsigned char c : v) okWord = okWord && (std::isalnum(c) || c == '+' || c == '-' || c == '.');
      if (!okWord) { std::cerr << "diamondnudge-server: bad scheme word " << v << "\n"; return 2; }
      o.service.game.supportScheme = v;
    } else if (a == "--app-keys") {
      if (!value(v)) return 2;
      o.service.collector.appKeys = splitKeys(v);
      if (o.service.collector.appKeys.empty()) { std::cerr << "diamondnudge-server: --app-keys is empty\n"; return 2; }
    } else if (a == "--dashboard-token") {
      if (!value(o.service.dashboard.token)) return 2;
      if (o.service.dashboard.token.size() < 16) {
        std::cerr << "diamondnudge-server: the dashboard token needs at least 16 characters\n";
        return 2;
      }
    } else {
      std::cerr << "diamondnudge-server: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }
  return -1;
}

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Shared by seed and by main's reserve call, so the connections reserved match the seeding
// threads.
constexpr unsigned kSeedThreads = 8;

// Made-up players for load tests: ids "seed-<n>" with credits (n * 7919) mod 2 000 001
// (bench/server/upload.lua uploads credits near these), a thousand to a transaction.
int seed(Service& service, long long n) {
  std::atomic<long long> next{0}, failed{0};
  const std::int64_t t = now();
  auto work = [&] {
    // fetch_add hands each thread its own block of 1000, so no number is seeded twice. With n =
    // 2500 the blocks start at 0, 1000 and 2000, the last holds 500, and a claim of 3000 or more
    // ends the thread. After a failure the other threads finish the batch in hand and stop;
    // batches already stored stay.
    for (long long first = next.fetch_add(1000); first < n && failed == 0; first = next.fetch_add(1000)) {
      std::vector<Upload> batch;
      for (long long i = first; i < std::min(n, first + 1000); ++i) {
        Upload u;
        u.app = "diamondnudge7";
        u.accountId = "seed-" + std::to_string(i);
        // For i = 300: 2375700 mod 2000001 = 375699. The largest count the command line allows
        // keeps the product far inside 64 bits.
        u.credits = (i * 7919) % 2000001;
        u.username = "Seed" + std::to_string(i);
        u.avatar = "\"" + std::to_string(i % 111) + "\"";
        u.userData = nlohmann::json{{"credits", u.credits}, {"username", u.username}, {"avatar", std::to_string(i % 111)}}.dump();
        batch.push_back(std::move(u));
      }
      if (auto s = service.store().uploadMany(batch, t); !s) {
        std::cerr << "diamondnudge-server: seeding failed: " << s.error().message << "\n";
        ++failed;
      }
      if ((first + 1000) % 100000 == 0) std::cerr << "seeded " << (first + 1000) << " users\n";
    }
  };
  std::vector<std::thread> threads;
  for (unsigned k = 0; k < kSeedThreads; ++k) threads.emplace_back(work);
  // The threads use this function's locals by reference, so they must end before it returns.
  for (auto& th : threads) th.join();
  if (failed) return 1;
  std::cout << "seeded " << n << " users\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (int rc = parse(argc, argv, o); rc >= 0) return rc;
  // A new thread inherits the signal mask of the one that starts it. Seeding leaves the mask
  // alone, so Ctrl-C still ends it.
  if (o.seedUsers < 0) {
    // Before any thread starts (the database's writer among them): SIGTERM and SIGINT
    // are taken by the server's signal thread alone, which stops serving gracefully.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  }
  if (!o.config.empty()) {
    std::ifstream in(o.config);
    std::stringstream ss;
    ss << in.rdbuf();
    // Without exceptions a bad text gives a discarded value, so an unreadable file, broken JSON
    // and JSON that is not an object all end in the one message below.
    auto j = nlohmann::json::parse(ss.str(), nullptr, false);
    if (!in || j.is_discarded() || !j.is_object()) {
      std::cerr << "diamondnudge-server: " << o.config << " is not a JSON record\n";
      return 1;
    }
    o.service.game.machineConfigs = j.dump();
  }
  auto opened = openService(o.database, o.service, now);
  if (!opened) {
    std::cerr << "diamondnudge-server: " << opened.error().message << "\n";
    return 1;
  }
  Service& service = *opened.value().service;
  // A connection for each thread that uses the database, opened now.
  if (auto r = opened.value().db->reserve(o.seedUsers >= 0 ? kSeedThreads : workerThreads(o.http)); !r) {
    std::cerr << "diamondnudge-server: " << r.error().message << "\n";
    return 1;
  }
  if (o.seedUsers >= 0) return seed(service, o.seedUsers);
  bool served = serveHttp(
      o.http, [&](const Request& r) { return service.handle(r); },
      [](const std::string& addr, int port) {
        // An IPv6 address needs brackets in a URL to part it from the port: ::1 becomes [::1].
        std::string host = addr.find(':') != std::string::npos ? "[" + addr + "]" : addr;
        std::printf("listening on http://%s:%d\n", host.c_str(), port);
        // Output to a pipe or file is usually held in a buffer; without the flush a program
        // waiting for this line might not see it.
        std::fflush(stdout);
      });
  if (!served) {
    std::cerr << "diamondnudge-server: cannot listen on " << o.http.listen << ":" << o.http.port << "\n";
    return 1;
  }
  return 0;
}

// The analytics collector: "/i" (begin session, heartbeat, user details, merge of an
// old device id, crash report, events, end of session; several in one request too)
// and "/i/bulk" (a list of such requests). Only the configured app keys are taken.
// A bulk is stored in one transaction; one that repeats the device's previous bulk
// (a retry after a lost answer) stores only what it adds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/core/db.h"
#include "server/core/request.h"

namespace dn7::server {

struct CollectorOptions {
  std::vector<std::string> appKeys;
};

class Collector {
 public:
  Collector(Database& db, CollectorOptions options, std::function<std::int64_t()> clock)
      : db_(db), options_(std::move(options)), clock_(std::move(clock)) {}
  Response handle(const Request& r);

 private:
  bool knownKey(const std::string& key) const;
  Database& db_;
  CollectorOptions options_;
  std::function<std::int64_t()> clock_;
};

// "YYYY-MM-DD" of an instant in UTC.
std::string utcDay(std::int64_t seconds);

// The bulk body "requests=<JSON array>", the array percent-encoded or as it is. Nothing
// when it holds neither.
std::optional<std::string> bulkRequestsText(std::string_view body);

}  // namespace dn7::server

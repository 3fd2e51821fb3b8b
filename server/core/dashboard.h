// The collector's dashboard: an HTML page with plots drawn here as SVG (sessions and
// active devices per day, events per day by key, average session length, the top ad
// errors, crash reports) and the same figures as JSON. Answered to loopback clients,
// and to others only with the configured token. No player's name or device id is
// shown; a short hash tells devices apart.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "server/core/db.h"
#include "server/core/request.h"

namespace dn7::server {

struct DashboardOptions {
  std::string token;  // empty: loopback clients only
  int days = 30;      // days shown, ending today (UTC)
};

struct DayFigures {
  std::string date;
  std::int64_t sessions = 0, devices = 0, sessionSeconds = 0;
  std::map<std::string, std::pair<std::int64_t, double>> events;  // key -> (count, sum)
};

struct CrashRow {
  std::int64_t at = 0;
  std::string device, name, error;
};

struct DashboardFigures {
  std::vector<DayFigures> days;  // only days with anything recorded, oldest first
  std::vector<std::pair<std::string, std::int64_t>> adErrors;  // most frequent first
  std::vector<CrashRow> crashes;                               // newest first
};

class Dashboard {
 public:
  Dashboard(Database& db, DashboardOptions options, std::function<std::int64_t()> clock)
      : db_(db), options_(std::move(options)), clock_(std::move(clock)) {}
  Response handle(const Request& r);
  DbResult<DashboardFigures> figures();

 private:
  Database& db_;
  DashboardOptions options_;
  std::function<std::int64_t()> clock_;
};

// The first 8 hex digits of a SHA-256: enough to tell devices apart, useless to act on.
std::string shortHash(const std::string& text);

}  // namespace dn7::server

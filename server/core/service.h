// Everything the server answers, routed by path: the game server ("/get/v2/",
// "/post/v2/"), the analytics collector ("/i", "/i/bulk") and its dashboard
// ("/dashboard", "/dashboard.json"). The HTTP layer only translates.
#pragma once

#include <memory>

#include "server/core/collector.h"
#include "server/core/dashboard.h"
#include "server/core/game_api.h"

namespace dn7::server {

struct ServiceOptions {
  GameApiOptions game;
  CollectorOptions collector;
  DashboardOptions dashboard;
};

class Service {
 public:
  // Opens nothing itself: the database is open and migrated.
  Service(Database& db, std::string aliasSecret, ServiceOptions options, std::function<std::int64_t()> clock);
  Response handle(const Request& r);
  GameStore& store() { return store_; }

 private:
  GameStore store_;
  GameApi game_;
  Collector collector_;
  Dashboard dashboard_;
};

// Opens the database, migrates it and reads (or creates) the alias secret.
struct OpenedService {
  std::unique_ptr<Database> db;
  std::unique_ptr<Service> service;
};
DbResult<OpenedService> openService(const std::string& database, ServiceOptions options,
                                    std::function<std::int64_t()> clock);

}  // namespace dn7::server

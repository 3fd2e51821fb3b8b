/*
 * Builds the server's parts over one shared database and hands each request to one of them by its
 * path. Opening runs in a fixed order (open, migrate, secret, construct), and the first step that
 * fails returns its error instead of a service.
 */
#include "server/core/service.h"

#include <openssl/rand.h>

#include "server/core/schema.h"

namespace dn7::server {

// Members initialise in the header's declaration order, so store_ is built before game_ receives
// it.
Service::Service(Database& db, std::string aliasSecret, ServiceOptions options, std::function<std::int64_t()> clock)
    : store_(db, std::move(aliasSecret)),
      game_(store_, std::move(options.game), clock),
      collector_(db, std::move(options.collector), clock),
      dashboard_(db, std::move(options.dashboard), clock) {}

Response Service::handle(const Request& r) {
  // Checked before the path, so a PUT to an unknown path gets 405, not 404.
  if (r.method != "GET" && r.method != "POST") return jsonMessage(405, "method not allowed");
  if (r.path == "/get/v2/" || r.path == "/post/v2/") return game_.handle(r);
  if (r.path == "/i" || r.path == "/i/bulk") return collector_.handle(r);
  if (r.path == "/dashboard" || r.path == "/dashboard.json") return dashboard_.handle(r);
  return jsonMessage(404, "not found");
}

DbResult<OpenedService> openService(const std::string& database, ServiceOptions options,
                                    std::function<std::int64_t()> clock) {
  auto db = openDatabase(database);
  if (!db) return db.error();
  if (auto s = migrate(*db.value()); !s) return s.error();
  unsigned char raw[32];
  // RAND_bytes reports success only as 1.
  if (RAND_bytes(raw, sizeof raw) != 1) return DbError{"no random bytes for the alias secret"};
  static const char* hex = "0123456789abcdef";
  std::string fresh;
  // High nibble first: byte 0xa7 becomes "a7", so 32 bytes give 64 characters.
  for (unsigned char b : raw) {
    fresh += hex[b >> 4];
    fresh += hex[b & 15];
  }
  // Made once per database and kept there, so every process sharing the database
  // gives a player the same alias, also after a restart.
  auto secret = metaValue(*db.value(), "alias_secret", fresh);
  if (!secret) return secret.error();
  OpenedService out;
  out.db = std::move(db.value());
  // The service is built on the database object itself, which stays put when the owning pointer
  // moves. In OpenedService db is declared first, so the service is destroyed before it.
  out.service = std::make_unique<Service>(*out.db, secret.value(), std::move(options), std::move(clock));
  return out;
}

}  // namespace dn7::server

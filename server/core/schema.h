// The database schema, versioned: each version is one migration script per engine,
// run in order inside one transaction on start, so a database made by an older
// server is brought up to date and a new one is created from nothing. Several
// processes may start at once: PostgreSQL serialises them with an advisory lock,
// SQLite with its write lock.
#pragma once

#include "server/core/db.h"

namespace dn7::server {

inline constexpr int kSchemaVersion = 4;

// Creates or migrates the schema; the version found afterwards is `target` (a lower
// one only for tests that make a database as an older server left it). A database
// already at or past `target` but not newer than kSchemaVersion is left as it is.
DbStatus migrate(Database& db, int target = kSchemaVersion);

// The version stored in the database (0 for an empty one).
DbResult<int> schemaVersion(DbConnection& c);

// A value kept in the `meta` table, created once with `initial` if missing (the first
// process to ask wins, every later one reads the same value).
DbResult<std::string> metaValue(Database& db, const std::string& key, const std::string& initial);

}  // namespace dn7::server

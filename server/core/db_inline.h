// Template part of db.h.
#pragma once

namespace dn7::server {

template <class F>
DbStatus inWriteTransaction(Database& db, F&& body) {
  auto lease = db.acquire();
  if (!lease) return lease.error();
  DbConnection& c = *lease.value();
  std::unique_lock<std::mutex> lock;
  if (std::mutex* m = db.writeLock()) lock = std::unique_lock<std::mutex>(*m);
  DbError last{"transaction not run"};
  // A conflict from the begin, the body or the commit rolls back and starts over, five attempts at
  // most, so the body may run several times and must reset what it captured. Other errors return
  // at once.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (auto b = c.beginWrite(); !b) {
      last = b.error();
      c.rollback();
      if (last.conflict) continue;
      return last;
    }
    DbStatus s = body(c);
    if (s) s = c.commit();
    if (s) return s;
    c.rollback();
    last = s.error();
    if (!last.conflict) return last;
  }
  return last;
}

}  // namespace dn7::server

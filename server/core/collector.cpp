/*
 * Turns analytics requests into rows of the an_ tables. handle first checks everything, turning
 * each request into a Parsed, and only then opens one write transaction in which store writes the
 * Parsed requests in arrival order. Within that transaction Seen holds back repeated device and
 * day writes, and EventRows gathers the events, which reach the database only at flush, so both
 * paths end with one. A bulk is also compared with the hashes kept from the device's previous
 * bulk, and the leading requests that match are skipped.
 */
#include "server/core/collector.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

namespace dn7::server {

using nlohmann::json;

namespace {

constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxBulk = 1000;
constexpr std::size_t kMaxEvents = 1000;

// first_seen is written by the insert alone; a device that is known already only gets a new
// last_seen.
const Sql kTouchDevice{
    "INSERT INTO an_devices (app_key, device_id, first_seen, last_seen) VALUES ($1, $2, $3, $3) "
    "ON CONFLICT (app_key, device_id) DO UPDATE SET last_seen = excluded.last_seen"};
const Sql kDeviceMetrics{"UPDATE an_devices SET metrics = $3 WHERE app_key = $1 AND device_id = $2"};
const Sql kDeviceDetails{"UPDATE an_devices SET user_details = $3 WHERE app_key = $1 AND device_id = $2"};
const Sql kActivity{
    "INSERT INTO an_activity (day, app_key, device_id) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING"};
const Sql kCloseOpen{"UPDATE an_sessions SET ended = 1 WHERE app_key = $1 AND device_id = $2 AND ended = 0"};
const Sql kBegin{
    "INSERT INTO an_sessions (app_key, device_id, day, began_at, last_at, duration, ended, metrics) "
    "VALUES ($1, $2, $3, $4, $4, 0, 0, $5)"};
const Sql kOpenSession{
    "SELECT id FROM an_sessions WHERE app_key = $1 AND device_id = $2 AND ended = 0 ORDER BY id DESC LIMIT 1"};
const Sql kLatestSession{"SELECT id FROM an_sessions WHERE app_key = $1 AND device_id = $2 ORDER BY id DESC LIMIT 1"};
const Sql kExtend{"UPDATE an_sessions SET duration = duration + $2, last_at = $3, ended = 0 WHERE id = $1"};
const Sql kEnd{"UPDATE an_sessions SET ended = 1, last_at = $2 WHERE id = $1"};
// The events of a request or bulk, stored by a few multi-row inserts in arrival order.
// PostgreSQL: every event in one statement (arrays unnested in order). SQLite: rows of
// VALUES in chunks of 64, 16, 4 and 1 (each chunk size one prepared statement).
const Sql kEvents{
    "",
    "INSERT INTO an_events (app_key, device_id, day, at, key, count, sum, dur, segmentation) "
    "SELECT a, d, y, t, k, n, s, u, g FROM unnest($1::text[], $2::text[], $3::text[], $4::bigint[], "
    "$5::text[], $6::bigint[], $7::float8[], $8::float8[], $9::text[]) WITH ORDINALITY "
    "AS e(a, d, y, t, k, n, s, u, g, i) ORDER BY i"};
// The column count is shared by the column lists of both statements, the tuples built in store and
// the slicing in flush; a new column has to be added to all of them.
constexpr int kEventColumns = 9;
// Largest first for the greedy split in flush, and ending in 1 so that no row is left over.
// eventRows builds its statements in this same order.
constexpr std::size_t kEventChunks[] = {64, 16, 4, 1};

// sql.sqlite points into text, so an object must stay where it was built and not be copied or
// moved.
struct EventRowsSql {
  std::string text;
  Sql sql{nullptr};
  explicit EventRowsSql(std::size_t rows) {
    text = "INSERT INTO an_events (app_key, device_id, day, at, key, count, sum, dur, segmentation) VALUES ";
    for (std::size_t r = 0; r < rows; ++r) {
      text += r ? ", (" : "(";
      for (int c = 0; c < kEventColumns; ++c) {
        if (c) text += ", ";
        // Numbering runs on across rows: row 1, column 0 gets $10, and 64 rows use $1 to $576.
        text += '$' + std::to_string(r * kEventColumns + c + 1);
      }
      text += ')';
    }
    sql.sqlite = text.c_str();
  }
};
const Sql& eventRows(std::size_t rows) {
  // Built in place on first use and kept to the end of the program, so the pointers into their
  // texts stay valid. Entry i belongs to kEventChunks[i].
  static const EventRowsSql stmts[] = {EventRowsSql(64), EventRowsSql(16), EventRowsSql(4), EventRowsSql(1)};
  for (std::size_t i = 0; i < std::size(kEventChunks); ++i)
    if (kEventChunks[i] == rows) return stmts[i].sql;
  return stmts[std::size(kEventChunks) - 1].sql;
}

// A PostgreSQL array literal of the values ("{"a",NULL,1.5}"): text quoted, NULL bare.
std::string pgArray(const std::vector<DbValue>& v) {
  std::string out = "{";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    if (std::holds_alternative<std::nullptr_t>(v[i])) {
      out += "NULL";
      continue;
    }
    DbRow cell{{v[i]}};
    std::string t = cell.text(0);
    if (!std::holds_alternative<std::string>(v[i])) {
      out += t;
      continue;
    }
    out += '"';
    for (char ch : t) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  return out + "}";
}

// Holds the cells of all waiting rows in one flat list, row after row. Rows not flushed when the
// object goes are dropped, not stored.
class EventRows {
 public:
  // row has to hold exactly kEventColumns values in the order of the insert's columns; a short one
  // would shift all later rows.
  void add(std::vector<DbValue> row) {
    for (auto& v : row) cells_.push_back(std::move(v));
  }
  // Stores and forgets the waiting rows. On an error they are forgotten too, and the caller passes
  // the error up to end the transaction. It can be called repeatedly, and with no rows it does
  // nothing.
  DbStatus flush(DbConnection& c) {
    std::size_t rows = cells_.size() / kEventColumns;
    if (rows == 0) return Unit{};
    if (c.engine() == Engine::postgres) {
      std::vector<DbValue> params;
      for (int col = 0; col < kEventColumns; ++col) {
        std::vector<DbValue> column;
        column.reserve(rows);
        for (std::size_t r = 0; r < rows; ++r) column.push_back(cells_[r * kEventColumns + col]);
        params.emplace_back(pgArray(column));
      }
      cells_.clear();
      auto r = c.run(kEvents, params);
      if (!r) return r.error();
      return Unit{};
    }
    std::size_t done = 0;
    // Greedy split: 150 rows go as 64, 64, 16, 4, 1 and 1. Order is kept because done only moves
    // forward.
    for (std::size_t chunk : kEventChunks) {
      while (rows - done >= chunk) {
        std::vector<DbValue> params(cells_.begin() + done * kEventColumns,
                                    cells_.begin() + (done + chunk) * kEventColumns);
        if (auto r = c.run(eventRows(chunk), params); !r) {
          cells_.clear();
          return r.error();
        }
        done += chunk;
      }
    }
    cells_.clear();
    return Unit{};
  }

 private:
  std::vector<DbValue> cells_;  // kEventColumns a row
};

const Sql kCrash{
    "INSERT INTO an_crashes (app_key, device_id, day, at, name, error, crash) VALUES ($1, $2, $3, $4, $5, $6, $7)"};
const Sql kMerge{"INSERT INTO an_merges (app_key, device_id, old_device_id, at) VALUES ($1, $2, $3, $4)"};
const Sql kMergeEvents{"UPDATE an_events SET device_id = $2 WHERE app_key = $1 AND device_id = $3"};
const Sql kMergeSessions{"UPDATE an_sessions SET device_id = $2 WHERE app_key = $1 AND device_id = $3"};
const Sql kMergeCrashes{"UPDATE an_crashes SET device_id = $2 WHERE app_key = $1 AND device_id = $3"};
// Copied instead of updated, since both devices may have been active on the same day and that
// day's row must stay single. kDropActivity removes the old rows afterwards.
const Sql kMergeActivity{
    "INSERT INTO an_activity (day, app_key, device_id) SELECT day, app_key, $2 FROM an_activity "
    "WHERE app_key = $1 AND device_id = $3 ON CONFLICT DO NOTHING"};
const Sql kDropActivity{"DELETE FROM an_activity WHERE app_key = $1 AND device_id = $2"};
const Sql kMarkMerged{"UPDATE an_devices SET merged_into = $3 WHERE app_key = $1 AND device_id = $2"};
// PostgreSQL: the device's row is taken (made when missing) and locked until the commit,
// and its hashes read as last committed, so the same bulk sent twice at once is stored
// once: the second waits here for the first and then sees its hashes. (SQLite has one
// writer; a plain read is enough.)
const Sql kLastBulk{"SELECT hashes FROM an_last_bulk WHERE app_key = $1 AND device_id = $2",
                    "INSERT INTO an_last_bulk (app_key, device_id, hashes) VALUES ($1, $2, '') "
                    "ON CONFLICT (app_key, device_id) DO UPDATE SET hashes = an_last_bulk.hashes RETURNING hashes"};
const Sql kPutLastBulk{
    "INSERT INTO an_last_bulk (app_key, device_id, hashes) VALUES ($1, $2, $3) "
    "ON CONFLICT (app_key, device_id) DO UPDATE SET hashes = excluded.hashes"};

Response success() { return Response{200, "application/json", "{\"result\":\"Success\"}"}; }

// Gives nothing for broken JSON and for nesting beyond kMaxDepth. The callback can only discard
// values, so tooDeep is kept to refuse the whole text rather than accept it with a piece missing.
std::optional<json> parseJson(std::string_view text) {
  bool tooDeep = false;
  json j = json::parse(
      text.begin(), text.end(),
      [&](int depth, json::parse_event_t, json&) {
        if (depth > kMaxDepth) tooDeep = true;
        return !tooDeep;
      },
      false);
  if (tooDeep || j.is_discarded()) return std::nullopt;
  return j;
}

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// A parameter that holds JSON: a JSON text in a query, either text or value in a bulk.
std::optional<json> jsonParam(const json& v) {
  if (v.is_string()) return parseJson(v.get_ref<const std::string&>());
  return v;
}

// Takes a JSON number or its text, since a form carries only text. strtod must use up the whole
// string, so "12s" is refused, as are infinity, nan and texts of more than 32 characters.
std::optional<double> numberParam(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty() || s.size() > 32) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

// The limit counts bytes, not characters. Control characters and DEL are refused; bytes from 0x80
// up pass, so UTF-8 ids work.
bool validDevice(const std::string& s) {
  if (s.empty() || s.size() > 256) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// One request, checked whole before anything of it is stored.
struct Parsed {
  std::string appKey, deviceId;
  std::int64_t at = 0;
  bool begin = false, end = false;
  std::optional<std::int64_t> duration;
  std::optional<json> metrics, userDetails, crash;
  std::optional<std::string> oldDevice;
  struct Event {
    std::string key;
    std::int64_t count = 1;
    std::optional<double> sum, dur;
    std::optional<json> segmentation;
    std::int64_t at = 0;
  };
  std::vector<Event> events;
};

// Values above 1e11 are taken as milliseconds: 1700000000000 becomes 1700000000, while a value
// already in seconds stays. Fractions are cut off.
std::int64_t seconds(double t) { return static_cast<std::int64_t>(t > 1e11 ? t / 1000 : t); }

// A time stamp from the client is kept when it is plausible (within a year before now
// and a day after), else the time of arrival stands in.
std::int64_t plausible(std::optional<double> t, std::int64_t now) {
  if (!t) return now;
  std::int64_t s = seconds(*t);
  if (s < now - 366 * 86400 || s > now + 86400) return now;
  return s;
}

// Gives the Parsed or the text of the first error, which handle sends back with status 400. It
// touches no database. A request's own app_key wins over defaultKey; whether the key is known is
// left to the caller.
std::variant<Parsed, std::string> parseRequest(const json& r, const std::string& defaultKey, std::int64_t now) {
  if (!r.is_object()) return std::string("a request is not a JSON record");
  Parsed p;
  p.appKey = defaultKey;
  if (auto it = r.find("app_key"); it != r.end()) {
    if (!it->is_string()) return std::string("app_key is not text");
    p.appKey = it->get<std::string>();
  }
  auto dev = r.find("device_id");
  if (dev == r.end() || !dev->is_string() || !validDevice(dev->get<std::string>()))
    return std::string("device_id missing or malformed");
  p.deviceId = dev->get<std::string>();
  std::optional<double> ts;
  if (auto it = r.find("timestamp"); it != r.end()) {
    ts = numberParam(*it);
    if (!ts) return std::string("timestamp is not a number");
  }
  p.at = plausible(ts, now);
  // A missing flag stays false; a present one counts by its value, so "0" is false and any other
  // number true.
  auto flag = [&](const char* name, bool& out) -> bool {
    auto it = r.find(name);
    if (it == r.end()) return true;
    auto n = numberParam(*it);
    if (!n) return false;
    out = *n != 0;
    return true;
  };
  if (!flag("begin_session", p.begin)) return std::string("begin_session is not a number");
  if (!flag("end_session", p.end)) return std::string("end_session is not a number");
  if (auto it = r.find("session_duration"); it != r.end()) {
    auto n = numberParam(*it);
    if (!n || *n < 0 || *n > 86400 * 2) return std::string("session_duration is not a number of seconds");
    p.duration = static_cast<std::int64_t>(*n);
  }
  auto record = [&](const char* name, std::optional<json>& out) -> bool {
    auto it = r.find(name);
    if (it == r.end()) return true;
    auto j = jsonParam(*it);
    if (!j || !j->is_object()) return false;
    out = std::move(*j);
    return true;
  };
  if (!record("metrics", p.metrics)) return std::string("metrics is not a JSON record");
  if (!record("user_details", p.userDetails)) return std::string("user_details is not a JSON record");
  if (!record("crash", p.crash)) return std::string("crash is not a JSON record");
  if (auto it = r.find("old_device_id"); it != r.end()) {
    if (!it->is_string() || !validDevice(it->get<std::string>())) return std::string("old_device_id malformed");
    p.oldDevice = it->get<std::string>();
  }
  if (auto it = r.find("events"); it != r.end()) {
    auto list = jsonParam(*it);
    if (!list || !list->is_array() || list->size() > kMaxEvents) return std::string("events is not a JSON list");
    for (const json& e : *list) {
      if (!e.is_object()) return std::string("an event is not a JSON record");
      Parsed::Event ev;
      auto key = e.find("key");
      if (key == e.end() || !key->is_string() || key->get_ref<const std::string&>().empty() ||
          key->get_ref<const std::string&>().size() > 256)
        return std::string("an event has no key");
      ev.key = key->get<std::string>();
      if (auto c = e.find("count"); c != e.end()) {
        auto n = numberParam(*c);
        // Whole numbers from 0 to 1e9 only, tested as a double so that the cast below can't
        // overflow. Without a count the event counts once.
        if (!n || *n < 0 || *n > 1e9 || *n != std::floor(*n)) return std::string("an event count is not a count");
        ev.count = static_cast<std::int64_t>(*n);
      }
      if (auto s = e.find("sum"); s != e.end()) {
        ev.sum = numberParam(*s);
        if (!ev.sum) return std::string("an event sum is not a number");
      }
      if (auto d = e.find("dur"); d != e.end()) {
        ev.dur = numberParam(*d);
        if (!ev.dur) return std::string("an event dur is not a number");
      }
      if (auto s = e.find("segmentation"); s != e.end()) {
        // Unlike metrics, segmentation must be an object here, not JSON text: the events list has
        // already been parsed as a whole.
        if (!s->is_object()) return std::string("an event segmentation is not a JSON record");
        ev.segmentation = *s;
      }
      std::optional<double> ets;
      if (auto t = e.find("timestamp"); t != e.end()) {
        ets = numberParam(*t);
        if (!ets) return std::string("an event timestamp is not a number");
      }
      ev.at = ets ? plausible(ets, now) : p.at;
      p.events.push_back(std::move(ev));
    }
  }
  return p;
}

// Per transaction: the devices and days already recorded, so a bulk of a hundred
// events of one device touches its rows once.
struct Seen {
  std::set<std::pair<std::string, std::string>> devices;  // (app, device)
  std::set<std::tuple<std::string, std::string, std::string>> activity;
};

// emplace reports true just for a new entry, so each statement runs once for a device or day. Seen
// must not outlive its transaction: after a rollback it would vouch for rows that are not there.
DbStatus touch(DbConnection& c, Seen& seen, const std::string& app, const std::string& dev, std::int64_t at) {
  if (seen.devices.emplace(app, dev).second)
    if (auto r = c.run(kTouchDevice, {app, dev, at}); !r) return r.error();
  std::string day = utcDay(at);
  if (seen.activity.emplace(day, app, dev).second)
    if (auto r = c.run(kActivity, {day, app, dev}); !r) return r.error();
  return Unit{};
}

// The order is part of the result. touch comes first because the metrics and details updates need
// the device's row. A begin, a duration and an end in one request make one session: begin inserts
// it, the duration extends it and leaves it open, and the end then finds it open and closes it.
// Events are only gathered here; the caller must flush.
DbStatus store(DbConnection& c, Seen& seen, EventRows& events, const Parsed& p) {
  const std::string& app = p.appKey;
  const std::string& dev = p.deviceId;
  if (auto s = touch(c, seen, app, dev, p.at); !s) return s;
  if (p.metrics)
    if (auto r = c.run(kDeviceMetrics, {app, dev, dump(*p.metrics)}); !r) return r.error();
  if (p.userDetails)
    if (auto r = c.run(kDeviceDetails, {app, dev, dump(*p.userDetails)}); !r) return r.error();
  if (p.begin) {
    if (auto r = c.run(kCloseOpen, {app, dev}); !r) return r.error();
    DbValue metrics = p.metrics ? DbValue{dump(*p.metrics)} : DbValue{nullptr};
    if (auto r = c.run(kBegin, {app, dev, utcDay(p.at), p.at, metrics}); !r) return r.error();
  }
  if (p.duration) {
    // A heartbeat shows its session is running: it extends the device's newest session
    // even when an end has marked it ended. (The game caches the end of a run and sends
    // it with the next run's first batch, after that run's session has begun.)
    auto latest = c.run(kLatestSession, {app, dev});
    if (!latest) return latest.error();
    if (!latest->empty())
      if (auto r = c.run(kExtend, {latest->front().integer(0), *p.duration, p.at}); !r) return r.error();
  }
  if (p.end) {
    auto open = c.run(kOpenSession, {app, dev});
    if (!open) return open.error();
    if (!open->empty())
      if (auto r = c.run(kEnd, {open->front().integer(0), p.at}); !r) return r.error();
  }
  for (const Parsed::Event& e : p.events) {
    // An event may fall on another day than its request; this records the device as active on that
    // day too.
    if (e.at != p.at)
      if (auto s = touch(c, seen, app, dev, e.at); !s) return s;
    DbValue sum = e.sum ? DbValue{*e.sum} : DbValue{nullptr};
    DbValue dur = e.dur ? DbValue{*e.dur} : DbValue{nullptr};
    DbValue seg = e.segmentation ? DbValue{dump(*e.segmentation)} : DbValue{nullptr};
    events.add({app, dev, utcDay(e.at), e.at, e.key, e.count, sum, dur, seg});
  }
  if (p.crash) {
    const json& cr = *p.crash;
    auto text = [&](const char* k) {
      auto it = cr.find(k);
      if (it == cr.end()) return std::string();
      return it->is_string() ? it->get<std::string>() : dump(*it);
    };
    std::string error = text("_error");
    std::string name = text("_name");
    // Without a _name the first line of _error serves. When there is no line break, find gives
    // npos and substr takes the whole text.
    if (name.empty()) name = error.substr(0, error.find('\n'));
    if (auto r = c.run(kCrash, {app, dev, utcDay(p.at), p.at, name, error, dump(cr)}); !r) return r.error();
  }
  // A merge of a device into itself is passed over; it would end by deleting the device's own
  // activity.
  if (p.oldDevice && *p.oldDevice != dev) {
    const std::string& old = *p.oldDevice;
    // The events so far are stored first: the merge moves the old device's among them.
    if (auto r = events.flush(c); !r) return r;
    if (auto r = c.run(kMerge, {app, dev, old, p.at}); !r) return r.error();
    // These four share the parameter order app, new id, old id. Activity is copied before
    // kDropActivity deletes the old rows; turned round, those days would be lost.
    for (const Sql* q : {&kMergeEvents, &kMergeSessions, &kMergeCrashes, &kMergeActivity})
      if (auto r = c.run(*q, {app, dev, old}); !r) return r.error();
    if (auto r = c.run(kDropActivity, {app, old}); !r) return r.error();
    if (auto r = c.run(kMarkMerged, {app, old, dev}); !r) return r.error();
  }
  return Unit{};
}

// The dump has no extra spaces and sorts object keys, so the same request in another layout hashes
// the same. Half the digest is kept: 16 bytes, so 32 hex characters and no comma, which lets
// handle join hashes with commas.
std::string requestHash(const json& r) {
  std::string text = dump(r);
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), md);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

}  // namespace

// Works in 400-year eras of 146097 days and in years that start on 1 March, so a leap day comes
// last in its year. For s = 0: z = 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, d 1, m 1; y
// is 1969 until the step for January and February makes it 1970, giving 1970-01-01.
std::string utcDay(std::int64_t s) {
  // Rounds down for times before 1970: s = -1 is day -1, 1969-12-31, where plain division would
  // give day 0.
  std::int64_t z = (s >= 0 ? s : s - 86399) / 86400 + 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return buf;
}

std::optional<std::string> bulkRequestsText(std::string_view body) {
  constexpr std::string_view prefix = "requests=";
  if (body.starts_with(prefix)) {
    std::string_view rest = body.substr(prefix.size());
    // Unencoded JSON starts with "[" (an escaped one with "%5B"); it is taken as it is
    // when it parses, since a form decoder would turn its "+" into spaces.
    if (rest.starts_with("[") && json::accept(rest.begin(), rest.end())) return std::string(rest);
  }
  auto form = parseForm(body);
  if (!form) return std::nullopt;
  return field(*form, "requests");
}

bool Collector::knownKey(const std::string& key) const {
  for (const auto& k : options_.appKeys)
    if (k == key) return true;
  return false;
}

Response Collector::handle(const Request& r) {
  if (r.chunked) return jsonMessage(400, "chunked bodies are not accepted");
  auto query = parseForm(r.query);
  if (!query) return jsonMessage(400, "malformed query");
  std::int64_t now = clock_();

  if (r.path == "/i/bulk") {
    auto text = bulkRequestsText(r.body);
    if (!text) {
      if (auto q = field(*query, "requests")) text = q;
    }
    if (!text) return jsonMessage(400, "requests missing");
    auto list = parseJson(*text);
    if (!list || !list->is_array()) return jsonMessage(400, "requests is not a JSON list");
    if (list->size() > kMaxBulk) return jsonMessage(400, "too many requests in one bulk");
    // The key for items without their own: from the query, else from the body's form. If it is
    // still empty, each item must bring one.
    std::string defaultKey = field(*query, "app_key").value_or("");
    if (auto form = parseForm(r.body); form && defaultKey.empty()) defaultKey = field(*form, "app_key").value_or("");
    if (!defaultKey.empty() && !knownKey(defaultKey)) return jsonMessage(401, "unknown app key");
    std::vector<Parsed> parsed;
    std::vector<std::string> hashes;
    // Everything is checked before anything is written, so one bad item refuses the whole bulk and
    // none of it is stored.
    for (const json& item : *list) {
      auto p = parseRequest(item, defaultKey, now);
      if (auto* e = std::get_if<std::string>(&p)) return jsonMessage(400, *e);
      Parsed& v = std::get<Parsed>(p);
      if (v.appKey.empty()) return jsonMessage(400, "app_key missing");
      if (!knownKey(v.appKey)) return jsonMessage(401, "unknown app key");
      hashes.push_back(requestHash(item));
      parsed.push_back(std::move(v));
    }
    auto s = inWriteTransaction(db_, [&](DbConnection& c) -> DbStatus {
      // Per device: the hashes of this bulk in order. A bulk that begins with the whole
      // of the device's previous bulk is its retry (the client drops requests only from
      // the front, once acknowledged), so those leading requests are stored already.
      std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> byDevice;
      for (std::size_t i = 0; i < parsed.size(); ++i) byDevice[{parsed[i].appKey, parsed[i].deviceId}].push_back(i);
      std::vector<bool> skip(parsed.size(), false);
      // The map visits devices in sorted order, so on PostgreSQL two bulks with the same devices
      // lock their kLastBulk rows in the same order and don't each hold what the other waits for.
      // idx lists one device's requests in arrival order.
      for (const auto& [dev, idx] : byDevice) {
        auto last = c.run(kLastBulk, {dev.first, dev.second});
        if (!last) return last.error();
        std::string joined;
        for (std::size_t i : idx) joined += hashes[i] + ",";
        if (!last->empty()) {
          std::string prev = last->front().text(0);
          // Each hash is 32 characters and a comma, so a prefix can only end between hashes. A
          // previous "A,B," and a new "A,B,C," give n = 2: A and B are skipped and C is stored. A
          // bulk that starts otherwise is stored whole.
          if (!prev.empty() && joined.starts_with(prev)) {
            std::size_t n = std::count(prev.begin(), prev.end(), ',');
            for (std::size_t k = 0; k < n && k < idx.size(); ++k) skip[idx[k]] = true;
          }
        }
        // The whole new list replaces the old, skipped requests included. It is written in the
        // same transaction as the rows, so a bulk that fails to store is not taken for stored when
        // it comes again.
        if (auto w = c.run(kPutLastBulk, {dev.first, dev.second, joined}); !w) return w.error();
      }
      Seen seen;
      EventRows events;
      for (std::size_t i = 0; i < parsed.size(); ++i)
        if (!skip[i])
          if (auto st = store(c, seen, events, parsed[i]); !st) return st;
      return events.flush(c);
    });
    if (!s) return jsonMessage(500, "the collector could not store the requests");
    return success();
  }

  // "/i": parameters in the query and, for a POST, in a form body.
  Fields all = *query;
  if (r.method == "POST" && !r.body.empty()) {
    auto form = parseForm(r.body);
    if (!form) return jsonMessage(400, "malformed body");
    all.insert(all.end(), form->begin(), form->end());
  }
  json req = json::object();
  // Every value becomes JSON text, which is why numberParam and jsonParam accept text. A name
  // given twice, even once in the query and once in the body, is refused rather than one of them
  // being picked.
  for (const auto& [k, v] : all) {
    if (req.contains(k)) return jsonMessage(400, k + " is repeated");
    req[k] = v;
  }
  auto key = req.find("app_key");
  if (key == req.end() || key->get_ref<const std::string&>().empty()) return jsonMessage(400, "app_key missing");
  if (!knownKey(key->get<std::string>())) return jsonMessage(401, "unknown app key");
  auto p = parseRequest(req, "", now);
  if (auto* e = std::get_if<std::string>(&p)) return jsonMessage(400, *e);
  auto s = inWriteTransaction(db_, [&](DbConnection& c) -> DbStatus {
    Seen seen;
    EventRows events;
    if (auto st = store(c, seen, events, std::get<Parsed>(p)); !st) return st;
    return events.flush(c);
  });
  if (!s) return jsonMessage(500, "the collector could not store the request");
  return success();
}

}  // namespace dn7::server

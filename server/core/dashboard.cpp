/*
 * Turns stored analytics into per-day figures and serves them as an HTML page with inline SVG
 * plots, or as JSON under /dashboard.json. A request passes the loopback or token check first,
 * then figures() runs its queries over one leased connection and returns either a complete set or
 * the first database error. The JSON branch sends the recorded days as they are, while the HTML
 * branch first fills the gaps so that the plots share one row of labels. Ordering matters
 * throughout: days arrive oldest first and the rankings are sorted before they are cut.
 */
#include "server/core/dashboard.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "server/core/collector.h"

namespace dn7::server {

using nlohmann::json;

namespace {

// Connections cache prepared statements by the address of the Sql object, so these queries must be
// long-lived objects rather than temporaries built per call. $1 is the first day of the window, in
// the form utcDay() returns.
const Sql kSessions{
    "SELECT day, COUNT(*), COALESCE(SUM(duration), 0) FROM an_sessions WHERE day >= $1 GROUP BY day"};
const Sql kDevices{"SELECT day, COUNT(*) FROM an_activity WHERE day >= $1 GROUP BY day"};
// PostgreSQL may return a SUM as numeric, which the connection delivers as a double;
// DbRow::integer() converts it back, so the count column reads the same on both engines.
const Sql kEvents{
    "SELECT day, key, SUM(count), COALESCE(SUM(sum), 0) FROM an_events WHERE day >= $1 GROUP BY day, key"};
const Sql kAdErrors{
    "SELECT segmentation FROM an_events WHERE day >= $1 AND key = 'Ads:_ALL' AND segmentation IS NOT NULL "
    "LIMIT 200000"};
// Not limited to the window: the 20 newest reports are shown however old they are, and id settles
// the order of reports with equal times.
const Sql kCrashes{"SELECT at, device_id, name, error FROM an_crashes ORDER BY at DESC, id DESC LIMIT 20"};

// Whole numbers print without decimals and others with two: 3.0 gives "3", 2.5 gives "2.50". The
// 1e15 bound keeps the cast within the range of long long; larger values take the second form.
std::string num(double v) {
  char buf[32];
  if (v == std::floor(v) && std::fabs(v) < 1e15) std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  else std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Indexed modulo 8, so a ninth series would repeat the first colour. handle() keeps at most eight
// event keys, which gives each its own.
const char* kColours[] = {"#2a7fd4", "#e0662b", "#3aa655", "#a64ac9", "#d4a62a", "#c93a5b", "#2ab3b3", "#777777"};

// A bar chart: one group of bars per label, one bar per series, each bar labelled with
// its value so the figure reads without a tooltip.
std::string barChart(const std::string& title, const std::vector<std::string>& labels,
                     const std::vector<std::pair<std::string, std::vector<double>>>& series) {
  const int width = 900, height = 270, left = 50, bottom = 30, top = 50;
  double maxV = 0;
  for (const auto& s : series)
    for (double v : s.second) maxV = std::max(maxV, v);
  // With no data or only zeros the scale becomes 1, which keeps the division by maxV below valid
  // and draws flat bars.
  if (maxV <= 0) maxV = 1;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                    std::to_string(height) + "\" role=\"img\" aria-label=\"" + htmlEscape(title) + "\">";
  svg += "<text x=\"" + std::to_string(left) + "\" y=\"18\" class=\"title\">" + htmlEscape(title) + "</text>";
  int plotH = height - bottom - top, plotW = width - left - 10;
  svg += "<line x1=\"" + std::to_string(left) + "\" y1=\"" + std::to_string(top + plotH) + "\" x2=\"" +
         std::to_string(left + plotW) + "\" y2=\"" + std::to_string(top + plotH) + "\" stroke=\"#999\"/>";
  svg += "<text x=\"4\" y=\"" + std::to_string(top + 10) + "\" class=\"axis\">" + htmlEscape(num(maxV)) + "</text>";
  std::size_t n = std::max<std::size_t>(labels.size(), 1);
  double group = static_cast<double>(plotW) / n;
  // With 30 labels and two series, plotW is 840, a group is 28 wide and a bar (28 - 6) / 2 = 11.
  // The minimum of 2 keeps the drawn width, bar - 1, positive when there are many series.
  double bar = std::max(2.0, (group - 6) / std::max<std::size_t>(series.size(), 1));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    double gx = left + i * group + 3;
    for (std::size_t s = 0; s < series.size(); ++s) {
      // A series shorter than the label list counts as zero for the labels it lacks.
      double v = i < series[s].second.size() ? series[s].second[i] : 0;
      // SVG y grows downwards, so a bar starts at top + plotH - h. With plotH 190, a value of 5
      // under a maximum of 10 gives h = 95 and y = 145.
      double h = plotH * v / maxV;
      char buf[256];
      // Only numbers and a fixed colour go through the fixed-size buffer; names and labels have no
      // length limit and are appended to the string, escaped.
      std::snprintf(buf, sizeof buf,
                    "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"><title>", gx + s * bar,
                    top + plotH - h, bar - 1, h, kColours[s % 8]);
      svg += buf;
      svg += htmlEscape(series[s].first + " " + labels[i] + ": " + num(v)) + "</title></rect>";
      if (v != 0) {
        std::snprintf(buf, sizeof buf, "<text x=\"%.1f\" y=\"%.1f\" class=\"value\" text-anchor=\"middle\">",
                      gx + s * bar + bar / 2, top + plotH - h - 3);
        svg += buf;
        svg += htmlEscape(num(v)) + "</text>";
      }
    }
    // A date under every fifth day and the last one, so the labels never run together.
    if (i % 5 == 0 || i + 1 == labels.size()) {
      char buf[128];
      std::snprintf(buf, sizeof buf, "<text x=\"%.1f\" y=\"%d\" class=\"axis\" text-anchor=\"middle\">",
                    gx + group / 2 - 3, top + plotH + 16);
      svg += buf;
      // Drops the year: 2024-03-07 is shown as 03-07.
      svg += htmlEscape(labels[i].size() > 5 ? labels[i].substr(5) : labels[i]) + "</text>";
    }
  }
  // Legend, on its own line under the title.
  double lx = left;
  for (std::size_t s = 0; s < series.size(); ++s) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "<rect x=\"%.1f\" y=\"27\" width=\"10\" height=\"10\" fill=\"%s\"/><text x=\"%.1f\" y=\"36\" "
                  "class=\"axis\">",
                  lx, kColours[s % 8], lx + 14);
    svg += buf;
    svg += htmlEscape(series[s].first) + "</text>";
    // Estimates the text at 7 units per byte: "sessions" advances by 20 + 56 = 76, so the second
    // entry starts at 126.
    lx += 20 + 7.0 * series[s].first.size();
  }
  svg += "</svg>";
  return svg;
}

// The sizes must be compared first, because CRYPTO_memcmp reads want.size() bytes from both
// buffers. Its running time does not depend on where the contents differ.
bool tokenMatches(const std::string& want, const std::string& got) {
  return want.size() == got.size() && CRYPTO_memcmp(want.data(), got.data(), want.size()) == 0;
}

}  // namespace

std::string shortHash(const std::string& text) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), md);
  char buf[9];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", md[0], md[1], md[2], md[3]);
  return buf;
}

DbResult<DashboardFigures> Dashboard::figures() {
  auto lease = db_.acquire();
  if (!lease) return lease.error();
  DbConnection& c = *lease.value();
  // Today counts as one of the days, so a 30-day window goes back 29. The cast makes the
  // multiplication 64-bit.
  std::string from = utcDay(clock_() - static_cast<std::int64_t>(options_.days - 1) * 86400);
  std::map<std::string, DayFigures> days;
  // Creates the day on first use, so a day found by just one of the queries still gets an entry,
  // with its other figures at zero.
  auto day = [&](const std::string& d) -> DayFigures& {
    DayFigures& f = days[d];
    f.date = d;
    return f;
  };
  auto s = c.run(kSessions, {from});
  if (!s) return s.error();
  for (const DbRow& r : s.value()) {
    day(r.text(0)).sessions = r.integer(1);
    day(r.text(0)).sessionSeconds = r.integer(2);
  }
  auto d = c.run(kDevices, {from});
  if (!d) return d.error();
  for (const DbRow& r : d.value()) day(r.text(0)).devices = r.integer(1);
  auto e = c.run(kEvents, {from});
  if (!e) return e.error();
  // GROUP BY day, key yields each pair once, so a plain assignment is enough and nothing is summed
  // here.
  for (const DbRow& r : e.value()) day(r.text(0)).events[r.text(1)] = {r.integer(2), r.real(3)};
  DashboardFigures out;
  // The map iterates in date order, which gives the oldest-first order that the merge in handle()
  // relies on.
  for (auto& [_, f] : days) out.days.push_back(std::move(f));

  auto a = c.run(kAdErrors, {from});
  if (!a) return a.error();
  std::map<std::string, std::int64_t> errors;
  for (const DbRow& r : a.value()) {
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and is skipped on the next line.
    json seg = json::parse(r.text(0), nullptr, false);
    if (!seg.is_object()) continue;
    auto it = seg.find("errors");
    if (it == seg.end()) continue;
    // A string counts under its bare text and anything else under its JSON form, so 404 and "404"
    // share one entry. The replace handler stops invalid UTF-8 from making dump() throw.
    errors[it->is_string() ? it->get<std::string>() : it->dump(-1, ' ', false, json::error_handler_t::replace)]++;
  }
  out.adErrors.assign(errors.begin(), errors.end());
  // Stable, so errors with equal counts keep the map's alphabetical order and the cut to ten gives
  // the same result for the same data.
  std::stable_sort(out.adErrors.begin(), out.adErrors.end(),
                   [](const auto& x, const auto& y) { return x.second > y.second; });
  if (out.adErrors.size() > 10) out.adErrors.resize(10);

  auto cr = c.run(kCrashes);
  if (!cr) return cr.error();
  // The device id is hashed here, so the raw id never enters DashboardFigures.
  for (const DbRow& r : cr.value()) out.crashes.push_back({r.integer(0), shortHash(r.text(1)), r.text(2), r.text(3)});
  return out;
}

Response Dashboard::handle(const Request& r) {
  if (!r.loopback) {
    // An empty configured token has to be refused before the comparison, since a request without a
    // token would match it.
    if (options_.token.empty()) return jsonMessage(403, "the dashboard is answered to this machine only");
    std::string given;
    if (r.authorization.starts_with("Bearer ")) given = r.authorization.substr(7);
    // The query parameter is used only when the header supplied nothing; a wrong header token is
    // not rescued by a right one in the query.
    if (auto q = parseForm(r.query); q && given.empty()) given = field(*q, "token").value_or("");
    if (!tokenMatches(options_.token, given)) return jsonMessage(401, "a valid dashboard token is needed");
  }
  auto f = figures();
  if (!f) return jsonMessage(500, "the dashboard could not read the figures");
  const DashboardFigures& fig = f.value();

  if (r.path == "/dashboard.json") {
    json days = json::array();
    for (const DayFigures& d : fig.days) {
      json ev = json::object();
      for (const auto& [k, v] : d.events) ev[k] = {{"count", v.first}, {"sum", v.second}};
      days.push_back({{"date", d.date}, {"sessions", d.sessions}, {"devices", d.devices}, {"events", ev}});
    }
    return Response{200, "application/json",
                    json{{"days", days}}.dump(-1, ' ', false, json::error_handler_t::replace)};
  }

  // The plots run over every day of the window, days without anything at zero.
  std::vector<DayFigures> window;
  {
    // Both sequences ascend, so k only moves forward. The clock is read again here: if midnight
    // passed since figures() ran, the oldest fetched day lies before the window and the while loop
    // steps over it.
    std::int64_t today = clock_();
    std::size_t k = 0;
    for (int back = options_.days - 1; back >= 0; --back) {
      std::string date = utcDay(today - static_cast<std::int64_t>(back) * 86400);
      while (k < fig.days.size() && fig.days[k].date < date) ++k;
      if (k < fig.days.size() && fig.days[k].date == date) window.push_back(fig.days[k]);
      else {
        window.emplace_back();
        window.back().date = date;
      }
    }
  }
  std::vector<std::string> labels;
  std::vector<double> sessions, devices, avgLen;
  std::map<std::string, std::int64_t> keyTotals;
  for (const DayFigures& d : window) {
    labels.push_back(d.date);
    sessions.push_back(static_cast<double>(d.sessions));
    devices.push_back(static_cast<double>(d.devices));
    // A day without sessions plots as zero instead of dividing by zero; 100 seconds over 3
    // sessions rounds to 33.
    avgLen.push_back(d.sessions ? std::round(static_cast<double>(d.sessionSeconds) / d.sessions) : 0);
    for (const auto& [k, v] : d.events) keyTotals[k] += v.first;
  }
  // The most frequent keys get a series each; the plot stays readable.
  std::vector<std::pair<std::string, std::int64_t>> keys(keyTotals.begin(), keyTotals.end());
  // Must come before the cut to eight, or the keys kept would be the alphabetically first ones
  // rather than the most frequent.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  if (keys.size() > 8) keys.resize(8);
  std::vector<std::pair<std::string, std::vector<double>>> eventSeries;
  for (const auto& [k, _] : keys) {
    std::vector<double> v;
    for (const DayFigures& d : window) {
      auto it = d.events.find(k);
      // A key absent on some day still adds a zero, which keeps each series aligned with the
      // labels.
      v.push_back(it == d.events.end() ? 0 : static_cast<double>(it->second.first));
    }
    eventSeries.emplace_back(k, std::move(v));
  }

  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Analytics dashboard</title>"
      "<style>body{font-family:sans-serif;margin:16px;color:#222;background:#fafafa}"
      "section{background:#fff;border:1px solid #ddd;border-radius:6px;padding:8px 12px;margin-bottom:12px}"
      "svg text{font-size:11px;fill:#333}svg text.value{font-size:9px}svg text.title{font-size:14px;font-weight:bold}"
      "table{border-collapse:collapse;font-size:13px}td,th{border-bottom:1px solid #eee;padding:3px 8px;"
      "text-align:left;vertical-align:top}pre{margin:0;white-space:pre-wrap;max-width:700px}</style></head><body>\n"
      "<h1>Analytics dashboard</h1><p>Last " + std::to_string(options_.days) + " days, UTC.</p>\n";
  // Tests the recorded days, because window holds an entry for each day even when nothing was
  // stored.
  if (fig.days.empty()) html += "<p id=\"empty\">Nothing recorded in this time.</p>\n";
  html += "<section id=\"sessions\">" +
          barChart("Sessions and active devices per day", labels, {{"sessions", sessions}, {"devices", devices}}) +
          "</section>\n";
  html += "<section id=\"events\">" + barChart("Events per day by key", labels, eventSeries) + "</section>\n";
  html += "<section id=\"length\">" +
          barChart("Average session length per day (seconds)", labels, {{"seconds", avgLen}}) + "</section>\n";
  html += "<section id=\"aderrors\"><h2>Top ad errors</h2><table><tr><th>Error</th><th>Count</th></tr>";
  for (const auto& [text, n] : fig.adErrors)
    html += "<tr><td>" + htmlEscape(text) + "</td><td>" + std::to_string(n) + "</td></tr>";
  html += "</table></section>\n<section id=\"crashes\"><h2>Crash reports</h2><table><tr><th>Day</th><th>Device</th>"
          "<th>Error</th></tr>";
  // The name and error are stored text and must be escaped before they enter the page; the line
  // breaks of the error survive inside the pre element.
  for (const CrashRow& c : fig.crashes)
    html += "<tr><td>" + utcDay(c.at) + "</td><td>" + htmlEscape(c.device) + "</td><td><b>" + htmlEscape(c.name) +
            "</b><pre>" + htmlEscape(c.error) + "</pre></td></tr>";
  html += "</table></section>\n</body></html>\n";
  return Response{200, "text/html; charset=utf-8", html};
}

}  // namespace dn7::server

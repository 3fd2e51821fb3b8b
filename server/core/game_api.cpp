/*
 * Answers the game's requests by checking the query, calling the store and wrapping the result as
 * JSON or, for support, as an HTML page. handle() picks a handler by path, event and method, and
 * each handler first takes the app and account through ids(), so a malformed request ends with 400
 * before the store is asked. A store failure becomes 500 with a fixed text, and an absent user
 * becomes 404 where the handler needs one. Helpers hand back a variant or an optional instead of
 * throwing, and the caller tests for the refusal first. The handlers share only the store, the
 * options and the clock.
 */
#include "server/core/game_api.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "common/base64.h"

namespace dn7::server {

using nlohmann::json;

namespace {

// dump() recurses once per level, so a bound on nesting also bounds the stack that writing the
// value out needs.
constexpr int kMaxJsonDepth = 32;

// App names are the game's display name reduced to letters and digits.
bool validApp(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  // The loop variable is unsigned because isalnum is undefined for negative values, which bytes
  // from 0x80 up give where char is signed.
  for (unsigned char c : s)
    if (!std::isalnum(c)) return false;
  return true;
}

// Account ids are device or advertising ids: printable ASCII without spaces.
bool validAccount(const std::string& s) {
  if (s.empty() || s.size() > 128) return false;
  // Space is 0x20 and DEL is 0x7f, so both ends are shut out along with control characters and
  // every non-ASCII byte.
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

// Parses without exceptions; nullopt stands for bad syntax and for too deep a nesting alike. Once
// the depth is passed the callback refuses every later value, so the parser reads on but stores no
// more of the text.
std::optional<json> parseJson(std::string_view text) {
  bool tooDeep = false;
  json j = json::parse(
      text.begin(), text.end(),
      [&](int depth, json::parse_event_t, json&) {
        if (depth > kMaxJsonDepth) tooDeep = true;
        return !tooDeep;
      },
      false);
  // The flag is tested besides is_discarded() because a refused inner value is merely left out:
  // the outer value could still look complete with a part missing.
  if (tooDeep || j.is_discarded()) return std::nullopt;
  return j;
}

// The replace handler puts a substitute character where a string holds invalid UTF-8; the default
// handler would throw out of the request instead.
Response ok(const json& j) { return Response{200, "application/json", j.dump(-1, ' ', false, json::error_handler_t::replace)}; }

Response serverError() { return jsonMessage(500, "The server could not complete the request"); }

struct Ids {
  std::string app, account;
};

// Gives both ids or the finished 400 answer, so callers must test for Response before they read
// Ids. The store builds on these checks: an app name without "/" keeps board names unambiguous,
// and ids without a line break do the same for the text an alias is made from.
std::variant<Ids, Response> ids(const Fields& q) {
  auto app = field(q, "appName");
  auto account = field(q, "accountID");
  if (!app || !validApp(*app)) return jsonMessage(400, "appName missing or not letters and digits");
  if (!account || !validAccount(*account)) return jsonMessage(400, "accountID missing or malformed");
  return Ids{*app, *account};
}

std::optional<std::string> decodeBase64Text(const std::string& v) { return common::base64Decode(v); }

}  // namespace

// A string result is the refusal reason, which upload() sends as the 400 message. Splitting errors
// come first, then score, userData, the periods and the old id. Fields with other names are
// collected but not looked up, so they have no effect.
std::variant<Upload, std::string> parseUpload(const std::string& app, const std::string& accountId,
                                              std::string_view body) {
  std::map<std::string, std::string, std::less<>> f;
  std::size_t pos = 0;
  // With "&a=1&b=2" the first piece is empty and skipped, then come "a=1" from 1 and "b=2" from 5,
  // where no "&" follows and the loop ends. The "<=" admits a position equal to the size, as after
  // a trailing "&" or for an empty body; substr allows it and gives an empty piece.
  while (pos <= body.size()) {
    std::size_t amp = body.find('&', pos);
    std::string_view piece = body.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    if (!piece.empty()) {
      std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) return std::string("a body piece without \"=\"");
      std::string name(piece.substr(0, eq));
      // emplace leaves an existing entry alone and reports false, so a repeated field is refused
      // rather than one of its values being picked silently.
      if (!f.emplace(name, std::string(piece.substr(eq + 1))).second) return "the field " + name + " is repeated";
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }

  Upload u;
  u.app = app;
  u.accountId = accountId;
  // Reads a field that carries a number as Base64 of its text. The string alternative is again an
  // error message, which the callers pass on unchanged.
  auto number64 = [&](const char* name) -> std::variant<long long, std::string> {
    auto it = f.find(name);
    if (it == f.end()) return std::string(name) + " missing";
    auto text = decodeBase64Text(it->second);
    if (!text) return std::string(name) + " is not Base64";
    auto n = parseCredits(*text);
    if (!n) return std::string(name) + " is not a number";
    return *n;
  };
  auto score = number64("score");
  if (auto* e = std::get_if<std::string>(&score)) return *e;
  u.credits = std::get<long long>(score);

  auto data = f.find("userData");
  if (data == f.end()) return std::string("userData missing");
  auto dataText = decodeBase64Text(data->second);
  if (!dataText) return std::string("userData is not Base64");
  auto record = parseJson(*dataText);
  if (!record || !record->is_object()) return std::string("userData is not a JSON record");
  // Kept as the game wrote it (its key order and number forms), and given back so. The
  // parser took it, so it is UTF-8 without raw control characters; a byte order mark it
  // skipped would spoil the restore answer, which embeds the text.
  if (dataText->starts_with("\xEF\xBB\xBF")) dataText->erase(0, 3);
  u.userData = std::move(*dataText);
  if (auto it = record->find("username"); it != record->end() && it->is_string()) u.username = it->get<std::string>();
  if (u.username.size() > 200) u.username.resize(200);
  // The avatar is held as JSON text, not as a bare value: 7 stays 7 and "7" keeps its quotes, so
  // leaderboard() can parse it and return the same type. The default is the JSON string "0", used
  // when the field is absent or is neither a string nor a number.
  u.avatar = "\"0\"";
  if (auto it = record->find("avatar"); it != record->end() && (it->is_string() || it->is_number()))
    u.avatar = it->dump(-1, ' ', false, json::error_handler_t::replace);

  struct Period {
    const char* num;
    const char* score;
    int maxKey;
    std::optional<PeriodScore>* out;
  };
  Period periods[] = {{"dailyNum", "dailyScore", 365, &u.daily},
                      {"weeklyNum", "weeklyScore", 52, &u.weekly},
                      {"monthlyNum", "monthlyScore", 12, &u.monthly}};
  for (const Period& p : periods) {
    auto num = f.find(p.num);
    bool hasScore = f.count(p.score) > 0;
    // A period that is not sent leaves its optional empty, and the store then leaves that period's
    // board untouched.
    if (num == f.end() && !hasScore) continue;
    if (num == f.end() || !hasScore) return std::string(p.num) + " and " + p.score + " come together";
    // The period number is plain text in the body, unlike its score, which goes through Base64.
    auto key = parseWholeNumber(num->second);
    // Only months start at 1; day and week keys may be 0. The value 12 is what tells the monthly
    // entry apart here, so another period with that maximum would get the same lower bound.
    int minKey = p.maxKey == 12 ? 1 : 0;
    if (!key || *key < minKey || *key > p.maxKey) return std::string(p.num) + " is not a period key";
    auto s = number64(p.score);
    if (auto* e = std::get_if<std::string>(&s)) return *e;
    *p.out = PeriodScore{static_cast<int>(*key), std::get<long long>(s)};
  }
  // An empty old id (the client sends the pair even when it has no id to name) merges
  // nothing.
  if (auto it = f.find("oldAcountID"); it != f.end() && !it->second.empty()) {
    if (!validAccount(it->second)) return std::string("oldAcountID malformed");
    // An old id equal to the account's own is accepted here; the store treats it as no merge.
    u.oldAccountId = it->second;
  }
  return u;
}

Response GameApi::handle(const Request& r) {
  auto q = parseForm(r.query);
  if (!q) return jsonMessage(400, "malformed query");
  auto event = field(*q, "event");
  if (!event) return jsonMessage(400, "event missing");
  // These three decide what is done and to whom, so a query that names one of them twice is
  // refused instead of depending on which value field() would give.
  for (const char* k : {"event", "appName", "accountID"})
    if (repeated(*q, k)) return jsonMessage(400, std::string(k) + " is repeated");
  bool post = r.method == "POST";
  if (r.path == "/post/v2/") {
    if (post && *event == "userdata") return upload(*q, r);
    return jsonMessage(400, "unknown event");
  }
  // Comes before the general POST refusal because this event is taken with both kinds of method:
  // POST deletes the named account itself, anything else goes the way that needs adminDeletes.
  if (*event == "deleteuser") return deleteUser(*q, post);
  if (post) return jsonMessage(400, "unknown event");
  if (*event == "userdata") return restore(*q);
  if (*event == "currentrank") return currentRank(*q);
  if (*event == "leaderboard") return leaderboard(*q);
  if (*event == "usersscores") return usersScores(*q);
  if (*event == "machineconfigs") {
    auto id = ids(*q);
    if (auto* e = std::get_if<Response>(&id)) return *e;
    // The option is pasted in as it stands, so it must hold valid JSON text or the whole answer is
    // unreadable.
    return Response{200, "application/json", "{\"configs\":" + options_.machineConfigs + "}"};
  }
  if (*event == "webviewsupport") return support(*q);
  return jsonMessage(400, "unknown event");
}

Response GameApi::upload(const Fields& q, const Request& r) {
  auto id = ids(q);
  if (auto* e = std::get_if<Response>(&id)) return *e;
  const Ids& i = std::get<Ids>(id);
  if (r.chunked) return jsonMessage(400, "chunked bodies are not accepted");
  // The body is parsed to the end before the store is called, so a refused upload changes nothing.
  auto parsed = parseUpload(i.app, i.account, r.body);
  if (auto* e = std::get_if<std::string>(&parsed)) return jsonMessage(400, *e);
  if (auto s = store_.upload(std::get<Upload>(parsed), clock_()); !s) return serverError();
  return ok(json{{"result", "Success"}});
}

Response GameApi::restore(const Fields& q) {
  auto id = ids(q);
  if (auto* e = std::get_if<Response>(&id)) return *e;
  const Ids& i = std::get<Ids>(id);
  auto data = store_.userData(i.app, i.account);
  // Two layers are tested in turn: the result says whether the query worked (500 if not), the
  // optional inside it whether the user exists (404 if not).
  if (!data) return serverError();
  if (!data.value()) return jsonMessage(404, "No user in database");
  // The stored text is embedded without parsing. That works because parseUpload() accepts only a
  // complete JSON object.
  return Response{200, "application/json", "{\"userData\":" + *data.value() + "}"};
}

Response GameApi::currentRank(const Fields& q) {
  auto id = ids(q);
  if (auto* e = std::get_if<Response>(&id)) return *e;
  const Ids& i = std::get<Ids>(id);
  auto scoreText = field(q, "score");
  // The score is plain text here, not Base64 as in an upload. A missing and an unreadable score
  // both end as nullopt and share one answer.
  auto score = scoreText ? parseCredits(*scoreText) : std::nullopt;
  if (!score) return jsonMessage(400, "score missing or not a number");
  auto rank = store_.rankOf(i.app, i.account, *score);
  if (!rank) return serverError();
  return ok(json{{"rank", rank.value()}});
}

Response GameApi::leaderboard(const Fields& q) {
  auto id = ids(q);
  if (auto* e = std::get_if<Response>(&id)) return *e;
  const Ids& i = std::get<Ids>(id);
  auto frame = field(q, "timeframe");
  auto cat = frame ? parseCategory(*frame) : std::nullopt;
  if (!cat) return Response{400, "application/json",
                            json{{"message", "unknown timeframe"}, {"error", "Unknown leaderboard"}}.dump()};
  // Optional, and it counts only for the all-time board; for the other timeframes the store ranks
  // by the stored score.
  std::optional<std::int64_t> score;
  if (auto s = field(q, "score")) {
    auto n = parseCredits(*s);
    if (!n) return jsonMessage(400, "score is not a number");
    score = *n;
  }
  // The clock is read once so that the rank and the rows belong to the same period even when the
  // day changes between the two calls.
  std::int64_t now = clock_();
  auto rank = store_.categoryRank(i.app, i.account, *cat, score, now);
  auto rows = store_.leaderboard(i.app, *cat, now, options_.leaderboardSize);
  if (!rank || !rows) return serverError();
  json list = json::array();
  for (const BoardRow& row : rows.value()) {
    // The stored avatar is JSON text again; text that does not parse falls back to the string "0"
    // instead of failing the whole list.
    json avatar = json::parse(row.avatar, nullptr, false);
    if (avatar.is_discarded()) avatar = "0";
    // The asking account gets its own id back, which lets a client tell its row from the others.
    list.push_back({{"deviceID", row.accountId == i.account ? row.accountId : row.alias},
                    {"username", row.username},
                    {"avatar", avatar},
                    {"score", row.score}});
  }
  return ok(json{{"usersRank", rank.value()}, {"leaderboards", {{"leaderboardData", list}}}});
}

Response GameApi::usersScores(const Fields& q) {
  auto id = ids(q);
  if (auto* e = std::get_if<Response>(&id)) return *e;
  const Ids& i = std::get<Ids>(id);
  // accountID may be an alias from the leaderboard here, so it is turned into the real id before
  // the scores are read.
  auto who = store_.resolve(i.app, i.account);
  if (!who) return serverError();
  if (!who.value()) return jsonMessage(404, "No user in database");
  auto s = store_.userScores(i.app, *who.value(), clock_());
  if (!s) return serverError();
  // The user can be deleted between resolve() and this read, since each takes its own connection,
  // so absence is tested again.
  if (!s.value()) return jsonMessage(404, "No user in database");
  const UserScores& v = *s.value();
  return ok(json{{"userScores", {{"alltime", v.alltime}, {"monthly", v.monthly}, {"weekly", v.weekly}, {"daily", v.daily}}}});
}

Response GameApi::deleteUser(const Fields& q, bool own) {
  auto id = ids(q);
  if (auto* e = std::get_if<Response>(&id)) return *e;
  const Ids& i = std::get<Ids>(id);
  // An own delete uses the id as given and does not resolve aliases, so an alias sent by POST
  // matches no account and ends in 404.
  std::string target = i.account;
  if (!own) {
    // The leaderboard's debug request names only the other player: nobody vouches for
    // the sender, so it needs the server's explicit consent.
    if (!options_.adminDeletes) return jsonMessage(403, "Deleting another user is not enabled on this server");
    auto who = store_.resolve(i.app, i.account);
    if (!who) return serverError();
    if (!who.value()) return jsonMessage(404, "No user in database");
    target = *who.value();
  }
  auto deleted = store_.deleteUser(i.app, target);
  if (!deleted) return serverError();
  if (!deleted.value()) return jsonMessage(404, "No user in database");
  return jsonMessage(200, "User deleted");
}

Response GameApi::support(const Fields& q) {
  auto id = ids(q);
  if (auto* e = std::get_if<Response>(&id)) return *e;
  const Ids& i = std::get<Ids>(id);
  json info = json::object();
  // userInfo is optional; without it info stays an empty object and adds no rows.
  if (auto text = field(q, "userInfo")) {
    auto parsed = parseJson(*text);
    if (!parsed || !parsed->is_object()) return jsonMessage(400, "userInfo is not a JSON record");
    info = *parsed;
  }
  auto user = store_.supportInfo(i.app, i.account);
  if (!user) return serverError();
  std::string rows;
  // Keys are escaped as well as values, because both can come from the request's userInfo.
  auto row = [&](std::string_view k, std::string_view v) {
    rows += "<tr><th>" + htmlEscape(k) + "</th><td>" + htmlEscape(v) + "</td></tr>\n";
  };
  // Enough of the account id to quote in a support mail, not enough to act on it.
  row("account", i.account.substr(0, 6) + "...");
  if (user.value()) {
    row("name", user.value()->username);
    row("credits", std::to_string(user.value()->credits));
  } else {
    row("name", "(not yet uploaded)");
  }
  // Strings are taken without their JSON quotes, everything else is shown as JSON text. The rows
  // come in alphabetical key order, since json keeps its object keys sorted.
  for (auto it = info.begin(); it != info.end(); ++it)
    row(it.key(), it->is_string() ? it->get<std::string>() : it->dump(-1, ' ', false, json::error_handler_t::replace));
  // Escaped because it lands inside the href attribute; with the default scheme the link is
  // "dn7support:close".
  std::string close = htmlEscape(options_.supportScheme) + ":close";
  // rows goes into the page unescaped, since row() has already escaped every cell.
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Support</title><style>body{font-family:sans-serif;margin:12px;color:#222}"
      "table{border-collapse:collapse;width:100%;font-size:14px}th,td{text-align:left;padding:4px;"
      "border-bottom:1px solid #ddd;word-break:break-all}a.close{display:block;margin:16px auto;padding:10px;"
      "text-align:center;background:#2a7;color:#fff;border-radius:6px;text-decoration:none}</style></head>"
      "<body><h1>Support</h1><p>Tell us what went wrong and quote the details below.</p>\n<table>\n" +
      rows + "</table>\n<a class=\"close\" href=\"" + close + "\">Close</a>\n</body></html>\n";
  return Response{200, "text/html; charset=utf-8", page};
}

}  // namespace dn7::server

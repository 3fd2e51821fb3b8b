/*
 * Drives a headless app from a script of JSON lines and prints what the app does as JSON lines.
 * run() reads a line, step() checks it and turns it into one call on the app or its fakes, and a
 * non-empty text coming back is an error message that ends the run. The constructor hangs
 * callbacks on the fakes, so events print through emit() while a step is still running, in the
 * order they happen. Those callbacks capture the runner, so the app must outlive it, and the
 * destructor takes them off again.
 */
#include "platform/headless/script_runner.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <istream>
#include <iterator>
#include <limits>
#include <ostream>
#include <string_view>

namespace dn7::platform::headless {

using nlohmann::json;

// The limits in this text are typed by hand, as they are in the messages of step() and httpStep().
// A change to kMaxText, kMaxMs, kMaxBody or their neighbours has to be repeated in all three
// places. The view points at a string literal, so it stays valid for the whole run of the program.
std::string_view ScriptRunner::help() {
  return R"(A script is one JSON object per line, each naming one step; blank lines are skipped.
Steps and their options (texts at most 4096 bytes, addresses 65536, ids 256):
  {"advance": MS}                     move virtual time on by MS milliseconds, from 0 to
                                      864000000 (10 days)
  {"tap": [X, Y]}                     a touch began and ended at one point
  {"touch": {"phase": P, "x": X, "y": Y, "id": N}}
                                      P: "began", "moved", "ended", "cancelled"; "id" a
                                      whole number >= 0 (default 1)
  {"key": NAME}                       key down and up: "back", and for the text field
                                      "backspace", "delete", "left", "right", "home",
                                      "end", "return"; or one letter or digit ("a" to
                                      "z", "0" to "9"), as the window names those keys
  {"system": E}                       E: "start", "open", "suspend", "resume", "exit"
  {"clock": SECONDS}                  sets the wall clock (seconds since the epoch, >= 0)
  {"dump": "tree"}                    prints every shown object
  {"dump": "texts"}                   prints the visible texts
  {"dump": "file", "name": NAME}      prints a file of the documents folder
  {"dump": "overlay"}                 prints the open overlay's name (null for none)
  {"dump": NAME}                      prints a dump the program adds (listed below)
  {"answerAlert": N}                  answers the oldest open alert (or the next one) with
                                      button N (from 1; 0 dismisses it)
  {"http": {"match": PART, "method": M, "status": S, "headers": {NAME: TEXT},
            "body": TEXT, "delay": MS, "times": N}}
  {"http": {"match": PART, "method": M, "fail": MESSAGE, "delay": MS, "times": N}}
                                      answers the requests whose address contains PART
                                      (and whose method is M, "GET" or "POST", when
                                      given): status S from 100 to 599 (default 200),
                                      headers (at most 64, names in lower case for the
                                      game), a body of at most 1048576 bytes; or, with
                                      "fail", no answer at all (MESSAGE, or "no
                                      connection"). After MS milliseconds (0 to
                                      864000000) of virtual time (longer than the
                                      request's time-out: it times out); for the next
                                      N >= 1 requests only, or all. The newest matching
                                      step wins; a request that none matches fails at
                                      once.
  {"ad": {"phase": P, "type": T, "finished": B, "response": TEXT, "error": B, "delay": MS}}
                                      an event of the ad service. P: "init", "loaded"
                                      (the type is ready), "failed", "displayed",
                                      "playbackBegan", "clicked", "playbackEnded",
                                      "closed", "hidden"; T: "banner", "interstitial",
                                      "rewardedVideo" (needed but for "init");
                                      "finished" only with "closed"; "delay" MS
                                      milliseconds, 0 to 864000000
  {"typeText": TEXT}                  typed text for the text field with the focus
  {"compose": {"text": TEXT, "cursor": N}}
                                      the input method's composition ("" ends it)
  {"webPopup": {"navigate": ADDRESS}} the open popup's page loads an address
  {"webPopup": {"fail": MESSAGE}}     the open popup's page fails to load
  {"advertising": {"id": TEXT or null, "tracking": B}}
                                      the advertising id service
  {"permissions": {"answer": B, "hold": B, "answerPending": B}}
                                      how later requests are answered (or held until an
                                      "answerPending", which answers the held ones)
Output: one JSON line for each dump and each event, all with "time" (virtual ms):
  "http" (a request: "method", "url", "headers", "body", "timeout" in seconds; bytes
  of a body that are not UTF-8 show as U+FFFD), "alert", "notification", "ad",
  "keyboard", "webPopup" ("show", "load" with whether it was allowed, "error",
  "close"), "error" (an unhandled error) and "exit" (the app asked to exit; the run
  ends). With --file-events, "file" before every change of the documents folder:
  "action" "write" (with "bytes", "fnv1a64" and, up to 4096 bytes, "content"),
  "remove" or "rename" (with "to"), and "failed" (with "of" and "error") after one
  that failed; a run killed at any moment leaves each file as its last line says, but
  the file of the very last line, which may still be as the line before said.
The "http" steps at the top of a script come before the program starts, so they answer
its first requests too. A line that is not JSON, names an unknown step or option, or
has a bad value stops the run with a message naming its line number, and exit status 2.
)";
}

// step() accepts a key only if it stands in this list, and then looks for the branch that handles
// it. A new step needs both: without the entry its branch is never reached, and without the branch
// it ends at the last return of step().
const std::vector<std::string>& ScriptRunner::steps() {
  static const std::vector<std::string> kSteps = {"advance",  "tap",     "touch",    "key",         "system",
                                                  "clock",    "answerAlert", "http", "ad",        "dump",
                                                  "typeText", "compose", "webPopup", "advertising", "permissions"};
  return kSteps;
}

// Each fake has a single slot per callback, so whatever was set there before is replaced. Create
// the runner before the program starts, or its first requests and alerts go by without a line.
ScriptRunner::ScriptRunner(HeadlessApp& app, std::ostream& out, std::ostream& err) : app_(app), out_(out), err_(err) {
  app_.http().onRequest = [this](const FakeHttp::Logged& l) {
    emit({{"event", "http"},
          {"method", l.request.method},
          {"url", l.request.url},
          {"headers", l.request.headers},
          {"body", l.request.body},
          {"timeout", l.request.timeoutSeconds}});
  };
  app_.alerts().onShow = [this](const FakeAlerts::Shown& a) {
    emit({{"event", "alert"}, {"title", a.title}, {"message", a.message}, {"buttons", a.buttons}});
  };
  app_.notifications().onSchedule = [this](const FakeNotifications::Scheduled& n) {
    emit({{"event", "notification"}, {"seconds", n.seconds}, {"text", n.alertText}});
  };
  app_.ads().onRequest = [this](const FakeAds::Request& r) {
    json line = {{"event", "ad"}, {"call", r.call}};
    // Calls without a type or placement leave these keys out instead of printing empty texts.
    if (!r.type.empty()) line["type"] = r.type;
    if (!r.placement.empty()) line["placement"] = r.placement;
    emit(std::move(line));
  };
  app_.keyboard().onChange = [this](bool shown) { emit({{"event", "keyboard"}, {"shown", shown}}); };
  app_.webPopup().onShow = [this](const FakeWebPopup::Shown& s) {
    emit({{"event", "webPopup"},
          {"action", "show"},
          {"url", s.url},
          {"rect", {s.options.x, s.options.y, s.options.width, s.options.height}},
          {"background", s.options.hasBackground}});
  };
  app_.webPopup().onLoad = [this](const std::string& url, bool allowed) {
    emit({{"event", "webPopup"}, {"action", "load"}, {"url", url}, {"allowed", allowed}});
  };
  app_.webPopup().onFail = [this](const WebPopupError& e) {
    emit({{"event", "webPopup"}, {"action", "error"}, {"url", e.url}, {"message", e.message}});
  };
  app_.webPopup().onClose = [this] { emit({{"event", "webPopup"}, {"action", "close"}}); };
  // Unhandled errors go through a list of listeners, not a single slot, so the handle is kept for
  // the destructor to remove just this one.
  errorListener_ = app_.runtime().addUnhandledErrorListener(
      [this](const std::string& message) { emit({{"event", "error"}, {"message", message}}); });
}

// The FNV-1a hash: each byte is mixed in by xor before the multiplication, and the product wraps
// modulo 2^64 as unsigned arithmetic does. Reading through unsigned char keeps bytes from 0x80 up
// from being sign-extended into the high bits. Empty input returns the starting value, which
// watchFiles() prints as cbf29ce484222325.
std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

namespace {
const char* actionOf(FileChange::Kind kind) {
  switch (kind) {
    case FileChange::Kind::write: return "write";
    case FileChange::Kind::remove: return "remove";
    case FileChange::Kind::rename: return "rename";
  }
  // Reached only by a value that is none of the enumerators; the switch has no default, so a
  // compiler can warn when a new kind is added.
  return "";
}
}  // namespace

// Kept apart from the constructor because file events are optional. The first callback runs before
// the change is made and the second after one that failed, so a "file" line alone tells what was
// asked for, and a "failed" line after it takes that back.
void ScriptRunner::watchFiles() {
  app_.onFileChange = [this](const FileChange& c) {
    json line = {{"event", "file"}, {"action", actionOf(c.kind)}, {"name", c.name}};
    if (c.kind == FileChange::Kind::rename) line["to"] = c.to;
    if (c.kind == FileChange::Kind::write && c.data) {
      // Sixteen hex digits and the closing zero byte. The 016 keeps leading zeros, so every hash
      // prints at the same width and can be compared as text.
      char hex[17];
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a64(*c.data)));
      line["bytes"] = c.data->size();
      line["fnv1a64"] = hex;
      // Larger files are known by size and hash only. Both are taken from the raw bytes, while
      // emit() replaces bytes of the content that are not UTF-8, so the hash is the one to compare
      // for binary data.
      if (c.data->size() <= kFileContentBytes) line["content"] = *c.data;
    }
    emit(std::move(line));
  };
  app_.onFileChangeFailed = [this](const FileChange& c, const std::string& error) {
    emit({{"event", "file"}, {"action", "failed"}, {"of", actionOf(c.kind)}, {"name", c.name}, {"error", error}});
  };
}

// Every callback set by the constructor or watchFiles() captures this, and the app lives on after
// the runner. A callback added to either of them must be cleared here too, or the next event would
// call into a destroyed object.
ScriptRunner::~ScriptRunner() {
  app_.onFileChange = nullptr;
  app_.onFileChangeFailed = nullptr;
  app_.http().onRequest = nullptr;
  app_.alerts().onShow = nullptr;
  app_.notifications().onSchedule = nullptr;
  app_.ads().onRequest = nullptr;
  app_.keyboard().onChange = nullptr;
  app_.webPopup().onShow = nullptr;
  app_.webPopup().onLoad = nullptr;
  app_.webPopup().onFail = nullptr;
  app_.webPopup().onClose = nullptr;
  app_.runtime().removeListener(errorListener_);
}

void ScriptRunner::emit(json line) {
  // The line is taken by value so that the time can be added here, in one place for dumps and
  // events alike.
  line["time"] = app_.now();
  // An indent of -1 keeps the whole object on one line, and line breaks inside texts are escaped,
  // so one record is one output line. The replace handler puts U+FFFD for invalid UTF-8, where the
  // default handler would throw.
  out_ << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
  // Flushed line by line, so a run killed in the middle has already handed over every line it
  // finished, which the file events rely on.
  out_.flush();
}

namespace {
bool isNumber(const json& j) { return j.is_number(); }

// A whole number that fits an int (get<int>() of a larger one would wrap).
bool isInt(const json& j) {
  // The parser stores whole numbers from 0 up as unsigned, so they are compared as such: with a
  // 32-bit int, 2147483647 passes and 3000000000 does not.
  if (j.is_number_unsigned()) return j.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
  // Numbers written with a fraction or exponent are floating point, so 2.0 is refused although its
  // value is whole.
  if (!j.is_number_integer()) return false;
  const auto v = j.get<std::int64_t>();
  return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

// The first key of `object` that is not one of `known`, or "" when all are known: a
// misspelt option must stop the run, not be skipped.
std::string unknownKey(const json& object, std::initializer_list<const char*> known) {
  // Keys come in sorted order, not in the order of the script: with {"zz": 1, "aa": 2} and neither
  // known, "aa" is the one reported.
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    if (std::find_if(known.begin(), known.end(), [&key](const char* k) { return key == k; }) == known.end())
      return key;
  }
  return "";
}

// Nothing comes back for an unknown name, which step() turns into an error message.
std::optional<SystemEventType> systemEvent(const std::string& name) {
  if (name == "suspend") return SystemEventType::applicationSuspend;
  if (name == "resume") return SystemEventType::applicationResume;
  if (name == "exit") return SystemEventType::applicationExit;
  if (name == "start") return SystemEventType::applicationStart;
  if (name == "open") return SystemEventType::applicationOpen;
  return std::nullopt;
}

// The text limits count bytes of UTF-8, not characters.
constexpr std::size_t kMaxText = 4096;
// Ten days of virtual time: the longest step a script takes at once (the gift's three
// hours and the daily timers fit many times over; a typo of a few digits does not).
constexpr double kMaxMs = 864000000;

// Milliseconds of virtual time a step may ask for.
bool isDuration(const json& j) {
  // The type is tested first because get<double>() throws on a text or an object. Both ends of the
  // range are allowed, so a delay of 0 is valid.
  if (!j.is_number()) return false;
  const double ms = j.get<double>();
  return std::isfinite(ms) && ms >= 0 && ms <= kMaxMs;
}

// The key names the engine's keyboard delivers that a script may press: the back key,
// the text field's editing keys, and the letters and digits the window names as they are.
bool isKeyName(const std::string& name) {
  static const char* const kNamed[] = {"back", "backspace", "delete", "left", "right", "home", "end", "return"};
  // The list holds char pointers but the value sought is a std::string, so the texts are compared
  // and not the addresses.
  if (std::find(std::begin(kNamed), std::end(kNamed), name) != std::end(kNamed)) return true;
  // Exactly one byte in these two ranges: "A", "10" and a letter outside ASCII are all refused.
  return name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9'));
}
constexpr std::size_t kMaxAddress = 65536;
// Bounds both the advertising id and the length of a header name.
constexpr std::size_t kMaxId = 256;
constexpr std::size_t kMaxBody = 1 << 20;
constexpr std::size_t kMaxHeaders = 64;
constexpr int kMinStatus = 100, kMaxStatus = 599;

// An HTTP token of at most 256 bytes: anything else could not be sent as a header.
bool isHeaderName(const std::string& name) {
  // The punctuation a token may hold besides letters and digits. A space or a colon is not among
  // them, so "X Y" and "X:" are refused.
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return !name.empty() && name.size() <= kMaxId && std::all_of(name.begin(), name.end(), [](char c) {
    // The cast matters: std::isalnum is undefined for negative values, which a plain char from
    // 0x80 up may have.
    return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
  });
}

// The type check has to come first, since get_ref throws when the value is not a text. Callers
// rely on this and read the text without another check.
bool isTextUpTo(const json& j, std::size_t limit) { return j.is_string() && j.get_ref<const std::string&>().size() <= limit; }

std::optional<TouchPhase> touchPhase(const std::string& name) {
  if (name == "began") return TouchPhase::began;
  if (name == "moved") return TouchPhase::moved;
  if (name == "ended") return TouchPhase::ended;
  if (name == "cancelled") return TouchPhase::cancelled;
  return std::nullopt;
}

// The events a mediation service reports.
bool isAdPhase(const std::string& phase) {
  // A fixed list, so that a misspelt phase stops the script instead of reaching the game as an
  // event it does not know.
  static const char* const kPhases[] = {"init",   "loaded",        "failed", "displayed", "playbackBegan",
                                        "clicked", "playbackEnded", "closed", "hidden"};
  return std::find(std::begin(kPhases), std::end(kPhases), phase) != std::end(kPhases);
}
bool isAdType(const std::string& type) { return type == "banner" || type == "interstitial" || type == "rewardedVideo"; }
}  // namespace

// {"http": {...}}: how the requests whose address contains "match" are answered.
std::string ScriptRunner::httpStep(const json& v) {
  // Everything is checked before the answer is registered in the last lines, so a refused step
  // leaves the earlier answers as they were. The object is const, where [] on a missing key is
  // undefined, so each read of an option comes after a contains().
  if (!v.is_object() || !v.contains("match") || !isTextUpTo(v["match"], kMaxAddress))
    return "\"http\" needs {\"match\": a part of the address, at most 65536 bytes}";
  if (const std::string k = unknownKey(v, {"match", "method", "status", "headers", "body", "fail", "delay", "times"});
      !k.empty())
    return "unknown \"http\" option \"" + k + "\"";
  // Stays empty when the step names no method, and the answer then holds for both GET and POST.
  std::string method;
  if (v.contains("method")) {
    // A value that is not a text compares unequal to both names, so the get<std::string>() below
    // cannot throw.
    if (v["method"] != "GET" && v["method"] != "POST") return "\"http\" \"method\" must be \"GET\" or \"POST\"";
    method = v["method"].get<std::string>();
  }
  HttpResponse r;
  if (v.contains("fail")) {
    // An answer and a failure exclude each other; taking both would leave it unclear which one the
    // game gets.
    for (const char* answerKey : {"status", "headers", "body"})
      if (v.contains(answerKey))
        return std::string("\"http\" \"fail\" goes without \"") + answerKey + "\": a failed request has no answer";
    if (!isTextUpTo(v["fail"], kMaxText)) return "\"http\" \"fail\" needs a message of at most 4096 bytes";
    // Starts from the fake's own connection error and replaces only the message. With {"fail": ""}
    // the default message stays.
    r = FakeHttp::noConnection();
    if (!v["fail"].get_ref<const std::string&>().empty()) r.errorMessage = v["fail"].get<std::string>();
  } else {
    r = FakeHttp::ok("");
    if (v.contains("status")) {
      // The order of the tests matters: get<int>() runs only once isInt() has shown that the value
      // fits.
      if (!isInt(v["status"]) || v["status"].get<int>() < kMinStatus || v["status"].get<int>() > kMaxStatus)
        return "\"http\" \"status\" must be a whole number from 100 to 599 (\"fail\" makes the request fail)";
      r.status = v["status"].get<int>();
    }
    if (v.contains("body")) {
      if (!v["body"].is_string()) return "\"http\" \"body\" must be a text";
      if (v["body"].get_ref<const std::string&>().size() > kMaxBody)
        return "\"http\" \"body\" is larger than the limit of 1048576 bytes";
      r.body = v["body"].get<std::string>();
    }
    if (v.contains("headers")) {
      const json& h = v["headers"];
      if (!h.is_object() || h.size() > kMaxHeaders) return "\"http\" \"headers\" needs {name: text}, at most 64 of them";
      for (const auto& [name, value] : h.items()) {
        if (!isHeaderName(name)) return "\"http\" header name \"" + name + "\" is not a header name";
        // The explicit length of 3 makes the zero byte part of the set; without it the view would
        // end before that byte. Any of the three would break the one-line form of a header.
        if (!isTextUpTo(value, kMaxText) ||
            value.get_ref<const std::string&>().find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
          return "\"http\" header \"" + name + "\" needs a one-line text of at most 4096 bytes";
        // As a real client gives them: names in lower case.
        std::string lowerName = name;
        // Two names that differ only in case end up as one header, and the later in sorted order
        // wins. Capitals sort first, so of "X-A" and "x-a" the value of "x-a" stays.
        for (char& c : lowerName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        r.headers[lowerName] = value.get<std::string>();
      }
    }
  }
  if (v.contains("delay") && !isDuration(v["delay"]))
    return "\"http\" \"delay\" needs a number of milliseconds from 0 to 864000000";
  // 0 stands for no limit. A script cannot write it, since an explicit "times" must be at least 1;
  // it comes only from leaving the option out.
  int times = 0;
  if (v.contains("times")) {
    if (!isInt(v["times"]) || v["times"].get<int>() < 1) return "\"http\" \"times\" must be a whole number >= 1";
    times = v["times"].get<int>();
  }
  // The "delay" is optional and may be written as a whole number; value() converts it to double
  // because the default is one.
  app_.http().answer(v["match"].get<std::string>(), std::move(r), v.value("delay", 0.0), times, method);
  return "";
}

std::string ScriptRunner::step(const json& line) {
  // Returns "" when the step was carried out, or a message that run() prints with the line number.
  // Branches check their options before they touch the app.
  if (!line.is_object() || line.empty()) return "a step must be a JSON object naming one step";
  // Every key must belong to the one step of the line, so a typo or a second step on
  // the same line is never skipped in silence.
  const std::vector<std::string>& kSteps = steps();
  std::string named;
  // Keys come sorted, so {"tap": [1, 2], "key": "a"} is reported as "key" and then "tap". After
  // this loop exactly one step is named, so the order of the branches below does not matter.
  for (const auto& [key, value] : line.items()) {
    const bool isStep = std::find(kSteps.begin(), kSteps.end(), key) != kSteps.end();
    // "name" counts as an option only beside "dump"; on a line without it, it is reported as an
    // unknown step.
    const bool isOption = key == "name" && line.contains("dump");
    if (!isStep && !isOption) return "unknown step \"" + key + "\"";
    if (isOption && line["dump"] != "file") return "\"name\" goes only with {\"dump\": \"file\"}";
    if (isStep && !named.empty()) return "one step per line, found \"" + named + "\" and \"" + key + "\"";
    if (isStep) named = key;
  }
  if (line.contains("advance")) {
    const json& v = line["advance"];
    if (!isDuration(v)) return "\"advance\" needs a number of milliseconds from 0 to 864000000 (10 days)";
    // Timers, frames and answers due in this span run inside the call, so their events are printed
    // before the next script line is read.
    app_.advance(v.get<double>());
    return "";
  }
  if (line.contains("tap")) {
    const json& v = line["tap"];
    if (!v.is_array() || v.size() != 2 || !isNumber(v[0]) || !isNumber(v[1])) return "\"tap\" needs [x, y]";
    app_.tap(v[0].get<double>(), v[1].get<double>());
    return "";
  }
  if (line.contains("touch")) {
    const json& v = line["touch"];
    if (!v.is_object() || !v.contains("phase") || !v["phase"].is_string() || !v.contains("x") ||
        !isNumber(v["x"]) || !v.contains("y") || !isNumber(v["y"]))
      return "\"touch\" needs {\"phase\", \"x\", \"y\"}";
    if (const std::string k = unknownKey(v, {"phase", "x", "y", "id"}); !k.empty())
      return "unknown \"touch\" option \"" + k + "\"";
    auto phase = touchPhase(v["phase"].get<std::string>());
    if (!phase) return "unknown touch phase \"" + v["phase"].get<std::string>() + "\"";
    // A "began", "moved" and "ended" without ids share the id 1 and so form one touch. Scripts
    // need ids only for several fingers at once.
    std::uint64_t id = 1;
    if (v.contains("id")) {
      // Only whole numbers from 0 up are stored as unsigned, so this one test refuses -1, 1.5 and
      // texts.
      if (!v["id"].is_number_unsigned()) return "touch \"id\" must be a whole number";
      id = v["id"].get<std::uint64_t>();
    }
    app_.touch(*phase, v["x"].get<double>(), v["y"].get<double>(), id);
    return "";
  }
  if (line.contains("key")) {
    if (!line["key"].is_string()) return "\"key\" needs a key name";
    if (!isKeyName(line["key"].get<std::string>()))
      return "unknown key \"" + line["key"].get<std::string>() + "\" (see --help for the key names)";
    app_.key(line["key"].get<std::string>());
    return "";
  }
  if (line.contains("system")) {
    if (!line["system"].is_string()) return "\"system\" needs an event name";
    auto type = systemEvent(line["system"].get<std::string>());
    if (!type) return "unknown system event \"" + line["system"].get<std::string>() + "\"";
    app_.system(*type);
    return "";
  }
  if (line.contains("clock")) {
    if (!isNumber(line["clock"]) || !std::isfinite(line["clock"].get<double>()) || line["clock"].get<double>() < 0)
      return "\"clock\" needs seconds since the epoch (>= 0)";
    app_.setWallClock(line["clock"].get<double>());
    return "";
  }
  if (line.contains("answerAlert")) {
    // Button indexes are 1-based, 0 for a dismissed alert.
    if (!isInt(line["answerAlert"]) || line["answerAlert"].get<int>() < 0)
      return "\"answerAlert\" needs a button index >= 0";
    const int index = line["answerAlert"].get<int>();
    // If no alert is open to take the answer, it is queued for the next one, so a script can give
    // the answer before or after the alert appears.
    if (!app_.alerts().answer(index)) app_.alerts().scriptAnswers({index});
    // Moves the clock by nothing but delivers what is due now, so the effects of the answer show
    // before the next step. The steps below that act on a fake directly end the same way.
    app_.advance(0);
    return "";
  }
  if (line.contains("http")) return httpStep(line["http"]);
  if (line.contains("ad")) {
    const json& v = line["ad"];
    if (!v.is_object() || !v.contains("phase") || !v["phase"].is_string()) return "\"ad\" needs {\"phase\": text}";
    if (const std::string k = unknownKey(v, {"phase", "type", "finished", "response", "error", "delay"}); !k.empty())
      return "unknown \"ad\" option \"" + k + "\"";
    AdEvent ev;
    ev.phase = v["phase"].get<std::string>();
    if (!isAdPhase(ev.phase)) return "unknown ad phase \"" + ev.phase + "\"";
    if (v.contains("type")) {
      if (!v["type"].is_string() || !isAdType(v["type"].get<std::string>()))
        return "\"ad\" \"type\" must be \"banner\", \"interstitial\" or \"rewardedVideo\"";
      ev.type = v["type"].get<std::string>();
    }
    // Only "init" concerns the service as a whole; every other phase is about one type of ad.
    if (ev.phase != "init" && ev.type.empty()) return "\"ad\" \"" + ev.phase + "\" needs a \"type\"";
    if (v.contains("finished")) {
      if (!v["finished"].is_boolean()) return "\"ad\" \"finished\" must be true or false";
      if (ev.phase != "closed") return "\"finished\" goes only with the phase \"closed\"";
      // Without "finished" the event keeps its default data, so a "closed" that does not mention
      // it differs from one that says false.
      ev.data = AdEventData{.finished = v["finished"].get<bool>()};
    }
    if (v.contains("response")) {
      if (!v["response"].is_string()) return "\"ad\" \"response\" must be a text";
      ev.response = v["response"].get<std::string>();
    }
    if (v.contains("error")) {
      if (!v["error"].is_boolean()) return "\"ad\" \"error\" must be true or false";
      ev.isError = v["error"].get<bool>();
    }
    // Comes after the "error" option on purpose: {"phase": "failed", "error": false} is still sent
    // as an error.
    if (ev.phase == "failed") ev.isError = true;
    if (v.contains("delay") && !isDuration(v["delay"]))
      return "\"ad\" \"delay\" needs a number of milliseconds from 0 to 864000000";
    // The name is taken from the fake, so the scripted event carries the same provider as the
    // service it stands in for.
    ev.provider = app_.ads().provider;
    app_.ads().emit(ev, v.value("delay", 0.0));
    // With a "delay" above 0 the event is still waiting after this, and arrives during a later
    // "advance".
    app_.advance(0);
    return "";
  }
  if (line.contains("typeText")) {
    if (!isTextUpTo(line["typeText"], kMaxText)) return "\"typeText\" needs a text of at most 4096 bytes";
    app_.typeText(line["typeText"].get<std::string>());
    return "";
  }
  if (line.contains("compose")) {
    const json& v = line["compose"];
    if (!v.is_object() || !v.contains("text") || !isTextUpTo(v["text"], kMaxText))
      return "\"compose\" needs {\"text\": a text of at most 4096 bytes}";
    if (const std::string k = unknownKey(v, {"text", "cursor"}); !k.empty())
      return "unknown \"compose\" option \"" + k + "\"";
    if (v.contains("cursor") && (!isInt(v["cursor"]) || v["cursor"].get<int>() < 0))
      return "\"compose\" \"cursor\" must be a whole number >= 0";
    app_.compose(v["text"].get<std::string>(), v.value("cursor", 0));
    return "";
  }
  if (line.contains("webPopup")) {
    const json& v = line["webPopup"];
    // Exactly one key, so "navigate" and "fail" cannot meet in one step, and v.begin() in the
    // message for an unknown option always has a key to show.
    if (!v.is_object() || v.size() != 1) return "\"webPopup\" needs {\"navigate\": address} or {\"fail\": message}";
    if (v.contains("navigate")) {
      if (!isTextUpTo(v["navigate"], kMaxAddress)) return "\"webPopup\" \"navigate\" needs an address of at most 65536 bytes";
      // A script that expects a popup where none is open stops here, instead of running on with a
      // step that did nothing.
      if (!app_.webPopup().isOpen()) return "\"webPopup\": no popup is open";
      app_.webPopup().navigate(v["navigate"].get<std::string>());
    } else if (v.contains("fail")) {
      if (!isTextUpTo(v["fail"], kMaxText)) return "\"webPopup\" \"fail\" needs a message";
      if (!app_.webPopup().isOpen()) return "\"webPopup\": no popup is open";
      app_.webPopup().fail(v["fail"].get<std::string>());
    } else {
      return "unknown \"webPopup\" option \"" + v.begin().key() + "\"";
    }
    app_.advance(0);
    return "";
  }
  if (line.contains("advertising")) {
    const json& v = line["advertising"];
    if (!v.is_object() || v.empty()) return "\"advertising\" needs {\"id\": text or null, \"tracking\": bool}";
    if (const std::string k = unknownKey(v, {"id", "tracking"}); !k.empty())
      return "unknown \"advertising\" option \"" + k + "\"";
    if (v.contains("id") && !v["id"].is_null() && !isTextUpTo(v["id"], kMaxId))
      return "\"advertising\" \"id\" must be a text of at most 256 bytes or null";
    if (v.contains("tracking") && !v["tracking"].is_boolean()) return "\"advertising\" \"tracking\" must be true or false";
    // Three cases: no "id" leaves the current one alone, null removes it, and a text sets it. Both
    // options were checked above, so a bad "tracking" does not leave a new id behind.
    if (v.contains("id")) {
      app_.advertising().id = v["id"].is_null() ? std::nullopt : std::optional<std::string>(v["id"].get<std::string>());
    }
    if (v.contains("tracking")) app_.advertising().trackingEnabled = v["tracking"].get<bool>();
    return "";
  }
  if (line.contains("permissions")) {
    const json& v = line["permissions"];
    if (!v.is_object() || v.empty()) return "\"permissions\" needs {\"answer\", \"hold\" or \"answerPending\": bool}";
    if (const std::string k = unknownKey(v, {"answer", "hold", "answerPending"}); !k.empty())
      return "unknown \"permissions\" option \"" + k + "\"";
    // All three are checked before the first is applied, so the step takes effect as a whole or
    // not at all.
    for (const char* key : {"answer", "hold", "answerPending"}) {
      if (v.contains(key) && !v[key].is_boolean()) return std::string("\"permissions\" \"") + key + "\" must be true or false";
    }
    if (v.contains("answer")) app_.permissions().answer = v["answer"].get<bool>();
    if (v.contains("hold")) app_.permissions().hold = v["hold"].get<bool>();
    // Its value goes to the requests already held, apart from "answer", which is for later ones.
    // {"answer": false, "answerPending": true} grants the held requests and refuses those to come.
    // Only this option can set callbacks going, hence the advance(0) here alone.
    if (v.contains("answerPending")) {
      app_.permissions().answerPending(v["answerPending"].get<bool>());
      app_.advance(0);
    }
    return "";
  }
  if (line.contains("dump")) {
    if (!line["dump"].is_string()) return "\"dump\" needs \"tree\", \"texts\", \"file\", \"overlay\" or a program's dump";
    const std::string what = line["dump"].get<std::string>();
    if (what == "tree") {
      emit({{"dump", "tree"}, {"tree", app_.dumpTree()}});
    } else if (what == "texts") {
      emit({{"dump", "texts"}, {"texts", app_.visibleTexts()}});
    } else if (what == "overlay") {
      const std::string name = app_.runtime().scenes().overlayName();
      // The empty name means that no overlay is open and is printed as null, so scripts need not
      // treat "" specially.
      emit({{"dump", "overlay"}, {"overlay", name.empty() ? json() : json(name)}});
    } else if (what == "file") {
      if (!line.contains("name") || !line["name"].is_string()) return "\"dump\": \"file\" needs a \"name\"";
      const std::string name = line["name"].get<std::string>();
      json out = {{"dump", "file"}, {"name", name}};
      // A missing file is a result and not an error: the line says "exists": false and the script
      // goes on. Reading changes nothing, so it adds no "file" event.
      if (auto content = app_.files().read(name)) {
        out["exists"] = true;
        out["content"] = *content;
      } else {
        out["exists"] = false;
      }
      emit(std::move(out));
    } else if (auto it = dumps_.find(what); it != dumps_.end()) {
      // The value stands under the dump's own name, as with the built-in ones: a dump "score"
      // returning 5 prints {"dump": "score", "score": 5} with the time added.
      emit({{"dump", what}, {what, it->second()}});
    } else {
      return "unknown dump \"" + what + "\"";
    }
    return "";
  }
  // Each name in steps() has a branch above, so this is reached only when one is added there
  // without its branch.
  return "unknown step \"" + line.begin().key() + "\"";
}

void ScriptRunner::addDump(const std::string& name, std::function<json()> dump) {
  // The built-in names are tested first in step(), so a dump added under one of them could never
  // run. An empty function is dropped too, as calling it would throw. Adding a name a second time
  // replaces the earlier dump.
  if (name == "tree" || name == "texts" || name == "file" || name == "overlay" || !dump) return;
  dumps_[name] = std::move(dump);
}

// Returns 0 when the script ends or the app asks to exit, and 2 at the first bad line. Steps
// before that line have already taken effect and their output is written.
int ScriptRunner::run(std::istream& script, const std::function<void()>& start) {
  // Without a start function the program counts as started, so begin() never calls the empty one.
  bool started = !start;
  auto begin = [&] {
    if (started) return;
    // Set before the call, so start() runs at most once however often begin() is asked.
    started = true;
    start();
  };
  std::string text;
  int number = 0;
  while (std::getline(script, text)) {
    // Blank lines are counted too, so the number in a message is the line's number in the script
    // file.
    ++number;
    // The "\r" is in the set so that a blank line from a file with Windows line ends counts as
    // blank.
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    // With false as the last argument bad JSON gives a discarded value instead of an exception,
    // which the next test turns into the message.
    json line = json::parse(text, nullptr, false);
    if (line.is_discarded()) {
      err_ << "script line " << number << ": not valid JSON: " << text << '\n';
      return 2;
    }
    if (!line.is_object() || !line.contains("http")) begin();
    const std::string problem = step(line);
    if (!problem.empty()) {
      err_ << "script line " << number << ": " << problem << '\n';
      return 2;
    }
    // Asked after every step, since any of them may lead the app to exit. The rest of the script
    // is then left unread, and the run counts as a success.
    if (app_.runtime().exitRequested()) {
      emit({{"event", "exit"}});
      return 0;
    }
  }
  // A script that is empty or holds only "http" steps has not started the program yet, so it
  // starts here.
  begin();
  return 0;
}

}  // namespace dn7::platform::headless

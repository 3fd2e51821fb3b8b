// Runs a scripted session on a HeadlessApp: one JSON object per line, each naming one
// step, and one JSON line out for every dump and every event worth seeing (unhandled
// errors, alerts shown, HTTP requests made, notifications scheduled, ad requests, exit).
//
// Every step and option the runner takes, with its limits, is in help() (what
// `diamondnudge --help` prints); the README's script section lists them too. The
// "http" step answers the fake HTTP client: each request is one event line with its
// method, whole address, headers, body and time-out, so a script can check the wire
// format, and each request is answered by the newest "http" step whose "match" is part
// of its address (and whose "method" is its method, when given): an HTTP answer
// (status, headers, body), a failure, or, with no such step, a failure at once.
// With watchFiles() (the program's --file-events) each change of the documents folder
// is a "file" line too.
//
// Blank lines are skipped. A line that is not JSON, names no known step or option, or
// carries a bad value stops the run: a message with the line number on the error
// stream, and run() returns 2.
#pragma once

#include <functional>
#include <iosfwd>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/headless/headless_app.h"

namespace dn7::platform::headless {

// 64-bit FNV-1a of the bytes: the "fnv1a64" of a "file" line.
std::uint64_t fnv1a64(std::string_view bytes);

class ScriptRunner {
 public:
  ScriptRunner(HeadlessApp& app, std::ostream& out, std::ostream& err);
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // 0 when the script ran to its end or the app asked to exit, 2 for a bad script.
  // `start` (the program's start-up) runs once, before the first step that is not an
  // "http" step: the answers a script gives first are there for the first requests.
  int run(std::istream& script, const std::function<void()>& start = {});

  // A dump of the program's own: {"dump": name} emits {"dump": name, name: dump()}.
  // The built-in names cannot be taken.
  void addDump(const std::string& name, std::function<nlohmann::json()> dump);
  // The steps, their options and limits, as a reference for people writing scripts.
  static std::string_view help();
  // The names of the steps a line may take.
  static const std::vector<std::string>& steps();

  // From now on, a "file" line before every change of the documents folder, flushed
  // before the change is made, and another after a change that failed:
  //   {"event": "file", "action": "write", "name": N, "bytes": n, "fnv1a64": "16 hex digits",
  //    "content": "..." (files of at most kFileContentBytes)}
  //   {"event": "file", "action": "remove", "name": N}
  //   {"event": "file", "action": "rename", "name": FROM, "to": TO}
  //   {"event": "file", "action": "failed", "of": "write", "name": N, "error": "..."}
  // A run stopped at any moment (a kill) leaves each file as its last line says, but
  // for the file of the very last line, which may still be as the line before said.
  void watchFiles();
  static constexpr std::size_t kFileContentBytes = 4096;

 private:
  // Empty when the step ran; otherwise what was wrong with it.
  std::string step(const nlohmann::json& line);
  std::string httpStep(const nlohmann::json& options);
  void emit(nlohmann::json line);

  HeadlessApp& app_;
  std::ostream& out_;
  std::ostream& err_;
  ListenerId errorListener_ = 0;
  std::map<std::string, std::function<nlohmann::json()>> dumps_;
};

}  // namespace dn7::platform::headless

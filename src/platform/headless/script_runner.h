// Runs a scripted session on a HeadlessApp: one JSON object per line, each naming one
// step, and one JSON line out for every dump and every event worth seeing (unhandled
// errors, alerts shown, HTTP requests made, notifications scheduled, ad requests, exit).
//
// Steps:
//   {"advance": ms}                         virtual time
//   {"tap": [x, y]}                         began + ended at one point
//   {"touch": {"phase": "began", "x": .., "y": .., "id": 1}}
//   {"key": "back"}                         down + up
//   {"system": "suspend"|"resume"|"exit"|"start"|"open"}
//   {"clock": seconds}                      sets the wall clock
//   {"dump": "tree"} | {"dump": "texts"} | {"dump": "file", "name": "gameData.json"}
//   {"dump": "overlay"}                     the open overlay's name (null for none)
//   {"dump": NAME}                          a dump the program added (addDump)
//   {"answerAlert": n}                      answers the oldest open alert (or the next one)
//   {"http": {"match": "/get/", "status": 200, "body": "..", "delay": ms}}
//   {"ad": {"phase": "closed", "type": "rewardedVideo", "finished": false}}
//                                           an event of the ad service: "loaded" (the
//                                           type is ready), "failed" (with "response"),
//                                           "displayed", "clicked", "closed" (with or
//                                           without "finished"), ...; "delay": ms
//   {"typeText": "Hkmkyz62512"}             typed text for the text field with the focus
//   {"compose": {"text": "ni", "cursor": 2}} the input method's composition ("" ends it)
//   {"webPopup": {"navigate": "dn7support:close"}}  the open popup's page loads an address
//   {"webPopup": {"fail": "no connection"}}  the open popup's page fails to load
//   {"advertising": {"id": "..." | null, "tracking": true}}  the advertising id service
//   {"permissions": {"answer": true, "hold": false, "answerPending": true}}
//                                           later requests answered (or held until an
//                                           "answerPending", which answers the held ones)
// Editing keys go with "key": "backspace", "delete", "left", "right", "home", "end",
// "return". Texts are at most 4096 bytes, addresses 65536, ids 256.
// Event lines: besides the above, "keyboard" (shown or hidden) and "webPopup" (show,
// load with whether the hook allowed it, error, close).
// Blank lines are skipped. A line that is not JSON, names no known step or carries a
// bad value stops the run: a message with the line number on the error stream, and
// run() returns 2.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/headless/headless_app.h"

namespace dn7::platform::headless {

class ScriptRunner {
 public:
  ScriptRunner(HeadlessApp& app, std::ostream& out, std::ostream& err);
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // 0 when the script ran to its end or the app asked to exit, 2 for a bad script.
  int run(std::istream& script);

  // A dump of the program's own: {"dump": name} emits {"dump": name, name: dump()}.
  // The built-in names cannot be taken.
  void addDump(const std::string& name, std::function<nlohmann::json()> dump);

 private:
  // Empty when the step ran; otherwise what was wrong with it.
  std::string step(const nlohmann::json& line);
  void emit(nlohmann::json line);

  HeadlessApp& app_;
  std::ostream& out_;
  std::ostream& err_;
  ListenerId errorListener_ = 0;
  std::map<std::string, std::function<nlohmann::json()>> dumps_;
};

}  // namespace dn7::platform::headless

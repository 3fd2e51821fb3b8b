// What the kill soak knows of the documents folder from a run's "file" lines (the
// program says each change before it makes it; see ScriptRunner::watchFiles). Each file
// has the history of the states the lines gave it, starting with the state the run
// found. Once the run is stopped, every file must be in its latest state, except the
// one (or, for a rename, the two) of the very last line, which may still be in the
// state before: the change was said but perhaps not made.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dn7::soak {

struct FileState {
  bool present = false;
  std::uint64_t bytes = 0;
  std::uint64_t hash = 0;              // FNV-1a 64 of the bytes
  std::optional<std::string> content;  // when known (small files)
  bool operator==(const FileState& o) const { return present == o.present && bytes == o.bytes && hash == o.hash; }
  std::string describe() const;
};

// The state of these bytes on disk.
FileState stateOf(const std::string& bytes);

struct FileLine {
  enum class Kind { write, remove, rename, failed };
  Kind kind = Kind::write;
  std::string name, to;
  std::string of;  // failed: the action that failed
  FileState written;
};

// A "file" event line; nothing (and `error` set) when it is not a well-formed one.
std::optional<FileLine> parseFileLine(const nlohmann::json& line, std::string& error);

class FolderModel {
 public:
  explicit FolderModel(std::map<std::string, FileState> start);

  // Takes one line, in the order the run said them; what is wrong with it, or "".
  std::string apply(const FileLine& line);

  struct Verdict {
    std::string failure;             // "" when the folder is as the lines allow
    std::vector<std::string> last;   // the file(s) of the last line, if a change is pending
    bool lastLanded = false;         // they hold the new state (else the one before)
    bool lastUndecided = false;      // the new state and the one before are the same
    std::map<std::string, FileState> matched;  // each file's state as the lines had it
  };
  // `actual`: every file in the folder but the lock and the temporary files.
  Verdict check(const std::map<std::string, FileState>& actual) const;

  std::size_t linesTaken() const { return lines_; }

 private:
  std::vector<FileState>& historyOf(const std::string& name);
  std::map<std::string, std::vector<FileState>> history_;
  std::vector<std::string> pending_;  // the files the last line changed (or would)
  std::size_t lines_ = 0;
};

}  // namespace dn7::soak

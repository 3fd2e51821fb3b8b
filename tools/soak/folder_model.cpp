/*
 * Rebuilds what a folder should hold from the change lines a run printed, and compares that with
 * what is really on disk. parseFileLine turns one JSON line into a FileLine, apply pushes the
 * resulting state onto the history of each file concerned, and check reads the ends of those
 * histories. Lines must be applied in the order they were said, since check depends on which
 * change came last and which state preceded it.
 */
#include "folder_model.h"

#include <cstdio>
#include <cstdlib>

#include "platform/headless/script_runner.h"

namespace dn7::soak {

std::string FileState::describe() const {
  if (!present) return "no file";
  // Sixteen hex digits and the closing null fill this exactly.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::to_string(bytes) + " bytes (" + hex + ")";
}

FileState stateOf(const std::string& bytes) {
  FileState s;
  s.present = true;
  s.bytes = bytes.size();
  s.hash = platform::headless::fnv1a64(bytes);
  s.content = bytes;
  return s;
}

std::optional<FileLine> parseFileLine(const nlohmann::json& j, std::string& error) {
  auto text = [&](const char* key) -> std::optional<std::string> {
    if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
    return j[key].get<std::string>();
  };
  FileLine l;
  const auto action = text("action");
  const auto name = text("name");
  if (!action || !name) {
    error = "a file line without an action or a name: " + j.dump();
    return std::nullopt;
  }
  l.name = *name;
  if (*action == "write") {
    const auto hash = text("fnv1a64");
    // The hash must have exactly 16 characters and the size must be a non-negative whole number:
    // -1, 2.5 or a quoted number is refused.
    if (!hash || hash->size() != 16 || !j.contains("bytes") || !j["bytes"].is_number_unsigned()) {
      error = "a write line without its size or hash: " + j.dump();
      return std::nullopt;
    }
    l.kind = FileLine::Kind::write;
    l.written.present = true;
    l.written.bytes = j["bytes"].get<std::uint64_t>();
    l.written.hash = std::strtoull(hash->c_str(), nullptr, 16);
    // Stays unset when the line carries no content; size and hash are enough for the comparison.
    l.written.content = text("content");
  } else if (*action == "remove") {
    l.kind = FileLine::Kind::remove;
  } else if (*action == "rename") {
    const auto to = text("to");
    if (!to) {
      error = "a rename line without its new name: " + j.dump();
      return std::nullopt;
    }
    l.kind = FileLine::Kind::rename;
    l.to = *to;
  } else if (*action == "failed") {
    const auto of = text("of");
    if (!of) {
      error = "a failed line without the action: " + j.dump();
      return std::nullopt;
    }
    l.kind = FileLine::Kind::failed;
    l.of = *of;
  } else {
    error = "a file line of an unknown action: " + j.dump();
    return std::nullopt;
  }
  return l;
}

FolderModel::FolderModel(std::map<std::string, FileState> start) {
  for (auto& [name, state] : start) history_[name].push_back(std::move(state));
}

// No history is empty after passing through here, so callers may take back() at once.
std::vector<FileState>& FolderModel::historyOf(const std::string& name) {
  auto& h = history_[name];
  if (h.empty()) h.push_back(FileState{});  // a file the run found absent
  return h;
}

std::string FolderModel::apply(const FileLine& l) {
  ++lines_;
  switch (l.kind) {
    case FileLine::Kind::write:
      historyOf(l.name).push_back(l.written);
      pending_ = {l.name};
      break;
    case FileLine::Kind::remove:
      historyOf(l.name).push_back(FileState{});
      pending_ = {l.name};
      break;
    case FileLine::Kind::rename: {
      // Copied before the pushes, because the next line makes the source's latest state an absent
      // file.
      const FileState moved = historyOf(l.name).back();
      historyOf(l.name).push_back(FileState{});
      historyOf(l.to).push_back(moved);
      pending_ = {l.name, l.to};
      break;
    }
    case FileLine::Kind::failed:
      // The change just said did not happen: it is taken back, and nothing is pending.
      if (pending_.empty() || pending_.front() != l.name) return "a failed line for a change not just said: " + l.name;
      // The change pushed one state for each pending name, so one pop for each restores the state
      // before it; the starting state stays at the bottom.
      for (const std::string& name : pending_) historyOf(name).pop_back();
      pending_.clear();
      break;
  }
  return "";
}

FolderModel::Verdict FolderModel::check(const std::map<std::string, FileState>& actual) const {
  Verdict v;
  std::set<std::string> names;
  for (const auto& [name, h] : history_) names.insert(name);
  for (const auto& [name, s] : actual) names.insert(name);
  auto found = [&](const std::string& name) {
    auto it = actual.find(name);
    return it == actual.end() ? FileState{} : it->second;
  };
  auto latest = [&](const std::string& name) {
    auto it = history_.find(name);
    return it == history_.end() || it->second.empty() ? FileState{} : it->second.back();
  };
  auto before = [&](const std::string& name) {
    const auto& h = history_.at(name);
    return h.size() >= 2 ? h[h.size() - 2] : FileState{};
  };

  // The file(s) of the last line: all in the new state or all in the one before.
  int landed = 0, lost = 0;
  for (const std::string& name : pending_) {
    const FileState now = found(name);
    // Both hold when a write repeats the bytes already there: the disk then cannot tell whether
    // the change was made.
    const bool isNew = now == latest(name), isOld = now == before(name);
    if (!isNew && !isOld) {
      v.failure = name + " holds " + now.describe() + ", but its last line said " + latest(name).describe() +
                  " and the one before " + before(name).describe();
      return v;
    }
    // Such a file votes for neither side; the last loop matches it with its latest state.
    if (isNew && isOld) continue;
    isNew ? ++landed : ++lost;
    v.matched[name] = isNew ? latest(name) : before(name);
    if (!v.matched[name].content) v.matched[name].content = now.content;
  }
  // Only a rename has two names here. With a renamed to a new b, finding both absent gives landed
  // 1 for a and lost 1 for b.
  if (landed && lost) {
    v.failure = "a rename is half made: " + pending_[0] + " and " + pending_[1] + " disagree";
    return v;
  }
  v.last = pending_;
  v.lastLanded = landed > 0;
  v.lastUndecided = !pending_.empty() && landed == 0 && lost == 0;

  for (const std::string& name : names) {
    // Files judged above are skipped, since they may rightly hold the older state. A name found
    // only on disk has an absent latest state, so a file no line announced fails below.
    if (v.matched.count(name)) continue;
    const FileState now = found(name), want = latest(name);
    if (!(now == want)) {
      v.failure = name + " holds " + now.describe() + ", but its last line said " + want.describe();
      return v;
    }
    v.matched[name] = want;
    if (!v.matched[name].content) v.matched[name].content = now.content;
  }
  return v;
}

}  // namespace dn7::soak

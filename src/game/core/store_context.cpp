/*
 * Reads and writes JSON record files through platform::Files, so that a file the game cannot use
 * is moved aside before anything is written under its name. loadStateFile takes the text from
 * StoreFile::read and hands an unusable file to StoreFile::keepAside, which remembers the move as
 * pending; StoreFile::write retries a pending move first and saves nothing while it fails. Size
 * and nesting are checked on saving as well as on loading, so that a saved record is not turned
 * down at the next start.
 */
#include "game/core/store_context.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace dn7::game {

// Counts brackets without parsing, so a text can be measured even when it is not valid JSON. With
// maxDepth 2, "[[1]]" passes and "[[[" fails at its third bracket; brackets inside quoted texts do
// not count.
bool jsonTextDepthWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;  // an escaped quote does not end the text
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Walks with its own list instead of recursion, so a deeply nested value cannot exhaust the call
// stack. Plain values add no level: [[1]] has depth 2.
bool jsonDepthWithin(const nlohmann::ordered_json& value, int maxDepth) {
  std::vector<std::pair<const nlohmann::ordered_json*, int>> todo{{&value, 1}};
  while (!todo.empty()) {
    const auto [v, depth] = todo.back();
    todo.pop_back();
    if (!v->is_structured()) continue;
    if (depth > maxDepth) return false;
    for (const auto& child : *v) todo.emplace_back(&child, depth + 1);
  }
  return true;
}

// Sets the field on trial, measures the whole record and takes the change back when it is too
// large. recordText must therefore serialise the record that holds `fields`, not a copy made
// earlier.
bool setWithinLimits(nlohmann::ordered_json& fields, const std::string& key, const nlohmann::ordered_json& value,
                     const std::function<std::string()>& recordText) {
  if (!jsonDepthWithin(value, kMaxJsonDepth - 1)) return false;  // one level is the record
  std::optional<nlohmann::ordered_json> previous;
  if (auto it = fields.find(key); it != fields.end()) previous = std::move(*it);
  fields[key] = value;
  if (recordText().size() <= kMaxStoreFileBytes) return true;
  // Assigning to an existing key keeps its place and a new key was appended last, so either branch
  // restores the former order too.
  if (previous) fields[key] = std::move(*previous);
  else fields.erase(key);
  return false;
}

StoreReport StoreReport::of(const StoreContext& context) {
  StoreReport r;
  r.line = context.report;
  if (context.logEvent) {
    // The callback holds its own copy of logEvent, so the report does not depend on the context
    // staying alive.
    r.error = [log = context.logEvent](const std::string& error) { log("Error", {{"error", error}}); };
  }
  return r;
}

KeptAside keepAside(platform::Files& files, const std::string& name, const std::string& suffix) {
  const std::string base = name + "." + suffix;
  KeptAside out;
  // The first free name; a rename that fails there (something that is not a plain file
  // in the way) tries the next few before giving up.
  int tries = 0;
  // Only failed renames use up a try; taken names are passed over, so earlier kept files stay.
  // With "original" taken, the next target ends in "original.2".
  for (long n = 1; tries < 3; ++n) {
    const std::string target = n == 1 ? base : base + "." + std::to_string(n);
    if (files.exists(target)) continue;
    const platform::FileResult moved = files.rename(name, target);
    if (moved.inPlace()) {
      out.name = target;
      out.error.clear();
      return out;
    }
    out.error = moved.error;
    ++tries;
  }
  return out;
}

StoreFile::StoreFile(std::string owner, std::string name, StoreReport report, std::size_t maxBytes)
    : owner_(std::move(owner)), name_(std::move(name)), report_(std::move(report)), maxBytes_(maxBytes) {}

StoreFile::Content StoreFile::read(platform::Files& files) const {
  Content out;
  if (!files.exists(name_)) {
    out.missing = true;
    return out;
  }
  // The size is asked first, so an oversized file is not loaded into memory.
  const auto size = files.size(name_);
  if (!size) {
    out.problem = "could not be read";
  } else if (*size > maxBytes_) {
    out.problem = "is larger than the limit of " + std::to_string(maxBytes_) + " bytes (" + std::to_string(*size) + ")";
  } else if (auto text = files.read(name_)) {
    // Checked again: the file may have grown between the two calls.
    if (text->size() > maxBytes_) out.problem = "is larger than the limit of " + std::to_string(maxBytes_) + " bytes";
    else out.text = std::move(text);
  } else {
    out.problem = "could not be read";
  }
  return out;
}

void StoreFile::problem(const std::string& line, platform::Files& files) {
  if (report_.line) report_.line(line);
  if (!report_.error) return;
  // The analytics event gets the paths without the folder: a desktop folder path holds
  // the player's account name.
  std::string text = line;
  const std::string path = files.pathOf(name_);
  // Without a folder part the search text would be empty, match at every position and keep the
  // loop from ending.
  if (path.size() > name_.size() + 1) {
    const std::string folder = path.substr(0, path.size() - name_.size() - 1);
    const std::string placeholder = "<documents>";
    for (std::size_t at = 0; (at = text.find(folder, at)) != std::string::npos; at += placeholder.size()) {
      text.replace(at, folder.size(), placeholder);
    }
  }
  report_.error(text);
}

void StoreFile::keepAside(platform::Files& files, const std::string& suffix, const std::string& why) {
  // Set before the first attempt: if the move fails, this is what makes write hold back and try
  // again.
  pending_ = Pending{suffix, why};
  keptAs_.reset();
  if (tryKeepAside(files)) return;
  problem(owner_ + ": " + name_ + " " + why + " and could not be kept aside (" + lastWriteProblem_ +
              "); the game goes on without it and will not write over it until it can be moved",
          files);
}

bool StoreFile::tryKeepAside(platform::Files& files) {
  if (!pending_) return true;
  // Gone meanwhile (removed by hand): nothing left to protect.
  if (!files.exists(name_)) {
    pending_.reset();
    return true;
  }
  // The qualifier is needed because the member keepAside hides the free function.
  const KeptAside kept = game::keepAside(files, name_, pending_->suffix);
  if (!kept.name) {
    lastWriteProblem_ = kept.error.empty() ? "no free name" : kept.error;
    return false;
  }
  keptAs_ = kept.name;
  if (report_.line) report_.line(owner_ + ": " + name_ + " " + pending_->why + "; kept as " + *kept.name);
  pending_.reset();
  lastWriteProblem_.clear();
  return true;
}

bool StoreFile::write(platform::Files& files, const std::string& text) {
  if (pending_ && !tryKeepAside(files)) return false;  // reported when it was first seen
  std::string refused;
  if (text.size() > maxBytes_) refused = "is larger than the limit of " + std::to_string(maxBytes_) + " bytes";
  else if (!jsonTextDepthWithin(text)) refused = "nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
  if (!refused.empty()) {
    const std::string line = owner_ + ": " + name_ + " not saved: the record " + refused + " and would not load again";
    // The same line is reported once, however many saves repeat it; a successful write clears it,
    // so a later recurrence is reported again.
    if (line != lastWriteProblem_) problem(line, files);
    lastWriteProblem_ = line;
    return false;
  }
  const platform::FileResult result = files.writeAtomic(name_, text);
  if (result.ok()) {
    lastWriteProblem_.clear();
    return true;
  }
  const std::string line = result.inPlace()
                               ? owner_ + ": saved " + name_ + ", but it may not survive a power cut: " + result.error
                               : owner_ + ": could not save " + name_ + ": " + result.error;
  if (line != lastWriteProblem_) problem(line, files);
  lastWriteProblem_ = line;
  // True when the new text is in the file, even if the result was not fully ok and a warning was
  // reported.
  return result.inPlace();
}

StateFileLoad loadStateFile(platform::Files& files, StoreFile& file) {
  StateFileLoad out;
  const StoreFile::Content content = file.read(files);
  out.existed = !content.missing;
  if (content.missing) return out;
  std::string problem = content.problem;
  if (content.text) {
    auto value = parseStoreJson<nlohmann::ordered_json>(*content.text);
    if (value.is_object()) {
      out.record = std::move(value);
      return out;
    }
    if (content.text->empty()) problem = "is empty";
    else if (!jsonTextDepthWithin(*content.text)) problem = "nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    else if (value.is_discarded()) problem = "is not JSON";
    else problem = "is not a JSON record";
  }
  // The record stays as constructed, so the caller builds its defaults from it.
  out.unusable = true;
  file.keepAside(files, "unreadable", problem);
  return out;
}

nlohmann::ordered_json numberJson(double value) {
  // Whole numbers are written as integers: 12.0 becomes 12, while 2.5 stays a double. The finite
  // and range checks must come before the cast, which is undefined for values outside the
  // integer's range.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15) {
    return static_cast<std::int64_t>(value);
  }
  return value;
}

std::optional<double> readNumber(const nlohmann::ordered_json& value) {
  if (value.is_number()) {
    const double v = value.get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  const char* begin = text.c_str();
  while (*begin == ' ') ++begin;
  if (*begin == '\0') return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  while (*end == ' ') ++end;
  // The whole text must be the number: " 12 " gives 12, "12abc" gives nothing. strtod also accepts
  // "inf" and "nan" and overflows "1e999" to infinity; the finite check refuses these.
  if (end == begin || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace dn7::game

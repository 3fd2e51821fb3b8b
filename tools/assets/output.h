// Where the generator writes: every file goes to a temporary name in its folder and is
// renamed into place, so an interrupted run never leaves a torn picture or sound.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dn7::tools {

// Creates the parent folders, writes `bytes` to "<file>.tmp" and renames it over `file`.
bool writeFileAtomic(const std::filesystem::path& file, std::string_view bytes);

// The output folder of one run, with a tally of what was written. Safe to share
// between the generator's worker threads.
class Output {
 public:
  explicit Output(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path pathOf(std::string_view relative) const { return root_ / relative; }

  // Records a written file (or a failure to write it).
  void record(std::string_view relative, std::size_t bytes, bool ok);
  bool write(std::string_view relative, std::string_view bytes);

  std::size_t fileCount() const;
  std::size_t byteCount() const;
  std::vector<std::string> failures() const;

 private:
  std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::size_t files_ = 0;
  std::size_t bytes_ = 0;
  std::vector<std::string> failures_;
};

}  // namespace dn7::tools

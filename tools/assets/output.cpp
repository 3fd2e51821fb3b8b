/*
 * Writes each file under a temporary name and renames it when complete, and keeps a mutex-guarded
 * tally of results so that worker threads can share one Output.
 */
#include "output.h"

#include <cstdio>
#include <system_error>

namespace dn7::tools {

bool writeFileAtomic(const std::filesystem::path& file, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return false;
  std::filesystem::path temp = file;
  // Staying in the target's folder keeps the rename within one file system.
  temp += ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fflush(f) == 0) && ok;
  // Buffered bytes can still fail here, so the result counts. The call comes before `&& ok` so the
  // file is closed even after a failed write.
  ok = (std::fclose(f) == 0) && ok;
  if (ok) {
    std::filesystem::rename(temp, file, ec);
    ok = !ec;
  }
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}

void Output::record(std::string_view relative, std::size_t bytes, bool ok) {
  std::lock_guard lock(mutex_);
  if (ok) {
    ++files_;
    bytes_ += bytes;
  } else {
    failures_.emplace_back(relative);
  }
}

bool Output::write(std::string_view relative, std::string_view bytes) {
  bool ok = writeFileAtomic(pathOf(relative), bytes);
  record(relative, bytes.size(), ok);
  return ok;
}

std::size_t Output::fileCount() const {
  std::lock_guard lock(mutex_);
  return files_;
}

std::size_t Output::byteCount() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::vector<std::string> Output::failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

}  // namespace dn7::tools

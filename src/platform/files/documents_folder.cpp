/*
 * Reads, replaces, renames and deletes files in one folder through FileOps, so the same steps run
 * on the real system or on a substitute. Names must pass isPlainName before pathOf joins them to
 * the folder; pathOf checks nothing itself, so a new operation has to make that check first. A
 * write goes through writeAll into a temporary file and takes the real name only after that file
 * is complete.
 */
#include "platform/files/documents_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dn7::platform {

int PosixFileOps::open(const char* path, int flags, int mode) { return ::open(path, flags, mode); }
ssize_t PosixFileOps::read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }
ssize_t PosixFileOps::write(int fd, const void* buffer, std::size_t size) {
  return ::write(fd, buffer, size);
}
int PosixFileOps::fsync(int fd) { return ::fsync(fd); }
int PosixFileOps::close(int fd) { return ::close(fd); }
int PosixFileOps::rename(const char* from, const char* to) { return ::rename(from, to); }
int PosixFileOps::unlink(const char* path) { return ::unlink(path); }
// stat follows symbolic links, so a link to a regular file counts as one.
int PosixFileOps::isRegularFile(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) return -1;
  return S_ISREG(st.st_mode) ? 0 : -1;
}

// Members are initialised in declaration order: ownedOps_ must stay declared before ops_, or get()
// would run on a pointer not yet set.
DocumentsFolder::DocumentsFolder(std::string folder, DocumentsFolderOptions options)
    : folder_(std::move(folder)),
      ownedOps_(std::make_unique<PosixFileOps>()),
      ops_(ownedOps_.get()),
      options_(options) {}

DocumentsFolder::DocumentsFolder(std::string folder, FileOps& ops, DocumentsFolderOptions options)
    : folder_(std::move(folder)), ops_(&ops), options_(options) {}

// ".." is refused anywhere, so "a..b" fails too. A NUL is refused because c_str() would end the
// path there and another file would be used.
bool DocumentsFolder::isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.find("..") == std::string::npos;
}

std::string DocumentsFolder::pathOf(const std::string& name) { return folder_ + "/" + name; }

std::optional<std::string> DocumentsFolder::read(const std::string& name) {
  if (!isPlainName(name)) return std::nullopt;
  const std::string path = pathOf(name);
  // Opening a folder read-only can succeed, so the kind of file is checked before the open.
  if (ops_->isRegularFile(path.c_str()) != 0) return std::nullopt;
  const int fd = ops_->open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ops_->read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ops_->close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ops_->close(fd);
  return out;
}

// One write may take only part of the data. With 10000 bytes and a first write of 4096, the next
// call starts at offset 4096 with 5904 left.
bool DocumentsFolder::writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ops_->write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // 0 would loop for ever: treat it as a failure
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool DocumentsFolder::syncFolder() {
  const int fd = ops_->open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ops_->fsync(fd) == 0;
  ops_->close(fd);
  return ok;
}

bool DocumentsFolder::writeAtomic(const std::string& name, const std::string& data) {
  if (!isPlainName(name)) return false;
  const std::string target = pathOf(name);
  const std::string temp = target + ".tmp";

  // O_TRUNC clears a temporary file left by an interrupted write. Its name is fixed for each
  // target, so two writes to one name must not overlap.
  const int fd = ops_->open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeAll(fd, data);
  if (ok && options_.syncFile) ok = ops_->fsync(fd) == 0;
  // close can report a delayed write error (NFS and the like).
  if (ops_->close(fd) != 0) ok = false;
  // The descriptor is closed on success and failure alike before this point; the target is touched
  // only if every earlier step held.
  if (ok) ok = ops_->rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ops_->unlink(temp.c_str());
    return false;
  }
  if (options_.syncFolder && !syncFolder()) return false;
  return true;
}

bool DocumentsFolder::remove(const std::string& name) {
  if (!isPlainName(name)) return false;
  return ops_->unlink(pathOf(name).c_str()) == 0;
}

bool DocumentsFolder::exists(const std::string& name) {
  if (!isPlainName(name)) return false;
  return ops_->isRegularFile(pathOf(name).c_str()) == 0;
}

bool DocumentsFolder::rename(const std::string& from, const std::string& to) {
  if (!isPlainName(from) || !isPlainName(to)) return false;
  if (ops_->rename(pathOf(from).c_str(), pathOf(to).c_str()) != 0) return false;
  if (options_.syncFolder) syncFolder();
  return true;
}

}  // namespace dn7::platform

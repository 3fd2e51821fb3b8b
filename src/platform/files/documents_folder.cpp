/*
 * Keeps whole files in one folder, checking names with isPlainName before pathOf joins them to a
 * path that goes to the system. Content calls go through ops_, so a caller may supply its own
 * FileOps, while the lock, the folder scan and the size query ask the system directly. A write
 * builds a temporary file beside the target and renames it into place, numbering its names with
 * tempCounter_. Take lock() before the first write: its sweep matches temporary names by shape,
 * whichever process made them.
 */
#include "platform/files/documents_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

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
// stat follows symlinks, so a link to a regular file counts as one. For a folder or a device the
// -1 comes without a fresh errno.
int PosixFileOps::isRegularFile(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) return -1;
  return S_ISREG(st.st_mode) ? 0 : -1;
}

// ownedOps_ is declared before ops_ and so is built first; swapping the two members would make
// ops_ take its pointer too early.
DocumentsFolder::DocumentsFolder(std::string folder, DocumentsFolderOptions options)
    : folder_(std::move(folder)),
      ownedOps_(std::make_unique<PosixFileOps>()),
      ops_(ownedOps_.get()),
      options_(options) {}

DocumentsFolder::DocumentsFolder(std::string folder, FileOps& ops, DocumentsFolderOptions options)
    : folder_(std::move(folder)), ops_(&ops), options_(options) {}

DocumentsFolder::~DocumentsFolder() {
  if (lockFd_ >= 0) ::close(lockFd_);  // closing the last descriptor releases the lock
}

namespace {

// "<step> <path>: <system error text>", from errno as the failed call left it.
std::string failure(const char* step, const std::string& path) {
  // Copied first, because building the message may allocate and change errno.
  const int e = errno;
  return std::string(step) + " " + path + ": " + std::strerror(e);
}

// An empty range is not a number, so "a.tmp..1" does not pass as a temporary name.
bool allDigits(const std::string& s, std::size_t from, std::size_t to) {
  if (from >= to) return false;
  for (std::size_t i = from; i < to; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

}  // namespace

// For "save.json.tmp.812.3" the last ".tmp" is at 9, tail is 13 and the next dot is at 17, leaving
// "812" and "3" to be checked as digits. A further suffix such as ".bak" fails the second check,
// and a name that starts with its last ".tmp" is refused because nothing precedes it.
bool DocumentsFolder::isTemporaryName(const std::string& name) {
  const std::size_t at = name.rfind(".tmp");
  if (at == std::string::npos || at == 0) return false;
  const std::size_t tail = at + 4;
  if (tail == name.size()) return true;  // "<name>.tmp"
  // ".<pid>.<n>"
  if (name[tail] != '.') return false;
  const std::size_t dot = name.find('.', tail + 1);
  return dot != std::string::npos && allDigits(name, tail + 1, dot) && allDigits(name, dot + 1, name.size());
}

// A NUL is refused because c_str() would end the path there and name another file. ".." is refused
// anywhere, so "a..b" is not plain either.
bool DocumentsFolder::isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.find("..") == std::string::npos;
}

std::string DocumentsFolder::pathOf(const std::string& name) { return folder_ + "/" + name; }

// Every failure gives nullopt, so a missing file and an unreadable one look alike; an empty file
// gives an empty string.
std::optional<std::string> DocumentsFolder::read(const std::string& name) {
  if (!isPlainName(name)) return std::nullopt;
  const std::string path = pathOf(name);
  // Checked before open, since opening a FIFO for reading would wait for a writer.
  if (ops_->isRegularFile(path.c_str()) != 0) return std::nullopt;
  const int fd = ops_->open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ops_->read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // What was read so far is dropped: callers get the whole content or nothing.
      ops_->close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ops_->close(fd);
  return out;
}

// write may take only part of the data: if it accepts 4 of 10 bytes, the next call starts at byte
// 4 with 6 left. Empty data makes no call and succeeds.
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

FileResult DocumentsFolder::writeAtomic(const std::string& name, const std::string& data) {
  if (!isPlainName(name)) return FileResult::failed("not a plain file name: \"" + name + "\"");
  const std::string target = pathOf(name);

  // A name of our own that nobody else uses: O_EXCL never opens what is already there
  // (a second writer's file, a FIFO, a directory, a symlink planted under that name).
  std::string temp;
  int fd = -1;
  // The temporary file sits beside its target because rename cannot cross file systems.
  const std::string prefix = target + ".tmp." + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = prefix + std::to_string(++tempCounter_);
    // Each attempt uses a new number, so a name already taken costs one of the 100 tries. Any
    // other error ends the loop, as another name would not cure it.
    fd = ops_->open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return FileResult::failed(failure("could not create", temp));

  // Holds the first failure only. Later steps are skipped once it is set, but close still runs so
  // that the descriptor is not leaked.
  std::string error;
  if (!writeAll(fd, data)) error = failure("could not write", temp);
  if (error.empty() && options_.syncFile && ops_->fsync(fd) != 0) error = failure("could not sync", temp);
  // close can report a delayed write error (NFS and the like).
  if (ops_->close(fd) != 0 && error.empty()) error = failure("could not close", temp);
  if (error.empty() && ops_->rename(temp.c_str(), target.c_str()) != 0) {
    error = failure("could not rename the new content over", target);
  }
  if (!error.empty()) {
    // The message is already built, so the errno of this unlink cannot replace the real cause.
    ops_->unlink(temp.c_str());
    return FileResult::failed(std::move(error));
  }
  // From here the temporary name is gone and the target has the new content, so nothing is undone.
  if (options_.syncFolder && !syncFolder()) {
    return {FileResult::Status::notDurable, failure(("wrote " + target + ", but could not sync the folder").c_str(), folder_)};
  }
  return FileResult::done();
}

bool DocumentsFolder::remove(const std::string& name) {
  if (!isPlainName(name)) return false;
  return ops_->unlink(pathOf(name).c_str()) == 0;
}

bool DocumentsFolder::exists(const std::string& name) {
  if (!isPlainName(name)) return false;
  return ops_->isRegularFile(pathOf(name).c_str()) == 0;
}

// Uses stat directly, so a FileOps given to the constructor has no say in this answer.
std::optional<std::uint64_t> DocumentsFolder::size(const std::string& name) {
  if (!isPlainName(name)) return std::nullopt;
  struct stat st {};
  if (::stat(pathOf(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// An existing file under the new name is replaced, as POSIX rename does.
FileResult DocumentsFolder::rename(const std::string& from, const std::string& to) {
  if (!isPlainName(from) || !isPlainName(to)) {
    return FileResult::failed("not a plain file name: \"" + from + "\" or \"" + to + "\"");
  }
  const std::string source = pathOf(from);
  if (ops_->rename(source.c_str(), pathOf(to).c_str()) != 0) {
    return FileResult::failed(failure(("could not rename " + source + " to").c_str(), pathOf(to)));
  }
  if (options_.syncFolder && !syncFolder()) {
    return {FileResult::Status::notDurable, failure(("renamed " + source + ", but could not sync the folder").c_str(), folder_)};
  }
  return FileResult::done();
}

FileResult DocumentsFolder::lock() {
  if (lockFd_ >= 0) return FileResult::done();
  const std::string path = pathOf(kLockFile);
  // O_CLOEXEC matters here: a program started by this one would otherwise inherit the descriptor
  // and keep the lock alive after this object is gone.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return FileResult::failed(failure("could not open the lock file", path));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Read before close, which may change errno. LOCK_NB makes a held lock fail at once with this
    // code instead of waiting.
    const bool held = errno == EWOULDBLOCK;
    FileResult result = FileResult::failed(held ? "the documents folder " + folder_ + " is in use by another run of the game"
                                                : failure("could not lock", path));
    ::close(fd);
    return result;
  }
  lockFd_ = fd;
  removeStaleTemporaryFiles();
  return FileResult::done();
}

void DocumentsFolder::removeStaleTemporaryFiles() {
  DIR* dir = ::opendir(folder_.c_str());
  if (!dir) return;
  // Names are gathered first and removed after the scan, because deleting entries during readdir
  // can affect what it returns.
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (isTemporaryName(name)) stale.push_back(name);
  }
  ::closedir(dir);
  for (const auto& name : stale) {
    const std::string path = pathOf(name);
    // unlink removes a symlink itself, never what it points to; a directory goes only
    // when it is empty.
    if (ops_->unlink(path.c_str()) != 0 && (errno == EISDIR || errno == EPERM)) ::rmdir(path.c_str());
  }
}

}  // namespace dn7::platform

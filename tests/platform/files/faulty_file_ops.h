// Real POSIX calls with one step made to fail on demand, for the write fault tables.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files/file_ops.h"

namespace dn7::platform::testing {

enum class FaultStep { none, open, write, shortWrite, shortWriteThenOk, flush, close, rename, folderSync };

inline const char* toString(FaultStep s) {
  switch (s) {
    case FaultStep::none: return "none";
    case FaultStep::open: return "open";
    case FaultStep::write: return "write";
    case FaultStep::shortWrite: return "short write";
    case FaultStep::shortWriteThenOk: return "short write, then the rest";
    case FaultStep::flush: return "flush";
    case FaultStep::close: return "close";
    case FaultStep::rename: return "rename";
    case FaultStep::folderSync: return "folder sync";
  }
  return "?";
}

class FaultyFileOps : public PosixFileOps {
 public:
  FaultStep fail = FaultStep::none;
  bool failReads = false;  // the file is there but cannot be read (EACCES)
  int fsyncCalls = 0;
  int writeCalls = 0;

  int open(const char* path, int flags, int mode) override {
    // Only the write path opens with O_CREAT; the folder is opened with O_DIRECTORY.
    if (fail == FaultStep::open && (flags & O_CREAT)) return failWith(EACCES);
    const int fd = PosixFileOps::open(path, flags, mode);
    if (flags & O_DIRECTORY) folderFd_ = fd;
    return fd;
  }
  ssize_t read(int fd, void* buffer, std::size_t size) override {
    if (failReads) return failWith(EIO);
    return PosixFileOps::read(fd, buffer, size);
  }
  ssize_t write(int fd, const void* buffer, std::size_t size) override {
    ++writeCalls;
    if (fail == FaultStep::write) return failWith(EIO);
    if ((fail == FaultStep::shortWrite || fail == FaultStep::shortWriteThenOk) && size > 1) {
      if (writeCalls > 1 && fail == FaultStep::shortWrite) return failWith(ENOSPC);
      return PosixFileOps::write(fd, buffer, size / 2);  // a torn temporary file
    }
    return PosixFileOps::write(fd, buffer, size);
  }
  int fsync(int fd) override {
    ++fsyncCalls;
    if (fail == FaultStep::flush && fd != folderFd_) return failWith(EIO);
    if (fail == FaultStep::folderSync && fd == folderFd_) return failWith(EIO);
    return PosixFileOps::fsync(fd);
  }
  int close(int fd) override {
    const int r = PosixFileOps::close(fd);
    if (fd == folderFd_) folderFd_ = -1;
    if (fail == FaultStep::close && r == 0) return failWith(EIO);
    return r;
  }
  int rename(const char* from, const char* to) override {
    if (fail == FaultStep::rename) return failWith(EXDEV);
    return PosixFileOps::rename(from, to);
  }

 private:
  static int failWith(int e) {
    errno = e;
    return -1;
  }
  int folderFd_ = -1;
};

// A fresh folder under the test temp dir, removed with its files at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  // Every file name in the folder, sorted.
  std::vector<std::string> names() const;
  std::string readFile(const std::string& name) const;
  void writeFile(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

}  // namespace dn7::platform::testing

// The handful of POSIX calls the documents folder makes, behind an interface so a test
// can make any single step fail (open, write, short write, flush, rename, folder sync)
// and check that the old file survives.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace dn7::platform {

class FileOps {
 public:
  virtual ~FileOps() = default;
  // Same contracts as the POSIX calls of the same names: -1 and errno on failure.
  virtual int open(const char* path, int flags, int mode) = 0;
  virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
  virtual ssize_t write(int fd, const void* buffer, std::size_t size) = 0;
  virtual int fsync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int rename(const char* from, const char* to) = 0;
  virtual int unlink(const char* path) = 0;
  // 0 when the path names an existing regular file.
  virtual int isRegularFile(const char* path) = 0;
};

// Passes every call straight to the system.
class PosixFileOps : public FileOps {
 public:
  int open(const char* path, int flags, int mode) override;
  ssize_t read(int fd, void* buffer, std::size_t size) override;
  ssize_t write(int fd, const void* buffer, std::size_t size) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int rename(const char* from, const char* to) override;
  int unlink(const char* path) override;
  int isRegularFile(const char* path) override;
};

}  // namespace dn7::platform

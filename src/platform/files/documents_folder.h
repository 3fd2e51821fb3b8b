// The app's documents folder on a POSIX file system: one folder, plain file names.
// writeAtomic is the durable-rename sequence: create a temporary file of a name no one
// else uses ("<name>.tmp.<pid>.<n>", O_EXCL | O_NOFOLLOW), write and fsync it, rename it
// over "<name>", fsync the folder. A kill at any moment leaves the old or the new
// content under "<name>", never a torn or empty file, and a stale or planted file of a
// temporary name is never opened, so it can neither block a write nor redirect it.
// lock() takes the folder for the run, so that two games never write one folder.
#pragma once

#include <memory>
#include <string>

#include "platform/files/file_ops.h"
#include "platform/services.h"

namespace dn7::platform {

struct DocumentsFolderOptions {
  // fsync the temporary file before the rename. Without it a power cut (not a kill)
  // may leave the renamed file empty on some file systems.
  bool syncFile = true;
  // fsync the folder after the rename, so the rename itself survives a power cut.
  bool syncFolder = true;
};

class DocumentsFolder : public Files {
 public:
  explicit DocumentsFolder(std::string folder, DocumentsFolderOptions options = {});
  // `ops` must outlive the folder.
  DocumentsFolder(std::string folder, FileOps& ops, DocumentsFolderOptions options = {});
  ~DocumentsFolder() override;
  DocumentsFolder(const DocumentsFolder&) = delete;
  DocumentsFolder& operator=(const DocumentsFolder&) = delete;

  std::optional<std::string> read(const std::string& name) override;
  // A failure before the rename leaves the old file as it was and removes the
  // temporary file (status failed); a failed folder sync comes after the rename, so
  // the new content is in place but not known to be durable (status notDurable).
  FileResult writeAtomic(const std::string& name, const std::string& data) override;
  bool remove(const std::string& name) override;
  bool exists(const std::string& name) override;
  FileResult rename(const std::string& from, const std::string& to) override;
  std::string pathOf(const std::string& name) override;
  std::optional<std::uint64_t> size(const std::string& name) override;

  // Takes the folder for this run: an exclusive lock (flock) on its lock file, held
  // until this object goes. Fails, saying so, when another process holds it, so a
  // second game on the same folder can stop before it writes anything. Once the lock is
  // held, the temporary files a killed run left behind are removed (none can belong to
  // a live writer then). Calling it again while held does nothing.
  FileResult lock();
  bool locked() const { return lockFd_ >= 0; }
  static constexpr const char* kLockFile = ".documents.lock";

  // Our temporary files: "<name>.tmp.<pid>.<n>", and "<name>.tmp" of older builds.
  static bool isTemporaryName(const std::string& name);

  const std::string& folder() const { return folder_; }

  // A plain file name: not empty, no "/", no NUL, no "..", not ".".
  static bool isPlainName(const std::string& name);

 private:
  bool writeAll(int fd, const std::string& data);
  bool syncFolder();
  void removeStaleTemporaryFiles();

  std::string folder_;
  std::unique_ptr<FileOps> ownedOps_;
  FileOps* ops_;
  DocumentsFolderOptions options_;
  std::uint64_t tempCounter_ = 0;
  int lockFd_ = -1;
};

}  // namespace dn7::platform

// The app's documents folder on a POSIX file system: one folder, plain file names.
// writeAtomic is the durable-rename sequence: write "<name>.tmp" in the same folder,
// fsync it, rename it over "<name>", fsync the folder. A kill at any moment leaves the
// old or the new content under "<name>", never a torn or empty file.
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

  std::optional<std::string> read(const std::string& name) override;
  // False when any step fails. A failure before the rename leaves the old file as it
  // was and removes the temporary file; a failed folder sync comes after the rename,
  // so the new content is in place but not known to be durable.
  bool writeAtomic(const std::string& name, const std::string& data) override;
  bool remove(const std::string& name) override;
  bool exists(const std::string& name) override;
  bool rename(const std::string& from, const std::string& to) override;
  std::string pathOf(const std::string& name) override;

  const std::string& folder() const { return folder_; }

  // A plain file name: not empty, no "/", no NUL, no "..", not ".".
  static bool isPlainName(const std::string& name);

 private:
  bool writeAll(int fd, const std::string& data);
  bool syncFolder();

  std::string folder_;
  std::unique_ptr<FileOps> ownedOps_;
  FileOps* ops_;
  DocumentsFolderOptions options_;
};

}  // namespace dn7::platform

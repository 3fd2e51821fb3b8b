// The app's resources read from a folder on disk (the built assets): a path under the
// folder, whole files, refused beyond the size limit.
#pragma once

#include <optional>
#include <string>

#include "platform/services.h"

namespace dn7::platform {

class ResourceFolder : public Resources {
 public:
  explicit ResourceFolder(std::string folder) : folder_(std::move(folder)) {}
  std::optional<std::string> read(const std::string& path) override;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

}  // namespace dn7::platform

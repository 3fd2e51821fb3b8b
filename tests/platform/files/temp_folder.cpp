/*
 * Gives a test its own scratch directory for the lifetime of one object. The constructor creates
 * it under TMPDIR or /tmp and keeps the path in path_; the destructor unlinks what names() lists,
 * then removes the directory.
 */
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "faulty_file_ops.h"

namespace dn7::platform::testing {

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/dn7-files-XXXXXX";
  // mkdtemp rewrites the six X's in place, so templ holds the real path only once this has
  // succeeded.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempFolder::~TempFolder() {
  for (const auto& n : names()) ::unlink((path_ + "/" + n).c_str());
  ::rmdir(path_.c_str());
}

std::vector<std::string> TempFolder::names() const {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(path_.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") out.push_back(n);
    }
    ::closedir(d);
  }
  // readdir promises no order; sorting lets a caller compare the list directly.
  std::sort(out.begin(), out.end());
  return out;
}

std::string TempFolder::readFile(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void TempFolder::writeFile(const std::string& name, const std::string& content) const {
  std::ofstream(path_ + "/" + name, std::ios::binary) << content;
}

}  // namespace dn7::platform::testing

// An in-memory documents folder for tests and fuzz targets: the same name rules as
// the real one, writes that can be made to fail, and files that can be made unreadable.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/files/documents_folder.h"
#include "platform/services.h"

namespace dn7::platform {

class MemoryFiles : public Files {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> unreadable;  // exist, but read() fails
  bool failWrites = false;
  int writes = 0;                    // successful writeAtomic calls

  std::optional<std::string> read(const std::string& name) override {
    if (!DocumentsFolder::isPlainName(name) || unreadable.count(name)) return std::nullopt;
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  FileResult writeAtomic(const std::string& name, const std::string& data) override {
    if (!DocumentsFolder::isPlainName(name)) return FileResult::failed("not a plain file name: \"" + name + "\"");
    if (failWrites) return FileResult::failed("could not write " + pathOf(name) + ": failing on purpose");
    files[name] = data;
    unreadable.erase(name);
    ++writes;
    return FileResult::done();
  }
  bool remove(const std::string& name) override {
    unreadable.erase(name);
    return files.erase(name) > 0;
  }
  bool exists(const std::string& name) override { return files.count(name) > 0; }
  FileResult rename(const std::string& from, const std::string& to) override {
    if (!DocumentsFolder::isPlainName(from) || !DocumentsFolder::isPlainName(to)) {
      return FileResult::failed("not a plain file name");
    }
    auto it = files.find(from);
    if (it == files.end()) return FileResult::failed("could not rename " + pathOf(from) + ": no such file");
    files[to] = it->second;
    files.erase(it);
    if (unreadable.erase(from)) unreadable.insert(to);
    else unreadable.erase(to);
    return FileResult::done();
  }
  std::string pathOf(const std::string& name) override { return "/memory/" + name; }
};

}  // namespace dn7::platform

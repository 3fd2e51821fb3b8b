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
  bool writeAtomic(const std::string& name, const std::string& data) override {
    if (!DocumentsFolder::isPlainName(name) || failWrites) return false;
    files[name] = data;
    unreadable.erase(name);
    ++writes;
    return true;
  }
  bool remove(const std::string& name) override {
    unreadable.erase(name);
    return files.erase(name) > 0;
  }
  bool exists(const std::string& name) override { return files.count(name) > 0; }
  bool rename(const std::string& from, const std::string& to) override {
    if (!DocumentsFolder::isPlainName(from) || !DocumentsFolder::isPlainName(to)) return false;
    auto it = files.find(from);
    if (it == files.end()) return false;
    files[to] = it->second;
    files.erase(it);
    if (unreadable.erase(from)) unreadable.insert(to);
    else unreadable.erase(to);
    return true;
  }
  std::string pathOf(const std::string& name) override { return "/memory/" + name; }
};

}  // namespace dn7::platform

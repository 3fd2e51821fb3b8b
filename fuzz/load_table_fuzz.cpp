// loadTable of any file content: never crashes; a record it returns saves and loads
// back equal; an unreadable file is kept aside, never lost.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/core/utility.h"
#include "platform/files/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  dn7::platform::MemoryFiles files;
  files.files["gamestore.json"] = content;
  dn7::game::UtilityContext context;
  context.files = &files;
  dn7::game::Utility utility(context);
  const auto record = utility.loadTable("gamestore.json");
  if (record) {
    if (!utility.saveTable(*record, "copy.json")) std::abort();
    if (utility.loadTable("copy.json") != record) std::abort();
  } else if (files.files.count("gamestore.json")) {
    // Left in place only when it was the null record.
    if (utility.decodeTable(content).has_value()) std::abort();
  } else if (files.files["gamestore.json.unreadable"] != content) {
    std::abort();
  }
  return 0;
}

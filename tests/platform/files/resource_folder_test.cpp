/*
 * Builds a small resource tree in a temporary folder and checks which relative paths
 * ResourceFolder gives back whole and which it refuses.
 */
#include "platform/files/resource_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "faulty_file_ops.h"

namespace dn7::platform {
namespace {

using testing::TempFolder;

TEST(ResourceFolder, ReadsWholeFilesUnderItsFolderOnly) {
  TempFolder dir;
  std::filesystem::create_directories(dir.path() + "/images/items");
  // The length 7 keeps the zero byte and the brace after it; without it the string would end after
  // five characters.
  std::ofstream(dir.path() + "/images/items/items.json", std::ios::binary) << std::string("{\"a\":\0}", 7);
  ResourceFolder resources(dir.path());
  EXPECT_EQ(resources.read("images/items/items.json"), std::string("{\"a\":\0}", 7));

  // Three of these would reach the existing file if the system resolved them, so they must be
  // refused by form.
  const char* refused[] = {"",   "/etc/passwd", "../x", "images/../images/items/items.json", "images//items/items.json",
                           "./images/items/items.json", "images/items/", "images", "missing.json"};
  for (const char* path : refused) EXPECT_FALSE(resources.read(path)) << path;

  // Past the size limit: not read (a sparse file, no real 64 MB written).
  const std::string big = dir.path() + "/big.bin";
  std::ofstream(big).close();
  std::filesystem::resize_file(big, Resources::kMaxFileSize + 1);
  EXPECT_FALSE(resources.read("big.bin"));
  EXPECT_FALSE(ResourceFolder("").read("images/items/items.json")) << "no folder, no resources";
}

}  // namespace
}  // namespace dn7::platform

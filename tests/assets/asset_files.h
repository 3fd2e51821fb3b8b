// Reading the generated assets in tests: the assets folder of this build and PNG
// pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dn7::assets_test {

std::filesystem::path assetsDir();

// A decoded PNG, premultiplied ARGB.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  int alpha(int x, int y) const { return static_cast<int>(at(x, y) >> 24); }
};

std::optional<Image> loadPng(const std::filesystem::path& file);

std::string readFile(const std::filesystem::path& file);

}  // namespace dn7::assets_test

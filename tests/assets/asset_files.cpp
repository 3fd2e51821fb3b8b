/*
 * Loads PNG pixels through cairo and whole files as bytes for the asset tests; an unreadable PNG
 * gives nullopt, an unreadable file an empty string.
 */
#include "asset_files.h"

#include <cairo.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace dn7::assets_test {

std::filesystem::path assetsDir() { return DN7_ASSETS_DIR; }

std::optional<Image> loadPng(const std::filesystem::path& file) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
  // cairo returns a surface object even on failure, so the status tells success and both paths
  // must destroy it.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return std::nullopt;
  }
  Image image;
  image.width = cairo_image_surface_get_width(s);
  image.height = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  // Copied row by row because cairo's stride may exceed width * 4, while pixels has no padding.
  for (int y = 0; y < image.height; ++y)
    std::memcpy(&image.pixels[static_cast<size_t>(y) * image.width], data + y * stride,
                static_cast<size_t>(image.width) * 4);
  cairo_surface_destroy(s);
  return image;
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace dn7::assets_test

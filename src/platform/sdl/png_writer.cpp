/*
 * Writes the image through libpng to a C file stream; libpng's errors during writing jump back
 * into writeRgbaPng, which then frees and closes everything on the same path as a success and
 * returns the message.
 */
#include "platform/sdl/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace dn7::platform::sdl {

namespace {
void onError(png_structp png, png_const_charp message) {
  auto* out = static_cast<std::string*>(png_get_error_ptr(png));
  *out = message ? message : "PNG error";
  // libpng forbids an error handler to return, so control goes back to the setjmp in writeRgbaPng
  // with the text already stored.
  png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}
}  // namespace

std::string writeRgbaPng(const std::string& file, const std::uint8_t* pixels, int width, int height, int pitch) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return "cannot open the file";
  std::string error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    return "out of memory";
  }
  // Built before setjmp, so a jump does not skip the vector's destructor.
  std::vector<png_const_bytep> rows(static_cast<std::size_t>(height));
  // Steps by pitch, not width: 480 pixels fill 1920 bytes, and with a pitch of 2048 the other 128
  // are skipped.
  for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // One fast filter and the fastest deflate level: a few milliseconds for a screen.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_write_rows(png, const_cast<png_bytepp>(rows.data()), static_cast<png_uint_32>(height));
    png_write_end(png, nullptr);
  } else if (error.empty()) {
    error = "PNG error";
  }
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered bytes, so a full disk may show only here; an earlier error is kept.
  if (std::fclose(f) != 0 && error.empty()) error = "cannot finish the file";
  return error;
}

}  // namespace dn7::platform::sdl

// Writes RGBA pixels as a PNG file with fast compression: a screenshot is written once
// and read by tools, so the default (slow) deflate level would cost more than the
// whole frame it shows.
#pragma once

#include <cstdint>
#include <string>

namespace dn7::platform::sdl {

// `pixels` holds `height` rows of `width` RGBA bytes, `pitch` bytes apart. An error
// message, or empty on success; a failed write may leave a partial file behind.
std::string writeRgbaPng(const std::string& file, const std::uint8_t* pixels, int width, int height, int pitch);

}  // namespace dn7::platform::sdl

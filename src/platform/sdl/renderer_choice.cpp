/*
 * Decides between SDL's renderers: planRenderer chooses before one is opened, and for a probe
 * keepProbedRenderer judges the opened one by its driver and GL names. Only gpuDeviceSeen looks at
 * the system itself.
 */
#include "platform/sdl/renderer_choice.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace dn7::platform::sdl {

// Matching is exact, so "Software" with a capital gives nothing.
std::optional<RendererSetting> parseRendererSetting(std::string_view text) {
  if (text.empty() || text == "auto") return RendererSetting::automatic;
  if (text == "software") return RendererSetting::software;
  if (text == "accelerated") return RendererSetting::accelerated;
  return std::nullopt;
}

RendererPlan planRenderer(RendererSetting setting, bool gpuDevice) {
  switch (setting) {
    case RendererSetting::software: return RendererPlan::software;
    case RendererSetting::accelerated: return RendererPlan::accelerated;
    case RendererSetting::automatic: break;
  }
  return gpuDevice ? RendererPlan::probe : RendererPlan::software;
}

bool isSoftwareRasteriser(std::string_view glRenderer) {
  std::string lower(glRenderer);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* name : {"llvmpipe", "softpipe", "software rasterizer", "swrast"}) {
    if (lower.find(name) != std::string::npos) return true;
  }
  return false;
}

bool keepProbedRenderer(std::string_view sdlDriverName, std::string_view glRenderer) {
  // A substring test, so "opengles2" counts as GL as well; a driver without it is kept whatever
  // glRenderer says.
  if (sdlDriverName.find("opengl") == std::string_view::npos) return true;
  return !isSoftwareRasteriser(glRenderer);
}

bool gpuDeviceSeen() {
  std::error_code ec;
  // A missing or unreadable /dev/dri sets ec, which ends the loop and gives false rather than an
  // exception.
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return false;
}

}  // namespace dn7::platform::sdl

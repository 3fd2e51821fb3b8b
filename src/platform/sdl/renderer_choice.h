// Which SDL renderer draws the window. OpenGL on a real GPU is the fastest; OpenGL
// on a software rasteriser (no GPU, a virtual X server) costs far more memory, start-up
// time and CPU than SDL's own software renderer for the same picture, so that one is
// taken instead. The setting ("renderer" in settings.json) can force either.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dn7::platform::sdl {

enum class RendererSetting { automatic, software, accelerated };

// "auto" (or empty), "software" or "accelerated"; nothing for anything else.
std::optional<RendererSetting> parseRendererSetting(std::string_view text);

enum class RendererPlan {
  software,     // SDL's software renderer, no GL loaded at all
  accelerated,  // whatever SDL picks first (its GL renderer where there is one)
  probe,        // open SDL's pick, then keep it only if it draws on a GPU
};

// Before any renderer exists. Without a GPU device (no DRM node on Linux) GL can only
// be a software rasteriser, so auto goes straight to the software renderer.
RendererPlan planRenderer(RendererSetting setting, bool gpuDeviceSeen);

// The GL renderer string names a rasteriser that runs on the CPU.
bool isSoftwareRasteriser(std::string_view glRenderer);

// After a probe: SDL's pick stays unless it is a GL renderer whose GL_RENDERER is a
// software rasteriser. `glRenderer` is empty when the pick is not a GL renderer.
bool keepProbedRenderer(std::string_view sdlDriverName, std::string_view glRenderer);

// A GPU device node is there (/dev/dri/renderD* or /dev/dri/card*).
bool gpuDeviceSeen();

}  // namespace dn7::platform::sdl

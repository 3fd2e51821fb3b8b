// The choice of the window's renderer from the setting, the machine and what the
// probed OpenGL renderer turned out to be.
#include "platform/sdl/renderer_choice.h"

#include <gtest/gtest.h>

namespace dn7::platform::sdl {
namespace {

TEST(RendererChoice, TheSettingIsAutoSoftwareOrAccelerated) {
  EXPECT_EQ(parseRendererSetting(""), RendererSetting::automatic);
  EXPECT_EQ(parseRendererSetting("auto"), RendererSetting::automatic);
  EXPECT_EQ(parseRendererSetting("software"), RendererSetting::software);
  EXPECT_EQ(parseRendererSetting("accelerated"), RendererSetting::accelerated);
  for (const char* bad : {"Software", "opengl", "gpu", " auto"}) EXPECT_FALSE(parseRendererSetting(bad)) << bad;
}

TEST(RendererChoice, AutoProbesOnlyWhereThereIsAGpuAndTheSettingForcesEitherWay) {
  const struct {
    RendererSetting setting;
    bool gpu;
    RendererPlan plan;
  } cases[] = {
      {RendererSetting::automatic, false, RendererPlan::software},
      {RendererSetting::automatic, true, RendererPlan::probe},
      {RendererSetting::software, true, RendererPlan::software},
      {RendererSetting::software, false, RendererPlan::software},
      {RendererSetting::accelerated, false, RendererPlan::accelerated},
      {RendererSetting::accelerated, true, RendererPlan::accelerated},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(planRenderer(c.setting, c.gpu), c.plan) << static_cast<int>(c.setting) << " gpu " << c.gpu;
  }
}

TEST(RendererChoice, AProbedOpenGlOnASoftwareRasteriserIsDropped) {
  const struct {
    const char* driver;
    const char* glRenderer;
    bool keep;
  } cases[] = {
      {"opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", false},
      {"opengl", "softpipe", false},
      {"opengles2", "Software Rasterizer", false},
      {"opengl", "Mesa X11 swrast", false},
      {"opengl", "LLVMPIPE", false},
      // A GPU driver built with LLVM is still a GPU.
      {"opengl", "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", true},
      {"opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true},
      // Unreadable: the GL renderer the machine offers stays.
      {"opengl", "", true},
      // Not OpenGL at all (SDL_RENDER_DRIVER asked for another one).
      {"software", "", true},
      {"vulkan", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(keepProbedRenderer(c.driver, c.glRenderer), c.keep) << c.glRenderer;
}

}  // namespace
}  // namespace dn7::platform::sdl

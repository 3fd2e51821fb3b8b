#pragma once
#include <functional>
#include <string>
#include <vector>
#include "platform/font_aliases.h"
#include "platform/runtime.h"
namespace dn7::platform::sdl {
struct WindowOptions {
  std::string title{};            // the window's title: the app's name, as the game gives it
  std::vector<FontAlias> fontAliases{};  // the game's font names (the system font needs none)
  std::string resourceDir;        // where images/ and sounds/ are
  std::string screenshotFile;     // when set: render `frames` frames, write a PNG of the 480 x 800 content area, exit
  int frames = 0;
  // Where the screenshot key's pictures go ("screenshot-N.png", the next free N); empty:
  // the window offers no screen capture.
  std::string capturesFolder{};
  // "auto" (or empty): the GPU's OpenGL where there is one, else SDL's software
  // renderer; "software" or "accelerated" force one (see renderer_choice.h).
  std::string renderer{};
  bool audio = true;              // false, or no audio device: silent (dummy driver)
  // Called once after the last frame, before the runtime is destroyed: the place to
  // stop services on other threads from posting into it.
  std::function<void(Runtime&)> beforeClose;
  // Called once the window and its renderer exist, with the screen's size in pixels and
  // the graphics library drawing it: the device facts the desktop cannot know before.
  std::function<void(int pixelWidth, int pixelHeight, const std::string& graphics)> onDisplay;
};
// SDL's per-user preferences folder of the app named `appFolder` (created when missing).
std::string preferencesFolder(const std::string& appFolder);
// Opens the window and audio, builds a Runtime whose Services are `services` with the
// window's own Audio, Alerts and WebPopup filled in where they are null, calls
// setup(runtime), then runs at 60 frames per second until the window closes or the
// runtime asks to exit. Returns the process exit status.
int runWindow(const WindowOptions& options, Services services,
              const std::function<void(Runtime&)>& setup);
}

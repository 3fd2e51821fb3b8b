#pragma once
#include <functional>
#include <string>
#include "platform/runtime.h"
namespace dn7::platform::sdl {
struct WindowOptions {
  std::string title = "Diamond Nudge 7!";
  std::string resourceDir;        // where images/ and sounds/ are
  std::string screenshotFile;     // when set: render `frames` frames, write a PNG of the 480 x 800 content area, exit
  int frames = 0;
  bool audio = true;              // false, or no audio device: silent (dummy driver)
  // Called once after the last frame, before the runtime is destroyed: the place to
  // stop services on other threads from posting into it.
  std::function<void(Runtime&)> beforeClose;
  // Called once the window and its renderer exist, with the screen's size in pixels and
  // the graphics library drawing it: the device facts the desktop cannot know before.
  std::function<void(int pixelWidth, int pixelHeight, const std::string& graphics)> onDisplay;
};
// SDL's per-user preferences folder for the game (created when missing).
std::string preferencesFolder();
// Opens the window and audio, builds a Runtime whose Services are `services` with the
// window's own Audio, Alerts and WebPopup filled in where they are null, calls
// setup(runtime), then runs at 60 frames per second until the window closes or the
// runtime asks to exit. Returns the process exit status.
int runWindow(const WindowOptions& options, Services services,
              const std::function<void(Runtime&)>& setup);
}

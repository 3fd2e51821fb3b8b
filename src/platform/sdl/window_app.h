// The window backend in pieces: SDL, the window and renderer, audio, fonts and the
// runtime built on them. runWindow() strings them into the 60 fps loop; the benchmark
// and the tests drive the pieces themselves (one frame at a chosen time, a capture).
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/files/resource_folder.h"
#include "platform/runtime.h"
#include "platform/stage_watch.h"
#include "platform/sdl/desktop_web_popup.h"
#include "platform/sdl/event_mapper.h"
#include "platform/sdl/font_resolver.h"
#include "platform/sdl/renderer_choice.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_keyboard.h"
#include "platform/sdl/stage_renderer.h"
#include "platform/sdl/text_engine.h"
#include "platform/sdl/window_alerts.h"

namespace dn7::platform::sdl {

class WindowApp {
 public:
  // Opens everything; nullptr (with a line on stderr) when SDL, the window or the
  // renderer cannot be had. No audio device is not a failure: the dummy driver plays
  // silently.
  static std::unique_ptr<WindowApp> open(const WindowOptions& options, Services services);
  ~WindowApp();
  WindowApp(const WindowApp&) = delete;
  WindowApp& operator=(const WindowApp&) = delete;

  Runtime& runtime() { return *runtime_; }
  SdlAudio* audio() { return audio_.get(); }
  SDL_Window* window() { return window_; }
  SDL_Renderer* renderer() { return renderer_; }
  // Milliseconds since the window opened (the runtime's clock).
  double elapsedMs() const;

  // Handles every pending window event; false once the window has been closed.
  bool pumpEvents();
  // Advances the runtime to `nowMs` and, unless minimised, drawIfChanged().
  void frame(double nowMs);
  // Draws and presents the stage when it shows something new since the last drawn
  // frame (or the window was exposed, resized or restored); true when it did.
  bool drawIfChanged();
  // Frames drawIfChanged() drew so far.
  std::uint64_t drawnFrames() const { return drawnFrames_; }
  // Draws the stage letterboxed into the window's back buffer, without presenting.
  void render();
  // Draws the stage at 1 unit per pixel into an offscreen target and writes it as a PNG
  // (through a temporary file renamed over `file`). False when anything fails.
  bool capture(const std::string& file);
  // A content rectangle in screen points, where the window shows it now.
  ScreenRect screenRect(double x, double y, double width, double height) const;
  DesktopWebPopup* webPopup() { return webPopup_.get(); }
  // Captures the stage into "screenshot-N.png" (the next free N) in `folder`, made when
  // missing; the picture's absolute path, or nothing (with a line on stderr).
  std::optional<std::string> captureInto(const std::string& folder);
  // The loop: 60 frames per second until closed or exit is asked; with a screenshot
  // file, `frames` frames on the frame clock, the capture, and out. The exit status.
  int run();

 private:
  WindowApp() = default;
  void finish();
  // Opens the renderer the setting and the machine call for (see renderer_choice.h);
  // the console line says which and why. May open the window anew (w x h).
  std::string openRenderer(Uint32 flags, int w, int h);

  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool vsync_ = false;
  bool audioOpen_ = false;
  bool forcedSilent_ = false;  // the dummy audio driver was forced by this window
  Uint64 startCounter_ = 0;
  std::unique_ptr<FontResolver> fonts_;
  std::unique_ptr<TextEngine> text_;
  std::unique_ptr<TextureCache> textures_;
  std::unique_ptr<StageRenderer> stageRenderer_;
  std::unique_ptr<SdlAudio> audio_;
  std::unique_ptr<WindowAlerts> alerts_;
  std::unique_ptr<DesktopWebPopup> webPopup_;
  std::unique_ptr<SdlKeyboard> keyboard_;
  std::unique_ptr<ResourceFolder> resources_;
  std::unique_ptr<ScreenCapture> screenCapture_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<EventMapper> events_;
  bool exitSent_ = false;
  StageWatch watch_;
  std::uint64_t drawnFrames_ = 0;
};

}  // namespace dn7::platform::sdl

/*
 * Opens the SDL window, builds the services the caller did not supply, ties them to a Runtime and
 * drives the frame loop. open() creates everything in dependency order and the destructor takes it
 * down with the users before what they use. In run(), each turn passes SDL events to the mapper,
 * advances the runtime's clock and redraws only when the watch reports a change. With a screenshot
 * file set, the same steps run on a computed clock for a fixed number of frames and the picture is
 * then saved. Viewports are worked out afresh from the renderer's output size, so resizing needs
 * no stored layout.
 */
#include "platform/sdl/window_app.h"

#include <SDL_image.h>
#include <SDL_syswm.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/sdl/png_writer.h"

namespace dn7::platform::sdl {

namespace {
// The stage's size in content units, and also the pixel size of captured pictures.
constexpr int kContentWidth = 480;
constexpr int kContentHeight = 800;

// Either both the audio subsystem and the mixer are open on return, or neither is. That lets
// open() call it again with another driver after a failure.
bool openMixer() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

// The window's first size: the content at 1:1, or smaller to fit the screen.
void initialSize(int& w, int& h) {
  w = kContentWidth;
  h = kContentHeight;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.h <= 0) return;
  // The factor 0.95 leaves some room around the window, and the cap of 1 keeps it from growing on
  // large screens. A usable area of 1366 x 768 gives min(2.70, 0.912) = 0.912, hence a window of
  // 437 x 729.
  const double k = std::min(1.0, std::min(usable.w * 0.95 / kContentWidth, usable.h * 0.95 / kContentHeight));
  w = static_cast<int>(kContentWidth * k);
  h = static_cast<int>(kContentHeight * k);
}

// SDL's software renderer on the window's own surface.
SDL_Renderer* createSoftware(SDL_Window* window) {
  return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
}

// GL_RENDERER of the current GL context; empty when there is none.
std::string currentGlRenderer() {
  // glGetString means something only with a current context, which a renderer not based on OpenGL
  // does not leave behind.
  if (!SDL_GL_GetCurrentContext()) return "";
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}
}  // namespace

// Sets renderer_ and returns the text for the log: what was opened, what was asked for and why. It
// may also replace window_, so pointers to the window taken earlier must not be used afterwards.
// On failure renderer_ is null, and the caller has to test that rather than the text.
std::string WindowApp::openRenderer(Uint32 flags, int w, int h) {
  const auto setting = parseRendererSetting(options_.renderer);
  std::string why;
  if (!setting) {
    why = "renderer setting \"" + options_.renderer + "\" unknown, auto used; ";
  }
  const RendererSetting chosen = setting.value_or(RendererSetting::automatic);
  const char* asked = chosen == RendererSetting::automatic ? "auto" :
                      chosen == RendererSetting::software ? "software" : "accelerated";
  const RendererPlan plan = planRenderer(chosen, gpuDeviceSeen());
  if (plan == RendererPlan::software) {
    renderer_ = createSoftware(window_);
    why += chosen == RendererSetting::software ? "as the setting asks"
                                               : "no GPU device, so OpenGL could only be a software rasteriser";
    return std::string("software (") + asked + ": " + why + ")";
  }
  // Index -1 takes the first driver that supports the flags. What it really opened is known only
  // afterwards, hence the query of driver and GL names below.
  renderer_ = SDL_CreateRenderer(window_, -1, flags);
  if (!renderer_) {
    // Nothing accelerated can be had: the software renderer always can.
    renderer_ = createSoftware(window_);
    return std::string("software (") + asked + ": " + why + "no other renderer opens)";
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  const std::string driver = info.name ? info.name : "?";
  const std::string gl = currentGlRenderer();
  const std::string on = gl.empty() ? driver : driver + " on " + gl;
  if (plan == RendererPlan::accelerated) return on + " (" + asked + ": " + why + "as the setting asks)";
  if (keepProbedRenderer(driver, gl)) return on + " (" + asked + ": " + why + "drawn by the GPU)";
  // GL on the CPU: the window gets a fresh start without a GL context behind it.
  SDL_DestroyRenderer(renderer_);
  // Cleared at once, so that if the new window cannot be created the caller finds a null renderer
  // and not a dangling one.
  renderer_ = nullptr;
  // Copied into a string because the pointer SDL returns belongs to the window destroyed on the
  // next line.
  const std::string title = SDL_GetWindowTitle(window_);
  SDL_DestroyWindow(window_);
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_) renderer_ = createSoftware(window_);
  return std::string("software (") + asked + ": " + why + on + " is a software rasteriser)";
}

// Returns nullptr when video, the window or the renderer cannot be had; missing sound or fonts
// only cost a log line. On an early return the unique_ptr runs the destructor, which therefore has
// to cope with a half-built object. The services come by value: gaps are filled in this copy, and
// those the caller supplied are kept.
std::unique_ptr<WindowApp> WindowApp::open(const WindowOptions& options, Services services) {
  std::unique_ptr<WindowApp> app(new WindowApp());
  app->options_ = options;
  // Silent by request: the dummy driver whatever the environment asks for.
  if (!options.audio) {
    // Must be set before the audio subsystem starts, since the driver is picked then. Override
    // priority is needed to win over the environment variable.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    app->forcedSilent_ = true;
  }
  // Audio is left out here and started by openMixer(), so a machine without sound still gets its
  // window.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "window: cannot start SDL video (%s)\n", SDL_GetError());
    return nullptr;
  }
  app->audioOpen_ = openMixer();
  if (!app->audioOpen_) {
    // No audio device (CI, a server): the same channels, played silently.
    std::fprintf(stderr, "window: no audio device (%s); sound is silent\n", SDL_GetError());
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    app->forcedSilent_ = true;
    app->audioOpen_ = openMixer();
  }
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  if (TTF_Init() != 0) std::fprintf(stderr, "window: SDL_ttf unavailable (%s); texts are not drawn\n", TTF_GetError());
  // SDL reads this when a texture is created, so it has to precede the first one; "1" selects
  // linear filtering.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  // With the software renderer, present the window surface directly instead of
  // through a GL context (which costs ~90 MB and a slower start for nothing here).
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);

  int w = 0, h = 0;
  initialSize(w, h);
  app->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!app->window_) {
    std::fprintf(stderr, "window: cannot open the window (%s)\n", SDL_GetError());
    return nullptr;
  }
  // Vsync only paces us when the screen runs at 60 Hz; otherwise the loop paces itself.
  SDL_DisplayMode mode;
  // The range of 59 to 61 admits screens that report 59 for a rate of 59.94 Hz.
  const bool sixty = SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(app->window_), &mode) == 0 &&
                     mode.refresh_rate >= 59 && mode.refresh_rate <= 61;
  const bool offscreenRun = !options.screenshotFile.empty();
  // A screenshot run does not follow real time, so waiting for the screen would only slow it down.
  // Target textures are needed by capture().
  const Uint32 flags = ((sixty && !offscreenRun) ? SDL_RENDERER_PRESENTVSYNC : 0) | SDL_RENDERER_TARGETTEXTURE;
  const std::string line = app->openRenderer(flags, w, h);
  if (!app->renderer_) {
    std::fprintf(stderr, "window: no renderer (%s)\n", SDL_GetError());
    return nullptr;
  }
  std::fprintf(stderr, "window: renderer %s\n", line.c_str());
  SDL_RendererInfo info;
  const bool haveInfo = SDL_GetRendererInfo(app->renderer_, &info) == 0;
  // Vsync is a request that the driver may not grant, so the flag is read back from the renderer.
  if (haveInfo) app->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  if (options.onDisplay) {
    // The screen the window opened on; its drawable size when the screen is unknown.
    int sw = 0, sh = 0;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(app->window_), &mode) == 0) {
      sw = mode.w;
      sh = mode.h;
    } else {
      SDL_GetRendererOutputSize(app->renderer_, &sw, &sh);
    }
    SDL_version v;
    SDL_GetVersion(&v);
    const std::string graphics = std::string(haveInfo ? info.name : "unknown") + " (SDL " +
                                 std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                                 std::to_string(v.patch) + ")";
    options.onDisplay(sw, sh, graphics);
  }

  // Each of these is handed a reference or pointer to one built before it, so the order here
  // matters, and the destructor reverses it.
  app->fonts_ = std::make_unique<FontResolver>(FontAliases(options.fontAliases));
  app->text_ = std::make_unique<TextEngine>(*app->fonts_);
  app->textures_ = std::make_unique<TextureCache>(app->renderer_, options.resourceDir);
  app->stageRenderer_ = std::make_unique<StageRenderer>(app->renderer_, *app->textures_, *app->text_);

  // Without a working mixer and without audio from the caller, services.audio stays null.
  if (!services.audio && app->audioOpen_) {
    app->audio_ = std::make_unique<SdlAudio>(options.resourceDir);
    services.audio = app->audio_.get();
  }
  if (!services.alerts) {
    app->alerts_ = std::make_unique<WindowAlerts>();
    services.alerts = app->alerts_.get();
  }
  if (!services.resources) {
    app->resources_ = std::make_unique<ResourceFolder>(options.resourceDir);
    services.resources = app->resources_.get();
  }
  if (!services.keyboard) {
    app->keyboard_ = std::make_unique<SdlKeyboard>();
    services.keyboard = app->keyboard_.get();
  }
  if (!services.screenCapture && !options.capturesFolder.empty()) {
    // The screenshot key's captures, saved beside the game's data.
    class WindowCapture : public ScreenCapture {
     public:
      WindowCapture(WindowApp& app, std::string folder) : app_(app), folder_(std::move(folder)) {}
      std::optional<std::string> captureScreen() override { return app_.captureInto(folder_); }

     private:
      WindowApp& app_;
      std::string folder_;
    };
    app->screenCapture_ = std::make_unique<WindowCapture>(*app, options.capturesFolder);
    services.screenCapture = app->screenCapture_.get();
  }
  // Text input is on only while a text field has the focus; long compositions come whole.
  SDL_StopTextInput();
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  if (!services.webPopup) {
    app->webPopup_ = std::make_unique<DesktopWebPopup>(DesktopWebPopup::defaultHelperPath());
    services.webPopup = app->webPopup_.get();
  }

  RuntimeConfig config;
  config.contentWidth = kContentWidth;
  config.contentHeight = kContentHeight;
  config.fps = 60;
  config.resourceDir = options.resourceDir;
  config.displayName = options.title;
  // The raw pointer is captured, so the alerts must live as long as the runtime that holds this
  // callback. The destructor resets runtime_ before alerts_ for that reason.
  Alerts* alerts = services.alerts;
  config.showError = [alerts](const std::string& message) {
    std::fprintf(stderr, "runtime error: %s\n", message.c_str());
    alerts->show("Runtime error", message, {"OK"}, nullptr);
  };
  app->runtime_ = std::make_unique<Runtime>(std::move(config), services, *app->text_, *app->textures_);
  Runtime* rt = app->runtime_.get();
  // The runtime needs the services in its constructor, while alerts, audio and popup need the
  // runtime. The second half of that circle is closed here, once it exists.
  if (app->alerts_) app->alerts_->attach(*rt);
  if (app->audio_) app->audio_->setPoster([rt](std::function<void()> fn) { rt->post(std::move(fn)); });
  if (app->webPopup_) {
    DesktopWebPopup* popup = app->webPopup_.get();
    popup->setPoster([rt](std::function<void()> fn) { rt->post(std::move(fn)); });
    // The popup's back key is replayed as a full press, because listeners such as the alert's
    // answer on the release.
    popup->setOnBackKey([rt] {
      rt->queueKey(KeyPhase::down, "back");
      rt->queueKey(KeyPhase::up, "back");
    });
    // Stays 0 when the window is not an X11 one.
    std::uint64_t parent = 0;
    SDL_SysWMinfo wm;
    // SDL compares this version with its own before filling the struct, so it must be set before
    // the call.
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(app->window_, &wm) && wm.subsystem == SDL_SYSWM_X11) parent = wm.info.x11.window;
    WindowApp* self = app.get();
    popup->setPlacement([self](const WebPopupOptions& o) { return self->screenRect(o.x, o.y, o.width, o.height); },
                        parent);
  }
  SdlAudio* audio = app->audio_.get();
  // The hooks reach only the audio object built here. When the caller supplied its own, the
  // pointer is null and both do nothing.
  app->events_ = std::make_unique<EventMapper>(
      *rt, EventMapper::Hooks{.onSuspend = [audio] { if (audio) audio->suspendAll(); },
                              .onResume = [audio] { if (audio) audio->resumeAll(); }});

  const auto wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  rt->setWallClock(wall);
  // Taken last, so the time spent opening the window and its services does not count as running
  // time.
  app->startCounter_ = SDL_GetPerformanceCounter();
  return app;
}

WindowApp::~WindowApp() {
  // Nothing may post into the runtime once it is gone, and nothing may draw after it.
  if (runtime_ && options_.beforeClose) options_.beforeClose(*runtime_);
  if (audio_) audio_->setPoster(nullptr);
  // Removing the listeners and the overlay needs a live runtime, so this comes before
  // runtime_.reset().
  if (alerts_) alerts_->detach();
  events_.reset();
  runtime_.reset();
  keyboard_.reset();
  resources_.reset();
  webPopup_.reset();
  alerts_.reset();
  audio_.reset();
  stageRenderer_.reset();
  // Textures belong to the renderer and open fonts to SDL_ttf, so both caches go before
  // SDL_DestroyRenderer and TTF_Quit.
  textures_.reset();
  text_.reset();
  fonts_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (audioOpen_) Mix_CloseAudio();
  Mix_Quit();
  if (TTF_WasInit()) TTF_Quit();
  IMG_Quit();
  SDL_Quit();
  // Hints outlive SDL_Quit; the next window of this process picks its own driver.
  if (forcedSilent_) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

double WindowApp::elapsedMs() const {
  const Uint64 now = SDL_GetPerformanceCounter();
  // The counters are subtracted as integers first, which keeps the precision that two large
  // doubles would lose.
  return 1000.0 * static_cast<double>(now - startCounter_) / static_cast<double>(SDL_GetPerformanceFrequency());
}

// Returns false once the window is to close. The viewport goes to the mapper and the keyboard
// before events are polled, so touches are converted with the size current at the start of this
// call.
bool WindowApp::pumpEvents() {
  int ow = 0, oh = 0, ww = 0, wh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  SDL_GetWindowSize(window_, &ww, &wh);
  const Viewport viewport = Viewport::fit(ow, oh, kContentWidth, kContentHeight);
  // Output pixels per window point: 960 pixels across a 480 point window give 2. A window reported
  // with no size gets 1 instead of a division by zero.
  const double ppx = ww > 0 ? double(ow) / ww : 1, ppy = wh > 0 ? double(oh) / wh : 1;
  events_->setViewport(viewport, ppx, ppy);
  if (keyboard_) keyboard_->setViewport(viewport, ppx, ppy);
  if (webPopup_) webPopup_->pump();
  SDL_Event e;
  bool open = !events_->closed();
  while (SDL_PollEvent(&e)) {
    // The window's picture is lost or stale: the next frame draws whatever the stage.
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
         e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
         e.window.event == SDL_WINDOWEVENT_MAXIMIZED)) {
      watch_.invalidate();
    }
    // The contents of target textures are lost after a reset, and the stage itself has not
    // changed, so the redraw has to be forced.
    if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) watch_.invalidate();
    if (!events_->handle(e)) open = false;
  }
  // Keeps finish() from queueing the exit event a second time.
  if (events_->closed()) exitSent_ = true;  // the mapper queued the exit event
  return open;
}

// Converts content units to output pixels, then to window points, then to screen points by adding
// the window's position. With scale 2, no offset and 2 pixels per point, x = 10 and width = 100 in
// a window at 300 give 310 and a width of 100.
ScreenRect WindowApp::screenRect(double x, double y, double width, double height) const {
  int ow = 0, oh = 0, ww = 0, wh = 0, wx = 0, wy = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetWindowPosition(window_, &wx, &wy);
  const Viewport v = Viewport::fit(ow, oh, kContentWidth, kContentHeight);
  const double ppx = ww > 0 ? double(ow) / ww : 1, ppy = wh > 0 ? double(oh) / wh : 1;
  const double x0 = (v.offsetX + x * v.scale) / ppx, y0 = (v.offsetY + y * v.scale) / ppy;
  const double x1 = (v.offsetX + (x + width) * v.scale) / ppx, y1 = (v.offsetY + (y + height) * v.scale) / ppy;
  const int ix = static_cast<int>(std::lround(x0)), iy = static_cast<int>(std::lround(y0));
  // The size is the difference of the rounded edges, so rectangles that share an edge still meet.
  // Edges at 10.4 and 20.6 give 21 - 10 = 11, where rounding the width alone would give 10.
  return ScreenRect{wx + ix, wy + iy, static_cast<int>(std::lround(x1)) - ix, static_cast<int>(std::lround(y1)) - iy};
}

void WindowApp::render() {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  stageRenderer_->draw(*runtime_->stage(), Viewport::fit(ow, oh, kContentWidth, kContentHeight), kContentWidth,
                       kContentHeight);
}

void WindowApp::frame(double nowMs) {
  // The runtime's clock is never asked to go back, even if nowMs lies behind it. While suspended,
  // the clock still advances and only the drawing is left out.
  runtime_->advanceTo(std::max(nowMs, runtime_->getTimer()));
  if (events_->suspended()) return;
  drawIfChanged();
}

bool WindowApp::drawIfChanged() {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  // Packs the output size into one number, width in the upper 32 bits and height in the lower, so
  // a change of either gives a different value.
  const std::uint64_t output = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ow)) << 32) |
                               static_cast<std::uint32_t>(oh);
  // Without a draw there is no present either, so vsync does not hold the loop back on such
  // frames; the delay in run() does.
  if (!watch_.needsDraw(*runtime_->stage(), output)) return false;
  render();
  SDL_RenderPresent(renderer_);
  ++drawnFrames_;
  return true;
}

// Draws the stage anew into a texture of the content's size, so the picture is 480 x 800 whatever
// the window measures. The window's own picture is not touched. A failure is logged and gives
// false.
bool WindowApp::capture(const std::string& file) {
  SDL_Texture* target = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          kContentWidth, kContentHeight);
  if (!target) {
    std::fprintf(stderr, "screenshot: no offscreen target (%s)\n", SDL_GetError());
    return false;
  }
  bool ok = SDL_SetRenderTarget(renderer_, target) == 0;
  SDL_Surface* shot = ok ? SDL_CreateRGBSurfaceWithFormat(0, kContentWidth, kContentHeight, 32,
                                                          SDL_PIXELFORMAT_ABGR8888)
                         : nullptr;
  if (shot) {
    stageRenderer_->draw(*runtime_->stage(), Viewport{}, kContentWidth, kContentHeight);
    // Reads from the current target, so it has to happen before the target is switched back to the
    // window.
    ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, shot->pixels, shot->pitch) == 0;
  } else {
    ok = false;
  }
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_DestroyTexture(target);
  if (ok) {
    // The content area is opaque whatever was drawn.
    auto* px = static_cast<Uint32*>(shot->pixels);
    // Covers each row's whole pitch, padding included: a pitch of 1920 bytes is 480 pixels, times
    // 800 rows.
    const Uint32 alphaMask = shot->format->Amask;
    for (int i = 0; i < shot->h * (shot->pitch / 4); ++i) px[i] |= alphaMask;
    // The picture is written beside its final name and renamed when complete, so a failed write
    // leaves an earlier file of that name as it was.
    const std::string tmp = file + ".tmp";
    const std::string error = writeRgbaPng(tmp, static_cast<const std::uint8_t*>(shot->pixels), shot->w, shot->h,
                                           shot->pitch);
    ok = error.empty();
    std::error_code ec;
    if (ok) std::filesystem::rename(tmp, file, ec);
    if (!ok || ec) {
      std::fprintf(stderr, "screenshot: cannot write %s (%s)\n", file.c_str(), ok ? ec.message().c_str() : error.c_str());
      std::filesystem::remove(tmp, ec);
      ok = false;
    }
  } else {
    std::fprintf(stderr, "screenshot: cannot read the frame back (%s)\n", SDL_GetError());
  }
  if (shot) SDL_FreeSurface(shot);
  return ok;
}

std::optional<std::string> WindowApp::captureInto(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "screenshot: cannot make the folder %s (%s)\n", folder.c_str(), ec.message().c_str());
    return std::nullopt;
  }
  // The next number after the highest one there, so no picture is written over.
  long next = 1;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    long n = 0;
    char tail = 0;
    // The trailing %c makes the count reach 2 only if a character follows "pn", which is then
    // checked to be 'g'. Only the start of the name is matched, so "screenshot-7.png.tmp" counts
    // as 7 too. Gaps are not filled: with 1, 2 and 7 present the next is 8.
    if (std::sscanf(name.c_str(), "screenshot-%ld.pn%c", &n, &tail) == 2 && tail == 'g' && n >= next) next = n + 1;
  }
  const std::string path = fs::absolute(fs::path(folder) / ("screenshot-" + std::to_string(next) + ".png"), ec).string();
  if (ec || !capture(path)) return std::nullopt;
  return path;
}

void WindowApp::finish() {
  // The app hears that it exits, whoever decided it.
  if (!exitSent_) {
    exitSent_ = true;
    runtime_->queueSystem(SystemEventType::applicationExit);
  }
  // After a screenshot run the runtime's clock can be ahead of the real one, for example 1000 ms
  // after 60 frames that took 200 ms; the larger value is used.
  runtime_->advanceClockTo(std::max(runtime_->getTimer(), elapsedMs()));
}

// Returns the process's exit status: 1 when a requested screenshot could not be saved, otherwise
// 0.
int WindowApp::run() {
  const double frameMs = runtime_->frameMs();
  if (!options_.screenshotFile.empty()) {
    // The frame clock, not the real one: the picture does not depend on machine speed.
    const int frames = std::max(1, options_.frames);
    bool open = true;
    // Leaving early, because of a close or an exit request, still captures the stage as it stands.
    for (int k = 1; k <= frames && open && !runtime_->exitRequested(); ++k) {
      open = pumpEvents();
      frame(k * frameMs);
    }
    const bool ok = capture(options_.screenshotFile);
    finish();
    return ok ? 0 : 1;
  }
  double due = elapsedMs();
  while (pumpEvents() && !runtime_->exitRequested()) {
    frame(elapsedMs());
    // Pace to 60 frames per second; after a long stall start afresh instead of rushing.
    due += frameMs;
    // If the frame was due at 1016.7 and it is now 1010, the loop sleeps 6 ms; the cut fraction
    // does not add up, because due keeps it. A lag of up to two frames is made up by running the
    // next ones without a delay, and a longer one moves due to now.
    const double now = elapsedMs();
    if (now > due + 2 * frameMs) due = now;
    if (due > now) SDL_Delay(static_cast<Uint32>(due - now));
  }
  finish();
  return 0;
}

}  // namespace dn7::platform::sdl

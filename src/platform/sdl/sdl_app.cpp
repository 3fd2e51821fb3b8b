/*
 * Finds the app's preferences folder and runs the window from opening to exit status.
 */
#include "platform/sdl/sdl_app.h"

#include <SDL.h>

#include <cstdio>

#include "platform/sdl/window_app.h"

namespace dn7::platform::sdl {

std::string preferencesFolder(const std::string& appFolder) {
  char* path = SDL_GetPrefPath("", appFolder.c_str());
  if (!path) {
    std::fprintf(stderr, "window: no preferences folder (%s)\n", SDL_GetError());
    return "";
  }
  std::string out(path);
  // SDL allocated the path, so it is freed with SDL_free once copied.
  SDL_free(path);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

int runWindow(const WindowOptions& options, Services services, const std::function<void(Runtime&)>& setup) {
  auto app = WindowApp::open(options, services);
  if (!app) return 1;
  if (setup) setup(app->runtime());
  // Queued after setup, so what setup registers is in place before the start event.
  app->runtime().queueSystem(SystemEventType::applicationStart);
  return app->run();
}

}  // namespace dn7::platform::sdl

// The engine demo shown until the game exists: images, gradient texts, shapes, a
// tween, a particle emitter, a touchable button and the back key. Every object has a
// name so the script runner's tree dump and the screenshot probes can find it.
#pragma once

#include <string>

#include "platform/runtime.h"

namespace dn7::app {

inline constexpr const char* kDemoSceneName = "demo";

// Where the button sends the mover, and how long it takes (ms).
inline constexpr double kDemoMoverLeft = 80;
inline constexpr double kDemoMoverRight = 400;
inline constexpr double kDemoMoveTime = 1000;

// Registers the demo scene with the runtime's scene manager.
void registerDemoScene(platform::Runtime& runtime);

}  // namespace dn7::app

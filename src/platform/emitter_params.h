// The parameter record of a gravity-type particle emitter. Keys and units as the
// emitter files of 2D engines commonly use them: seconds, degrees, units per second.
#pragma once

#include <string>

namespace dn7::platform {

struct EmitterParams {
  int emitterType = 0;  // 0 gravity (the only type simulated), 1 radial
  std::string configName;
  std::string textureFileName;
  std::string textureImageData;
  int maxParticles = 100;
  double duration = -1;  // seconds of emission; -1 for ever
  double particleLifespan = 1, particleLifespanVariance = 0;
  double sourcePositionx = 0, sourcePositiony = 0;
  double sourcePositionVariancex = 0, sourcePositionVariancey = 0;
  bool absolutePosition = false;
  double yCoordFlipped = -1;  // -1: y grows downwards as on screen, angles are screen angles
  double angle = 0, angleVariance = 0;
  double speed = 0, speedVariance = 0;
  double gravityx = 0, gravityy = 0;
  double radialAcceleration = 0, radialAccelVariance = 0;
  double tangentialAcceleration = 0, tangentialAccelVariance = 0;
  double minRadius = 0, maxRadius = 0, minRadiusVariance = 0, maxRadiusVariance = 0;
  double rotatePerSecond = 0, rotatePerSecondVariance = 0;
  double startParticleSize = 10, finishParticleSize = 10;
  double startParticleSizeVariance = 0, finishParticleSizeVariance = 0;
  double rotationStart = 0, rotationStartVariance = 0;
  double rotationEnd = 0, rotationEndVariance = 0;
  int blendFuncSource = 770, blendFuncDestination = 771;
  double startColorRed = 1, startColorGreen = 1, startColorBlue = 1, startColorAlpha = 1;
  double startColorVarianceRed = 0, startColorVarianceGreen = 0, startColorVarianceBlue = 0,
         startColorVarianceAlpha = 0;
  double finishColorRed = 1, finishColorGreen = 1, finishColorBlue = 1, finishColorAlpha = 1;
  double finishColorVarianceRed = 0, finishColorVarianceGreen = 0, finishColorVarianceBlue = 0,
         finishColorVarianceAlpha = 0;
};

}  // namespace dn7::platform

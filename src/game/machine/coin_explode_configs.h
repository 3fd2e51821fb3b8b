// The two coin emitters of the win celebrations: `explode` shoots coins up from below
// the screen, `rain` lets them fall from above. Gravity-type records; W x H is the
// content area. Blend 770/771 is ordinary alpha blending.
#pragma once

#include "platform/emitter_params.h"

namespace dn7::game {

struct CoinExplodeConfigs {
  platform::EmitterParams explode;
  platform::EmitterParams rain;
};

inline CoinExplodeConfigs coinExplodeConfigs(double W = 480, double H = 800) {
  CoinExplodeConfigs c;
  platform::EmitterParams& e = c.explode;
  e.emitterType = 0;
  e.configName = "coins";
  e.textureFileName = "images/coins/coin.png";
  e.textureImageData = "";
  e.maxParticles = 95;
  e.duration = 2;
  e.particleLifespan = 3;
  e.particleLifespanVariance = 0;
  e.sourcePositionx = 0;
  e.sourcePositiony = 0;
  e.sourcePositionVariancex = 0.3 * W;
  e.sourcePositionVariancey = 0;
  e.absolutePosition = false;
  e.yCoordFlipped = -1;
  e.angle = -90;
  e.angleVariance = -5;
  e.speed = 2 * H;
  e.speedVariance = 30;
  e.gravityx = 0;
  e.gravityy = 1540;
  e.minRadius = 0;
  e.maxRadius = 18.43;
  e.minRadiusVariance = 0;
  e.maxRadiusVariance = 0;
  e.startParticleSize = 30;
  e.finishParticleSize = 60;
  e.rotationStart = -272;
  e.rotationEnd = 0;
  e.rotatePerSecond = 0;
  e.rotatePerSecondVariance = 0;
  e.blendFuncSource = 770;
  e.blendFuncDestination = 771;

  platform::EmitterParams& r = c.rain;
  r.emitterType = 0;
  r.configName = "coinRain";
  r.textureFileName = "images/coins/coinRain.png";
  r.textureImageData = "";
  r.maxParticles = 50;  // replaced by the particle count of each shower
  r.duration = 2;
  r.particleLifespan = 3;
  r.particleLifespanVariance = 0;
  r.sourcePositionx = 0;
  r.sourcePositiony = 0;
  r.sourcePositionVariancex = 0.8 * W;
  r.sourcePositionVariancey = 0;
  r.absolutePosition = false;
  r.yCoordFlipped = -1;
  r.angle = -90;
  r.angleVariance = -25;
  r.speed = 0;
  r.speedVariance = 100;
  r.gravityx = 0;
  r.gravityy = 2000;
  r.minRadius = 8;
  r.maxRadius = 51;
  r.minRadiusVariance = 39;
  r.maxRadiusVariance = 0;
  r.startParticleSize = 93;
  r.finishParticleSize = 114;
  r.rotationStart = -272;
  r.rotationEnd = 0;
  r.rotatePerSecond = -100;
  r.rotatePerSecondVariance = -170;
  r.blendFuncSource = 770;
  r.blendFuncDestination = 771;
  // Colours: white and opaque at start and finish, no variance (the record's defaults).
  return c;
}

}  // namespace dn7::game

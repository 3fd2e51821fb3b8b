// The gravity-type particle emitter: emission rate and duration, lifespans, motion,
// size / rotation / colour over a particle's life, variances, and its life in the tree.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "platform/headless/headless_app.h"

namespace dn7::platform {
namespace {

// Variance terms are base + variance * (2r - 1): r = 0.5 gives exactly the base values.
const std::function<double()> kMiddle = [] { return 0.5; };

EmitterParams still(int maxParticles, double lifespan) {
  EmitterParams p;
  p.maxParticles = maxParticles;
  p.particleLifespan = lifespan;
  p.textureFileName = "";
  return p;
}

void run(Emitter& e, double seconds, double dt = 1.0 / 60, const std::function<double()>& rnd = kMiddle) {
  const int steps = static_cast<int>(std::lround(seconds / dt));
  for (int i = 0; i < steps; ++i) e.update(dt, rnd);
}

TEST(Emitter, EmitsMaxParticlesPerLifespanAndCapsThem) {
  Emitter e(still(100, 2));  // 50 a second
  run(e, 1, 0.01);
  EXPECT_NEAR(static_cast<double>(e.particles().size()), 50, 1);
  run(e, 3, 0.01);
  EXPECT_EQ(e.particles().size(), 100u);  // steady state: as many die as are born
  EXPECT_TRUE(e.isEmitting());
}

TEST(Emitter, StopsEmittingAfterItsDurationAndParticlesRunOut) {
  EmitterParams p = still(100, 10);  // 10 a second
  p.duration = 0.5;
  Emitter e(p);
  run(e, 0.4, 0.01);
  EXPECT_TRUE(e.isEmitting());
  run(e, 1.6, 0.01);
  EXPECT_FALSE(e.isEmitting());
  EXPECT_EQ(e.particles().size(), 5u);  // exactly half a second of emission
  run(e, 10, 0.01);
  EXPECT_TRUE(e.particles().empty());
}

TEST(Emitter, StopAndStart) {
  Emitter e(still(10, 1));
  run(e, 0.5, 0.01);
  e.stop();
  const auto alive = e.particles().size();
  run(e, 0.2, 0.01);
  EXPECT_LE(e.particles().size(), alive);
  run(e, 1, 0.01);
  EXPECT_TRUE(e.particles().empty());
  e.start();
  run(e, 0.5, 0.01);
  EXPECT_FALSE(e.particles().empty());
}

TEST(Emitter, DirectionFollowsScreenAngles) {
  struct Case {
    double angle, yCoordFlipped;
    int vxSign, vySign;
  } cases[] = {
      {-90, -1, 0, -1},  // straight up on screen
      {90, -1, 0, 1},    // down
      {0, -1, 1, 0},     // right
      {180, -1, -1, 0},  // left
      {90, 1, 0, -1},    // a y-up record: 90 degrees is up
  };
  const auto sign = [](double v) { return std::abs(v) < 1e-6 ? 0 : (v > 0 ? 1 : -1); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    EmitterParams p = still(10, 1);
    p.angle = c.angle;
    p.yCoordFlipped = c.yCoordFlipped;
    p.speed = 100;
    Emitter e(p);
    e.update(0.1, kMiddle);
    ASSERT_EQ(e.particles().size(), 1u);
    EXPECT_EQ(sign(e.particles()[0].vx), c.vxSign);
    EXPECT_EQ(sign(e.particles()[0].vy), c.vySign);
    EXPECT_NEAR(std::hypot(e.particles()[0].vx, e.particles()[0].vy), 100, 1e-9);
  }
}

TEST(Emitter, GravityBendsTheFlight) {
  EmitterParams p = still(10, 10);  // one born every second
  p.angle = -90;
  p.speed = 1600;
  p.gravityy = 1540;
  p.gravityx = 20;
  Emitter e(p);
  e.update(1, kMiddle);  // born at the end of the step
  run(e, 0.5, 1.0 / 60);
  ASSERT_EQ(e.particles().size(), 1u);
  // Velocity grows linearly with time whatever the steps: v = v0 + g * age.
  const Particle& q = e.particles()[0];
  EXPECT_NEAR(q.vy, -1600 + 1540 * 0.5, 1e-6);
  EXPECT_NEAR(q.vx, 20 * 0.5, 1e-6);
}

TEST(Emitter, FlightPathMatchesTheKinematicsOverShortSteps) {
  EmitterParams p = still(100, 3);
  p.angle = -90;
  p.speed = 1600;
  p.gravityy = 1540;
  Emitter e(p);
  e.update(0.03, kMiddle);  // the first one is born at the end of this step
  ASSERT_EQ(e.particles().size(), 1u);
  run(e, 1, 1.0 / 600);
  const Particle* oldest = &e.particles()[0];
  for (const Particle& q : e.particles()) {
    if (q.timeToLive < oldest->timeToLive) oldest = &q;
  }
  const double age = 3 - oldest->timeToLive;
  EXPECT_NEAR(age, 1.0, 1e-9);
  // y = v0 t + g t^2 / 2: about 830 units up after one second.
  EXPECT_NEAR(oldest->y, -1600 * age + 1540 * age * age / 2, 5.0);
  EXPECT_NEAR(oldest->vy, -1600 + 1540 * age, 1e-6);
  EXPECT_NEAR(oldest->x, 0, 1e-9);
}

TEST(Emitter, SizeRotationAndColourChangeOverALife) {
  EmitterParams p = still(10, 1);  // born at 0.1 s
  p.startParticleSize = 10;
  p.finishParticleSize = 30;
  p.rotationStart = 0;
  p.rotationEnd = 90;
  p.rotatePerSecond = 10;
  p.startColorRed = 1;
  p.finishColorRed = 0;
  p.startColorAlpha = 1;
  p.finishColorAlpha = 0.5;
  p.duration = 0.1;  // just one particle
  Emitter e(p);
  e.update(0.1, kMiddle);
  ASSERT_EQ(e.particles().size(), 1u);
  run(e, 0.5, 0.01);  // half its life
  const Particle& q = e.particles()[0];
  EXPECT_NEAR(q.size, 20, 1e-6);
  EXPECT_NEAR(q.rotation, 45 + 5, 1e-6);
  EXPECT_NEAR(q.color.r, 0.5, 1e-5);
  EXPECT_NEAR(q.color.a, 0.75, 1e-5);
}

TEST(Emitter, VariancesStayInsideTheirRanges) {
  EmitterParams p = still(95, 3);
  p.sourcePositionVariancex = 144;
  p.sourcePositionVariancey = 10;
  p.angle = -90;
  p.angleVariance = -5;  // a negative variance spreads the same way
  p.speed = 1600;
  p.speedVariance = 30;
  p.particleLifespanVariance = 0.5;
  p.startParticleSize = 30;
  p.startParticleSizeVariance = 40;  // may not go below zero
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(0, 1);
  const std::function<double()> rnd = [&] { return u(gen); };
  Emitter e(p);
  double minX = 1e9, maxX = -1e9;
  for (int i = 0; i < 200; ++i) {
    e.update(0.002, rnd);  // positions barely move in a step this short
    for (const Particle& q : e.particles()) {
      const double speed = std::hypot(q.vx, q.vy);
      ASSERT_GE(speed, 1570 - 1e-6);
      ASSERT_LE(speed, 1630 + 1e-6);
      const double angle = std::atan2(q.vy, q.vx) * 180 / std::numbers::pi;
      ASSERT_GE(angle, -95 - 1e-6);
      ASSERT_LE(angle, -85 + 1e-6);
      ASSERT_GE(q.size, 0);
      ASSERT_LE(q.timeToLive, 3.5);
      minX = std::min(minX, q.x);
      maxX = std::max(maxX, q.x);
    }
  }
  EXPECT_GE(minX, -144 - 1);
  EXPECT_LE(maxX, 144 + 1);
  EXPECT_LT(minX, -100);  // and they do spread
  EXPECT_GT(maxX, 100);
}

TEST(Emitter, NoAllocationOnceParticlesAreReserved) {
  Emitter e(still(95, 3));
  const Particle* data = e.particles().data();
  const auto capacity = e.particles().capacity();
  EXPECT_GE(capacity, 95u);
  run(e, 10, 1.0 / 60);
  EXPECT_EQ(e.particles().size(), 95u);
  EXPECT_EQ(e.particles().data(), data);
  EXPECT_EQ(e.particles().capacity(), capacity);
}

TEST(Emitter, TheRuntimeDrivesLiveEmittersAndForgetsRemovedOnes) {
  headless::HeadlessApp app;
  EmitterParams p = still(60, 1);
  p.duration = 0.5;
  auto e = app.display().newEmitter(nullptr, p);
  e->x = 200;
  e->y = 700;
  EXPECT_FALSE(app.runtime().isIdle());
  app.advance(250);
  EXPECT_NEAR(static_cast<double>(e->particles().size()), 15, 1);
  // Particles live in the emitter's units: moving it moves them.
  const Bounds before = e->contentBounds();
  e->x += 100;
  EXPECT_NEAR(e->contentBounds().xMin, before.xMin + 100, 1e-9);
  app.advance(1500);  // emission over, every particle dead
  EXPECT_TRUE(e->particles().empty());
  EXPECT_TRUE(app.runtime().isIdle());

  auto live = app.display().newEmitter(nullptr, still(60, 1));
  app.advance(100);
  const auto count = live->particles().size();
  live->removeSelf();
  app.advance(500);
  EXPECT_EQ(live->particles().size(), count);  // no longer updated
  EXPECT_TRUE(app.runtime().isIdle());
}

}  // namespace
}  // namespace dn7::platform

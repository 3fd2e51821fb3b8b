// The wheel bonus (`wheelScene`): a modal overlay with a prize wheel of seven sectors
// ringed by 35 bulbs. The start button sends a trail of five lit bulbs round the ring
// for two seconds, slowing down; the sector under the leading bulb is won, shown for
// three seconds and reported through the opening's onComplete (0 when the player
// leaves with the back key).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "game/bonus/bonus_sheet.h"
#include "game/core/game_configs.h"
#include "platform/scene.h"

namespace dn7::game {

class Game;

// The trail's motion without display, advanced frame by frame with the seconds since
// the previous frame. The random source gives whole numbers in [a, b].
class WheelSpin {
 public:
  using Random = std::function<std::int64_t(std::int64_t, std::int64_t)>;
  static constexpr int kSlots = 35;
  static constexpr int kPositions = 36;  // 0 to 35: position 35 is drawn on the slots of 0
  static constexpr int kSectors = 7;
  // waiting for the start -> spinning (two seconds) -> ended (the result, three
  // seconds) -> finished.
  enum class Phase { waiting, spinning, ended, finished };
  enum class Event { none, stepped, stopped, blink, finished };

  explicit WheelSpin(Random random) : random_(std::move(random)) {}

  // Starts the spin from a position drawn from 1 to 34.
  void start();
  // Adds a frame's time: the trail steps (every 0.05 s, by the slowing speed), the
  // spin stops on the sector under the leading bulb once two seconds have passed, the
  // leading bulb blinks every 0.5 s of the result, which ends after three seconds.
  Event advance(double seconds);

  Phase phase() const { return phase_; }
  int position() const { return position_; }
  // The slot of the leading bulb, and the sector (1 to 7) it lies in.
  int leadingSlot() const { return (position_ + 4) % kSlots; }
  static int sectorOf(int slot) { return slot / 5 + 1; }
  int index() const { return index_; }
  double total() const { return total_; }
  double sinceStep() const { return sinceStep_; }
  void resetTimers() { total_ = sinceStep_ = 0; }

 private:
  Random random_;
  Phase phase_ = Phase::waiting;
  int position_ = 0;
  int index_ = 1;
  double total_ = 0, sinceStep_ = 0;
};

class WheelScene : public platform::Scene {
 public:
  // `random` stands in for the game's random source (tests script the draws with it).
  WheelScene(Game& game, std::shared_ptr<BonusSheet> sheet, WheelSpin::Random random = {});

  void create(const platform::SceneEvent& event) override;
  void show(const platform::SceneEvent& event) override;
  void hide(const platform::SceneEvent& event) override;

  const WheelSpin& spin() const { return spin_; }
  bool isClosed() const { return closed_; }
  // The content point of slot v (taken modulo 35) on the bulb ring.
  void slotPoint(int v, double radiusOffset, double& x, double& y) const;

 private:
  void startSpin(bool withSound);
  void spinLoop();
  void drawBalls();
  void close(double prize);
  void report(double prize);

  Game& game_;
  std::shared_ptr<BonusSheet> sheet_;
  const WheelSceneConfig& config_;
  WheelSpin spin_;
  std::function<void(double)> onComplete_;
  bool autoPlayer_ = false;
  bool closed_ = false, reported_ = false, closing_ = false;
  double previousFrame_ = 0;   // runtime ms
  double blinkTimer_ = 0;      // s since the leading bulb last blinked
  platform::ListenerId frameListener_ = 0, keyListener_ = 0;
  std::shared_ptr<platform::Image> button_;
  std::shared_ptr<platform::Text> label_;
  std::vector<std::shared_ptr<platform::Image>> lit_;  // bulb1 to bulb5
  std::shared_ptr<platform::Image> arrow_;
};

// Registers `wheelScene` (opened with WheelSceneParams) with the game's scene manager.
void registerWheelScene(Game& game);

}  // namespace dn7::game

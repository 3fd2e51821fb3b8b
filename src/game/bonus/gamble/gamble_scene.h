// The gamble game (`gambleScene`): double or nothing on the machine's last win with
// one face-down dealer's card. One pick of red or black per opening, or the take-win
// button (or the back key) before it to keep the stake; the result goes back through
// the opening's onComplete(creditsWon, didUserBackOut), exactly once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "game/bonus/bonus_sheet.h"
#include "game/bonus/gamble/buttons_manager.h"
#include "game/bonus/gamble/gamble_layout.h"
#include "game/bonus/gamble/gamble_manager.h"
#include "game/bonus/gamble/texts_manager.h"
#include "platform/scene.h"

namespace dn7::game {

class Game;

class GambleScene : public platform::Scene {
 public:
  using Random = std::function<std::int64_t(std::int64_t, std::int64_t)>;
  // `random` stands in for the game's random source (tests script the draws with it).
  GambleScene(Game& game, std::shared_ptr<BonusSheet> sheet, Random random = {});
  ~GambleScene() override;

  void create(const platform::SceneEvent& event) override;
  void show(const platform::SceneEvent& event) override;
  void hide(const platform::SceneEvent& event) override;

  const gamble::GambleManager& manager() const { return manager_; }
  const gamble::GambleLayout& layout() const { return layout_; }
  const gamble::TextsManager& texts() const { return texts_; }
  bool isBackKeyEnabled() const { return backKeyEnabled_; }

 private:
  void report(double creditsWon, bool didUserBackOut);
  void close();

  Game& game_;
  std::shared_ptr<BonusSheet> sheet_;
  gamble::ButtonsManager buttons_;
  gamble::TextsManager texts_;
  gamble::GambleLayout layout_;
  gamble::GambleManager manager_;
  Random random_;
  std::function<void(double, bool)> onComplete_;
  double stake_ = 0;
  bool autoPlayer_ = false;
  bool backKeyEnabled_ = true;
  bool reported_ = false, closing_ = false;
  platform::ListenerId keyListener_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Registers `gambleScene` (opened with GambleSceneParams) with the game's scene manager.
void registerGambleScene(Game& game);

}  // namespace dn7::game

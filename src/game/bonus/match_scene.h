// The match game (`matchScene`): a modal overlay of 20 face-down boxes. Each opened box
// shows a prize drawn at that moment; three of a kind, or two once the game's one wild
// has shown, end the game and win every prize so completed. The winners line up beside
// one line per prize, the credits count up, and on closing the credits, free spins and
// the wild's multiplier go to the machine on machineListener ("closeMatch").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/bonus/bonus_sheet.h"
#include "game/core/game_configs.h"
#include "platform/scene.h"

namespace dn7::platform {
class Button;
}

namespace dn7::game {

class Game;

// A prize as a box shows it: credits, free spins, or the wild (amount: its multiplier).
struct MatchDraw {
  enum class Kind { credits, freeSpins, wild };
  Kind kind = Kind::credits;
  std::int64_t amount = 0;
  bool isTopPrize = false;  // drawn as the last entry of the prize list
  // The value the boxes are counted by: "1000", "3fs", "WILD2x".
  std::string value() const;
};

// The rules of one showing without display: the draws and the end check. A prize is
// decided only when its box opens; there is no prepared board.
class MatchBoard {
 public:
  using Random = std::function<std::int64_t(std::int64_t, std::int64_t)>;
  MatchBoard(std::vector<MatchPrize> prizes, Random random);

  // Draws the prize of one box and counts it. While no wild has shown, an armed
  // forced wild gives "WILD2x"; otherwise one draw in ten becomes a wild (1x for
  // 1-50, 2x for 51-80, 3x for 81-100 of a second draw). At most one wild a game.
  MatchDraw draw(bool forcedWild);
  // The prizes completed so far (three of them, or two once the wild has shown), in
  // the order their first box was opened. Never a wild.
  std::vector<MatchPrize> completed() const;
  bool wildUsed() const { return wildUsed_; }
  int count(const std::string& value) const;

 private:
  std::vector<MatchPrize> prizes_;
  Random random_;
  bool wildUsed_ = false;
  std::map<std::string, int> counts_;
  std::vector<std::string> firstSeen_;  // values in the order of their first box
};

class MatchScene : public platform::Scene {
 public:
  // `random` stands in for the game's random source (tests script the draws with it).
  MatchScene(Game& game, std::shared_ptr<BonusSheet> sheet, MatchBoard::Random random = {});
  ~MatchScene() override;

  void create(const platform::SceneEvent& event) override;
  void show(const platform::SceneEvent& event) override;
  void hide(const platform::SceneEvent& event) override;
  void destroy(const platform::SceneEvent& event) override;

  // One opened box, in order of opening.
  struct Tile {
    int box = 0;  // 1 to 20
    MatchDraw prize;
    bool isWinner = false;
    std::shared_ptr<platform::Group> group;
  };
  // What a test or the debug tools may read of the showing.
  const std::vector<Tile>& tiles() const { return tiles_; }
  const std::vector<MatchPrize>& wonList() const { return wonList_; }
  std::int64_t creditsWon() const { return creditsWon_; }
  std::int64_t freeSpinsWon() const { return freeSpinsWon_; }
  std::int64_t multiplier() const { return multiplier_; }
  bool isInputLocked() const { return inputLocked_; }
  bool isGameOver() const { return gameOver_; }
  bool isDoubleCredits() const { return doubleCredits_; }
  bool isForcedWildArmed() const { return forcedWildArmed_; }
  // The credits total as the count-up shows it.
  std::int64_t countUpValue() const { return countUpValue_; }
  // The credits the machine will add: creditsWon x multiplier, doubled under double
  // credits.
  std::int64_t finalCredits() const;

  // A released touch on box `box` (1 to 20): what a player's finger or the automatic
  // player does.
  void squareTouched(int box);

 private:
  void buildBoard();
  void buildTile(Tile& tile, double x, double y);
  std::shared_ptr<platform::Group> tileFace(const MatchDraw& prize, platform::Group* parent);
  void endCheck();
  void endGame(const std::vector<MatchPrize>& completed);
  void gatherWinnings();
  void drawTotals();
  void pulse(const std::shared_ptr<platform::DisplayObject>& object, double eachMs);
  void startCountUp();
  void countUpTick(int ordinal);
  void showCollectLater();
  void speedUp();
  void close();
  void finish();
  double rowY(std::size_t wonIndex) const;  // wonIndex from 1

  platform::TimerHandle after(double ms, std::function<void()> fn, int iterations = 1);
  void cancelTimers();
  void log(const std::string& line) const;

  Game& game_;
  std::shared_ptr<BonusSheet> sheet_;
  const MatchSceneConfig& config_;
  MatchBoard board_;
  std::string tag_;  // every tween of the showing carries it

  std::shared_ptr<platform::Rect> background_;
  std::shared_ptr<platform::Image> boardImage_, top_;
  std::shared_ptr<platform::Image> covers_[20];
  bool opened_[20] = {};
  std::vector<Tile> tiles_;
  std::shared_ptr<platform::Button> collect_;
  std::shared_ptr<platform::Group> forceWild_;
  std::vector<std::shared_ptr<platform::Text>> lines_;
  std::shared_ptr<platform::Group> totals_;
  std::shared_ptr<platform::Text> spinsTotal_, creditsTotal_;

  std::vector<MatchPrize> wonList_;
  std::int64_t creditsWon_ = 0, freeSpinsWon_ = 0, multiplier_ = 1;
  bool forcedWildArmed_ = false;
  bool inputLocked_ = false;
  bool gameOver_ = false;
  bool resultsCollected_ = false;
  bool speedUpUsed_ = false;
  bool speedUpOn_ = false;  // a released touch on the board speeds the results up
  bool countUpDone_ = false;
  bool doubleCredits_ = false;
  bool autoPlayer_ = false;
  bool closing_ = false, finished_ = false;

  double countUpTicks_ = 0, countUpIncrement_ = 0;
  std::int64_t countUpValue_ = 0;
  platform::TimerHandle countUpTimer_;
  std::vector<platform::TimerHandle> timers_;      // pending steps of the showing
  std::vector<platform::TimerHandle> autoTouches_;  // the automatic player's boxes
  platform::ListenerId keyListener_ = 0;
};

// Registers `matchScene` (opened without parameters) with the game's scene manager.
void registerMatchScene(Game& game);

}  // namespace dn7::game

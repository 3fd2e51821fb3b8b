/*
 * Plays the match bonus: twenty covered boxes, opened one at a time until a prize value has turned
 * up often enough. MatchBoard makes the random draws and counts the values; MatchScene shows them.
 * Each touch goes through squareTouched(), then endCheck() after the reveal, and on a match
 * endGame(), gatherWinnings() and the count-up follow on timers, which a tap on the board can
 * shorten. inputLocked_, gameOver_ and speedUpOn_ decide which touches count at each point.
 * close(), or hide() when the scene is closed from elsewhere, ends in finish(), which sends the
 * winnings to the machine.
 */
#include "game/bonus/match_scene.h"

#include <algorithm>
#include <cmath>

#include "game/core/channels.h"
#include "game/core/game.h"
#include "game/core/overlays.h"
#include "platform/font_aliases.h"
#include "platform/runtime.h"
#include "platform/widgets/button.h"

namespace dn7::game {

namespace {

// The boxes fill a grid of 5 columns by 4 rows, numbered down each column; opened_ and covers_ are
// indexed by box - 1.
constexpr int kBoxes = 20;
constexpr int kRows = 4;
constexpr const char* kBackgroundSound = "matchBackground";
constexpr const char* kBoxTouchSound = "matchBoxTouch";
constexpr const char* kWinSound = "matchWin";
// Serves both as the length of the reveal and as the wait before endCheck(), so input stays locked
// while a tile is turning.
constexpr double kRevealMs = 500;
constexpr double kResultsDelayMs = 1500;
constexpr double kCollectDelayMs = 250;
// Widest a tile's text may be in the tile's own units: the face of `prizeBg` is 76 of
// its 90 units, and a caption must not run over the rim.
constexpr double kTileTextWidth = 80;

platform::Color rgb(const Rgb& c, double a = 1) {
  return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(a)};
}
const platform::Color kWhite{1, 1, 1, 1};
const platform::Color kBlack{0, 0, 0, 1};
const platform::Color kYellow{1, 1, 0, 1};
const platform::Color kRed{1, 0.15f, 0.15f, 1};

}  // namespace

// --- MatchDraw, MatchBoard -------------------------------------------------------------

std::string MatchDraw::value() const {
  // This string is the key for counting and matching, so it has to equal MatchPrize::label() for
  // the same prize. Examples are "500", "10fs" and "WILD2x"; the WILD prefix is what completed()
  // uses to leave wilds out.
  switch (kind) {
    case Kind::wild: return "WILD" + std::to_string(amount) + "x";
    case Kind::freeSpins: return std::to_string(amount) + "fs";
    case Kind::credits: break;
  }
  return std::to_string(amount);
}

MatchBoard::MatchBoard(std::vector<MatchPrize> prizes, Random random)
    : prizes_(std::move(prizes)), random_(std::move(random)) {}

// Picks a prize first and then lets a wild replace it, so a prize number is drawn from random_
// even when a wild comes out. At most one wild appears on a board: after it wildUsed_ stops both
// the forced and the random one. The result is counted before it is returned, which means one call
// per opened box.
MatchDraw MatchBoard::draw(bool forcedWild) {
  MatchDraw d;
  // An empty list would ask for a number from 1 to 0; the default draw stands instead.
  if (!prizes_.empty()) {
    const auto pick = static_cast<std::size_t>(random_(1, static_cast<std::int64_t>(prizes_.size())));
    const MatchPrize& p = prizes_[pick - 1];
    d.kind = p.kind == MatchPrize::Kind::freeSpins ? MatchDraw::Kind::freeSpins : MatchDraw::Kind::credits;
    d.amount = p.amount;
    // The last prize in the list is the top one, whatever its amount.
    d.isTopPrize = pick == prizes_.size();
  }
  if (!wildUsed_) {
    std::optional<std::int64_t> wild;
    if (forcedWild) {
      wild = 2;
    } else if (random_(1, 10) == 1) {
      // Reached on 1 roll in 10 while no wild is out. The second roll splits them: 1 to 50 gives
      // 1x, 51 to 80 gives 2x and 81 to 100 gives 3x, so a 3x has a chance of 2 in 100 per draw.
      const std::int64_t kind = random_(1, 100);
      wild = kind <= 50 ? 1 : kind <= 80 ? 2 : 3;
    }
    if (wild) {
      d = MatchDraw{MatchDraw::Kind::wild, *wild, false};
      wildUsed_ = true;
    }
  }
  const std::string v = d.value();
  // The post-increment compares the old count, so a value joins firstSeen_ once, in the order of
  // appearance.
  if (counts_[v]++ == 0) firstSeen_.push_back(v);
  return d;
}

// A wild stands in for one tile of every value at once, so with it two equal tiles are enough.
// That can finish several prizes together: with two 100s and two 500s open, a wild completes both,
// in the order they were first seen.
std::vector<MatchPrize> MatchBoard::completed() const {
  std::vector<MatchPrize> out;
  const int needed = wildUsed_ ? 2 : 3;
  for (const std::string& v : firstSeen_) {
    if (v.starts_with("WILD") || count(v) < needed) continue;
    for (const MatchPrize& p : prizes_) {
      if (p.label() == v) {
        out.push_back(p);
        break;
      }
    }
  }
  return out;
}

int MatchBoard::count(const std::string& value) const {
  auto it = counts_.find(value);
  return it == counts_.end() ? 0 : it->second;
}

// --- MatchScene ------------------------------------------------------------------------

MatchScene::MatchScene(Game& game, std::shared_ptr<BonusSheet> sheet, MatchBoard::Random random)
    : game_(game),
      sheet_(std::move(sheet)),
      config_(game.gameConfigs.matchScene),
      board_(config_.prizes,
             random ? std::move(random) : [&game](std::int64_t a, std::int64_t b) { return game.random(a, b); }),
      tag_(scenes::matchScene) {}

MatchScene::~MatchScene() = default;

void MatchScene::log(const std::string& line) const { game_.print(line); }

platform::TimerHandle MatchScene::after(double ms, std::function<void()> fn, int iterations) {
  std::erase_if(timers_, [this](platform::TimerHandle h) { return !runtime().timers().isPending(h); });
  platform::TimerHandle h = performWithDelay(ms, [fn = std::move(fn)](const platform::TimerEvent&) { fn(); }, iterations);
  timers_.push_back(h);
  return h;
}

// The count-up timer is kept outside timers_, so it is cancelled separately, and its handle is
// cleared for the next startCountUp().
void MatchScene::cancelTimers() {
  for (platform::TimerHandle h : timers_) runtime().timers().cancel(h);
  timers_.clear();
  runtime().timers().cancel(countUpTimer_);
  countUpTimer_ = {};
}

// 500 credits with a 3x wild and double credits give 500 * 3 * 2 = 3000. This is the figure the
// count-up runs to; finish() sends the multiplier separately.
std::int64_t MatchScene::finalCredits() const { return creditsWon_ * multiplier_ * (doubleCredits_ ? 2 : 1); }

// endGame() passes the index plus one, so the first row lies one prizeYBuffer from the base. With
// four or more prizes the rows start from prizeBoxMaxWinY instead.
double MatchScene::rowY(std::size_t wonIndex) const {
  const EndMatchLocations& l = config_.endMatchLocations;
  const double base = wonList_.size() > 3 ? l.prizeBoxMaxWinY : l.prizeBoxY;
  return base + static_cast<double>(wonIndex) * l.prizeYBuffer;
}

void MatchScene::create(const platform::SceneEvent&) {
  // Read once, so the heading, the totals and the report agree even if the double time runs out
  // during the game.
  doubleCredits_ = game_.stateManager.get(gameKeys::doubleTime) != 0;
  autoPlayer_ = session::isOn(game_.runtime.scenes(), session::fakePlayerActive);
  buildBoard();
  keyListener_ = addKeyListener([this](const platform::KeyEvent& key) {
    if (key.keyName != "back") return false;
    if (key.phase == platform::KeyPhase::up) close();
    return true;
  });
}

void MatchScene::buildBoard() {
  platform::Runtime& rt = runtime();
  platform::Display& d = rt.display();
  platform::Group* v = view().get();
  const auto logLine = [this](const std::string& line) { log(line); };

  background_ = d.newRect(v, kCentreX, kCentreY, kContentWidth, kContentHeight);
  background_->name = "matchBackdrop";
  background_->fill = platform::Paint::solid({0, 0, 0, 1});
  background_->alpha = 0.8;
  background_->onTouch = [](const platform::TouchEvent&) { return true; };

  // Without the board picture both edges stay at backgroundY, and the parts placed from them still
  // get a position.
  double boardTop = config_.backgroundY, boardBottom = config_.backgroundY;
  boardImage_ = sheet_->image(rt, v, "board", logLine);
  if (boardImage_) {
    boardImage_->x = kCentreX;
    boardImage_->y = config_.backgroundY;
    boardImage_->xScale = boardImage_->yScale = config_.backgroundScale;
    boardTop = config_.backgroundY - boardImage_->height() * config_.backgroundScale / 2;
    boardBottom = config_.backgroundY + boardImage_->height() * config_.backgroundScale / 2;
    boardImage_->onTouch = [this](const platform::TouchEvent& e) {
      if (e.phase == platform::TouchPhase::ended && speedUpOn_ && !speedUpUsed_) speedUp();
      return true;
    };
  }
  top_ = sheet_->image(rt, v, "top", logLine);
  if (top_) {
    top_->xScale = top_->yScale = config_.backgroundScale;
    top_->x = kCentreX;
    top_->y = boardTop + top_->height() * config_.backgroundScale / 2;
  }

  const MatchHeadText& head = config_.headText;
  const std::string spins = std::to_string(game_.gameConfigs.machineManager.matchSpinNumber);
  auto heading = d.newText(v, {.text = spins + " SPIN BONUS MINIGAME",
                               .font = std::string(platform::kSystemFontBold),
                               .fontSize = head.size,
                               .align = platform::TextAlign::center,
                               .x = kCentreX,
                               .y = head.y});
  heading->name = "matchHeading";
  heading->fill = platform::Paint::solid(rgb(head.color));
  auto sub = d.newText(v, {.text = "Earn a free minigame every " + spins + " spins!",
                           .font = std::string(platform::kSystemFont),
                           .fontSize = head.subTextSize,
                           .align = platform::TextAlign::center,
                           .x = kCentreX,
                           .y = head.y + (head.size + head.subTextSize) * 0.6});
  sub->name = "matchSubHeading";
  if (doubleCredits_) {
    auto dc = d.newText(v, {.text = "Double Credits Active",
                            .font = std::string(platform::kSystemFontBold),
                            .fontSize = head.size * 0.7,
                            .align = platform::TextAlign::center,
                            .x = kCentreX,
                            .y = boardBottom + 50});
    dc->name = "doubleCreditsText";
    dc->fill = platform::Paint::solid(rgb(head.color));
  }

  for (int box = 1; box <= kBoxes; ++box) {
    auto cover = sheet_->image(rt, v, "cover", logLine);
    if (!cover) break;
    // Box 6, for example, is in column 5 / 4 + 1 = 2 and row 5 % 4 + 1 = 2. squareTouched()
    // repeats this formula and the two must agree.
    const int column = (box - 1) / kRows + 1;
    const int row = (box - 1) % kRows + 1;
    cover->name = "cover" + std::to_string(box);
    cover->x = config_.boxX + (column - 1) * config_.boxSpacing;
    cover->y = config_.boxY + (row - 1) * config_.boxSpacing;
    cover->xScale = cover->yScale = config_.scale;
    cover->onTouch = [this, box](const platform::TouchEvent& e) {
      // Once the game is over the board below takes the touch (the speed-up).
      if (gameOver_ || opened_[box - 1]) return false;
      if (e.phase == platform::TouchPhase::ended) squareTouched(box);
      return true;
    };
    covers_[box - 1] = cover;
  }

  if (game_.isDebug) {
    forceWild_ = d.newGroup(v);
    forceWild_->name = "forceWildButton";
    forceWild_->x = 100;
    forceWild_->y = config_.forceWildY;
    auto face = d.newRoundedRect(forceWild_.get(), 0, 0, 150, 36, 10);
    face->fill = platform::Paint::vertical({0.3f, 0.85f, 0.35f, 1}, {0.08f, 0.5f, 0.15f, 1});
    face->stroke = platform::Paint::solid({1, 1, 1, 1});
    face->strokeWidth = 2;
    d.newText(forceWild_.get(), {.text = "FORCE WILD",
                                 .font = std::string(platform::kSystemFontBold),
                                 .fontSize = 18,
                                 .align = platform::TextAlign::center});
    face->onTouch = [this](const platform::TouchEvent& e) {
      if (e.phase == platform::TouchPhase::ended) {
        forcedWildArmed_ = true;
        forceWild_->isVisible = false;
      }
      return true;
    };
    forceWild_->isVisible = false;  // shown after each opened box
  }
}

void MatchScene::show(const platform::SceneEvent& event) {
  if (event.phase != platform::ScenePhase::did) return;
  game_.audioClass.playSound(kBackgroundSound, {.loops = -1, .onComplete = {}});
  channels::send(game_.runtime.dispatcher(), channels::machine::PauseTimer{});
  if (!autoPlayer_) return;
  for (int box = 1; box <= kBoxes; ++box) {
    // One touch a second leaves time for the 500 ms reveal, whose lock would otherwise swallow the
    // next touch. The handles are kept apart from timers_ so endGame() can drop the touches left
    // over.
    autoTouches_.push_back(performWithDelay(box * 1000.0, [this, box](const platform::TimerEvent&) { squareTouched(box); }));
  }
}

// Handles the touches of the player and of autoTouches_ alike. The lock taken here is released by
// endCheck() if nothing matched, and stays on after a match, so no further box can be drawn.
void MatchScene::squareTouched(int box) {
  if (box < 1 || box > kBoxes || opened_[box - 1] || gameOver_) return;
  if (inputLocked_) return;  // another tile is being revealed: the touch is lost
  inputLocked_ = true;
  game_.audioClass.stopSound(kBoxTouchSound);
  game_.audioClass.playSound(kBoxTouchSound);
  opened_[box - 1] = true;

  const bool forced = forcedWildArmed_ && !board_.wildUsed();
  Tile tile;
  tile.box = box;
  tile.prize = board_.draw(forced);
  if (forced) forcedWildArmed_ = false;
  // A 1x wild only lowers the number of matches needed; 2x and 3x also multiply the winnings.
  if (tile.prize.kind == MatchDraw::Kind::wild && tile.prize.amount > 1) multiplier_ = tile.prize.amount;

  const int column = (box - 1) / kRows + 1;
  const int row = (box - 1) % kRows + 1;
  double x = config_.boxX + (column - 1) * config_.boxSpacing;
  double y = config_.boxY + (row - 1) * config_.boxSpacing;
  if (auto& cover = covers_[box - 1]) {
    x = cover->x;
    y = cover->y;
    cover->removeSelf();
    cover.reset();
  }
  tiles_.push_back(std::move(tile));
  buildTile(tiles_.back(), x, y);
  if (forceWild_) {
    forceWild_->isVisible = true;
    forceWild_->toFront();
  }
  after(kRevealMs, [this] { endCheck(); });
}

std::shared_ptr<platform::Group> MatchScene::tileFace(const MatchDraw& prize, platform::Group* parent) {
  platform::Runtime& rt = runtime();
  platform::Display& d = rt.display();
  auto group = d.newGroup(parent);
  sheet_->image(rt, group.get(), "prizeBg", [this](const std::string& l) { log(l); });

  const double size = config_.flippedTextSize;
  std::string main, caption;
  double mainSize = size, mainY = -10, captionSize = 0;
  platform::Color color = kWhite;
  switch (prize.kind) {
    case MatchDraw::Kind::wild:
      color = kYellow;
      if (prize.amount <= 1) {
        main = "WILD";
        mainY = 0;
        mainSize = size * 0.95;
      } else {
        main = std::to_string(prize.amount) + "x";
        caption = "WILD";
        captionSize = size * 0.7;
      }
      break;
    case MatchDraw::Kind::freeSpins:
      color = kYellow;
      main = std::to_string(prize.amount);
      caption = "FREE SPINS";
      captionSize = size * 0.5;
      break;
    case MatchDraw::Kind::credits:
      main = prize.amount >= 10000 ? std::to_string(prize.amount / 1000) + "K" : std::to_string(prize.amount);
      caption = "CREDITS";
      captionSize = size * 0.6;
      break;
  }
  // Comes after the switch so that red replaces white or yellow; a wild keeps its own colour.
  if (prize.isTopPrize && prize.kind != MatchDraw::Kind::wild) color = kRed;
  const std::string font = game_.fonts[1];
  const auto fit = [](const std::shared_ptr<platform::Text>& t, double maxWidth) {
    if (t->width() > maxWidth) t->xScale = t->yScale = maxWidth / t->width();
  };
  // The shadow is created first and so lies behind the text. Its size and its width limit are both
  // 1.1 times the text's, which keeps the proportion when both are shrunk.
  auto shadow = d.newText(group.get(), {.text = main, .font = font, .fontSize = mainSize * 1.1,
                                        .align = platform::TextAlign::center, .y = mainY});
  shadow->fill = platform::Paint::solid(kBlack);
  fit(shadow, kTileTextWidth * 1.1);
  auto text = d.newText(group.get(), {.text = main, .font = font, .fontSize = mainSize,
                                      .align = platform::TextAlign::center, .y = mainY});
  text->name = "tileText";
  text->fill = platform::Paint::solid(color);
  fit(text, kTileTextWidth);
  if (!caption.empty()) {
    auto c = d.newText(group.get(), {.text = caption, .font = font, .fontSize = captionSize,
                                     .align = platform::TextAlign::center, .y = config_.textBuffer});
    c->name = "tileCaption";
    fit(c, kTileTextWidth);
  }
  return group;
}

void MatchScene::buildTile(Tile& tile, double x, double y) {
  tile.group = tileFace(tile.prize, view().get());
  tile.group->name = "tile" + std::to_string(tile.box);
  tile.group->x = x;
  tile.group->y = y;
  // Starts as a speck; the transition grows it to full size over two turns, in the same 500 ms
  // that endCheck() waits.
  tile.group->xScale = tile.group->yScale = 0.001;
  runtime().transitions().to(tile.group, {.time = kRevealMs,
                                          .easing = platform::Easing::outBack,
                                          .xScale = config_.scale,
                                          .yScale = config_.scale,
                                          .rotation = 720,
                                          .tag = tag_});
}

void MatchScene::endCheck() {
  const std::vector<MatchPrize> completed = board_.completed();
  if (completed.empty()) {
    inputLocked_ = false;
    return;
  }
  endGame(completed);
}

// Runs once per game, since gameOver_ and the lock keep squareTouched() from starting another
// check. It books the prizes, sorts the winning tiles into rows, fades the rest and leaves
// gatherWinnings() to a timer. The booking has to come first, because rowY() and the loops below
// depend on the size of wonList_.
void MatchScene::endGame(const std::vector<MatchPrize>& completed) {
  platform::Runtime& rt = runtime();
  platform::Transitions& tw = rt.transitions();
  gameOver_ = true;
  inputLocked_ = true;
  if (top_) top_->removeSelf();
  speedUpOn_ = true;

  if (!resultsCollected_) {
    resultsCollected_ = true;
    for (const MatchPrize& p : completed) {
      wonList_.push_back(p);
      if (p.kind == MatchPrize::Kind::freeSpins) freeSpinsWon_ += p.amount;
      else creditsWon_ += p.amount;
    }
  }
  for (platform::TimerHandle h : autoTouches_) rt.timers().cancel(h);
  autoTouches_.clear();

  // The last reveal may still be on its final frame: settle every tile first.
  for (Tile& t : tiles_) {
    tw.cancel(t.group.get());
    t.group->xScale = t.group->yScale = config_.scale;
    t.group->rotation = 720;
  }

  // The tile swells on the spot for 1200 ms and then travels for 800 ms; the delay on the second
  // transition keeps the two from both driving the scale.
  const auto moveToRow = [&](const std::shared_ptr<platform::Group>& g, double x, double y) {
    tw.to(g, {.time = 1200, .xScale = 1.1, .yScale = 1.1, .tag = tag_});
    tw.to(g, {.time = 800, .delay = 1200, .easing = platform::Easing::outQuad, .x = x, .y = y,
              .xScale = config_.scale, .yScale = config_.scale, .tag = tag_});
  };
  const EndMatchLocations& l = config_.endMatchLocations;
  for (std::size_t i = 0; i < wonList_.size(); ++i) {
    const std::string value = wonList_[i].label();
    int k = 0;
    for (Tile& t : tiles_) {
      if (t.prize.value() != value) continue;
      t.isWinner = true;
      moveToRow(t.group, l.prizeBoxX + k * l.prizeBoxXBuffer, rowY(i + 1));
      ++k;
    }
  }
  for (Tile& t : tiles_) {
    if (t.prize.kind != MatchDraw::Kind::wild) continue;
    t.isWinner = true;
    // The position is read before the group is removed. Every won row gets its own copy of the
    // wild, and isWinner keeps the fade-out loop below off the removed group.
    const double x = t.group->x, y = t.group->y;
    t.group->removeSelf();
    for (std::size_t i = 0; i < wonList_.size(); ++i) {
      auto copy = tileFace(t.prize, view().get());
      copy->name = "wildCopy" + std::to_string(i + 1);
      copy->x = x;
      copy->y = y;
      copy->xScale = copy->yScale = config_.scale;
      copy->rotation = 720;
      moveToRow(copy, l.wildPrizeBoxX, rowY(i + 1));
    }
  }
  for (auto& cover : covers_) {
    if (!cover) continue;
    tw.to(cover, {.time = 1500, .xScale = 0.1, .yScale = 0.1, .rotation = cover->rotation + 720, .alpha = 0, .tag = tag_});
  }
  for (Tile& t : tiles_) {
    if (t.isWinner) continue;
    tw.to(t.group, {.time = 1500, .xScale = 0.1, .yScale = 0.1, .rotation = t.group->rotation + 1440, .alpha = 0,
                    .tag = tag_});
  }
  if (forceWild_) forceWild_->isVisible = false;

  game_.audioClass.stopSound(kBackgroundSound);
  game_.audioClass.playSound(kWinSound);
  after(kResultsDelayMs, [this] { gatherWinnings(); });

  platform::ButtonOptions options;
  options.id = "collectButton";
  options.sheet = sheet_->sheet(rt, [this](const std::string& line) { log(line); });
  if (auto frame = sheet_->frameIndex(rt, "collect", {})) options.defaultFrame = *frame;
  options.x = kCentreX;
  options.y = boardImage_ ? boardImage_->y + boardImage_->height() * config_.backgroundScale / 2 : config_.backgroundY;
  options.onEvent = [this](const platform::ButtonEvent& e) {
    if (e.phase == platform::TouchPhase::ended && e.isInside && collect_ && collect_->isVisible) {
      collect_->isVisible = false;
      close();
    }
    return true;
  };
  // Without a usable frame there is no button and collect_ stays null, so each use tests it; the
  // back key still closes the game.
  if (options.defaultFrame > 0) collect_ = platform::Button::create(rt, view().get(), std::move(options));
  if (collect_) {
    collect_->xScale = collect_->yScale = config_.collectScale;
    collect_->isVisible = false;
  }
}

// May run twice: from the timer set in endGame() and again from speedUp(). The win lines are built
// on the first run only, the totals are redrawn each time, and then the kinds of prizes won decide
// whether the spins pulse, the credits count up, or both.
void MatchScene::gatherWinnings() {
  platform::Display& d = runtime().display();
  const EndMatchLocations& l = config_.endMatchLocations;
  const std::string font = game_.fonts[1];
  if (lines_.empty()) {
    const double firstY = wonList_.size() >= 4 ? l.maxWinTextY : l.winTextY;
    for (std::size_t k = 0; k < wonList_.size(); ++k) {
      const MatchPrize& p = wonList_[k];
      const bool spins = p.kind == MatchPrize::Kind::freeSpins;
      // Each line shows the amount times the wild's multiplier; double credits enter only in the
      // total. With 500, 2x and double credits the line says 1000 and the total reaches 2000.
      const std::string text = std::to_string(p.amount * multiplier_) + (spins ? " Free spins" : " Credits");
      auto line = d.newText(view().get(), {.text = text, .font = font,
                                           .fontSize = spins ? l.winTextSize + 1 : l.winTextSize,
                                           .width = 300, .align = platform::TextAlign::left,
                                           .x = l.winTextX, .y = firstY + k * l.multiWinTextyBuffer});
      line->anchorX = 0;
      line->name = "winLine" + std::to_string(k + 1);
      lines_.push_back(line);
    }
  }
  drawTotals();

  bool spins = false, credits = false;
  for (const MatchPrize& p : wonList_) (p.kind == MatchPrize::Kind::freeSpins ? spins : credits) = true;
  const bool several = wonList_.size() > 1;
  if (!several && spins) {
    pulse(spinsTotal_, 750);
    after(3 * 750, [this] {
      if (collect_) collect_->isVisible = true;
      if (autoPlayer_) close();
    });
  } else if (!several && credits) {
    startCountUp();
  } else if (spins && credits) {
    pulse(spinsTotal_, 1250);
    startCountUp();
  } else if (spins) {
    pulse(spinsTotal_, 1500);
    after(3 * 1500, [this] {
      // After a speed-up the button is shown by speedUp() itself.
      if (speedUpUsed_) return;
      if (collect_) collect_->isVisible = true;
      if (autoPlayer_) close();
    });
  } else if (credits) {
    startCountUp();
  }
}

void MatchScene::drawTotals() {
  platform::Display& d = runtime().display();
  const EndMatchLocations& l = config_.endMatchLocations;
  const std::string font = game_.fonts[1];
  // Old texts go with their group, and the pointers to them are cleared, so a total that is not
  // drawn again stays null; pulse() and countUpTick() check for that.
  if (totals_) totals_->removeSelf();
  totals_ = d.newGroup(view().get());
  totals_->name = "matchTotals";
  spinsTotal_.reset();
  creditsTotal_.reset();
  const auto text = [&](const std::string& s, double size, double x, double y, platform::Color color) {
    auto t = d.newText(totals_.get(), {.text = s, .font = font, .fontSize = size, .width = 300,
                                       .align = platform::TextAlign::center, .x = x, .y = y});
    t->fill = platform::Paint::solid(color);
    return t;
  };
  const platform::Color label = rgb(config_.headText.color);
  if (freeSpinsWon_ > 0) {
    text("FREE SPINS:", l.totalTextSize, l.tsTextX, l.totalTextY, label)->name = "spinsLabel";
    spinsTotal_ = text(std::to_string(freeSpinsWon_ * multiplier_), l.totalWonTextSize, l.tsTextX,
                       l.totalTextY + l.totalTextBuffer, kWhite);
    spinsTotal_->name = "spinsTotal";
  }
  if (creditsWon_ > 0) {
    text("TOTAL CREDITS:", l.totalTextSize, l.tcTextX, l.totalTextY, label)->name = "creditsLabel";
    creditsTotal_ = text(std::to_string(countUpValue_), l.totalWonTextSize, l.tcTextX,
                         l.totalTextY + l.totalTextBuffer, kWhite);
    creditsTotal_->name = "creditsTotal";
  }
}

void MatchScene::pulse(const std::shared_ptr<platform::DisplayObject>& object, double eachMs) {
  if (!object) return;
  platform::Transitions& tw = runtime().transitions();
  // Each beat takes eachMs, half growing and half shrinking, and the delays line them up: for 750
  // the beats start at 0, 750 and 1500 ms and the last ends at 2250.
  for (int k = 0; k < 3; ++k) {
    tw.to(object, {.time = eachMs / 2, .delay = k * eachMs, .easing = platform::Easing::outQuad, .xScale = 1.3,
                   .yScale = 1.3, .tag = tag_});
    tw.to(object, {.time = eachMs / 2, .delay = k * eachMs + eachMs / 2, .easing = platform::Easing::inQuad,
                   .xScale = 1, .yScale = 1, .tag = tag_});
  }
}

void MatchScene::startCountUp() {
  const std::int64_t target = finalCredits();
  double duration = 2500, tick = 70;
  if (speedUpUsed_) {
    duration = 500;
    tick = 50;
  } else if (target > 9999) {
    duration = 3500;
    tick = 50;
  }
  countUpTicks_ = duration / tick;  // not rounded: 35.71 for 2500 / 70
  // Covers only the distance left. A speed-up at 400 of 1000 makes 500 / 50 = 10 ticks of 60
  // credits.
  countUpIncrement_ = static_cast<double>(target - countUpValue_) / countUpTicks_;
  runtime().timers().cancel(countUpTimer_);
  countUpTimer_ = performWithDelay(tick, [this](const platform::TimerEvent& e) { countUpTick(e.count); }, 0);
}

void MatchScene::countUpTick(int ordinal) {
  const std::int64_t target = finalCredits();
  // For a target of 1000 over 2500 / 70 ticks the step is 28: tick 35 shows 980, and tick 36 would
  // pass 1000, so the target itself is set. The comparison of ordinals can match only when
  // duration / tick is whole, as with 3500 / 50 = 70.
  if (static_cast<double>(countUpValue_) + countUpIncrement_ >= static_cast<double>(target) ||
      static_cast<double>(ordinal) == countUpTicks_) {
    countUpValue_ = target;
    runtime().timers().cancel(countUpTimer_);
    countUpTimer_ = {};
    countUpDone_ = true;
    speedUpOn_ = false;
    if (!speedUpUsed_) {
      after(kCollectDelayMs, [this] {
        if (collect_) collect_->isVisible = true;
        if (autoPlayer_) close();
      });
    }
  } else {
    countUpValue_ = std::llround(static_cast<double>(countUpValue_) + countUpIncrement_);
  }
  if (creditsTotal_) creditsTotal_->setText(std::to_string(countUpValue_));
}

// Works before or during the results. Cancelling first also drops a gatherWinnings() still waiting
// from endGame(), which is then run at once; a second run would otherwise follow. speedUpUsed_
// must be set before that call, since startCountUp() takes its shorter times from it.
void MatchScene::speedUp() {
  speedUpUsed_ = true;
  cancelTimers();
  gatherWinnings();
  after(kCollectDelayMs, [this] {
    if (collect_) collect_->isVisible = true;
  });
}

void MatchScene::close() {
  if (closing_) return;
  // Set before the overlay is hidden, so that hide() leaves the report to the finish() below.
  closing_ = true;
  platform::SceneManager& scenes = game_.runtime.scenes();
  if (scenes.overlay() == this) scenes.hideOverlay();
  finish();
}

void MatchScene::hide(const platform::SceneEvent& event) {
  if (event.phase != platform::ScenePhase::will) return;
  platform::Runtime& rt = runtime();
  cancelTimers();
  for (platform::TimerHandle h : autoTouches_) rt.timers().cancel(h);
  autoTouches_.clear();
  // Every transition of this scene carries tag_, so one call ends them all.
  rt.transitions().cancel(tag_);
  game_.audioClass.stopSound(kBackgroundSound);
  game_.audioClass.stopSound(kWinSound);
  rt.removeListener(keyListener_);
  // The handler would otherwise still be able to start a speed-up with new timers.
  if (boardImage_) boardImage_->onTouch = nullptr;
  // Closed by someone else (another overlay, the automatic player's start): the report
  // goes out all the same.
  if (!closing_) finish();
}

void MatchScene::finish() {
  if (finished_) return;
  finished_ = true;
  channels::machine::MatchWinnings winnings;
  // The credits contain the doubling but not the wild's multiplier, which travels in its own
  // field: 500 credits with 3x and double credits go out as 1000 and 3. Closed before a match,
  // endGame() has added nothing to either sum.
  winnings.credits = static_cast<double>(creditsWon_ * (doubleCredits_ ? 2 : 1));
  winnings.spins = static_cast<double>(freeSpinsWon_);
  winnings.multiplier = static_cast<double>(multiplier_);
  platform::EventDispatcher& dispatcher = game_.runtime.dispatcher();
  channels::send(dispatcher, channels::machine::ResumeTimer{});
  channels::send(dispatcher, channels::machine::CloseMatch{winnings});
}

void MatchScene::destroy(const platform::SceneEvent&) {}

// The sheet is made once and shared by all openings, while each opening gets its own scene and
// board.
void registerMatchScene(Game& game) {
  auto sheet = std::make_shared<BonusSheet>("images/match/match");
  game.runtime.scenes().registerScene(std::string(scenes::matchScene), [&game, sheet] {
    return std::make_unique<MatchScene>(game, sheet);
  });
}

}  // namespace dn7::game

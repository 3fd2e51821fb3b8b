/*
 * Builds the free-gift popup and picks its prize. create() lays out both cards, the gifts, icons
 * and texts with the later stage hidden; the first touch runs choose(), which draws through
 * choosePrize() and swaps what is visible. Closing goes through close(), which asks the scene
 * manager to hide the overlay, and the prize leaves only in hide() once the overlay is gone.
 * prize_ carries it between the two, and chosen_, closing_ and completed_ let each stage happen
 * once.
 */
#include "game/bonus/gift_popup.h"

#include <filesystem>
#include <memory>

#include "game/core/channels.h"
#include "game/machine/image_sheets.h"
#include "platform/font_aliases.h"

namespace dn7::game {

namespace {

using platform::KeyEvent;
using platform::KeyPhase;
using platform::SceneEvent;
using platform::ScenePhase;
using platform::TouchEvent;
using platform::TouchPhase;

constexpr int kGifts = 4;
constexpr double kFakePlayerCloseMs = 500;
constexpr double kSmallestTitleSize = 12;
const platform::Paint kBlack = platform::Paint::solid({0, 0, 0, 1});

// The scene manager drives create(), show() and hide(). The machine's timer is paused and the key
// listener added in show(), and hide() undoes both, so the two must stay a pair.
class GiftPopup : public platform::Scene {
 public:
  explicit GiftPopup(Game& game) : game_(game) {}

  void create(const SceneEvent& event) override {
    // Without parameters onComplete_ stays empty, and hide() then skips the call.
    if (const auto* params = scenes::overlayParams<scenes::GiftPopupParams>(event)) onComplete_ = params->onComplete;
    fakePlayer_ = session::isOn(game_.runtime.scenes(), session::fakePlayerActive);
    const GiftSceneConfig& c = game_.gameConfigs.giftScene;
    platform::Runtime& rt = game_.runtime;
    const double w = rt.config().contentWidth, h = rt.config().contentHeight;

    definition_ = ImageSheetDefinition::load(
        rt.services().resources, kGiftPopupSheetDefinition,
        [this](std::string_view line) { game_.print("giftPopup: " + std::string(line)); });
    sheet_ = rt.display().newImageSheet(kGiftPopupSheet, definition_.getSheet());

    auto shade = rt.display().newRect(view().get(), w / 2, h / 2, w, h);
    shade->name = "giftShade";
    shade->fill = platform::Paint::solid({0, 0, 0, 0.6f});
    shade->onTouch = [](const TouchEvent&) { return true; };

    dialog_ = picture("giftbg", 390, 260);
    opened_ = picture("giftselectedbg", 390, 260);
    // Both cards get the same place and size settings, so choose() can swap them in place.
    for (const auto& d : {dialog_, opened_}) {
      d->x = w / 2;
      d->y = c.dialogBgY;
      d->xScale = d->yScale = c.scale;
      if (c.dialogBgWidth) d->setWidth(*c.dialogBgWidth);
      if (c.dialogBgHeight) d->setHeight(*c.dialogBgHeight);
    }
    opened_->isVisible = false;
    opened_->onTouch = [this](const TouchEvent& e) {
      // Only a new contact closes: later phases of the touch that opened the gift may also land
      // here and must not shut the dialog at once.
      if (e.phase == TouchPhase::began && chosen_) close();
      return true;
    };

    // boxX and boxY mark the row's upper left corner, while x and y are centres. With boxX 100, a
    // width of 60 and a spacing of 10 the centres are 130, 200, 270 and 340.
    for (int i = 1; i <= kGifts; ++i) {
      auto gift = picture("gift" + std::to_string(i), 60, 60);
      const double gw = gift->width(), gh = gift->height();
      gift->x = c.boxX + gw / 2 + (i - 1) * (gw + c.boxSpacing);
      gift->y = c.boxY + gh / 2;
      gift->xScale = gift->yScale = c.scale;
      gift->name = "prize" + std::to_string(i);
      // Any phase: the first contact already chooses; which gift does not matter.
      gift->onTouch = [this](const TouchEvent&) {
        if (!chosen_) choose();
        return true;
      };
      gifts_.push_back(gift);
    }

    coins_ = picture("coins", 80, 80);
    doubleMoney_ = picture("doublemoney", 80, 80);
    for (const auto& icon : {coins_, doubleMoney_}) {
      icon->x = c.giftX;
      icon->y = c.giftY;
      icon->xScale = icon->yScale = c.scale;
      icon->isVisible = false;
    }

    title_ = game_.utility.newText(view().get(), {.text = "", .font = std::string(platform::kSystemFontBold),
                                                  .fontSize = c.titleSize, .x = c.textX, .y = c.titleY});
    // Both texts start at textX; the title stands on titleY and the body hangs from bodyY, so
    // extra body lines grow downwards.
    title_->anchorX = 0;
    title_->anchorY = 1;
    title_->name = "giftTitle";
    body_ = game_.utility.newText(view().get(), {.text = "", .font = std::string(platform::kSystemFont),
                                                 .fontSize = c.bodySize, .width = c.bodyWidth, .x = c.textX,
                                                 .y = c.bodyY});
    body_->anchorX = 0;
    body_->anchorY = 0;
    body_->name = "giftBody";
    for (const auto& t : {title_, body_}) {
      t->fill = kBlack;
      t->isVisible = false;
    }
  }

  void show(const SceneEvent& event) override {
    if (event.phase != ScenePhase::did) return;
    channels::send(game_.runtime.dispatcher(), channels::machine::PauseTimer{});
    keyListener_ = addKeyListener([this](const KeyEvent& e) { return onKey(e); });
    if (fakePlayer_) choose();
  }

  void hide(const SceneEvent& event) override {
    if (event.phase != ScenePhase::did || completed_) return;
    // Set before anything is sent, so a second hide event, even one caused by the callback, cannot
    // pay the prize twice.
    completed_ = true;
    channels::send(game_.runtime.dispatcher(), channels::machine::ResumeTimer{});
    game_.runtime.removeListener(keyListener_);
    if (onComplete_) onComplete_(prize_);
  }

 private:
  // A frame of the sheet by name; a plain stand-in of the picture's size when the
  // sheet or the frame is missing, so the popup still works (and its gift is not lost).
  std::shared_ptr<platform::DisplayObject> picture(const std::string& frame, double width, double height) {
    platform::Display& d = game_.runtime.display();
    if (auto index = definition_.getFrameIndex(frame)) {
      if (auto image = d.newSheetImage(view().get(), sheet_, *index)) {
        image->name = frame;
        return image;
      }
    }
    game_.print("giftPopup: no picture \"" + frame + "\"");
    auto stand = d.newRoundedRect(view().get(), 0, 0, width, height, 10);
    stand->fill = platform::Paint::solid({1, 0.96f, 0.88f, 1});
    stand->stroke = platform::Paint::solid({0.96f, 0.78f, 0.27f, 1});
    stand->strokeWidth = 3;
    stand->name = frame;
    return stand;
  }

  void choose() {
    // Set first, because the gifts' touch handler tests it to keep the draw to one.
    chosen_ = true;
    for (const auto& g : gifts_) g->isVisible = false;
    dialog_->isVisible = false;
    opened_->isVisible = true;
    const GiftPrizeDraw draw = choosePrize(game_, game_.stateManager.get(gameKeys::bet));
    prize_ = draw.prize;
    (draw.doubleCredits ? doubleMoney_ : coins_)->isVisible = true;
    title_->setText(draw.title);
    // Needs the new text in place, since it measures the title's width.
    fitTitle();
    body_->setText(draw.body);
    title_->isVisible = body_->isVisible = true;
    if (fakePlayer_) performWithDelay(kFakePlayerCloseMs, [this](const platform::TimerEvent&) { close(); });
  }

  // The title is one line from textX; a long one (a high-bet amount) is set smaller
  // until it ends within the body's width instead of running off the card.
  void fitTitle() {
    const GiftSceneConfig& c = game_.gameConfigs.giftScene;
    // Each pass measures again after setFont(). From a size of 14 it tries at most 13 and 12, so a
    // very long title may still be wider than the body.
    for (double size = c.titleSize; title_->width() > c.bodyWidth && size > kSmallestTitleSize;) {
      size -= 1;
      title_->setFont(title_->font(), size);
    }
  }

  void close() {
    if (closing_) return;
    // A touch, the back key and the automatic player's timer can all ask to close; the first one
    // wins.
    closing_ = true;
    game_.runtime.scenes().hideOverlay();
  }

  // Closes at any moment, also before a gift was chosen (nothing is won then).
  bool onKey(const KeyEvent& e) {
    if (e.keyName != "back") return false;
    if (e.phase == KeyPhase::up) close();
    return true;
  }

  Game& game_;
  std::function<void(const scenes::GiftPrize&)> onComplete_;
  bool fakePlayer_ = false;
  bool chosen_ = false;
  bool closing_ = false;
  bool completed_ = false;
  scenes::GiftPrize prize_;
  ImageSheetDefinition definition_;
  std::shared_ptr<const platform::ImageSheet> sheet_;
  std::shared_ptr<platform::DisplayObject> dialog_, opened_, coins_, doubleMoney_;
  std::vector<std::shared_ptr<platform::DisplayObject>> gifts_;
  std::shared_ptr<platform::Text> title_, body_;
  platform::ListenerId keyListener_ = 0;
};

}  // namespace

// The odds come to 1 in 9 for 120 s, 2 in 9 for 60 s and 2 in 3 for credits. A bet of 10 gives
// 2000 to 3000 credits, a bet of 11 gives 20000 to 30000.
GiftPrizeDraw choosePrize(Game& game, std::int64_t bet) {
  GiftPrizeDraw d;
  if (game.random(1, 3) == 1) {
    const double seconds = game.random(1, 3) == 1 ? 120 : 60;
    d.doubleCredits = true;
    // The prize holds seconds; only the text is in minutes, so 120 reads as 2.
    d.prize = {"doubleTime", seconds};
    d.title = "Double Credits!";
    d.body = "Your credits will be doubled for the " + numberText(seconds / 60) + " minutes.";
    return d;
  }
  const double credits = static_cast<double>(game.random(40, 60)) * (bet > 10 ? 500 : 50);
  d.prize = {"credits", credits};
  d.title = "You received " + numberText(credits) + " credits.";
  d.body = "The credits will be deposited directly into your account.";
  return d;
}

// Each opening makes a new popup, so the flags and prize_ start afresh.
void registerGiftPopup(Game& game) {
  game.runtime.scenes().registerScene(std::string(scenes::giftPopup),
                                      [&game] { return std::make_unique<GiftPopup>(game); });
}

}  // namespace dn7::game

/*
 * Builds the consent overlay from a dimming rectangle, a background picture, a prompt, a link, two
 * buttons and a scrolling text box, then waits for an answer. create lays the parts out from
 * gameConfigs.tosScene, and show sends the first analytics event once the screen is up. Declining
 * changes the prompt and leaves the overlay open; agreeing writes the consent, hides the overlay
 * and sends the follow-up messages. The members disagreeCount_, disagreeRecorded_ and agreed_ make
 * repeated taps act once and let a late yes be counted as a change of mind too.
 */
#include "game/menus/terms_screen.h"

#include <memory>
#include <optional>

#include "game/core/channels.h"
#include "game/core/overlays.h"
#include "platform/widgets/button.h"
#include "platform/widgets/scroll_view.h"

namespace dn7::game {
namespace {

using platform::SceneEvent;
using platform::ScenePhase;
using platform::TouchEvent;
using platform::TouchPhase;

constexpr const char* kPrompt = "Please read and agree to our terms of service below.";
constexpr const char* kMustAgree = "You must agree to the terms of service in order to play the game";
constexpr double kDimAlpha = 0.6;
constexpr double kTextWidthFraction = 0.9;  // of the background's width
constexpr double kLinkSize = 25;
// Added on each side of the link, so the touch area is 20 wider and 20 higher than the text
// itself.
constexpr double kLinkTouchMargin = 10;
constexpr double kCloseInset = 10;          // the disagree button, in from the corner's edges
constexpr double kInitAdsDelay = 150;       // ms after agreeing
// The terms themselves, read from the game's resources, in a scrolling box under the
// dialog.
constexpr const char* kTermsFile = "text/terms_of_service.txt";
constexpr double kTermsGap = 12, kTermsInset = 10, kTermsTextSize = 15, kTermsBottomMargin = 10;

// Handlers of the scene's own widgets capture this. Work that runs after the overlay has been
// hidden captures the game instead, because the scene may be gone by then.
class TermsScreen : public platform::Scene {
 public:
  explicit TermsScreen(Game& game) : game_(game) {}

  void create(const SceneEvent&) override {
    platform::Runtime& rt = runtime();
    platform::Display& d = rt.display();
    const auto& cfg = game_.gameConfigs.tosScene;
    const double W = rt.config().contentWidth, H = rt.config().contentHeight, cx = W / 2;

    // The rectangle covers the whole content area and its handler claims every touch, so a tap
    // beside the dialog does not reach the machine underneath.
    auto dim = d.newRect(view().get(), cx, H / 2, W, H);
    dim->name = "tosDim";
    dim->fill = platform::Paint::solid({0.2f, 0.2f, 0.2f, 1});
    dim->alpha = kDimAlpha;
    dim->onTouch = [](const TouchEvent&) { return true; };

    auto bg = d.newImage(view().get(), "images/tos/tos.png");
    double bgW = 440, bgH = 400;
    if (bg) {
      bg->name = "tosBackground";
      bg->x = cx;
      bg->y = cfg.backgroundY;
      bg->xScale = bg->yScale = cfg.scale;
      bgW = bg->width() * cfg.scale;
      bgH = bg->height() * cfg.scale;
    }

    text_ = game_.utility.newText(view().get(), {.text = kPrompt,
                                                 .font = game_.fonts[3],
                                                 .fontSize = cfg.textSize,
                                                 .width = bgW * kTextWidthFraction,
                                                 .align = platform::TextAlign::center,
                                                 .x = cx,
                                                 .y = cfg.textY});
    text_->name = "tosText";
    text_->align = platform::TextAlign::center;

    buildLink(cx, cfg.tosGroupY);

    agree_ = platform::Button::create(rt, view().get(),
                                      {.id = "agree",
                                       .defaultFile = "images/tos/agree.png",
                                       .x = cx,
                                       .y = cfg.agreeY,
                                       .onEvent = [this](const platform::ButtonEvent& e) {
                                         if (e.phase == TouchPhase::ended && e.isInside) agree();
                                         return true;
                                       }});
    if (agree_) {
      agree_->name = "tosAgree";
      agree_->xScale = agree_->yScale = cfg.buttonScale;
    }

    disagree_ = platform::Button::create(rt, view().get(),
                                         {.id = "disagree",
                                          .defaultFile = "images/tos/close.png",
                                          .onEvent = [this](const platform::ButtonEvent& e) {
                                            if (e.phase == TouchPhase::ended && e.isInside) disagree();
                                            return true;
                                          }});
    if (disagree_) {
      disagree_->name = "tosDisagree";
      disagree_->xScale = disagree_->yScale = cfg.closeButtonScale;
      // Positions are centres, so half of the scaled width is added to the inset. The same half
      // serves both directions, which takes the button as square. With a scaled width of 60 and a
      // background 440 wide, the centre lands at cx + 220 - 10 - 30 = cx + 180.
      const double half = disagree_->width() * cfg.closeButtonScale / 2;
      disagree_->x = cx + bgW / 2 - kCloseInset - half;
      disagree_->y = cfg.backgroundY - bgH / 2 + kCloseInset + half;
    }
    buildTermsText(cx, bgW, cfg.backgroundY + bgH / 2 + kTermsGap);
  }

  void show(const SceneEvent& event) override {
    // Waiting for the did phase counts a view once the screen is really up. An event without a
    // button stands for the view itself.
    if (event.phase == ScenePhase::did) record(std::nullopt);
  }

 private:
  void buildLink(double x, double y) {
    platform::Display& d = runtime().display();
    auto link = game_.utility.newText(view().get(), {.text = "Terms of Service",
                                                     .font = game_.fonts[3],
                                                     .fontSize = kLinkSize,
                                                     .align = platform::TextAlign::center,
                                                     .x = x,
                                                     .y = y});
    link->name = "tosLink";
    link->align = platform::TextAlign::center;
    // Uses the measured size of the link text, so the text has to exist first; half its height
    // below the centre is its lower edge.
    auto underline = d.newRect(view().get(), x, y + link->height() / 2, link->width(), 1.5);
    underline->name = "tosLinkUnderline";
    auto area = d.newRect(view().get(), x, y, link->width() + 2 * kLinkTouchMargin,
                          link->height() + 2 * kLinkTouchMargin);
    area->name = "tosLinkArea";
    // Not drawn, but isHitTestable keeps it receiving touches, which gives the thin text a larger
    // target.
    area->isVisible = false;
    area->isHitTestable = true;
    area->onTouch = [this](const TouchEvent& e) {
      // Reacting to the ended phase opens the page once per tap; the other phases are claimed
      // without effect.
      if (e.phase == TouchPhase::ended) {
        if (platform::Browser* browser = game_.runtime.services().browser)
          browser->openUrl(game_.settings.privacyPageBaseUrl + "/privacy.html");
      }
      return true;
    };
  }

  void buildTermsText(double cx, double width, double top) {
    platform::Runtime& rt = runtime();
    platform::Resources* resources = rt.services().resources;
    const auto text = resources ? resources->read(kTermsFile) : std::nullopt;
    // Without the text the box is left out and a line is logged. The prompt and both buttons are
    // built before this call and work without it.
    if (!text) {
      game_.print(std::string("terms of service: cannot read ") + kTermsFile);
      return;
    }
    // The box takes what is left between top and the bottom margin. With a content height of 800
    // and a top of 500 it is 290 high and ends at 790.
    const double height = rt.config().contentHeight - top - kTermsBottomMargin;
    auto box = rt.display().newRoundedRect(view().get(), cx, top + height / 2, width, height, 12);
    box->name = "tosTermsBox";
    box->fill = platform::Paint::solid({0.12f, 0.05f, 0.2f, 0.95f});
    box->stroke = platform::Paint::solid({0.85f, 0.65f, 0.25f, 1});
    box->strokeWidth = 2;
    auto area = platform::ScrollView::create(rt, view().get(),
                                             {.left = cx - width / 2 + kTermsInset,
                                              .top = top + kTermsInset,
                                              .width = width - 2 * kTermsInset,
                                              .height = height - 2 * kTermsInset});
    area->name = "tosTerms";
    // Wrapped 12 narrower than the scroll area: with x at 4 that leaves 4 free on the left and 8
    // on the right.
    auto body = rt.display().newText(area.get(), {.text = *text,
                                                  .font = game_.fonts[3],
                                                  .fontSize = kTermsTextSize,
                                                  .width = width - 2 * kTermsInset - 12,
                                                  .align = platform::TextAlign::left});
    body->name = "tosTermsText";
    // With both anchors at 0, x and y name the upper left corner, so a text of any length begins
    // at the top of the area and grows downwards.
    body->anchorX = 0;
    body->anchorY = 0;
    body->x = 4;
    body->y = 4;
    body->fill = platform::Paint::solid({0.95f, 0.92f, 0.85f, 1});
    // The height is known once the text has been wrapped, so this comes last. The 8 are the 4
    // above the text and 4 below it.
    area->setScrollHeight(body->height() + 8);
  }

  void agree() {
    // A second tap before the overlay is gone would otherwise hide, send and count everything
    // again.
    if (agreed_) return;
    agreed_ = true;
    // Everything after the hide must not touch the scene: it is torn down after this
    // event, and the ad service starts from a timer of the runtime, not of the scene.
    Game& game = game_;
    // Copied while the scene is certain to exist; the member must not be read after hideOverlay.
    const bool disagreed = disagreeRecorded_;
    // The consent is written before the hide, so code that looks at the key once the overlay is
    // gone finds it set.
    game.stateManager.set(gameKeys::agreedTOS, std::int64_t{1});
    game.runtime.scenes().hideOverlay();
    channels::send(game.runtime.dispatcher(), channels::machine::ShowGiftPopup{});
    game.runtime.timers().performWithDelay(kInitAdsDelay, [&game](const platform::TimerEvent&) {
      channels::send(game.runtime.dispatcher(), channels::ad::Init{.adType = channels::AdType::nil});
    });
    recordEvent(game, "agree");
    // An extra event on top of "agree". A player who declines and then accepts produces four: the
    // plain view, "disagree", "agree" and "disagree_agree".
    if (disagreed) recordEvent(game, "disagree_agree");
  }

  void disagree() {
    // The first press makes the counter 1 and goes on; later presses raise it further and return,
    // so the prompt changes once and one "disagree" is counted.
    if (++disagreeCount_ != 1) return;
    text_->setText(kMustAgree);
    text_->fill = platform::Paint::vertical({1, 1, 0.4f, 1}, {0.9f, 0.65f, 0, 1});
    disagreeRecorded_ = true;
    record("disagree");
  }

  void record(std::optional<std::string> button) { recordEvent(game_, std::move(button)); }

  // Static, with the game passed in, because agree() calls it after hiding the overlay, when no
  // member may be used. Without a button the event is sent with no segmentation.
  static void recordEvent(Game& game, std::optional<std::string> button) {
    channels::countly::RecordEventParams params{.key = "TOS:Screen", .count = 1};
    if (button) params.segmentation = channels::Segmentation{{"buttonPressed", *button}};
    channels::send(game.runtime.dispatcher(), channels::countly::RecordEvent{std::move(params)});
  }

  Game& game_;
  std::shared_ptr<platform::Text> text_;
  std::shared_ptr<platform::Button> agree_, disagree_;
  int disagreeCount_ = 0;
  bool disagreeRecorded_ = false;
  bool agreed_ = false;
};

}  // namespace

// Registers a factory, not a scene. The factory holds the game by reference, so the game has to
// outlive the registration.
void registerTermsScreen(Game& game) {
  game.runtime.scenes().registerScene(std::string(scenes::firstTimeTerms),
                                      [&game] { return std::make_unique<TermsScreen>(game); });
}

}  // namespace dn7::game

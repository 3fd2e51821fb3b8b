// The gift popup, the ad reward popup and the house ads (banner, interstitial, rewarded
// video with its countdown) drawn in the real window over the machine picture. The
// captures are kept in the build folder for a look; their pixels and the texts' real
// extents are checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ads_fixture.h"
#include "game/core/settings.h"
#include "game/ads/ad_class.h"
#include "game/ads/ad_popup.h"
#include "game/bonus/gift_popup.h"
#include "platform/houseads/house_ads.h"
#include "platform/sdl/window_app.h"
#include "support/pixels.h"
#include "support/display.h"

namespace dn7::game {
namespace {

using pixels::Picture;
using platform::KeyPhase;
using platform::TouchPhase;

// Drives the window on a clock of its own that starts at zero, so the time the game sees depends
// on the calls made here and not on how fast the machine draws.
class Shots {
 public:
  explicit Shots(platform::sdl::WindowApp& window) : window_(window) {}
  void run(double ms) {
    // Steps of a sixtieth of a second, the last one cut to end exactly on time: from zero, run(40)
    // draws at about 16.7, 33.3 and 40 ms. Zero draws nothing.
    const double until = now_ + ms;
    while (now_ < until) {
      now_ = std::min(until, now_ + 1000.0 / 60);
      window_.frame(now_);
    }
  }
  void tap(double x, double y) {
    // Both phases carry the same id, and each tap takes a new one. They are only queued here; the
    // frames drawn afterwards handle them.
    window_.runtime().queueTouch(TouchPhase::began, x, y, ++touch_);
    window_.runtime().queueTouch(TouchPhase::ended, x, y, touch_);
    run(50);
  }
  void back() {
    window_.runtime().queueKey(KeyPhase::down, "back");
    window_.runtime().queueKey(KeyPhase::up, "back");
    run(50);
  }
  std::string capture(const std::string& name) {
    const std::filesystem::path out = DN7_SCREENSHOT_DIR;
    std::filesystem::create_directories(out);
    const std::string file = (out / name).string();
    // EXPECT and not ASSERT, since a function returning a value cannot use ASSERT; the path is
    // returned even if the capture failed.
    EXPECT_TRUE(window_.capture(file)) << file;
    return file;
  }

 private:
  platform::sdl::WindowApp& window_;
  double now_ = 0;
  std::uint64_t touch_ = 0;
};

TEST(AdsScreenshot, PopupsAndHouseAdsOverTheMachine) {
  DN7_SKIP_WITHOUT_DISPLAY();
  const std::filesystem::path assets = DN7_ASSETS_DIR;
  platform::houseads::HouseAdsConfig config;
  config.initDelayMs = 0;
  config.banner.loadDelayMs = config.interstitial.loadDelayMs = config.rewardedVideo.loadDelayMs = 100;
  config.banner.fillRate = config.interstitial.fillRate = config.rewardedVideo.fillRate = 1;
  // Any line the house ads pass to this callback fails the test.
  platform::houseads::HouseAds houseAds(config, [](const std::string& line) { ADD_FAILURE() << line; });
  platform::MemoryFiles files;
  platform::Services services;
  services.files = &files;
  services.ads = &houseAds;
  platform::sdl::WindowOptions options;
  options.resourceDir = assets.string();
  options.audio = false;
  // The text extents checked below depend on the fonts, so the aliases come from the game's own
  // settings.
  options.fontAliases = loadSettingsFiles((assets / "settings.json").string(), std::nullopt).settings.fontAliases;
  // The services hold plain pointers to files and houseAds, both declared earlier so that they
  // outlive the window.
  auto window = platform::sdl::WindowApp::open(options, services);
  ASSERT_TRUE(window) << "no window: run under a virtual X server";
  platform::Runtime& rt = window->runtime();
  houseAds.attach(rt);
  Shots shots(*window);

  Game game(rt, testing::adSettings(), {.seed = 3});
  game.stateManager.set(gameKeys::bet, std::int64_t{11});  // the longest credits title
  AdClass adClass(game);
  registerGiftPopup(game);
  registerAdPopup(game);
  // The machine stands where the machine scene does, under every overlay.
  auto machine = rt.display().newImage(rt.scenes().sceneLayer().get(), "images/background.png");
  ASSERT_TRUE(machine);
  // The centre of the 480 by 800 screen.
  machine->x = 240;
  machine->y = 400;
  shots.run(50);
  // The reference for the later comparisons, so it has to be taken before the first overlay
  // appears.
  const std::string bareFile = shots.capture("ads_machine.png");
  Picture bare(bareFile);
  ASSERT_TRUE(bare.loaded());

  // The gift popup: offered, then opened on each kind of prize.
  bool sawCredits = false, sawDouble = false;
  // The prize varies between openings, so the popup is opened until both kinds were seen, at most
  // 12 times. The fixed seed makes the sequence repeatable.
  for (int opening = 0; opening < 12 && !(sawCredits && sawDouble); ++opening) {
    std::optional<scenes::GiftPrize> prize;
    // The callback writes to a local of this pass by reference, so the popup has to be closed
    // before the pass ends, which back() does.
    ASSERT_TRUE(rt.scenes().showOverlay(std::string(scenes::giftPopup),
                                        {.params = scenes::GiftPopupParams{[&](const auto& p) { prize = p; }}}));
    shots.run(50);
    if (opening == 0) {
      Picture offer(shots.capture("gift_popup.png"));
      // The rectangle is 380 by 250, or 95,000 points, of which more than 40,000 must have
      // changed.
      EXPECT_GT(offer.differing(bare, 50, 250, 430, 500), 40000) << "the dialog covers the machine";
    }
    shots.tap(195, 390);
    // The cast gives null both when the object is missing and when it is not a text; the assertion
    // below covers both.
    const auto title = std::dynamic_pointer_cast<platform::Text>(rt.stage()->findByName("giftTitle"));
    const auto body = std::dynamic_pointer_cast<platform::Text>(rt.stage()->findByName("giftBody"));
    ASSERT_TRUE(title && body);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    const bool credits = title->text().rfind("You received", 0) == 0;
    // Each kind is captured and measured once; repeats still go through the prize check below.
    if ((credits && !sawCredits) || (!credits && !sawDouble)) {
      SCOPED_TRACE(title->text());
      Picture opened(shots.capture(credits ? "gift_popup_credits.png" : "gift_popup_double.png"));
      // Black texts on the cream card, inside it (63..417 x 325..459).
      for (const auto& t : {title, body}) {
        const platform::Bounds b = t->contentBounds();
        EXPECT_GE(b.xMin, 63);
        EXPECT_LE(b.xMax, 417) << t->text();
        EXPECT_GE(b.yMin, 325);
        EXPECT_LE(b.yMax, 459) << t->text();
        // Looks for dark pixels inside the text's own bounds, which shows that it was drawn and
        // not merely laid out.
        EXPECT_GT(opened.countNear({0, 0, 0}, int(b.xMin), int(b.yMin), int(b.xMax), int(b.yMax), 60), 40);
      }
    }
    (credits ? sawCredits : sawDouble) = true;
    shots.back();
    // The prize must have been delivered by the time the back key has closed the popup.
    EXPECT_TRUE(prize && prize->prize);
  }
  EXPECT_TRUE(sawCredits && sawDouble);

  // The ad reward popup.
  session::set(rt.scenes(), session::adAvailableForPopup, true);
  ASSERT_TRUE(rt.scenes().showOverlay(std::string(scenes::adPopup),
                                      {.params = scenes::AdPopupParams{[](const std::string&, auto) {}}}));
  shots.run(50);
  Picture popup(shots.capture("ad_popup.png"));
  EXPECT_GT(popup.differing(bare, 30, 90, 450, 610), 150000);
  shots.back();

  // The banner, shown by the wrapper two seconds after the service's "init".
  channels::send(rt.dispatcher(), channels::ad::Init{});
  shots.run(2000 + 500);
  ASSERT_TRUE(houseAds.isBannerShown());
  Picture banner(shots.capture("house_banner.png"));
  // The strip is 480 by 66, or 31,680 points. The zero required above it also shows that the
  // closed popups left nothing behind.
  EXPECT_GT(banner.differing(bare, 0, 734, 480, 800), 25000) << "a strip across the bottom";
  EXPECT_EQ(banner.differing(bare, 0, 0, 480, 720), 0) << "and nothing else";

  // An interstitial, still counting down to its close button.
  channels::send(rt.dispatcher(), channels::ad::Show{.adType = channels::AdType::inter});
  shots.run(1000);
  ASSERT_TRUE(houseAds.isShowingFullScreen());
  Picture inter(shots.capture("house_interstitial.png"));
  EXPECT_GT(inter.differing(bare, 0, 0, 480, 800), 300000) << "the whole screen";
  EXPECT_GT(inter.countNear({255, 255, 255}, 420, 18, 460, 50, 60), 15) << "the seconds left";
  // A full waiting time on top of the second already spent, so the button is certainly there. It
  // is tapped where the seconds were counted.
  shots.run(config.interstitialCloseAfterMs);
  shots.tap(446, 34);
  ASSERT_FALSE(houseAds.isShowingFullScreen());

  // A rewarded video five seconds in.
  shots.run(200);
  // Empty until the callback runs, so a callback that never came is not taken for an unfinished
  // video.
  std::optional<bool> finished;
  channels::send(rt.dispatcher(), channels::ad::Show{.adType = channels::AdType::video,
                                                     .onComplete = [&](bool f) { finished = f; }});
  shots.run(5000);
  ASSERT_TRUE(houseAds.isShowingFullScreen());
  Picture video(shots.capture("house_video.png"));
  EXPECT_GT(video.countNear({255, 255, 255}, 60, 22, 200, 46, 60), 40) << "\"Reward in 10 s\"";
  // Five of fifteen seconds fill a third of the 480-wide bar, up to x 160. The left 150 must
  // therefore be coloured and almost nothing beyond 200.
  EXPECT_GT(video.countNear({247, 199, 69}, 0, 794, 150, 800, 60), 300) << "a third of the progress bar";
  EXPECT_LT(video.countNear({247, 199, 69}, 200, 794, 480, 800, 60), 50);
  shots.tap(446, 34);  // cut short
  shots.run(600);
  EXPECT_EQ(finished, std::optional<bool>(false));
  // Done while the runtime still exists: the window was declared later, so it is destroyed before
  // houseAds.
  houseAds.detach();
}

}  // namespace
}  // namespace dn7::game

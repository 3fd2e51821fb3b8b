/*
 * Runs a small slot machine by wiring the game's managers together on the runtime's stage.
 * startReelsPreview makes one shared ReelsPreview, build() fills the stage, and a frame listener
 * then holds the object and moves the reels. A spin goes from onButton() or the automatic timer to
 * spin(), through the reels' callbacks to payout(), and ends in endSpin(). The `spinning` flag
 * stays set over that whole path, the count-up included, and keeps a second spin or a bet change
 * out.
 */
#include "game/preview/reels_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "game/core/game_configs.h"
#include "game/machine/buttons_manager.h"
#include "game/machine/coin_explode.h"
#include "game/machine/idle_prompt.h"
#include "game/machine/image_sheets.h"
#include "game/machine/pay_table_display.h"
#include "game/machine/reels_manager.h"
#include "game/machine/text_areas_manager.h"
#include "game/services/audio_class.h"
#include "slot/machine_data.h"
#include "slot/random_source.h"
#include "slot/result_generator.h"
#include "slot/winnings_calculator.h"

namespace dn7::game {

namespace {

// The machine's sounds and their files under the resource folder.
struct SoundFile {
  const char* id;
  const char* file;
};
// The ids are the strings that play() and stop() take; ReelsManager reaches the same two methods
// through its sound callbacks, so an id changed here must change at its callers too.
constexpr SoundFile kSounds[] = {
    {"reelStop", "sounds/reelStopSound.ogg"},   {"reelSpinning", "sounds/reelSpinSound.ogg"},
    {"winCount", "sounds/winCount.ogg"},        {"spinStartSound", "sounds/spinStartSound.ogg"},
    {"betIncrease", "sounds/betIncrease.ogg"},  {"spinEndedSound", "sounds/spinEnded.ogg"},
    {"randomNudge1", "sounds/nudge1.ogg"},      {"randomNudge2", "sounds/nudge2.ogg"},
    {"wildDropSound", "sounds/wildDrop.ogg"},   {"jackpotSound", "sounds/jackpot.ogg"},
    {"awesomePayout", "sounds/awesomePayout.ogg"},
};

// A result generator with a few chosen results in front.
class PreviewResults {
 public:
  // machine_ is declared before generator_ so that it is built by the time the generator's
  // constructor receives it; members are initialized in declaration order.
  PreviewResults(slot::RandomSource& random, std::vector<slot::SpinResult> scripted)
      : generator_(machine_, random), scripted_(scripted.begin(), scripted.end()) {}
  // Scripted results are used up without asking the generator. With two of them, the third call is
  // the first one to reach getResults().
  slot::SpinResult next() {
    if (scripted_.empty()) return generator_.getResults();
    slot::SpinResult r = scripted_.front();
    scripted_.pop_front();
    return r;
  }

 private:
  slot::MachineData machine_;
  slot::ResultGenerator generator_;
  std::deque<slot::SpinResult> scripted_;
};

// Everything the preview made; owned by its frame listener, so it lives as long as the
// runtime.
struct ReelsPreview {
  // One seed feeds two separate sequences. The XOR with a nonzero constant makes the strip seed
  // differ from the result seed, and drawing strips does not shift the results, so a fixed seed
  // repeats both.
  ReelsPreview(platform::Runtime& rt, std::string dir, const ReelsPreviewOptions& options, std::uint64_t seed)
      : runtime(rt),
        resourceDir(std::move(dir)),
        configs(makeGameConfigs(Settings{})),
        resultRandom(seed),
        stripRandom(seed ^ 0x9e3779b97f4a7c15ULL),
        results(resultRandom, options.scriptedResults) {}

  platform::Runtime& runtime;
  std::string resourceDir;
  GameConfigs configs;
  slot::MachineData machine;
  slot::Xoshiro256Random resultRandom;
  slot::Xoshiro256Random stripRandom;
  PreviewResults results;
  // Its initializer reads `machine`, which must therefore stay declared above it.
  slot::WinningsCalculator winningsCalculator{machine.winningCalculatorSettings};
  // Members rather than locals of build(), because the frame lookups made by sheetPictures() point
  // into them.
  ImageSheetDefinition itemsDefinition, buttonsDefinition, bigWinsDefinition;
  std::shared_ptr<const platform::ImageSheet> bigWinsSheet;
  // Stays null when the runtime has no audio service; play() and stop() then do nothing.
  std::unique_ptr<AudioClass> audio;
  std::unique_ptr<ReelsManager> reels;
  std::unique_ptr<ButtonsManager> buttons;
  std::unique_ptr<TextAreasManager> texts;
  std::unique_ptr<CoinExplode> coins;
  std::unique_ptr<PayTableDisplay> payTable;
  std::unique_ptr<IdlePrompt> prompt;

  // Set by spin() and cleared only in endSpin(), so it also covers the payout count-up.
  bool spinning = false;
  // The bet is taken at the start of a spin, but a win is added only in endSpin(); during the
  // count-up the display runs ahead of this value.
  std::int64_t credits = 1000;
  // Ranges from 1 to 3, the same amounts that build() gives the pay table and payout() gives the
  // calculator.
  std::int64_t bet = 1;
  double lastFrame = 0;   // ms of the previous frame
  double spinStarted = 0; // ms of the last spin request

  void play(const std::string& id, int loops = 0, double volume = 1) {
    if (!audio) return;
    PlaySoundParams params;
    params.loops = loops;
    params.volume = volume;
    audio->playSound(id, params);
  }
  void stop(const std::string& id) {
    if (audio) audio->stopSound(id);
  }

  // The returned lookup keeps a pointer to `def`, not a copy. Pass only a definition that outlives
  // the pictures and is already loaded.
  ReelPictures sheetPictures(const ImageSheetDefinition& def, const std::string& png) {
    ReelPictures p;
    p.sheet = runtime.display().newImageSheet(png, def.getSheet());
    const ImageSheetDefinition* d = &def;
    p.frameIndex = [d](const std::string& name) { return d->getFrameIndex(name); };
    return p;
  }

  // The preview has no game console: its problems go to standard error.
  ImageSheetDefinition sheetDefinition(std::string_view path) {
    // A string_view need not end in a null character, so the length is passed along with the
    // pointer.
    const SheetLog log = [](std::string_view line) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
    return ImageSheetDefinition::load(runtime.services().resources, path, log);
  }

  // The order of insertion is the order of drawing: the background first, then the reels, the
  // cabinet over them, and the displays and buttons on top.
  void build(const ReelsPreviewOptions& options) {
    auto& display = runtime.display();
    const double W = runtime.config().contentWidth, H = runtime.config().contentHeight;
    auto stage = runtime.stage();

    if (platform::Audio* a = runtime.services().audio) {
      audio = std::make_unique<AudioClass>(*a, runtime.timers(), [] { return true; }, [](bool) {});
      for (const SoundFile& s : kSounds) audio->loadSound(s.id, s.file);
    }

    auto background = display.newRect(stage.get(), W / 2, H / 2, W, H);
    background->fill = platform::Paint::solid({1, 1, 1, 1});

    itemsDefinition = sheetDefinition("images/items/items.json");
    reels = std::make_unique<ReelsManager>(
        runtime, machine.reelDefinition, sheetPictures(itemsDefinition, "images/items/items.png"), stripRandom,
        [this] { return results.next(); },
        ReelsSounds{[this](const std::string& id) { play(id); }, [this](const std::string& id) { stop(id); }});
    stage->insert(reels->initialize());

    if (auto cabinet = display.newImage(stage.get(), std::string(machine.machineDefinition.machine.image))) {
      cabinet->x = W / 2;
      cabinet->y = H / 2;
    }

    PayTableContext pc;
    pc.runtime = &runtime;
    pc.payTable = machine.winningCalculatorSettings;
    pc.betAmounts = {1, 2, 3};
    payTable = std::make_unique<PayTableDisplay>(pc);
    stage->insert(payTable->initialize(bet));
    prompt = std::make_unique<IdlePrompt>(runtime);
    stage->insert(prompt->initialize());

    buttonsDefinition = sheetDefinition("images/buttons/buttons.json");
    const ReelPictures buttonPictures = sheetPictures(buttonsDefinition, "images/buttons/buttons.png");
    ButtonsManagerContext bc;
    bc.runtime = &runtime;
    bc.sheet = buttonPictures.sheet;
    bc.frameIndex = buttonPictures.frameIndex;
    // Without audio there is nothing to toggle, and the button is told false.
    bc.toggleSound = [this] { return audio ? audio->toggleSound() : false; };
    bc.config = ButtonsConfig{.disabledButtonsAlpha = configs.disabledButtonsAlpha,
                              .hasGambleGame = configs.hasGambleGame,
                              .gambleScale = configs.gambleScale};
    buttons = std::make_unique<ButtonsManager>(bc);
    stage->insert(buttons->initialize([this](const MachineButtonEvent& e) { return onButton(e); }));
    // onButton() handles only the spin, bet and max bet buttons.
    buttons->hideGambleButton();

    TextAreasContext tc;
    tc.runtime = &runtime;
    tc.startingCredits = configs.startingCredits;
    tc.storedBet = [this] { return static_cast<double>(bet); };
    texts = std::make_unique<TextAreasManager>(tc);
    stage->insert(texts->initialize(static_cast<double>(credits)));

    coins = std::make_unique<CoinExplode>(runtime);
    bigWinsDefinition = sheetDefinition("images/bigWin/bigWins.json");
    bigWinsSheet = display.newImageSheet("images/bigWin/bigWins.png", bigWinsDefinition.getSheet());

    // The timer may use `this` because the frame listener keeps the object alive. It calls the
    // same spin() as the button, so a request during a running spin is dropped.
    if (options.autoSpinAfterMs) {
      runtime.timers().performWithDelay(*options.autoSpinAfterMs, [this](const platform::TimerEvent&) { spin(); });
    }
  }

  // Acts only when a touch ends, so pressing or dragging changes nothing; every event is reported
  // as handled.
  bool onButton(const MachineButtonEvent& e) {
    if (e.phase != platform::TouchPhase::ended || !e.target) return true;
    const std::string& id = e.target->id();
    if (id == "spinButton") {
      spin();
    } else if (id == "betButton") {
      // payout() works out the win from the current `bet`, so it must not change between the
      // charge and the payout.
      if (spinning) return true;
      // Stopping first makes quick taps restart the sound instead of layering copies of it.
      stop("betIncrease");
      play("betIncrease");
      // Cycles 1, 2, 3 and back to 1.
      bet = bet >= 3 ? 1 : bet + 1;
      texts->setBetText(static_cast<double>(bet));
      payTable->setBet(bet);
    } else if (id == "maxBetButton") {
      if (spinning) return true;
      bet = 3;
      texts->setBetText(static_cast<double>(bet));
      payTable->setBet(bet);
      spin();
    }
    return true;
  }

  // With the last frame at 1000 ms, a spin requested at 1010 and this frame at 1016, the reels
  // advance by 0.006 s, not 0.016, so a spin does not begin with time from before its request.
  void frame(const platform::FrameEvent& e) {
    // Seconds since the previous frame, or since the spin was requested when later.
    const double from = std::max(lastFrame, spinStarted);
    lastFrame = e.time;
    // spinStarted comes from getTimer() and may be later than this frame's time; the difference is
    // then held at 0 so the reels never run backwards.
    reels->updateHandler(std::max(0.0, e.time - from) / 1000);
  }

  void spin() {
    if (spinning || !buttons->areButtonsEnabled()) return;
    credits -= bet;
    // Checked after the bet is taken: at bet 3, a balance of 32 drops to 29, which is not above
    // 30, and becomes the starting credits.
    if (credits <= 10 * bet) credits = configs.startingCredits;  // a low balance is refilled
    texts->setCreditsText(static_cast<double>(credits));
    texts->setWinningsText(0);
    coins->hide();
    play("spinStartSound");
    buttons->disableButtons();
    prompt->hide();
    spinning = true;
    // Set before the reels start, since frame() measures their first step from it.
    spinStarted = runtime.getTimer();
    SpinListenerParams p;
    // Loops until onPreStop stops it by id.
    p.onStart = [this] { play("reelSpinning", -1, 0.4); };
    p.onReelStop = [this] { play("reelStop"); };
    p.onPreStop = [this] { stop("reelSpinning"); };
    p.onComplete = [this](const slot::SpinResult& result) { payout(result); };
    reels->spinListener(p);
  }

  // The tier's picture over a darkened machine: it grows over the first half of the
  // payout, stays, then fades.
  void celebrate(const std::string& frameName, double T) {
    const double W = runtime.config().contentWidth, H = runtime.config().contentHeight;
    auto layer = runtime.display().newGroup();
    auto dim = runtime.display().newRect(layer.get(), W / 2, H / 2, W, H);
    dim->fill = platform::Paint::solid({0, 0, 0, 1});
    dim->alpha = 0.3;
    dim->onTouch = [](const platform::TouchEvent&) { return true; };  // the machine waits
    // A name the sheet does not have gives no picture; the dimmed layer is then shown alone and
    // removed after T.
    const std::optional<int> frame = bigWinsDefinition.getFrameIndex(frameName);
    auto picture = frame ? runtime.display().newSheetImage(layer.get(), bigWinsSheet, *frame) : nullptr;
    // payout() starts the coins before this layer exists, so their group has to be raised above it
    // again.
    if (coins->group()) coins->group()->toFront();
    if (!picture) {
      runtime.timers().performWithDelay(T, [layer](const platform::TimerEvent&) { layer->removeSelf(); });
      return;
    }
    picture->x = W / 2;
    picture->y = configs.bigWinImageY;
    picture->xScale = picture->yScale = 0.01;
    platform::TransitionDef grow{.time = T / 2, .xScale = 1.0, .yScale = 1.0};
    runtime.transitions().to(picture, grow);
    // The fade begins at about T: for T = 5000 the delay is 2500 + 2500, and the layer is gone at
    // 5300 ms.
    platform::TransitionDef fade{.time = 300, .delay = T / 2 + std::floor(T / 2), .alpha = 0.0};
    fade.onComplete = [layer] { layer->removeSelf(); };
    runtime.transitions().to(layer, fade);
  }

  void payout(const slot::SpinResult& result) {
    const std::int64_t betAmounts[] = {1, 2, 3};
    const std::int64_t won = winningsCalculator.getWinnings(result, bet, betAmounts).credits;
    // Without a win there is no count-up to wait for, so the spin ends at once.
    if (won <= 0) {
      endSpin(0);
      return;
    }
    double T = configs.payoutTimeFor(static_cast<double>(won));
    reels->blink(true, T);
    bool celebrated = true;
    // Exact amounts are tested first, because a >= test below would also take a jackpot that
    // reaches its threshold.
    if (won == configs.jackpotAmount || won == 2 * configs.jackpotAmount) {
      coins->rain(2, configs.animationTimes.jackpot, 70);
      play("jackpotSound");
      T = configs.animationTimes.jackpot;
      celebrate("jackpotwin", T);
    } else if (won >= configs.bigwinAmount) {
      coins->rain(2, configs.animationTimes.bigWin, 30);
      play("awesomePayout");
      T = configs.animationTimes.bigWin;
      celebrate("bigwin", T);
    } else if (won >= configs.awesomePayoutAmount) {
      coins->explode(1);
      play("awesomePayout");
      T = configs.animationTimes.awesomeWin;
      celebrate("awesome", T);
    } else {
      celebrated = false;
      play("winCount", -1);
    }
    if (celebrated) {
      // Gives the tier's own sound a second before the counting loop joins it. If the count-up is
      // already over and `spinning` is cleared, the loop is not started, as the stop meant for it
      // has passed.
      runtime.timers().performWithDelay(1000, [this](const platform::TimerEvent&) {
        if (spinning) play("winCount", -1);
      });
    }
    const double from = static_cast<double>(credits);
    texts->animateWinnings(T, 0, static_cast<double>(won));
    // The credits animation, not the winnings one, ends the spin. From 997 with a win of 50 it
    // counts to 1047, and endSpin() then brings `credits` to the same 1047.
    texts->animateCredits(T, from, from + static_cast<double>(won), [this, won] {
      stop("winCount");
      play("spinEndedSound");
      endSpin(won);
    });
  }

  // Both outcomes end here, and nothing else lets the next spin through; a path that skipped it
  // would leave the buttons disabled.
  void endSpin(std::int64_t won) {
    reels->blink(false);
    credits += won;
    spinning = false;
    buttons->enableButtons();
    prompt->show();
  }
};

}  // namespace

void startReelsPreview(platform::Runtime& runtime, const std::string& resourceDir) {
  startReelsPreview(runtime, resourceDir, ReelsPreviewOptions{});
}

void startReelsPreview(platform::Runtime& runtime, const std::string& resourceDir,
                       const ReelsPreviewOptions& options) {
  const std::uint64_t seed =
      options.seed ? options.seed : static_cast<std::uint64_t>(slot::seedFromClock(static_cast<std::int64_t>(runtime.wallClock())));
  // build() hands `this` to many callbacks, so the object is placed on the heap first, where its
  // address stays fixed.
  auto preview = std::make_shared<ReelsPreview>(runtime, resourceDir, options, seed);
  preview->build(options);
  // After this function returns, the listener's copy is what keeps the preview alive.
  runtime.addEnterFrameListener([preview](const platform::FrameEvent& e) { preview->frame(e); });
}

}  // namespace dn7::game

// The machine scene's screen, spin, payout, follow-ups, hand-offs, frame loop and
// development keys. The timed bonuses and the event handling are in machine_bonuses.cpp.
#include "game/scenes/machine_scene.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "game/core/analytics_listener.h"
#include "game/core/game.h"
#include "platform/runtime.h"

namespace dn7::game {

// Runs the slot machine's main screen from construction to teardown. create builds the display and
// then attaches the listeners, and show starts play after a short delay. spin takes the bet and
// gives the reels callbacks; the last of them prices the result and calls runPayout, which counts
// the win up and passes on to endSpin and then followUp. spinning_ is set before a payout starts
// and cleared in endSpin, so code that pays without a spin sets it first. The buttons stay
// disabled from spin until a follow-up enables them, and overlays report back through onComplete
// callbacks that resume this flow.
const char* toString(PayoutTier tier) {
  switch (tier) {
    case PayoutTier::jackpot: return "jackpot";
    case PayoutTier::bigWin: return "bigWin";
    case PayoutTier::doubleAwesome: return "doubleAwesome";
    case PayoutTier::awesome: return "awesome";
  }
  return "";
}

// Leaves the four origin flags false, which is how runPayout recognises a spin's own win. The
// multiplier is carried along, not applied: runPayout uses it for a wheel prize alone.
PayoutRequest PayoutRequest::fromWinnings(const slot::Winnings& winnings) {
  PayoutRequest r;
  r.credits = static_cast<double>(winnings.credits);
  r.multiplier = static_cast<double>(winnings.multiplier);
  r.wheel = winnings.wheel;
  return r;
}

namespace {

// The celebration of each tier: big-win sheet frame, sound, and duration.
struct TierLook {
  const char* frame;
  const char* sound;
};
// Three tiers share one sound and differ in their frame. The frame name is looked up in the
// big-win sheet by celebrate, the sound is played by runPayout.
TierLook lookOf(PayoutTier tier) {
  switch (tier) {
    case PayoutTier::jackpot: return {"jackpotwin", "jackpotSound"};
    case PayoutTier::bigWin: return {"bigwin", "awesomePayout"};
    case PayoutTier::doubleAwesome: return {"doubleawesome", "awesomePayout"};
    case PayoutTier::awesome: return {"awesome", "awesomePayout"};
  }
  return {"", ""};
}

// The frame lookup keeps a pointer to def, not a copy, so the definition must stay at the same
// address for as long as the pictures are used. The callers pass members of the scene for that
// reason.
ReelPictures sheetPictures(platform::Runtime& runtime, const ImageSheetDefinition& def, const std::string& png) {
  ReelPictures p;
  p.sheet = runtime.display().newImageSheet(png, def.getSheet());
  const ImageSheetDefinition* d = &def;
  p.frameIndex = [d](const std::string& name) { return d->getFrameIndex(name); };
  return p;
}

}  // namespace

// Binds the references and sets up the calculator, nothing more: the reels, buttons, texts and the
// rest stay null until create runs.
MachineScene::MachineScene(Game& game, SpinResults& results)
    : game_(game), results_(results), winningsCalculator_(results.machine().winningCalculatorSettings) {}

// The scene may be freed after the Game context has gone (the scene manager keeps a
// closed scene until a safe point): what touches the Game is undone in destroy.
MachineScene::~MachineScene() = default;

void MachineScene::destroy(const platform::SceneEvent&) {
  // Each registration is undone once: the flag and the listener id are cleared afterwards, so a
  // second call finds nothing to remove. An id of 0 means that no listener is registered.
  if (listening_) channels::unlisten<channels::MachineListener>(game_.runtime.dispatcher());
  listening_ = false;
  if (systemListener_) game_.runtime.removeListener(systemListener_);
  systemListener_ = 0;
  countdown_.reset();
  retired_.reset();
  if (badge_ && badge_->group) badge_->group->removeSelf();
  badge_.reset();
  // The presentation goes now, with its pending timers: none of them may call into a
  // scene whose Game is about to go.
  reels_.reset();
  coins_.reset();
  payTable_.reset();
  prompt_.reset();
  buttons_.reset();
  texts_.reset();
}

platform::TimerHandle MachineScene::later(double ms, std::function<void()> fn) {
  return performWithDelay(ms, [fn = std::move(fn)](const platform::TimerEvent&) { fn(); });
}

void MachineScene::play(const std::string& id, int loops, double volume) {
  PlaySoundParams params;
  // Callers pass -1 for the sounds that they later end themselves with stop, "reelSpinning" and
  // "winCount"; the default of 0 serves the short ones.
  params.loops = loops;
  params.volume = volume;
  game_.audioClass.playSound(id, params);
}

void MachineScene::stop(const std::string& id) { game_.audioClass.stopSound(id); }

// The flag and its session variable together: the rest of the game (a tapped rank
// toast) reads the variable, and a gift or gamble payout holds the machine as a spin does.
void MachineScene::setSpinning(bool on) {
  spinning_ = on;
  session::set(game_.runtime.scenes(), session::isReelSpinning, on);
}

bool MachineScene::isFakePlayer() const { return session::isOn(game_.runtime.scenes(), session::fakePlayerActive); }

double MachineScene::wallClock() const { return game_.runtime.wallClock(); }

// Rounds down to whole seconds: 1000.9 gives 1000.
std::int64_t MachineScene::nowSeconds() const { return static_cast<std::int64_t>(std::floor(wallClock())); }

bool MachineScene::openOverlay(std::string_view name, std::any params) {
  platform::SceneOptions options;
  options.params = std::move(params);
  // The parameters are moved away here, so a failed open cannot be retried with them. Callers use
  // the false result to undo what the overlay's onComplete would have undone, such as disabled
  // buttons.
  if (game_.runtime.scenes().showOverlay(std::string(name), std::move(options))) {
    // The prompt is null before buildScreen and after destroy. Hiding it here saves waiting for
    // the next frame, when gameLoop would hide it because an overlay is open.
    if (prompt_) prompt_->hide();
    return true;
  }
  game_.print("machineScene: no screen \"" + std::string(name) + "\" to open");
  return false;
}

// --- building ------------------------------------------------------------------------

void MachineScene::create(const platform::SceneEvent&) {
  // The screen comes first: the frame loop and the button code use reels_, buttons_ and prompt_
  // without a null check.
  buildScreen();
  // The channel, the system events and the frame loop stay for the scene's life: the
  // whole run.
  channels::listen<channels::MachineListener>(
      game_.runtime.dispatcher(),
      [this](const channels::Message<channels::MachineListener>& m) { return machineListener(m); });
  listening_ = true;
  systemListener_ = game_.runtime.addSystemListener([this](platform::SystemEventType t) { onSystemEvent(t); });
  addEnterFrameListener([this](const platform::FrameEvent& e) { gameLoop(e); });
  if (game_.isSimulator) addKeyListener([this](const platform::KeyEvent& e) { return developmentKey(e); });

  // A fresh install asks the server for the player's stored copy; the answer comes back
  // through "updateCreditsText".
  if (game_.stateManager.get(gameKeys::timesPlayed) == 0 && game_.networkCalls) game_.networkCalls->restoreData();
  // The button appears when followUp has a win to offer as a stake.
  buttons_->hideGambleButton();
}

void MachineScene::buildScreen() {
  platform::Runtime& rt = game_.runtime;
  platform::Display& display = rt.display();
  const double W = rt.config().contentWidth, H = rt.config().contentHeight;
  platform::Group* root = view().get();
  // Shared by the three sheet loads below, so that their messages reach the game's console.
  auto print = [this](std::string_view line) { game_.print(std::string(line)); };

  auto background = display.newRect(root, W / 2, H / 2, W, H);
  background->name = "machineBackground";
  background->fill = platform::Paint::solid({1, 1, 1, 1});

  // Loaded into the member before the reels are built, because their frame lookup points at this
  // very object.
  itemsDefinition_ = ImageSheetDefinition::load(rt.services().resources, "images/items/items.json", print);
  // The reels get their results through a callback into results_, and their sounds through this
  // scene's play and stop, so they need no knowledge of either owner.
  reels_ = std::make_unique<ReelsManager>(
      rt, results_.machine().reelDefinition, sheetPictures(rt, itemsDefinition_, "images/items/items.png"),
      results_.random(), [this] { return results_.getResults(); },
      ReelsSounds{[this](const std::string& id) { play(id); }, [this](const std::string& id) { stop(id); }});
  root->insert(reels_->initialize());

  if (auto cabinet = display.newImage(root, std::string(results_.machine().machineDefinition.machine.image))) {
    cabinet->name = "machinePicture";
    cabinet->x = W / 2;
    cabinet->y = H / 2;
  }

  // The pay table at the stored bet, and the call to play in the strip above it.
  PayTableContext pc;
  pc.runtime = &rt;
  pc.payTable = results_.machine().winningCalculatorSettings;
  pc.betAmounts = game_.gameConfigs.betAmounts;
  // The context takes its own pointer to the runtime and the stored bet is given to initialize;
  // later changes of bet arrive through showBet.
  payTable_ = std::make_unique<PayTableDisplay>(pc);
  if (auto table = payTable_->initialize(game_.stateManager.get(gameKeys::bet))) root->insert(table);
  prompt_ = std::make_unique<IdlePrompt>(rt);
  if (auto prompt = prompt_->initialize()) root->insert(prompt);

  buttonsDefinition_ = ImageSheetDefinition::load(rt.services().resources, "images/buttons/buttons.json", print);
  const ReelPictures buttonPictures = sheetPictures(rt, buttonsDefinition_, "images/buttons/buttons.png");
  ButtonsManagerContext bc;
  bc.runtime = &rt;
  bc.sheet = buttonPictures.sheet;
  bc.frameIndex = buttonPictures.frameIndex;
  bc.toggleSound = [this] { return game_.audioClass.toggleSound(); };
  bc.print = [this](const std::string& line) { game_.print(line); };
  bc.config = buttonsConfigFrom(game_.gameConfigs);
  buttons_ = std::make_unique<ButtonsManager>(bc);
  root->insert(buttons_->initialize([this](const MachineButtonEvent& e) { return buttonListener(e); }));

  TextAreasContext tc;
  tc.runtime = &rt;
  tc.startingCredits = game_.gameConfigs.startingCredits;
  tc.firstBetAmount = game_.gameConfigs.betAmounts.front();
  // Read through a callback, so the text areas see the bet stored at the time they ask and not the
  // one at construction.
  tc.storedBet = [this] { return static_cast<double>(game_.stateManager.get(gameKeys::bet)); };
  texts_ = std::make_unique<TextAreasManager>(tc);
  root->insert(texts_->initialize(game_.stateManager.credits()));

  coins_ = std::make_unique<CoinExplode>(rt);
  bigWinsDefinition_ = ImageSheetDefinition::load(rt.services().resources, "images/bigWin/bigWins.json", print);
  // Kept for the scene's life; celebrate picks one frame from it for each celebration.
  bigWinsSheet_ = display.newImageSheet("images/bigWin/bigWins.png", bigWinsDefinition_.getSheet());
}

void MachineScene::show(const platform::SceneEvent& event) {
  if (event.phase == platform::ScenePhase::will) {
    // Puts the current setting through setSoundOn again and shows the outcome on the toggle. When
    // the call returns no value, the toggle shows sound as on.
    const bool on = game_.audioClass.setSoundOn(game_.audioClass.isSoundOn()).value_or(true);
    if (const auto& toggle = buttons_->soundButton()) toggle->setValue(on);
    return;
  }
  later(kStartDelay, [this] { startPlay(); });
}

void MachineScene::startPlay() {
  if (game_.stateManager.get(gameKeys::agreedTOS) != 1) {
    // Play starts when the player agrees there ("showGiftPopup" and the ad init follow).
    openOverlay(scenes::firstTimeTerms);
    return;
  }
  // Counted after the terms check, so a start that stops at the terms overlay is not counted here.
  // followUp reads this number before asking for a rating.
  game_.stateManager.set(gameKeys::timesPlayed, game_.stateManager.get(gameKeys::timesPlayed) + 1);
  // Double credits still marked in the stored state are taken up again, with no new duration
  // passed.
  if (game_.stateManager.get(gameKeys::doubleTime) > 0) setDoubleTime();
  startOfPlayRewards();
  channels::send(game_.runtime.dispatcher(), channels::ad::Init{channels::AdType::nil});
}

// --- buttons -------------------------------------------------------------------------

bool MachineScene::buttonListener(const MachineButtonEvent& event) {
  // The sound toggle handles itself; its events carry no button.
  if (event.phase != platform::TouchPhase::ended || !event.target) return true;
  const std::string& id = event.target->id();
  if (id == "spinButton") {
    spin();
  } else if (id == "betButton") {
    increaseBet();
  } else if (id == "maxBetButton") {
    // Both calls check spinning_ for themselves, so a press during a spin neither changes the bet
    // nor starts another spin.
    increaseBetToMax();
    spin();
  } else if (id == "gambleButton") {
    showGambleMinigame();
  } else if (id == "optionsButton") {
    options();
  } else if (id == "leaderboardButton") {
    leaderboardButton();
  }
  return true;
}

void MachineScene::leaderboardButton() {
  // The toast goes even when the press falls within the cooldown below.
  if (rankPopUpToast_) {
    rankPopUpToast_->removeSelf();
    rankPopUpToast_.reset();
  }
  const double now = game_.runtime.getTimer();
  // A press accepted at 5000 ms sets the limit to 7000: one at 6999 is ignored, one at 7000
  // counts. Ignored presses are not logged and do not extend the limit.
  if (now < cooldownTime_) return;
  cooldownTime_ = now + kLeaderboardCooldown;
  logEvent(game_.runtime.dispatcher(), "Button Pushed", channels::Segmentation{{"name", "Leaderboard"}});
  if (game_.networkCalls) game_.networkCalls->submitUsersData(true);
}

void MachineScene::increaseBet() {
  if (spinning_) return;
  // Stopped first so that quick taps restart the sound instead of laying it over itself.
  stop("betIncrease");
  play("betIncrease");
  const std::vector<std::int64_t>& amounts = game_.gameConfigs.betAmounts;
  // The bet moves by a fixed step and wraps, without looking up the amounts in between. With a
  // range of 1 to 5, a bet of 4 becomes 5, and 5 gives 6, which is over the top and becomes 1. The
  // list must not be empty and must run from lowest to highest, since its first and last entries
  // are the limits.
  const std::int64_t step = amounts.front() >= 1000 ? 1000 : 1;
  std::int64_t bet = game_.stateManager.get(gameKeys::bet) + step;
  if (bet > amounts.back()) bet = amounts.front();
  game_.stateManager.set(gameKeys::bet, bet);
  showBet(bet);
}

void MachineScene::showBet(std::int64_t bet) {
  // Updates the two displays of the bet together; storing it is left to the caller.
  texts_->setBetText(static_cast<double>(bet));
  payTable_->setBet(bet);
}

void MachineScene::increaseBetToMax() {
  if (spinning_) return;
  const std::int64_t bet = game_.gameConfigs.betAmounts.back();
  game_.stateManager.set(gameKeys::bet, bet);
  showBet(bet);
}

void MachineScene::options() {
  buttons_->disableButtons();
  scenes::MenuParams params;
  // Lets the menu keep the machine's own sound toggle in step with a change made there.
  params.setSoundButton = [this](bool on) {
    if (const auto& toggle = buttons_->soundButton()) toggle->setValue(on);
  };
  params.onComplete = [this] { buttons_->enableButtons(); };
  // If the menu does not open, no onComplete will come, and the buttons would stay disabled.
  if (!openOverlay(scenes::menu, std::move(params))) buttons_->enableButtons();
}

// --- spin ----------------------------------------------------------------------------

bool MachineScene::spin() {
  if (spinning_) return true;
  // During a free-spin series the buttons are disabled on purpose, so freeSpinning_ lets the
  // series' own spins through.
  if (!buttons_->areButtonsEnabled() && !freeSpinning_) return false;
  StateManager& state = game_.stateManager;
  // Read now and captured by onStart, which stores n + 1 when the reels start.
  const std::int64_t n = state.get(gameKeys::spinNumber);
  ++spinCount_;
  game_.print("machineScene: spin " + std::to_string(spinCount_));
  wasRankShown_ = false;

  const auto bet = static_cast<double>(state.get(gameKeys::bet));
  // Neither the automatic player nor a free spin has the bet taken off here.
  if (isFakePlayer()) {
    state.restoreCredits(0);
  } else if (!freeSpinning_) {
    state.addCredits(-bet);
  }
  // A balance of ten bets or fewer is refilled before the reels move, free spins too.
  if (state.credits() <= 10 * bet) state.restoreCredits(static_cast<double>(game_.gameConfigs.startingCredits));

  texts_->setCreditsText(state.credits());
  // Cleared at each spin, so the double tier can follow a celebrated payout only when no new spin
  // lies between them.
  wasLastSpinBigWin_ = false;
  texts_->setWinningsText(0);
  buttons_->hideGambleButton();
  play("spinStartSound");
  buttons_->disableButtons();
  prompt_->hide();
  // gameLoop measures the first step of the reels from this moment and not from the frame before
  // it.
  spinStarted_ = game_.runtime.getTimer();
  setSpinning(true);

  SpinListenerParams p;
  p.onStart = [this, n] {
    play("reelSpinning", -1, 0.4);
    // Free spins count only as the last of their series.
    if (freeSpins_ == 0) game_.stateManager.set(gameKeys::spinNumber, n + 1);
  };
  p.onReelStop = [this] { play("reelStop"); };
  p.onPreStop = [this] { stop("reelSpinning"); };
  p.onComplete = [this](const slot::SpinResult& result) {
    // Reads the stored bet again instead of the captured one. The two bet buttons refuse to change
    // it while spinning_ is set, so they cannot alter the price of a running spin.
    const slot::Winnings w = winningsCalculator_.getWinnings(result, game_.stateManager.get(gameKeys::bet),
                                                             game_.gameConfigs.betAmounts);
    runPayout(PayoutRequest::fromWinnings(w));
  };
  reels_->spinListener(std::move(p));
  return true;
}

void MachineScene::gameLoop(const platform::FrameEvent& frame) {
  // Keeps time before the spin out of its first step. With the last frame at 1000, the spin
  // started at 1010 and this frame at 1016, the reels advance by 6 ms, passed on as 0.006 s. A
  // start later than the frame's time would give a negative step, which becomes 0.
  const double from = std::max(lastFrame_, spinStarted_);
  lastFrame_ = frame.time;
  reels_->updateHandler(std::max(0.0, frame.time - from) / 1000.0);
  // The call to play stands while the machine waits for a spin: buttons enabled, no
  // spin, nothing open over it.
  const bool waiting = buttons_->areButtonsEnabled() && !spinning_ && !game_.runtime.scenes().isOverlayOpen();
  // Acts on a change alone, so show and hide are not called again every frame.
  if (waiting != prompt_->isShown()) waiting ? prompt_->show() : prompt_->hide();
}

// --- payout --------------------------------------------------------------------------

double MachineScene::computeWinningAnimationTime(double credits) const {
  // Nothing won means no count-up, and the configured times are not consulted.
  if (credits == 0) return 0;
  return game_.gameConfigs.payoutTimeFor(credits);
}

void MachineScene::runPayout(PayoutRequest request) {
  // The stored balance does not change in this method: it starts the count-up, and endSpin pays
  // when that has finished. A wheel request pays nothing yet; the wheel's prize comes back as a
  // second request, which takes its decisions afresh.
  const GameConfigs& cfg = game_.gameConfigs;
  Decisions d;
  d.n = game_.stateManager.get(gameKeys::spinNumber);
  // The balance with the bet already taken, from which the credits display counts up.
  const double b = game_.stateManager.credits();
  const double m = request.multiplier.value_or(1);

  // Decided before anything is paid; the ad check runs at every payout (it has effects).
  d.matchDue = cfg.machineManager.matchSpinNumber <= d.n;
  d.adDue = checkVideoTime();
  d.giftDue = checkGiftTime();
  // Winnings of a gamble cannot be staked again; a win from a spin, the wheel or a gift can.
  d.gambleOffer = !request.fromGamble && request.credits > 0;

  if (request.wheel) {
    later(kWheelDelay, [this, m] {
      if (badge_ && badge_->group) badge_->group->isVisible = false;
      scenes::WheelSceneParams params;
      params.onComplete = [this, m](double prize) {
        if (badge_ && badge_->group) badge_->group->isVisible = true;
        PayoutRequest paid;
        paid.credits = prize;
        paid.fromWheel = true;
        paid.multiplier = m;
        runPayout(paid);
      };
      if (!openOverlay(scenes::wheelScene, std::move(params))) {
        // No wheel to spin: the spin ends with nothing paid.
        PayoutRequest none;
        none.fromWheel = true;
        runPayout(none);
      }
    });
    return;
  }

  double credits = request.credits;
  // Written as a negation so that NaN ends here too, along with zero and negative amounts. Such a
  // payout is neither counted nor recorded.
  if (!(credits > 0)) {
    endSpin(request, 0, d, false);
    return;
  }
  const bool doubled = game_.stateManager.get(gameKeys::doubleTime) != 0;
  // With double credits, a wheel prize of 100 and a multiplier of 3 pays 100 * 2 * 3 = 600. A
  // gamble's winnings are not doubled, since the stake was the amount already paid, doubling
  // included.
  if (doubled && !request.fromGamble) credits *= 2;
  if (request.fromWheel && m > 0) credits *= m;

  std::optional<PayoutTier> tier;
  const auto jackpot = static_cast<double>(cfg.jackpotAmount);
  const double factor = doubled ? 2 : 1;
  // Tested first, so it overrides the amount: after a celebrated spin, any win from gambling it
  // becomes doubleAwesome, however small.
  if (wasLastSpinBigWin_) {
    tier = PayoutTier::doubleAwesome;
  } else if ((credits == jackpot || credits == 2 * jackpot) &&
             (request.fromDebug || !(request.fromGamble || request.fromWheel || request.fromGift))) {
    // The amount must match the jackpot exactly, plain or doubled. The same sum from the wheel, a
    // gift or a real gamble goes on to the big-win test instead; a development payout is let
    // through although it is marked as a gamble.
    tier = PayoutTier::jackpot;
  } else if (credits >= static_cast<double>(cfg.bigwinAmount)) {
    // Under double credits a big win takes twice the amount; in between there is no
    // tier at all, not even awesome.
    if (credits >= factor * static_cast<double>(cfg.bigwinAmount)) tier = PayoutTier::bigWin;
  } else if (credits >= static_cast<double>(cfg.awesomePayoutAmount)) {
    // If the awesome amount were 500, a win of 700 would be awesome normally but have no tier
    // under double credits, where 1000 is needed.
    if (credits >= factor * static_cast<double>(cfg.awesomePayoutAmount)) tier = PayoutTier::awesome;
  }

  double T = computeWinningAnimationTime(credits);
  // The blinking gets the time for the amount won, before a tier replaces T below. Other origins
  // have no symbols on the reels to point at.
  if (!request.fromGift && !request.fromGamble && !request.fromWheel) reels_->blink(true, T);

  // Ties the delayed "winCount" to this payout. With serial 7 here, the end of the count-up moves
  // the number to 8, and a timer that still holds 7 starts nothing. Without this the looping sound
  // could start after its stop.
  const std::uint64_t serial = ++payoutSerial_;
  const bool celebrated = tier.has_value();
  if (tier) {
    switch (*tier) {
      case PayoutTier::jackpot: T = cfg.animationTimes.jackpot; break;
      case PayoutTier::bigWin: T = cfg.animationTimes.bigWin; break;
      case PayoutTier::doubleAwesome:
      case PayoutTier::awesome: T = cfg.animationTimes.awesomeWin; break;
    }
    celebrate(*tier, T);
    wasLastSpinBigWin_ = true;
    play(lookOf(*tier).sound);
    later(kWinCountDelay, [this, serial] {
      if (serial == payoutSerial_) play("winCount", -1);
    });
  } else {
    play("winCount", -1);
  }

  payouts_.push_back(PayoutRecord{request, credits, tier, T});
  ++payoutCount_;
  if (payouts_.size() > kPayoutsKept) payouts_.pop_front();
  game_.print("machineScene: payout " + numberText(credits) + (tier ? std::string(" ") + toString(*tier) : ""));

  texts_->animateWinnings(T, 0, credits);
  // The request, amount and decisions are captured by value, as this runs long after the method
  // has returned.
  texts_->animateCredits(T, b, b + credits, [this, request, credits, d, celebrated] {
    ++payoutSerial_;  // the payout is over: a late "winCount" must not start
    stop("winCount");
    play("spinEndedSound");
    endSpin(request, credits, d, celebrated);
    coins_->hide();
    // A development payout leaves the balance as it was.
    if (request.fromDebug) {
      game_.stateManager.addCredits(-credits);
      texts_->setCreditsText(game_.stateManager.credits());
    }
  });
}

void MachineScene::celebrate(PayoutTier tier, double T) {
  platform::Runtime& rt = game_.runtime;
  const double W = rt.config().contentWidth, H = rt.config().contentHeight;
  switch (tier) {
    case PayoutTier::jackpot: coins_->rain(2, game_.gameConfigs.animationTimes.jackpot, 70); break;
    case PayoutTier::bigWin: coins_->rain(2, game_.gameConfigs.animationTimes.bigWin, 30); break;
    case PayoutTier::doubleAwesome: coins_->explode(2); break;
    case PayoutTier::awesome: coins_->explode(1); break;
  }

  auto layer = rt.display().newGroup(view().get());
  layer->name = "celebration";
  // Covers the whole content area, so touches meant for the machine land here while the
  // celebration lasts.
  auto dim = rt.display().newRect(layer.get(), W / 2, H / 2, W, H);
  dim->fill = platform::Paint::solid({0, 0, 0, 1});
  dim->alpha = kCelebrationDim;
  dim->onTouch = [](const platform::TouchEvent&) { return true; };  // the machine waits

  const std::optional<int> frame = bigWinsDefinition_.getFrameIndex(lookOf(tier).frame);
  auto picture = frame ? rt.display().newSheetImage(layer.get(), bigWinsSheet_, *frame) : nullptr;
  // The layer is held weakly: the timer or transition does not keep it alive, and does nothing if
  // it has already gone.
  std::weak_ptr<platform::Group> weak = layer;
  auto removeLayer = [weak] {
    if (auto l = weak.lock()) l->removeSelf();
  };
  // Without a picture the dimmed layer still has to go, or it would block touches for good. It
  // leaves at T plus the fade, when the picture's fade would have ended.
  if (!picture) {
    later(T + kCelebrationFade, removeLayer);
    return;
  }
  picture->name = std::string("celebration_") + toString(tier);
  picture->x = W / 2;
  picture->y = game_.gameConfigs.bigWinImageY;
  picture->xScale = picture->yScale = 0.01;
  // The picture grows from a hundredth of its size to full size over the first half of T.
  rt.transitions().to(picture, platform::TransitionDef{.time = T / 2, .xScale = 1.0, .yScale = 1.0});
  // Holds for the second half of T and then fades. With T = 3000 it grows until 1500, stands until
  // 3000 and is gone at 3300.
  platform::TransitionDef fade{.time = kCelebrationFade, .delay = T / 2 + std::floor(T / 2), .alpha = 0.0};
  fade.onComplete = removeLayer;
  rt.transitions().to(picture, fade);
}

void MachineScene::endSpin(const PayoutRequest& request, double credits, const Decisions& d, bool celebrated) {
  const GameConfigs& cfg = game_.gameConfigs;
  // The rank is asked for when the spin number is a multiple of spinsForRank, which must not be 0.
  // wasRankShown_ stops a second request when a gamble or wheel payout ends on the same number;
  // the next spin clears it.
  if (!freeSpinning_ && d.n % cfg.spinsForRank == 0 && !giftShown_ && !wasLastSpinBigWin_ && !wasRankShown_) {
    if (game_.networkCalls) game_.networkCalls->currentRank();
    wasRankShown_ = true;
  }
  reels_->blink(false);
  setSpinning(false);
  // The win enters the stored balance here; until now it was only shown counting up.
  if (credits != 0) game_.stateManager.addCredits(credits);

  // Between free spins there is no follow-up: an ad, match, gift or gamble offer waits for the
  // last spin of the series.
  if (freeSpins_ > 0) {
    // spinning_ is already false, so the disabled buttons are what keeps the player from starting
    // a spin during the delay.
    buttons_->disableButtons();
    later(kFreeSpinDelay, [this] {
      // Lowered before the spin starts, so the last one runs with 0 left. That lets onStart count
      // it and lets its endSpin reach followUp.
      --freeSpins_;
      showFreeSpinsRemainingPopup();
      spin();
    });
    return;
  }
  followUp(request, credits, d, celebrated);
}

void MachineScene::followUp(const PayoutRequest& request, double credits, const Decisions& d, bool celebrated) {
  // The last free spin of a series is over; a spin started from here pays its bet.
  freeSpinning_ = false;
  bool showGamble = d.gambleOffer;
  // After an uncelebrated spin or gift one thing happens, in this order: an ad, the match game if
  // nothing was won, a gift, or else the buttons come back.
  if (!request.fromGamble && !request.fromWheel && !celebrated) {
    if (d.adDue) {
      later(kFollowUpDelay, [this] { showAdPopup(); });
    } else if (credits == 0 && d.matchDue) {
      // Starts the count towards the next match game again. The rank request uses the same number,
      // so its multiples are counted from here too.
      game_.stateManager.set(gameKeys::spinNumber, std::int64_t{1});
      later(kFollowUpDelay, [this] {
        if (!openOverlay(scenes::matchScene)) buttons_->enableButtons();
      });
    } else if (d.giftDue) {
      showGiftPopup();
    } else {
      // Must come before the automatic spin: freeSpinning_ is now false, and spin refuses while
      // the buttons are disabled.
      buttons_->enableButtons();
      if (isFakePlayer()) {
        // The automatic player gambles one win in ten and spins otherwise; either way
        // the gamble button stays away.
        showGamble = false;
        if (d.gambleOffer && game_.random(1, 10) == 1) {
          gambleWinnings_ = credits;
          showGambleMinigame();
        } else {
          spin();
        }
      }
    }
  } else {
    if (celebrated && !game_.stateManager.get(gameKeys::rateUsSeen) &&
        game_.stateManager.get(gameKeys::timesPlayed) > 3) {
      // Set before the alert is shown, so the question is put once whatever the answer.
      game_.stateManager.set(gameKeys::rateUsSeen, true);
      if (platform::Alerts* alerts = game_.runtime.services().alerts) {
        platform::Store* store = game_.runtime.services().store;
        alerts->show("Welcome", "Having Fun?! Rate our app and let us know what do you think!",
                     {"No Thanks", "Lets Do It"}, [store](int button) {
                       // Buttons are numbered from 1, so 2 is "Lets Do It".
                       if (button == 2 && store) store->showRatingPopup();
                     });
      }
    }
    if (isFakePlayer()) {
      // With a screen still open the automatic player stops here, leaving the buttons as they are.
      if (game_.runtime.scenes().isOverlayOpen()) return;
      buttons_->enableButtons();
      spin();
      return;
    }
    buttons_->enableButtons();
  }
  // The offer also stands beside an ad or gift popup. The stake is the full amount paid, after
  // doubling and multiplier.
  if (showGamble) {
    gambleWinnings_ = credits;
    buttons_->showGambleButton();
  }
}

// --- gamble --------------------------------------------------------------------------

void MachineScene::showGambleMinigame() {
  // The stake is taken once: a second call before the gamble reports finds none.
  if (!gambleWinnings_ || !(*gambleWinnings_ > 0)) return;
  const double stake = *gambleWinnings_;
  gambleWinnings_.reset();
  logEvent(game_.runtime.dispatcher(), "Button Pushed", channels::Segmentation{{"name", "Gamble"}});
  buttons_->hideGambleButton();
  // Taken before the game opens: a kill during the gamble loses the stake, so killing
  // the app cannot undo a lost gamble.
  game_.stateManager.addCredits(-stake);
  texts_->setCreditsText(game_.stateManager.credits());
  coins_->hide();
  texts_->setWinningsText(0);

  scenes::GambleSceneParams params;
  params.credits = stake;
  params.onComplete = [this](double creditsWon, bool didUserBackOut) {
    // An unusable amount counts as a lost gamble; a payout of 0 then ends the round without a
    // count-up.
    if (!std::isfinite(creditsWon) || creditsWon < 0) creditsWon = 0;
    // Leaving early skips the payout, its tiers and follow-ups. With a balance of 1000 and a stake
    // of 100, 900 is left during the game, and backing out with 100 gives 1000 again.
    if (didUserBackOut) {
      game_.stateManager.addCredits(creditsWon);
      texts_->setWinningsText(creditsWon);
      texts_->setCreditsText(game_.stateManager.credits());
      return;
    }
    // No reels are turning, but the machine must be held until endSpin releases it, or a new spin
    // could start during the count-up.
    setSpinning(true);
    PayoutRequest won;
    won.credits = creditsWon;
    won.fromGamble = true;
    runPayout(won);
  };
  if (!openOverlay(scenes::gambleScene, std::move(params))) {
    // Nothing to gamble on: the stake goes back.
    game_.stateManager.addCredits(stake);
    texts_->setCreditsText(game_.stateManager.credits());
  }
}

// --- development keys ------------------------------------------------------------------

bool MachineScene::developmentKey(const platform::KeyEvent& event) {
  if (game_.isExiting || event.phase != platform::KeyPhase::down) return false;
  const GameConfigs& cfg = game_.gameConfigs;
  auto debugPayout = [this](const char* label, std::int64_t amount) {
    // A payout laid over a running spin would end that spin twice.
    if (spinning_) return;
    game_.toast.newToast(label, kDevToastTime);
    // Otherwise a key pressed after a celebrated win would show doubleAwesome instead of the tier
    // asked for.
    wasLastSpinBigWin_ = false;
    setSpinning(true);
    PayoutRequest r;
    r.credits = static_cast<double>(amount);
    // Marked as a gamble so that the amount is not doubled, the reels do not blink and no ad,
    // match, gift or gamble offer follows. fromDebug keeps the jackpot tier reachable and has the
    // credits taken back at the end.
    r.fromGamble = true;
    r.fromDebug = true;
    runPayout(r);
  };
  if (event.keyName == "1") {
    debugPayout("Awesome Win", cfg.awesomePayoutAmount);
  } else if (event.keyName == "2") {
    debugPayout("Big Win", cfg.bigwinAmount);
  } else if (event.keyName == "3") {
    debugPayout("Jackpot", cfg.jackpotAmount);
  } else if (event.keyName == "r") {
    game_.toast.newToast("Show rank popup", kDevToastTime);
    // The spin that follows stores spinsForRank when its reels start, so endSpin finds a remainder
    // of 0 and asks for the rank.
    game_.stateManager.set(gameKeys::spinNumber, cfg.spinsForRank - 1);
    spin();
  }
  return false;  // never consumed
}

void registerMachineScene(Game& game, SpinResults& results) {
  // The factory keeps references to both arguments and builds a new scene at each call, so game
  // and results must live as long as the scene manager may use it.
  game.runtime.scenes().registerScene(std::string(scenes::machineScene), [&game, &results] {
    return std::make_unique<MachineScene>(game, results);
  });
}

}  // namespace dn7::game

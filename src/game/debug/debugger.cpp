/*
 * Puts the debug panel on the stage and ties its controls to the rest of the game. Messages on the
 * debug channel decide whether the panel exists: the constructor's handler calls build() or
 * remove(), and isDebugUser() is consulted anew for each message other than a hide. build() parks
 * the panel above the top edge, starts a repeating timer for the readouts, and gives the tabs and
 * buttons handlers that call back into this object or send channel messages. remove() undoes this,
 * and panel_ being set is the sign that a panel exists.
 */
#include "game/debug/debugger.h"

#include "game/core/channels.h"

namespace dn7::game {
namespace {

using platform::Paint;
using platform::TouchEvent;
using platform::TouchPhase;

constexpr double kLabelSize = 18, kReadoutSize = 16;
constexpr double kButtonHeight = 50, kRowGap = 10;
// kTabReach is how far a tab sticks out below the strip. With a height of 50 and a reach of 40,
// the top 10 units lie under the strip, which covers the rounded upper corners of radius 10.
constexpr double kTabWidth = 100, kTabHeight = 50, kTabRadius = 10, kTabReach = 40;
constexpr double kClosedTabAlpha = 0.75;
constexpr double kToastTime = 2000;
const platform::Color kStrip{0.1f, 0.1f, 0.12f, 0.92f};
const platform::Color kButtonFill{0.3f, 0.3f, 0.35f, 1};
const platform::Color kTabFill{0.2f, 0.2f, 0.25f, 1};

}  // namespace

Debugger::Debugger(Game& game, OnScreenPrint& log) : game_(game), log_(log) {
  channels::listen<channels::Debugger>(game.runtime.dispatcher(),
                                       [this](const channels::Message<channels::Debugger>& m) -> std::any {
                                         if (std::holds_alternative<channels::debugger::Hide>(m)) {
                                           // Checked before the user test, so a hide takes effect
                                           // for everybody. The branches below do nothing when a
                                           // debug user already has a panel, so repeated shows
                                           // never stack a second one.
                                           remove();
                                         } else if (!panel_ && isDebugUser()) {
                                           build();
                                         } else if (panel_ && !isDebugUser()) {
                                           remove();
                                         }
                                         return {};
                                       });
}

Debugger::~Debugger() {
  // The handler captures this, so it is taken off the channel before the object goes away.
  channels::unlisten<channels::Debugger>(game_.runtime.dispatcher());
  remove();
}

bool Debugger::isDebugUser() const {
  return game_.isSimulator || game_.stateManager.get(gameKeys::username) == game_.settings.debugUserName;
}

void Debugger::build() {
  platform::Runtime& rt = game_.runtime;
  platform::Display& d = rt.display();
  const double W = rt.config().contentWidth;
  const double buttonW = W / 4;
  const double contentH = 2 * kButtonHeight + kRowGap;
  // Two rows of 50, a gap of 10 and a margin of 10 make 120, which is both the strip's height and
  // the distance the panel slides.
  height_ = contentH + 10;
  open_ = false;

  panel_ = d.newGroup(rt.stage().get());
  panel_->name = "debugPanel";
  panel_->y = -height_;  // pushed up out of sight

  // The tabs hang below the strip, behind the panel's other content.
  auto tab = [&](double x, const char* label, const char* name, std::shared_ptr<platform::Text>& text) {
    // The y is the tab's centre. For a height_ of 120 it is 120 + 40 - 25 = 135, so the tab spans
    // 110 to 160 in the panel. While the panel sits at -120, its lower 40 units remain on screen
    // as the handle for opening it.
    auto t = d.newRoundedRect(panel_.get(), x, height_ + kTabReach - kTabHeight / 2, kTabWidth, kTabHeight, kTabRadius);
    t->name = name;
    t->fill = Paint::solid(kTabFill);
    t->stroke = Paint::solid({0.6f, 0.6f, 0.6f, 1});
    t->strokeWidth = 1;
    text = d.newText(panel_.get(), {.text = label, .font = std::string(Utility::kDefaultFont), .fontSize = kLabelSize,
                                    .align = platform::TextAlign::center, .x = x,
                                    .y = height_ + kTabReach - kTabHeight / 2 + 8});
    text->align = platform::TextAlign::center;
    return t;
  };
  auto pull = tab(W * 0.85, "Debug", "debugPullTab", pullLabel_);
  pull->alpha = kClosedTabAlpha;
  pullTab_ = pull;
  pull->onTouch = [this](const TouchEvent& e) {
    if (e.phase == TouchPhase::ended) toggleOpen();
    return true;
  };
  auto player = tab(W * 0.20, "PlayerOff", "debugPlayerTab", playerLabel_);
  player->onTouch = [this](const TouchEvent& e) {
    if (e.phase == TouchPhase::ended) togglePlayer();
    return true;
  };

  auto strip = d.newRect(panel_.get(), W / 2, height_ / 2, W, height_);
  strip->name = "debugStrip";
  strip->fill = Paint::solid(kStrip);
  // Swallows touches that miss the buttons, so they do not reach what lies behind the open strip.
  strip->onTouch = [](const TouchEvent&) { return true; };

  // Adds a button centred on (x, y) and returns its text, so callers can keep the labels that
  // change later. The action runs when the touch ends, not when it begins.
  auto button = [&](double x, double y, const std::string& label, const char* name, std::function<void()> action) {
    auto b = d.newRect(panel_.get(), x, y, buttonW, kButtonHeight);
    b->name = name;
    b->fill = Paint::solid(kButtonFill);
    b->onTouch = [action = std::move(action)](const TouchEvent& e) {
      if (e.phase == TouchPhase::ended) action();
      return true;
    };
    auto t = d.newText(panel_.get(), {.text = label, .font = std::string(Utility::kDefaultFont),
                                      .fontSize = kLabelSize, .align = platform::TextAlign::center, .x = x, .y = y});
    t->align = platform::TextAlign::center;
    return t;
  };
  // Row centres, as the rectangles are placed by their middle: 25 and 85, so the rows cover 0 to
  // 50 and 60 to 110.
  const double row1 = kButtonHeight / 2, row2 = kButtonHeight + kRowGap + kButtonHeight / 2;
  platform::EventDispatcher& dispatcher = rt.dispatcher();
  // Capturing a reference by reference binds to the runtime's dispatcher itself, so the handler
  // stays valid after build() returns.
  interLabel_ = button(buttonW / 2, row1, "Show Inter", "debugShowInter", [&dispatcher] {
    channels::send(dispatcher, channels::ad::Show{.adType = channels::AdType::inter});
  });
  const bool testAds = game_.deviceTable.value("areTestAdsRunning", false);
  testAdsLabel_ = button(W / 2, row1, std::string("Test Ads:") + (testAds ? "true" : "false"), "debugTestAds", [this] {
    // The switch is read again at the press, with a missing key counting as false. It is saved
    // before the exit request, or the change would be lost with the process.
    game_.deviceTable["areTestAdsRunning"] = !game_.deviceTable.value("areTestAdsRunning", false);
    game_.saveDeviceTable();
    game_.runtime.requestExit();  // the ad wrapper reads the switch at the next start
  });
  button(W - buttonW / 2, row1, "Delete User", "debugDeleteUser", [this] { deleteUserAlert(); });
  button(buttonW / 2, row2, "Show Prints", "debugShowPrints", [this] { log_.showOnScreen(); });
  videoLabel_ = button(W / 2, row2, "Show Video", "debugShowVideo", [&dispatcher] {
    channels::send(dispatcher, channels::ad::Show{.adType = channels::AdType::video});
  });
  auto readout = [&](const char* label, double y) {
    // Anchored at its right edge, 5 units from the screen's side, so a longer number grows to the
    // left and stays visible.
    auto t = d.newText(panel_.get(), {.text = label, .font = std::string(Utility::kDefaultFont),
                                      .fontSize = kReadoutSize, .align = platform::TextAlign::right});
    t->align = platform::TextAlign::right;
    t->anchorX = 1;
    t->x = W - 5;
    t->y = y;
    return t;
  };
  textureMem_ = readout("Texture Mem: 0", row2 - 10);
  systemMem_ = readout("System Mem: 0", row2 + 10);
  textureMem_->name = "debugTextureMem";
  systemMem_->name = "debugSystemMem";

  readoutFirings_ = 0;
  // The final 0 makes the timer repeat until remove() cancels it. It starts last because
  // refreshReadouts() uses the labels created above without checking them.
  readouts_ = rt.timers().performWithDelay(kReadoutMs, [this](const platform::TimerEvent&) { refreshReadouts(); }, 0);
}

// Runs every 50 ms, but only the system memory text changes each time. The rest follows on every
// fifth firing, about every 250 ms, so the first ad counts appear a quarter of a second after
// build(). Without a device service the readings are those of a default MemoryReading.
void Debugger::refreshReadouts() {
  platform::Device* device = game_.runtime.services().device;
  const platform::MemoryReading memory = device ? device->memory() : platform::MemoryReading{};
  systemMem_->setText("System Mem: " + Utility::number_format(memory.systemMemoryKb * 0.001, 2).value_or("0"));
  if (++readoutFirings_ % 5 != 0) return;
  // Megabytes go to bytes, then to kilobytes, then are divided by 1000: a reading of 10 gives
  // 10240 KB and is shown as about 10.24.
  const double textureBytes = memory.textureMemoryMb * 1024 * 1024;
  textureMem_->setText("Texture Mem: " + Utility::number_format(textureBytes / 1024 * 0.001, 2).value_or("0"));
  platform::EventDispatcher& dispatcher = game_.runtime.dispatcher();
  // A question that nobody answers counts as zero ads available.
  const int videos = channels::ask(dispatcher, channels::ad::TotalVideosAvailable{}).value_or(0);
  const int inters = channels::ask(dispatcher, channels::ad::TotalIntersAvailable{}).value_or(0);
  videoLabel_->setText("Show Video (" + std::to_string(videos) + ")");
  interLabel_->setText("Show Inter (" + std::to_string(inters) + ")");
}

// May be called with no panel built, as the destructor does: each step checks what it has. The
// timer and the slide are cancelled before the group is taken down, so neither works on a removed
// panel.
void Debugger::remove() {
  if (readouts_) game_.runtime.timers().cancel(*readouts_);
  readouts_.reset();
  if (panel_) {
    game_.runtime.transitions().cancel(panel_.get());
    panel_->removeSelf();
  }
  panel_.reset();
  open_ = false;
}

void Debugger::toggleOpen() {
  open_ = !open_;
  // The strip's top is at 0 inside the panel, so a panel y of 0 brings it fully into view and
  // -height_ leaves just the tabs showing.
  game_.runtime.transitions().to(panel_, {.time = kSlideMs, .y = open_ ? 0.0 : -height_});
  pullLabel_->setText(open_ ? "Close" : "Debug");
  pullTab_->alpha = open_ ? 1 : kClosedTabAlpha;
}

void Debugger::togglePlayer() {
  // Must come before playerOn_ changes, since the new value is derived from the old one. It also
  // means the session flag is already true when FakePlayerStart goes out below. Switching off
  // sends no message; the flag alone carries it.
  session::set(game_.runtime.scenes(), session::fakePlayerActive, !playerOn_);
  if (playerOn_) {
    playerOn_ = false;
    playerLabel_->setText("Player: Off");
    return;
  }
  playerOn_ = true;
  playerLabel_->setText("Player: On");
  channels::send(game_.runtime.dispatcher(), channels::machine::FakePlayerStart{});
  game_.toast.newToast("Credits/Rank wont be saved in this mode", kToastTime, "right");
}

void Debugger::deleteUserAlert() {
  platform::Alerts* alerts = game_.runtime.services().alerts;
  if (!alerts) return;
  alerts->show("Delete user?", "What would you like to do yo", {"Delete User", "Clear Cache"}, [this](int answer) {
    // Answers count from 1 in the order of the labels: 1 is "Delete User", 2 is "Clear Cache". Any
    // other answer leaves the records untouched.
    if (answer != 1 && answer != 2) return;
    // Both empty the two local records; the game state then starts afresh at the next
    // start (it is written as plain JSON, the form its loader reads).
    game_.utility.saveTable(nlohmann::json::object(), Game::kStoreTableFile);
    if (platform::Files* files = game_.runtime.services().files) files->writeAtomic(StateManager::kFileName, "{}");
    if (answer == 1) {
      if (game_.networkCalls) game_.networkCalls->deleteUser();
    } else {
      game_.runtime.requestExit();
    }
  });
}

}  // namespace dn7::game

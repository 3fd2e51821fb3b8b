/*
 * Runs the overlay in which the player edits a name and picks an avatar. A picked avatar goes into
 * the state manager at once, and the top picture and the grid's outline are both drawn from that
 * stored value. The name is stored only by save(), which the close button, the bottom button and
 * the back key all reach. save() hides the overlay, and hide() then brings up the leaderboards.
 */
#include "game/online/profile.h"

#include <memory>

#include "game/core/channels.h"
#include "game/core/overlays.h"
#include "game/online/online_panel.h"
#include "platform/font_aliases.h"
#include "platform/widgets/text_field.h"

namespace dn7::game {
namespace {

using platform::KeyEvent;
using platform::KeyPhase;
using platform::SceneEvent;
using platform::ScenePhase;
using platform::TouchEvent;
using platform::TouchPhase;

constexpr std::size_t kNameLimit = 15;  // bytes of the name
constexpr int kPerRow = 3, kRows = 4, kPerPage = kPerRow * kRows;
constexpr double kAvatarBase = 90, kOutlineFraction = 0.82, kGridScale = 1.2, kGridGap = 20;
constexpr double kNameSize = 30;
constexpr platform::Color kOutline{0.9f, 0.1f, 0.1f, 1};

class Profile : public platform::Scene {
 public:
  explicit Profile(Game& game) : game_(game) {}

  void create(const SceneEvent&) override {
    channels::send(game_.runtime.dispatcher(), channels::ad::Hide{.adType = channels::AdType::banner});
    platform::Runtime& rt = runtime();
    platform::Group* v = view().get();
    const auto& cfg = game_.gameConfigs.profileScene;
    avatars_ = loadScreenSheet(game_, "images/myprofile/avatars/avatars");
    // A touch on the dimming layer only puts the keyboard away; it does not close the overlay.
    panel_ = buildOnlinePanel(
        game_, v,
        [&rt](const TouchEvent& e) {
          if (e.phase == TouchPhase::ended) rt.setKeyboardFocus(nullptr);
          return true;
        },
        [this] { save(); }, "< Back to leaderboards", [this] { save(); });

    const double barY = panel_.top + OnlinePanel::kBarHeight / 2;
    topAvatarX_ = panel_.left + 50;
    topAvatarY_ = barY;
    // Needs avatars_ and the position set just above; showPage() also relies on topAvatarY_.
    drawTopAvatar();

    const std::string stored = game_.stateManager.get(gameKeys::username);
    // From just beside the avatar to just before the close button: a name of the full
    // 15 characters shows whole in the bold 27-unit font.
    const double fieldLeft = panel_.left + 88, fieldRight = panel_.left + panel_.width - 46;
    // The field ends 46 units before the panel's right edge, 2 clear of the 44-unit close area. An
    // empty stored name shows as "No Name", and save() stores that text if it is left as it is.
    field_ = platform::TextField::create(
        rt, v,
        {.x = (fieldLeft + fieldRight) / 2,
         .y = barY,
         .width = fieldRight - fieldLeft,
         .font = std::string(platform::kSystemFontBold),
         .fontSize = kNameSize * cfg.scale,
         .text = stored.empty() ? "No Name" : stored,
         .autocorrection = false,
         .spellChecking = false,
         .emoji = false,
         .onEvent = [this](const platform::TextFieldEvent& e) { onField(e); }});
    field_->name = "profileName";

    auto title = game_.utility.newText(v, {.text = "SELECT AN AVATAR", .font = std::string(platform::kSystemFontBold),
                                           .fontSize = 22, .align = platform::TextAlign::center,
                                           .x = panel_.centreX(), .y = panel_.barBottom() + 22});
    title->align = platform::TextAlign::center;
    title->fill = platform::Paint::solid({0.3f, 0.15f, 0.45f, 1});
    showPage(1);

    // The back key is consumed in every phase but acts only on release. The listener captures
    // this, so it must be removed before the scene goes away.
    keyListener_ = rt.addKeyListener([this](const KeyEvent& e) {
      if (e.keyName != "back") return false;
      if (e.phase == KeyPhase::up) save();
      return true;
    });
  }

  void show(const SceneEvent& event) override {
    if (event.phase == ScenePhase::will)
      channels::send(game_.runtime.dispatcher(), channels::ad::Hide{.adType = channels::AdType::banner});
  }

  void hide(const SceneEvent& event) override {
    // Keys go as soon as hiding starts; the leaderboards wait for the second phase, when this
    // overlay has gone.
    if (event.phase == ScenePhase::will) {
      removeKeys();
      return;
    }
    // Taken before the calls so that the later line does not read through this object.
    Game& game = game_;
    if (game.networkCalls) game.networkCalls->showLeaderboards(std::nullopt, false);
    channels::send(game.runtime.dispatcher(), channels::countly::UpdateUser{});
  }

  // Harmless after hide(), because removeKeys() clears the id.
  void destroy(const SceneEvent&) override { removeKeys(); }

 private:
  double avatarSize() const { return kAvatarBase * game_.gameConfigs.profileScene.scale; }

  void drawTopAvatar() {
    if (topAvatar_) topAvatar_->removeSelf();
    topAvatar_ = newAvatar(game_, view().get(), avatars_, currentAvatar(), 64);
    if (topAvatar_) {
      topAvatar_->name = "profileTopAvatar";
      topAvatar_->x = topAvatarX_;
      topAvatar_->y = topAvatarY_;
    }
  }

  // Read afresh on every call, with "0" when nothing is stored. choose() stores an int, which
  // comes back here as the same text that std::to_string gives, so showPage() can compare the two.
  std::string currentAvatar() const { return avatarName(game_.stateManager.getData("avatar").value_or("0")); }

  // Page p shows avatars 12 (p - 1) to 12 p - 1, up to the last one.
  void showPage(int page) {
    page_ = page;
    // Avatars, outline and arrows are all children of the grid, so removing it clears the whole
    // page.
    if (grid_) grid_->removeSelf();
    platform::Display& d = runtime().display();
    const auto& cfg = game_.gameConfigs.profileScene;
    grid_ = d.newGroup(view().get());
    grid_->name = "avatarGrid";
    const double size = avatarSize(), colStep = cfg.rowWidth * cfg.scale, rowStep = cfg.padding;
    const int first = kPerPage * (page - 1);
    // totalAvatars is the highest number, not a count. If it is 110, page 10 starts at 108 and
    // ends at 110, with three avatars and no next arrow.
    const int last = std::min(first + kPerPage - 1, cfg.totalAvatars);
    // The old outline went with the old grid; forgetting it keeps placeOutline() from removing it
    // again.
    outline_.reset();
    for (int n = first; n <= last; ++n) {
      const int k = n - first;
      // Columns run -1, 0, 1 around the grid's centre: k = 7 lands in the middle column of the
      // third row.
      const double x = (k % kPerRow - 1) * colStep, y = (k / kPerRow) * rowStep;
      auto a = newAvatar(game_, grid_.get(), avatars_, std::to_string(n), size);
      // A number missing from the sheet leaves a gap; the others keep their places.
      if (!a) continue;
      a->name = "avatar" + std::to_string(n);
      a->x = x;
      a->y = y;
      a->onTouch = [this, n](const TouchEvent& e) {
        if (e.phase == TouchPhase::ended) choose(n);
        return true;
      };
      if (std::to_string(n) == currentAvatar()) placeOutline(x, y);
    }
    grid_->xScale = grid_->yScale = kGridScale;
    grid_->x = panel_.centreX();
    // The grid's origin is the centre of the first row's middle avatar, so half a scaled avatar is
    // added to put that row's top edge 70 units below the bar. With scale 1 and the panel at 30, y
    // is 126 + 70 + 54 = 250.
    grid_->y = topAvatarY_ + OnlinePanel::kBarHeight / 2 + 50 + kGridGap + size * kGridScale / 2;
    // The arrows sit under the fourth row, clear of its avatars.
    const double gridBottom = grid_->y + ((kRows - 1) * rowStep + size / 2) * kGridScale;
    if (page > 1) arrow("images/myprofile/back-button.png", "profileBack", panel_.left + 40, gridBottom, page - 1);
    if (last < cfg.totalAvatars)
      arrow("images/myprofile/next-button.png", "profileNext", panel_.left + panel_.width - 40, gridBottom, page + 1);
  }

  void arrow(const char* file, const char* name, double x, double gridBottom, int toPage) {
    constexpr double kArrowGap = 6;
    auto a = runtime().display().newImage(grid_.get(), file);
    if (!a) return;
    a->name = name;
    // In the grid's units, so the arrows go with the page; drawn at their own size.
    const double y = gridBottom + kArrowGap + a->height() / 2;
    // Undoes the grid's offset and scale: with the grid at 160, a wanted x of 64 becomes -80, and
    // 160 - 80 * 1.2 is 64 again.
    a->x = (x - grid_->x) / kGridScale;
    a->y = (y - grid_->y) / kGridScale;
    a->xScale = a->yScale = 1 / kGridScale;
    a->onTouch = [this, toPage](const TouchEvent& e) {
      // showPage() removes the grid that holds this very arrow, so it is put off until the touch
      // handler has returned.
      if (e.phase == TouchPhase::ended) runtime().timers().performWithDelay(0, [this, toPage](const platform::TimerEvent&) {
        showPage(toPage);
      });
      return true;
    };
  }

  // Takes the avatar's centre in grid units and keeps a single outline at a time. At scale 1 its
  // side is 90 * 0.82 = 73.8.
  void placeOutline(double x, double y) {
    if (outline_) outline_->removeSelf();
    const double side = avatarSize() * kOutlineFraction;
    outline_ = runtime().display().newRect(grid_.get(), x, y, side, side);
    outline_->name = "avatarOutline";
    outline_->fill = platform::Paint::none();
    outline_->stroke = platform::Paint::solid(kOutline);
    outline_->strokeWidth = 3;
  }

  void choose(int n) {
    // Must come before drawTopAvatar(), which reads the stored value back.
    game_.stateManager.setData("avatar", n);
    drawTopAvatar();
    if (auto a = grid_->findByName("avatar" + std::to_string(n))) placeOutline(a->x, a->y);
  }

  void onField(const platform::TextFieldEvent& e) {
    switch (e.phase) {
      case platform::TextFieldPhase::began:
        // Selects the whole name, so that the first key typed replaces it.
        field_->setSelection(0, 100);
        break;
      case platform::TextFieldPhase::editing:
        // Typing past the 15th character cuts the text back to its first 15 bytes; text
        // put in earlier is not cut.
        if (e.startPosition > static_cast<int>(kNameLimit) && e.text.size() > kNameLimit)
          field_->setText(e.text.substr(0, kNameLimit));
        break;
      case platform::TextFieldPhase::submitted:
        // Submitting only closes the keyboard; the name is stored when the overlay is left.
        runtime().setKeyboardFocus(nullptr);
        break;
      case platform::TextFieldPhase::ended:
        break;
    }
  }

  void save() {
    // Several controls lead here, and only the first call may store the name and hide the overlay.
    if (saved_) return;
    saved_ = true;
    Game& game = game_;
    const std::string name = field_ ? field_->text() : game.stateManager.get(gameKeys::username);
    game.stateManager.set(gameKeys::username, name);
    if (name == game.settings.debugUserName) {
      game.isDebug = true;
      channels::send(game.runtime.dispatcher(), channels::debugger::Show{});
    } else {
      channels::send(game.runtime.dispatcher(), channels::debugger::Hide{});
    }
    // Comes after the name is set, so that the table is saved with it.
    game.saveStoreTable();
    game.runtime.setKeyboardFocus(nullptr);
    // Last, since hiding leads on to hide() and the leaderboards.
    game.runtime.scenes().hideOverlay();
  }

  void removeKeys() {
    if (keyListener_) runtime().removeListener(keyListener_);
    keyListener_ = 0;
  }

  Game& game_;
  LoadedSheet avatars_;
  OnlinePanel panel_;
  std::shared_ptr<platform::TextField> field_;
  std::shared_ptr<platform::Image> topAvatar_;
  std::shared_ptr<platform::Group> grid_;
  std::shared_ptr<platform::Rect> outline_;
  // Centre of the top avatar in the view's units; the y is also the bar's middle.
  double topAvatarX_ = 0, topAvatarY_ = 0;
  int page_ = 1;
  platform::ListenerId keyListener_ = 0;
  // Never reset: the factory below makes a new Profile with its own flag.
  bool saved_ = false;
};

}  // namespace

void registerProfile(Game& game) {
  // The factory keeps a reference, so the game must outlive the registration.
  game.runtime.scenes().registerScene(std::string(scenes::profile), [&game] { return std::make_unique<Profile>(game); });
}

}  // namespace dn7::game

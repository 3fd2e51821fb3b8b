/*
 * Draws the ranking overlay and fills it from messages. create builds the bar, the tabs, an empty
 * list and a turning picture, and then starts listening; each UpdateResults message runs
 * updateResults, which replaces the rows through drawRow. A tab does not switch the category in
 * place but asks the network client to show the board anew for another one. category_ is therefore
 * read first and stays fixed, as the credits, the tabs and the saving of the rank depend on it.
 * The listeners go when hiding begins, with destroy as a second chance.
 */
#include "game/online/leaderboard.h"

#include <cctype>
#include <memory>

#include "common/game_zone_clock.h"
#include "game/core/channels.h"
#include "game/core/overlays.h"
#include "game/online/online_panel.h"
#include "platform/font_aliases.h"
#include "platform/widgets/scroll_view.h"

namespace dn7::game {
namespace {

using Json = nlohmann::json;
using platform::KeyEvent;
using platform::KeyPhase;
using platform::SceneEvent;
using platform::ScenePhase;
using platform::TouchEvent;
using platform::TouchPhase;

constexpr double kCloseDelay = 10;        // ms before the overlay hides
constexpr double kBannerDelay = 250;      // ms after closing
// 15 degrees every 30 ms make a full turn in 24 steps, or 720 ms.
constexpr double kLoadingStepMs = 30, kLoadingStepDegrees = 15;
constexpr double kRowHeight = 64, kAvatarSize = 52;
constexpr double kTabHeight = 40;
constexpr double kToastTime = 1500;
constexpr platform::Color kOdd{0.9f, 0.9f, 0.9f, 1}, kEven{1, 1, 1, 1}, kOwn{0.78f, 0.95f, 0.78f, 1};
constexpr platform::Color kText{0.15f, 0.15f, 0.2f, 1}, kBarText{1, 1, 1, 1}, kError{0.85f, 0.1f, 0.1f, 1};
constexpr platform::Color kTab{0.55f, 0.4f, 0.7f, 1}, kTabShown{0.95f, 0.7f, 0.15f, 1};

// Makes display text of any JSON value, since the server's fields may be strings or numbers.
// Strings come out without quotes, null as empty text, and booleans, arrays and objects as JSON
// source, so true gives "true".
std::string jsonText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return numberText(v.get<double>());
  if (v.is_null()) return "";
  return v.dump();
}

// Widget handlers capture this. Server answers, the alert and the timers started on closing
// capture the game or its dispatcher, as they may run when this scene no longer exists.
class Leaderboard : public platform::Scene {
 public:
  explicit Leaderboard(Game& game) : game_(game) {}

  void create(const SceneEvent& event) override {
    // Has to come before any drawing. Without parameters the category stays "alltime".
    if (const auto* p = scenes::overlayParams<scenes::LeaderboardParams>(event)) category_ = p->category;
    session::set(game_.runtime.scenes(), session::inLeaderboards, true);
    platform::Runtime& rt = runtime();
    platform::Display& d = rt.display();
    platform::Group* v = view().get();
    avatars_ = loadScreenSheet(game_, "images/myprofile/avatars/avatars");
    // Built before the rest, because the positions below are all taken from panel_. Both ways of
    // closing end in close(), which ignores a second call.
    panel_ = buildOnlinePanel(
        game_, v,
        [this](const TouchEvent& e) {
          if (e.phase == TouchPhase::ended) close();
          return true;
        },
        [this] { close(); }, "Edit Profile", [this] { openProfile(); });

    // The user's own avatar in the middle of the bar.
    const double barY = panel_.top + OnlinePanel::kBarHeight / 2;
    if (auto own = newAvatar(game_, v, avatars_, ownAvatar(), 56)) {
      own->name = "leaderboardOwnAvatar";
      own->x = panel_.centreX();
      own->y = barY;
      own->onTouch = [this](const TouchEvent& e) {
        if (e.phase == TouchPhase::ended) openProfile();
        return true;
      };
    }
    // Left: the rank group, hidden until an answer brings a rank.
    rankGroup_ = d.newGroup(v);
    rankGroup_->name = "rankGroup";
    rankGroup_->isVisible = false;
    barText(rankGroup_.get(), "Your Rank", panel_.left + 70, barY - 14, 16);
    // The stored rank, or -1 without one, is a starting text: updateResults puts in a new number
    // whenever it makes the group visible.
    const double stored = game_.storeTable.value("currentRank", -1.0);
    rankNumber_ = barText(rankGroup_.get(), Utility::comma_value(stored), panel_.left + 70, barY + 12, 22);
    rankNumber_->name = "rankNumber";
    // Right: the credits of the period.
    buildCreditsGroup(v, barY);

    double listTop = panel_.barBottom();
    const auto& labels = game_.gameConfigs.leaderboardButtons;
    // Tabs appear from two labels on and push the list down by their height; with fewer the list
    // begins right under the bar.
    if (labels.size() >= 2) {
      buildTabs(v, labels, listTop);
      listTop += kTabHeight;
    }
    list_ = platform::ScrollView::create(rt, v,
                                         {.left = panel_.left,
                                          .top = listTop,
                                          .width = panel_.width,
                                          .height = panel_.bottom() - listTop,
                                          .hideScrollBar = true});
    list_->name = "leaderboardList";

    // The error line lies over the top of the list, on a white strip of its own.
    messageStrip_ = d.newRect(v, panel_.centreX(), listTop + 22, panel_.width, 44);
    messageStrip_->name = "leaderboardMessageStrip";
    messageStrip_->fill = platform::Paint::solid({1, 1, 1, 1});
    messageStrip_->isVisible = false;
    message_ = game_.utility.newText(v, {.text = "", .font = std::string(platform::kSystemFontBold), .fontSize = 18,
                                         .width = panel_.width - 20, .align = platform::TextAlign::center,
                                         .x = panel_.centreX(), .y = listTop + 22});
    message_->name = "leaderboardMessage";
    message_->align = platform::TextAlign::center;
    message_->fill = platform::Paint::solid(kError);

    loading_ = d.newImage(v, "images/loading.png");
    if (loading_) {
      loading_->name = "leaderboardLoading";
      loading_->x = panel_.centreX();
      loading_->y = listTop + (panel_.bottom() - listTop) / 2;
      // Repeats until updateResults cancels it. If the picture could not be loaded, no timer is
      // started and loadingTimer_ stays empty.
      loadingTimer_ = performWithDelay(kLoadingStepMs, [this](const platform::TimerEvent&) {
        if (loading_) loading_->rotation += kLoadingStepDegrees;
      }, 0);
    }

    // Both phases of the back key are claimed, so no other handler sees half of the press, and
    // closing happens on release. Other keys pass through.
    keyListener_ = rt.addKeyListener([this](const KeyEvent& e) {
      if (e.keyName != "back") return false;
      if (e.phase == KeyPhase::up) close();
      return true;
    });
    // Registered last: updateResults uses the list, the message line and the rank group without
    // checking them, so they must exist before an answer can arrive.
    channels::listen<channels::LeaderboardListener>(rt.dispatcher(),
                                                    [this](const channels::Message<channels::LeaderboardListener>& m) {
                                                      updateResults(std::get<channels::leaderboard::UpdateResults>(m).value);
                                                      return std::any{};
                                                    });
  }

  void show(const SceneEvent& event) override {
    if (event.phase == ScenePhase::did)
      channels::send(game_.runtime.dispatcher(), channels::ad::Hide{.adType = channels::AdType::banner});
  }

  void hide(const SceneEvent& event) override {
    // Listeners go before the overlay starts to leave, so a late answer cannot change a board on
    // its way out. The session flag stays until the overlay is really hidden.
    if (event.phase == ScenePhase::will) {
      removeHandlers();
    } else {
      session::clear(game_.runtime.scenes(), session::inLeaderboards);
    }
  }

  // Covers a scene that is destroyed without having been hidden; after a normal hide this call
  // finds nothing left to remove.
  void destroy(const SceneEvent&) override { removeHandlers(); }

 private:
  std::shared_ptr<platform::Text> barText(platform::Group* parent, const std::string& text, double x, double y, double size) {
    auto t = game_.utility.newText(parent, {.text = text, .font = std::string(platform::kSystemFontBold),
                                            .fontSize = size, .align = platform::TextAlign::center, .x = x, .y = y});
    t->align = platform::TextAlign::center;
    t->fill = platform::Paint::solid(kBarText);
    return t;
  }

  // Used for the bar and for the user's own row, so both show the same picture. "0" stands in when
  // no avatar is stored.
  std::string ownAvatar() const { return avatarName(game_.stateManager.getData("avatar").value_or("0")); }

  // Shows the locally stored credits for the period, not a number from the server. The maps are
  // looked up with the key of the current day, week or month. Without an entry for it the group is
  // not built at all: a player with no credits entry for today sees no "Daily Credits" instead of
  // a 0.
  void buildCreditsGroup(platform::Group* v, double barY) {
    const GameData& data = game_.stateManager.getTable();
    if (!data.scores) return;
    const auto keys = common::periodKeys(game_.utility.getTimezoneTime());
    std::string period = "All Time";
    std::optional<double> value = data.credits;
    auto entry = [](const std::map<std::string, double>& map, const std::string& key) -> std::optional<double> {
      auto it = map.find(key);
      if (it == map.end()) return std::nullopt;
      return it->second;
    };
    // A category that matches none of these keeps the starting values, "All Time" and the full
    // balance.
    if (category_ == "monthly") {
      period = "Monthly";
      value = entry(data.scores->monthly, keys.month);
    } else if (category_ == "weekly") {
      period = "Weekly";
      value = entry(data.scores->weekly, keys.week);
    } else if (category_ == "daily") {
      period = "Daily";
      value = entry(data.scores->daily, keys.day);
    }
    if (!value) return;
    creditsGroup_ = game_.runtime.display().newGroup(v);
    creditsGroup_->name = "creditsGroup";
    const double x = panel_.left + panel_.width - 102;
    barText(creditsGroup_.get(), period + " Credits", x, barY - 14, 15);
    barText(creditsGroup_.get(), Utility::comma_value(*value), x, barY + 12, 22);
  }

  void buildTabs(platform::Group* v, const std::vector<std::string>& labels, double y) {
    platform::Display& d = runtime().display();
    // The tabs share the panel width equally. With 600 and four labels w is 150, the centres lie
    // 75, 225, 375 and 525 from the left, and the 148 wide rectangles leave gaps of 2.
    const double w = panel_.width / static_cast<double>(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const std::string id = leaderboardCategoryId(labels[i]);
      const double x = panel_.left + w * (static_cast<double>(i) + 0.5);
      auto tab = d.newRect(v, x, y + kTabHeight / 2, w - 2, kTabHeight - 2);
      tab->name = "tab_" + id;
      tab->fill = platform::Paint::solid(id == category_ ? kTabShown : kTab);
      // Forcing the call makes the client open the overlay again with this id as its category. The
      // client is checked at the touch, not when the tab is built. The tab already shown just
      // swallows the touch.
      if (id != category_) {
        tab->onTouch = [this, id](const TouchEvent& e) {
          if (e.phase == TouchPhase::ended && game_.networkCalls) game_.networkCalls->showLeaderboards(id, true);
          return true;
        };
      } else {
        tab->onTouch = [](const TouchEvent&) { return true; };
      }
      auto label = d.newText(v, {.text = labels[i], .font = std::string(platform::kSystemFontBold), .fontSize = 16,
                                 .align = platform::TextAlign::center, .x = x, .y = y + kTabHeight / 2});
      label->align = platform::TextAlign::center;
    }
  }

  // Handles every answer, the first and later ones, in a fixed order: end the loading picture,
  // then show an error, then the rank, then the rows. An answer that is not an object ends the
  // loading picture and changes nothing else.
  void updateResults(const Json& record) {
    if (loadingTimer_) {
      game_.runtime.timers().cancel(*loadingTimer_);
      loadingTimer_.reset();
    }
    if (loading_) {
      loading_->removeSelf();
      loading_.reset();
    }
    if (!record.is_object()) return;
    // Returns before the rank and the rows are touched, so a failed reload keeps the earlier list
    // under the error strip.
    if (record.contains("error")) {
      message_->setText(jsonText(record["error"]));
      messageStrip_->isVisible = true;
      return;
    }
    message_->setText("");
    messageStrip_->isVisible = false;
    // A rank that is missing, not numeric, zero or negative hides the group again.
    const auto rank = record.contains("usersRank") ? stringToNumber(record["usersRank"]) : std::nullopt;
    if (rank && *rank > 0) {
      rankGroup_->isVisible = true;
      rankNumber_->setText(Utility::comma_value(*rank));
      // currentRank is the place over all time, which the network client stores under the same
      // key; a weekly or daily place must not overwrite it.
      if (category_ == "alltime") {
        game_.storeTable["currentRank"] = *rank;
        game_.saveStoreTable();
      }
    } else {
      rankGroup_->isVisible = false;
    }
    // Each answer replaces the rows.
    while (list_->content()->numChildren() > 0) list_->content()->children().back()->removeSelf();
    const Json* rows = nullptr;
    if (record.contains("leaderboards") && record["leaderboards"].is_object() &&
        record["leaderboards"].contains("leaderboardData") && record["leaderboards"]["leaderboardData"].is_array())
      rows = &record["leaderboards"]["leaderboardData"];
    // An answer without a proper list leaves the list empty, while the rank set above stays.
    if (!rows) return;
    const std::string own = game_.deviceTable.value("deviceID", std::string());
    int i = 0;
    for (const Json& row : *rows) {
      // A malformed row or an error entry ends the list instead of being skipped. The place shown
      // is the row's position in the answer, counted from 1, so skipping would give later players
      // a wrong place.
      if (!row.is_object() || row.contains("error")) break;
      ++i;
      // Without a device ID of its own the game marks no row; an empty ID would otherwise match a
      // row whose ID is empty too.
      drawRow(i, row, !own.empty() && row.contains("deviceID") && jsonText(row["deviceID"]) == own);
    }
  }

  // Adds one row to the scrolling content at a place worked out from i alone. Row 3 starts at 2 *
  // 64 = 128 and has its centre at 160; the avatar of 52 leaves 6 free above and below.
  void drawRow(int i, const Json& row, bool isOwn) {
    platform::Display& d = runtime().display();
    platform::Group* content = list_->content().get();
    const double w = panel_.width;
    const double y = (i - 1) * kRowHeight;
    auto bg = d.newRect(content, w / 2, y + kRowHeight / 2, w, kRowHeight);
    bg->name = "row" + std::to_string(i);
    bg->fill = platform::Paint::solid(isOwn ? kOwn : (i % 2 == 1 ? kOdd : kEven));
    // The alignment picks the anchor as well, so x means the left edge, the middle or the right
    // edge. Names thus begin at 118 and scores end 12 before the right edge, whatever their
    // length.
    auto text = [&](const std::string& s, double x, platform::TextAlign align, double size) {
      auto t = d.newText(content, {.text = s, .font = std::string(platform::kSystemFontBold), .fontSize = size});
      t->align = align;
      t->anchorX = align == platform::TextAlign::right ? 1 : (align == platform::TextAlign::left ? 0 : 0.5);
      t->x = x;
      t->y = y + kRowHeight / 2;
      t->fill = platform::Paint::solid(kText);
      return t;
    };
    text(std::to_string(i), 28, platform::TextAlign::center, 20);
    const std::string avatar = isOwn ? ownAvatar() : avatarName(row.value("avatar", Json("0")));
    // The default is a Json value, so the field comes back with its own type and jsonText can take
    // a string or a number; a plain string default would throw on a number.
    std::string name = isOwn ? game_.stateManager.get(gameKeys::username) : jsonText(row.value("username", Json("")));
    if (name.empty()) name = "No Name";
    if (auto a = newAvatar(game_, content, avatars_, avatar, kAvatarSize)) {
      a->x = 84;
      a->y = y + kRowHeight / 2;
      if (game_.isDebug) {
        // Id and name are copied into the handler because row belongs to the message, which is
        // gone when the touch comes.
        const std::string id = jsonText(row.value("deviceID", Json("")));
        a->onTouch = [this, id, name](const TouchEvent& e) {
          if (e.phase == TouchPhase::ended) askAboutUser(id, name);
          return true;
        };
      }
    }
    auto nameText = text(name, 118, platform::TextAlign::left, 17);
    nameText->name = "rowName" + std::to_string(i);
    const auto score = stringToNumber(row.value("score", Json(0)));
    text(Utility::comma_value(score.value_or(0)), w - 12, platform::TextAlign::right, 17);
    // The own row's place is the number of the rank group; whether the group shows at
    // all is the answer's rank alone.
    if (isOwn) rankNumber_->setText(Utility::comma_value(i));
  }

  // Debug: another player's totals, and the offer to delete the record.
  void askAboutUser(const std::string& id, const std::string& name) {
    // Runs in three steps, each starting in the callback of the one before: fetch the totals, ask
    // in an alert, delete. The game reference and the copied category carry through, since the
    // overlay may close in between.
    if (!game_.networkCalls) return;
    Game& game = game_;
    const std::string category = category_;
    game.networkCalls->usersScores(id, [&game, id, name, category](int status, bool, const Json& body) {
      if (status != 200) {
        if (body.is_object() && body.contains("message")) game.toast.newToast(jsonText(body["message"]), 0);
        else game.toast.newToast("Something went wrong getting user data", kToastTime);
        return;
      }
      // Missing totals become an empty object, and its fields show as blanks in the alert.
      const Json scores = body.is_object() ? body.value("userScores", Json::object()) : Json::object();
      auto field = [&scores](const char* key) { return scores.contains(key) ? jsonText(scores[key]) : ""; };
      platform::Alerts* alerts = game.runtime.services().alerts;
      if (!alerts) return;
      alerts->show("Delete user " + name + "?",
                   "Alltime-" + field("alltime") + "\nMonthly-" + field("monthly") + "\nWeekly-" + field("weekly") +
                       "\nDaily-" + field("daily"),
                   {"Delete", "Cancel"}, [&game, id, category](int answer) {
                     // Answers count from 1 in the order of the buttons, so 1 is "Delete" and any
                     // other value ends here. The client is checked again, as the alert may have
                     // stood open for long.
                     if (answer != 1 || !game.networkCalls) return;
                     game.networkCalls->deleteOtherUser(id, [&game, category](int status, bool hasBody,
                                                                              const Json& body) {
                       // No answer at all: nothing to say and nothing changed. Any
                       // body, an error page too, is an answer.
                       if (!hasBody) return;
                       if (status == 200) {
                         game.toast.newToast("User deleted", kToastTime);
                       } else if (body.is_object() && body.contains("message")) {
                         game.toast.newToast(jsonText(body["message"]), kToastTime);
                       } else {
                         game.toast.newToast("User not deleted, something went wrong", kToastTime);
                       }
                       if (!game.networkCalls) return;
                       // The cached board must be made stale first, or showLeaderboards could
                       // deliver it with the deleted player still in it.
                       game.networkCalls->resetUpdateTime(category);
                       game.networkCalls->showLeaderboards(category, true);
                     });
                   });
    });
  }

  // Hides the overlay after a short delay, asks for the full-screen ad at once and brings the
  // banner back later. The banner uses a timer of the runtime because it fires about 240 ms after
  // the hide, when the scene's own timers can no longer be relied on.
  void close() {
    if (closing_) return;
    closing_ = true;
    Game& game = game_;
    platform::EventDispatcher& dispatcher = game.runtime.dispatcher();
    performWithDelay(kCloseDelay, [&game](const platform::TimerEvent&) { game.runtime.scenes().hideOverlay(); });
    channels::send(dispatcher, channels::ad::Show{.adType = channels::AdType::inter});
    game.runtime.timers().performWithDelay(kBannerDelay, [&dispatcher](const platform::TimerEvent&) {
      channels::send(dispatcher, channels::ad::Show{.adType = channels::AdType::banner});
    });
  }

  void openProfile() {
    // The pending hideOverlay acts on whatever overlay is open, so a profile opened now would be
    // closed with it.
    if (closing_) return;
    game_.runtime.scenes().showOverlay(std::string(scenes::profile));
  }

  // May run twice, from hide and from destroy. unlisten names a listener type and not a particular
  // handler, so a second call could take away the listener of a leaderboard opened in the
  // meantime; handlerRemoved_ prevents that.
  void removeHandlers() {
    if (keyListener_) runtime().removeListener(keyListener_);
    keyListener_ = 0;
    if (!handlerRemoved_) channels::unlisten<channels::LeaderboardListener>(game_.runtime.dispatcher());
    handlerRemoved_ = true;
  }

  Game& game_;
  // Compared as plain text with "alltime", "monthly", "weekly" and "daily", in the form that
  // leaderboardCategoryId produces.
  std::string category_ = "alltime";
  LoadedSheet avatars_;
  OnlinePanel panel_;
  std::shared_ptr<platform::Group> rankGroup_, creditsGroup_;
  std::shared_ptr<platform::Text> rankNumber_, message_;
  std::shared_ptr<platform::Rect> messageStrip_;
  std::shared_ptr<platform::ScrollView> list_;
  std::shared_ptr<platform::Image> loading_;
  // Set while the loading picture turns; empty after the first answer.
  std::optional<platform::TimerHandle> loadingTimer_;
  platform::ListenerId keyListener_ = 0;
  bool closing_ = false;
  bool handlerRemoved_ = false;
};

}  // namespace

// Bytes are read as unsigned, since isalnum is undefined for negative values, and those from 128
// up are dropped, so accented letters vanish. A label without ASCII letters or digits gives an
// empty id.
std::string leaderboardCategoryId(const std::string& label) {
  std::string id;
  for (unsigned char c : label)
    if (c < 128 && std::isalnum(c)) id += static_cast<char>(std::tolower(c));
  return id;
}

void registerLeaderboard(Game& game) {
  game.runtime.scenes().registerScene(std::string(scenes::leaderboard),
                                      [&game] { return std::make_unique<Leaderboard>(game); });
}

}  // namespace dn7::game

/*
 * Exchanges account data, ranks and boards with the game server and shows the support page in a
 * web popup. Requests go through send(), which drops an answer once this object is gone; the board
 * request goes to the http service directly, because its handle is kept for cancelling. Boards are
 * cached by category, so showLeaderboards can answer from memory. Results leave as messages,
 * toasts or callbacks, and server data is written to the game's tables on the way. Calls that
 * start a request return at once while exiting() is true.
 */
#include "game/online/network_calls.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/game_zone_clock.h"
#include "game/core/channels.h"
#include "game/core/encode.h"
#include "game/core/overlays.h"
#include "game/core/store_context.h"

namespace dn7::game {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using platform::HttpRequest;
using platform::HttpResponse;

constexpr double kRankToastTime = 2500;
constexpr double kErrorToastTime = 1000;
constexpr double kSupportErrorToastTime = 3000;
constexpr double kSupportCloseDelay = 200;
constexpr double kSupportLayerAlpha = 0.7;
// The margin is the total for both sides: the page starts at 10 and is 20 narrower than the
// content.
constexpr double kSupportMargin = 20, kSupportHeight = 600, kSupportTop = 25;

// Parses without exceptions, so malformed text gives nullopt. The valid text "null" or a bare
// number still gives a value, which is why callers test is_object before looking up a key.
std::optional<Json> decode(const std::string& body) {
  Json value = Json::parse(body, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string networkText(platform::NetworkStatus status) {
  switch (status) {
    case platform::NetworkStatus::none: return "no internet";
    case platform::NetworkStatus::wifi: return "wifi";
    case platform::NetworkStatus::cellular: return "cellular";
    case platform::NetworkStatus::other: return "other";
  }
  return "other";
}

}  // namespace

// Keeps ASCII letters and digits in lower case: "My Game 2" gives "mygame2". The result goes into
// the queries unescaped, which works because nothing else can be left in it.
std::string NetworkCalls::appNameFrom(const std::string& displayName) {
  std::string out;
  for (unsigned char c : displayName)
    if (std::isalnum(c) && c < 128) out += static_cast<char>(std::tolower(c));
  return out;
}

NetworkCalls::NetworkCalls(Game& game) : game_(game) {
  appName_ = appNameFrom(game.settings.displayName);
  const platform::Device* device = game.runtime.services().device;
  const std::string version = device ? const_cast<platform::Device*>(device)->facts().appVersion : "";
  // The simulator reports "-1" instead of a version; a version that cannot be escaped becomes
  // empty.
  buildVersion_ = game.isSimulator ? "-1" : Utility::escape(version).value_or("");
  const auto& buttons = game.gameConfigs.leaderboardButtons;
  // Compares the label exactly as configured, so "weekly" in lower case would not count and the
  // default would be "alltime".
  defaultCategory_ = std::find(buttons.begin(), buttons.end(), "Weekly") != buttons.end() ? "weekly" : "alltime";
}

// The game's pointer is cleared just when it still points here, so a client that has already taken
// over stays registered. Callbacks still under way notice the end through life_.
NetworkCalls::~NetworkCalls() {
  if (supportKeys_) game_.runtime.removeListener(supportKeys_);
  if (game_.networkCalls == this) game_.networkCalls = nullptr;
}

bool NetworkCalls::automaticPlayer() const {
  return session::isOn(game_.runtime.scenes(), session::fakePlayerActive);
}

// A missing deviceID, or one that is not a string, gives empty text instead of an exception.
std::string NetworkCalls::accountId() const {
  const auto it = game_.deviceTable.find("deviceID");
  return it != game_.deviceTable.end() && it->is_string() ? it->get<std::string>() : "";
}

// Joins the parts as they are. A value that may hold reserved characters has to be escaped by the
// caller, as supportPageUrl does.
std::string NetworkCalls::url(const std::string& path, const std::string& query) const {
  return game_.settings.gameServerBaseUrl + path + "?" + query;
}

// The callback holds a weak reference to life_ and tests it before touching any member, so an
// answer that comes after destruction is dropped. Without an http service nothing is sent and
// onDone does not run, so callers must not count on it.
void NetworkCalls::send(HttpRequest request, std::function<void(const HttpResponse&)> onDone) {
  platform::Http* http = game_.runtime.services().http;
  if (!http) return;
  http->request(std::move(request), [this, onDone = std::move(onDone), life = std::weak_ptr<int>(life_)](
                                        const HttpResponse& r) {
    if (life.expired()) return;
    if (game_.isDebug) game_.print(r.body);
    if (onDone) onDone(r);
  });
}

// --- upload and rank --------------------------------------------------------------------

std::string NetworkCalls::uploadBody() const {
  // Everything is read at the moment of the call, so the body describes the state when the upload
  // starts and later play is not in it.
  const GameData& data = game_.stateManager.getTable();
  std::string body = "&score=" + encode::encode(numberText(data.credits));
  body += "&userData=" + encode::encode(jsonText(game_.stateManager.toJson()));
  if (data.scores) {
    const auto keys = common::periodKeys(game_.utility.getTimezoneTime());
    // Adds the number of the period and its score together, or neither. With a key K for today and
    // an entry for it, the body gains "&dailyNum=K&dailyScore=" and the encoded score; an entry
    // from yesterday does not match K and is left out.
    auto pair = [&body](const char* name, const std::map<std::string, double>& map, const std::string& key) {
      if (auto it = map.find(key); it != map.end())
        body += std::string("&") + name + "Num=" + key + "&" + name + "Score=" + encode::encode(numberText(it->second));
    };
    pair("daily", data.scores->daily, keys.day);
    pair("weekly", data.scores->weekly, keys.week);
    pair("monthly", data.scores->monthly, keys.month);
  }
  // The earlier account goes along until an upload succeeds: submitUsersData turns the flag off on
  // status 200, so a failed upload sends it again next time.
  if (session::isOn(game_.runtime.scenes(), session::switchAccount))
    body += "&oldAcountID=" + session::get(game_.runtime.scenes(), session::oldAcountID).value_or("");
  return body;
}

// With showLeaderboard the overlay opens first, then the upload starts, and the board is requested
// without waiting for it. When the upload has ended, whatever its status, the board is asked for
// once more if the leaderboard is still open.
void NetworkCalls::submitUsersData(bool showLeaderboard) {
  if (exiting()) return;
  if (showLeaderboard) openLeaderboard(defaultCategory_, false);
  // The automatic player's balance is play of its own ("Credits/Rank wont be saved in
  // this mode"): it never reaches the player's record on the server.
  if (automaticPlayer()) {
    if (showLeaderboard) showLeaderboards(defaultCategory_);
    return;
  }
  // Infinity or NaN is not a score the server could rank, so nothing is uploaded.
  if (!std::isfinite(game_.stateManager.credits())) {
    game_.toast.newToast("Error: No Score Found", kErrorToastTime);
    return;
  }
  send({.method = "POST",
        .url = url("/post/v2/", "event=userdata&appName=" + appName_ + "&accountID=" + accountId()),
        .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
        .body = uploadBody(),
        .timeoutSeconds = kTimeout},
       [this, showLeaderboard](const HttpResponse& r) {
         if (r.status == 200) session::set(game_.runtime.scenes(), session::switchAccount, false);
         // The board is delivered again after the upload, to the leaderboard that asked
         // for it: a player who closed it meanwhile does not get it back.
         if (showLeaderboard && game_.runtime.scenes().overlayName() == scenes::leaderboard)
           showLeaderboards(defaultCategory_);
       });
  // If this board has arrived and is still fresh when the upload ends, the second call delivers it
  // from the cache; if its request is still running, that one is cancelled and replaced.
  if (showLeaderboard) showLeaderboards(defaultCategory_);
}

void NetworkCalls::currentRank() {
  // Starts an upload and then asks for the rank. The two requests are independent, so the credits
  // go along in the query instead of relying on the upload having arrived.
  if (exiting() || automaticPlayer()) return;
  submitUsersData(false);
  const double credits = game_.stateManager.credits();
  // Tested again because submitUsersData returns nothing that tells whether it stopped at the same
  // check.
  if (!std::isfinite(credits)) return;
  send({.url = url("/get/v2/", "event=currentrank&appName=" + appName_ + "&score=" + numberText(credits) +
                                   "&accountID=" + accountId()),
        .timeoutSeconds = kTimeout},
       [this](const HttpResponse& r) {
         if (r.status != 200) return;
         const auto body = decode(r.body);
         if (!body || !body->is_object() || !body->contains("rank")) return;
         const auto rank = stringToNumber((*body)["rank"]);
         if (!rank) return;
         // Stored before the toast, under the key from which the leaderboard takes its starting
         // number.
         game_.storeTable["currentRank"] = *rank;
         game_.saveStoreTable();
         auto toast = game_.toast.newToast("NEW RANK:\n#" + Utility::comma_value(*rank), kRankToastTime, "right", true);
         channels::send(game_.runtime.dispatcher(), channels::machine::RankPopUp{toast});
       });
}

// --- leaderboards ------------------------------------------------------------------------

void NetworkCalls::openLeaderboard(const std::string& category, bool replace) {
  platform::SceneManager& scenes = game_.runtime.scenes();
  // Without replace any open overlay, whichever it is, stays; with it the leaderboard is shown
  // regardless.
  if (!replace && scenes.isOverlayOpen()) return;
  scenes.showOverlay(std::string(scenes::leaderboard), {.params = scenes::LeaderboardParams{category}});
}

// Ends an older board request, makes sure an overlay is open, then delivers the board from the
// cache or asks the server. With force the leaderboard is opened anew even over an open overlay,
// which is how a tab changes category.
void NetworkCalls::showLeaderboards(std::optional<std::string> category, bool force) {
  if (exiting()) return;
  const std::string c = category.value_or(defaultCategory_);
  // UpdateResults does not say which category it belongs to, so a late answer for the previous tab
  // would fill the new board with the wrong list.
  if (outstandingBoard_) {
    if (platform::Http* http = game_.runtime.services().http) http->cancel(*outstandingBoard_);
    outstandingBoard_.reset();
  }
  // Comes before the delivery, because the leaderboard starts listening in its create; a cached
  // answer sent earlier would reach nobody.
  if (force || !game_.runtime.scenes().isOverlayOpen()) openLeaderboard(c, true);
  const auto now = static_cast<std::int64_t>(std::floor(game_.runtime.wallClock()));
  auto cached = boards_.find(c);
  // The last moment still counts as fresh. An entry stored at clock 1000 with a life of 60 is
  // served at 1060 and fetched anew at 1061. An entry whose expiry was reset is treated as stale.
  if (cached != boards_.end() && cached->second.expiry && now <= *cached->second.expiry) {
    channels::send(game_.runtime.dispatcher(), channels::leaderboard::UpdateResults{cached->second.answer});
    return;
  }
  platform::Http* http = game_.runtime.services().http;
  if (!http) return;
  const std::string query = "appName=" + appName_ + "&event=leaderboard&timeframe=" + c +
                            "&score=" + numberText(game_.stateManager.credits()) + "&type=JSON&accountID=" + accountId();
  outstandingBoard_ = http->request({.url = url("/get/v2/", query), .timeoutSeconds = kTimeout},
                                    [this, c, life = std::weak_ptr<int>(life_)](const HttpResponse& r) {
                                      if (life.expired()) return;
                                      // Cleared before the delivery, so a call to showLeaderboards
                                      // that follows from it does not try to cancel a request that
                                      // has already ended.
                                      outstandingBoard_.reset();
                                      if (game_.isDebug) game_.print(r.body);
                                      deliverBoard(c, r);
                                    });
}

// Turns every outcome into one message, so the loading picture ends on failure too. Failures
// travel as an object with "error", which the leaderboard shows as its error line.
void NetworkCalls::deliverBoard(const std::string& category, const HttpResponse& r) {
  Json value;
  if (r.status == -1) {
    value = {{"error", "You device is currently offline"}};
  } else if (r.status == 200) {
    if (auto body = decode(r.body)) {
      value = std::move(*body);
      const auto now = static_cast<std::int64_t>(std::floor(game_.runtime.wallClock()));
      // The cache gets a copy, as the value itself moves into the message below. The error objects
      // built here are not cached, so the next call after one of them asks the server again.
      boards_[category] = CachedBoard{value, now + kLeaderboardLife};
    } else {
      value = {{"error", "Leaderboard Load Error"}};
    }
  } else {
    value = {{"error", "Leaderboard Load Error"}};
  }
  channels::send(game_.runtime.dispatcher(), channels::leaderboard::UpdateResults{std::move(value)});
}

// Removes the expiry and keeps the entry, which forces the next showLeaderboards for this category
// to go to the server. Unknown categories are ignored.
void NetworkCalls::resetUpdateTime(const std::string& category) {
  if (auto it = boards_.find(category); it != boards_.end()) it->second.expiry.reset();
}

void NetworkCalls::usersScores(const std::string& id, Answer onAnswer) {
  if (exiting()) return;
  send({.url = url("/get/v2/", "event=usersscores&appName=" + appName_ + "&accountID=" + id), .timeoutSeconds = kTimeout},
       [onAnswer = std::move(onAnswer)](const HttpResponse& r) {
         // The second argument tells whether any body came at all, and the third is null when it
         // could not be parsed. An HTML error page therefore arrives as true with a null value.
         if (onAnswer) onAnswer(r.status, !r.body.empty(), decode(r.body).value_or(Json()));
       });
}

// Deletes the account given by id, whereas deleteUser below removes the player's own.
void NetworkCalls::deleteOtherUser(const std::string& id, Answer onAnswer) {
  if (exiting()) return;
  send({.url = url("/get/v2/", "event=deleteuser&appName=" + appName_ + "&accountID=" + id), .timeoutSeconds = kTimeout},
       [onAnswer = std::move(onAnswer)](const HttpResponse& r) {
         if (onAnswer) onAnswer(r.status, !r.body.empty(), decode(r.body).value_or(Json()));
       });
}

// --- restore and machine configuration ---------------------------------------------------

void NetworkCalls::restoreData() {
  // Overwrites local state with the server's record, key by key, then saves and has the credits
  // text redrawn.
  if (exiting()) return;
  send({.url = url("/get/v2/", "event=userdata&appName=" + appName_ + "&accountID=" + accountId()),
        .timeoutSeconds = kTimeout},
       [this](const HttpResponse& r) {
         if (r.status != 200) return;
         const auto body = decode(r.body);
         // Nothing is restored while the store table is empty, even if the answer is complete.
         if (!body || !body->is_object() || !body->contains("userData") || game_.storeTable.empty()) return;
         const Json& data = (*body)["userData"];
         if (data.is_object()) {
           for (const auto& [key, value] : data.items()) {
             // false means there is no value for this key, so the local one stays.
             if (value.is_boolean() && !value.get<bool>()) continue;
             // The state takes ordered JSON and the answer is the unordered kind; going through
             // text converts one into the other.
             const OrderedJson v = OrderedJson::parse(value.dump());
             // Kept under a key of its own, so the current balance is not replaced at this point.
             if (key == "credits") {
               game_.stateManager.setData("restoreCredits", v);
             } else if (key == "timesPlayed") {
               // The stored count is two above the server's: 10 becomes 12. A value that is not a
               // number is ignored.
               if (auto n = stringToNumber(value)) game_.stateManager.setData("timesPlayed", *n + 2);
             } else {
               game_.stateManager.setData(key, v);
             }
           }
         }
         game_.saveStoreTable();
         channels::send(game_.runtime.dispatcher(), channels::machine::UpdateCreditsText{});
       });
}

void NetworkCalls::getMachineConfigs() {
  if (exiting()) return;
  send({.url = url("/get/v2/", "appName=" + appName_ + "&event=machineconfigs&accountID=" + accountId()),
        .timeoutSeconds = kTimeout},
       [this](const HttpResponse& r) {
         // Tested before the status, so that no answer at all is logged apart from an answer
         // lacking configs. Another status with a body ends silently.
         if (r.body.empty()) {
           game_.print("machineconfigs: no answer");
           return;
         }
         if (r.status != 200) return;
         const auto body = decode(r.body);
         if (!body || !body->is_object() || !body->contains("configs")) {
           game_.print("machineconfigs: an answer without configs");
           return;
         }
         const Json configs = (*body)["configs"];
         // Stored and saved before forceUpdate is looked at, so the configuration is kept whatever
         // the restore does.
         game_.deviceTable["machineConfigs"] = configs;
         game_.saveDeviceTable();
         if (configs.is_object() && configs.contains("forceUpdate")) {
           const Json& force = configs["forceUpdate"];
           // Any value except false starts the restore, so true, 1, a text and even null all count
           // as set.
           if (!(force.is_boolean() && !force.get<bool>())) restoreData();
         }
       });
}

// Status 200 asks the app to exit. Any other outcome, a failed connection included, shows the same
// toast and leaves the app running.
void NetworkCalls::deleteUser() {
  if (exiting()) return;
  send({.method = "POST",
        .url = url("/get/v2/", "event=deleteuser&appName=" + appName_ + "&accountID=" + accountId()),
        .timeoutSeconds = kPlatformTimeout},
       [this](const HttpResponse& r) {
         if (r.status == 200) {
           game_.runtime.requestExit();
         } else {
           game_.toast.newToast("No user in database", kErrorToastTime);
         }
       });
}

// --- the support page ----------------------------------------------------------------------

OrderedJson NetworkCalls::userInfo() const {
  // Without a device service the facts keep their default values and the measured entries become 0
  // or empty, so every key is present either way. The ordered type keeps the keys in the sequence
  // written here.
  platform::Device* device = game_.runtime.services().device;
  platform::DeviceFacts facts;
  if (device) facts = device->facts();
  OrderedJson info;
  info["os"] = facts.platformName;
  info["os_version"] = facts.platformVersion;
  info["device"] = facts.manufacturer + " - " + facts.model;
  info["resolution"] = std::to_string(facts.screenPixelWidth) + "x" + std::to_string(facts.screenPixelHeight);
  info["cpu"] = facts.architecture;
  info["opengl"] = facts.graphicsVersion;
  // Kilobytes to megabytes by thousands: 250000 gives 250.
  info["ram_current"] = device ? device->memory().heapInUseKb / 1000 : 0;
  info["disk_total"] = device ? device->totalStorageMb() : 0;
  info["disk_available"] = device ? device->freeStorageMb() : 0;
  info["buildVersion"] = buildVersion_;
  info["networkType"] = device ? networkText(device->networkStatus()) : "";
  info["timeZone"] = device ? device->timeZoneAbbreviation() : "";
  info["deniedPermissions"] = facts.deniedPermissions;
  return info;
}

// The JSON is full of quotes, braces and blanks and has to be escaped to fit into a query; if
// escaping fails, the parameter stays empty.
std::string NetworkCalls::supportPageUrl() const {
  return url("/get/v2/", "event=webviewsupport&appName=" + appName_ + "&accountID=" + accountId() +
                             "&userInfo=" + Utility::escape(jsonText(userInfo())).value_or(""));
}

// Starts an upload without waiting for it, puts a dimmed layer over the stage, opens the page in a
// popup and arranges several ways back: the page's own close address, a load error, the back key
// and the operation kept in the session. They all end in closeSupport.
void NetworkCalls::showSupportOverlay() {
  if (exiting()) return;
  submitUsersData(false);
  platform::SceneManager& scenes = game_.runtime.scenes();
  if (session::isOn(scenes, session::menuOverlay)) {
    channels::send(game_.runtime.dispatcher(), channels::hud::Disable{});
  } else {
    session::set(scenes, session::menuOverlay, true);
  }
  platform::Runtime& rt = game_.runtime;
  const double W = rt.config().contentWidth, H = rt.config().contentHeight;
  // A second opening replaces the old layer; otherwise two would lie on the stage and one could no
  // longer be reached.
  if (supportLayer_) supportLayer_->removeSelf();
  // Over every screen, and not part of any: it survives the change to the machine.
  supportLayer_ = rt.display().newGroup(rt.stage().get());
  supportLayer_->name = "supportOverlay";
  auto dim = rt.display().newRect(supportLayer_.get(), W / 2, H / 2, W, H);
  dim->fill = platform::Paint::solid({0, 0, 0, 1});
  dim->alpha = kSupportLayerAlpha;
  dim->onTouch = [&rt](const platform::TouchEvent&) {
    rt.setKeyboardFocus(nullptr);  // a touch beside the page ends typing in it
    return true;
  };

  platform::WebPopup* popup = rt.services().webPopup;
  // Leaves a way to close the page in the session for code that does not know this class;
  // closeSupport empties it again.
  session::set(scenes, session::isWebPopup, session::Operation([this] { closeSupport(); }));
  const std::string marker = game_.settings.supportCloseScheme + ":close";
  if (popup) {
    // With background, the content width less 20 wide, 600 high, 25 from the top, centred.
    const platform::WebPopupOptions where{.x = kSupportMargin / 2, .y = kSupportTop, .width = W - kSupportMargin,
                                          .height = kSupportHeight, .hasBackground = true};
    popup->show(
        supportPageUrl(), where,
        [this, marker, life = std::weak_ptr<int>(life_)](const std::string& address) {
          // Answers each address the page goes to: false for the closing one, true for the rest.
          // The marker may stand anywhere in the address; with the scheme "app" it would be
          // "app:close".
          if (life.expired()) return false;
          session::set(game_.runtime.scenes(), session::isWebPopup, session::Operation([this] { closeSupport(); }));
          if (address.find(marker) != std::string::npos) {
            // The delay lets the popup's own callback return before the popup is closed. This
            // object may go in that time, so life is tested again.
            game_.runtime.timers().performWithDelay(kSupportCloseDelay, [this, life](const platform::TimerEvent&) {
              if (!life.expired()) closeSupport();
            });
            return false;
          }
          return true;
        },
        [this, life = std::weak_ptr<int>(life_)](const platform::WebPopupError&) {
          if (life.expired()) return;
          game_.toast.newToast("Something went wrong! Check your connection.", kSupportErrorToastTime);
          // Without this the dimmed layer would stay and go on claiming touches with no page above
          // it.
          closeSupport();
        });
  }
  // On a device the first key event after opening is taken: the back key closes the
  // page. The handler goes 1 ms after that event, also when the page closed itself.
  if (!game_.isSimulator && !supportKeys_) {
    supportKeys_ = rt.addKeyListener([this](const platform::KeyEvent& e) {
      if (e.keyName == "back") closeSupport();
      const platform::ListenerId id = supportKeys_;
      // The id is copied because supportKeys_ may belong to a newer listener when the timer fires;
      // the comparison below then leaves that one alone. The delay also keeps the listener from
      // being removed inside its own call.
      game_.runtime.timers().performWithDelay(1, [this, id, life = std::weak_ptr<int>(life_)](const platform::TimerEvent&) {
        if (life.expired()) return;
        game_.runtime.removeListener(id);
        if (supportKeys_ == id) supportKeys_ = 0;
      });
      return true;
    });
  }
}

// Reached from several paths, so each step copes with work already done: the layer may be null and
// the popup is closed just when it is open.
void NetworkCalls::closeSupport() {
  platform::SceneManager& scenes = game_.runtime.scenes();
  session::set(scenes, session::isWebPopup, session::Operation{});
  if (supportLayer_) supportLayer_->removeSelf();
  supportLayer_.reset();
  if (platform::WebPopup* popup = game_.runtime.services().webPopup; popup && popup->isOpen()) popup->close();
  session::set(scenes, session::menuOverlay, false);
  // Runs last, so the code called sees the page closed and the flags cleared and may open another
  // screen.
  if (auto done = session::get(scenes, session::menuOnComplete); done && *done) (*done)();
}

}  // namespace dn7::game

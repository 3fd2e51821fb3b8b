// dn7-web-popup: the web engine of the window backend's web popup, a program of its own
// so that GTK and the web engine never share a process (or an event loop) with SDL.
// The game starts it when a popup opens and speaks to it in JSON lines over its
// standard input and output:
//
//   game -> helper                                 helper -> game
//   {"open": {"url", "popup", "x", "y", "width",    {"ready": true}
//             "height", "background", "parent"}}    {"ask": id, "popup": n, "url": ..}
//   {"answer": id, "allow": true|false}             {"loaded": url, "popup": n}
//   {"move": {"x", "y", "width", "height"}}         {"error": text, "url": .., "popup": n}
//   {"snapshot": "file.png"}                        {"snapshot": file, "ok": bool}
//   {"close": true}                                 {"key": "back"}
//                                                   {"placed": {"x", "y", "width", "height"}}
//                                                   {"fatal": text}   (then it exits)
//
// Every address the page is about to load (the first, links, redirects, new windows)
// is held and asked about; it loads only when the game answers "allow". Rectangles are
// in screen points. Escape, or the window manager's close, is the game's back key: the
// game decides whether the popup closes. The end of its input (the game closed or
// died) ends the helper.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// A longer line than this from the game is not ours: the helper stops.
constexpr std::size_t kMaxLine = 1 << 20;

struct Helper {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::int64_t popup = 0;
  std::uint64_t nextAsk = 1;
  std::map<std::uint64_t, WebKitPolicyDecision*> waiting;
  // A new window's address the game already allowed: loaded here without asking twice.
  std::string preapproved;
  std::string input;
  std::string lastUrl;
};

Helper helper;

void send(const json& message) {
  const std::string line = message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(STDOUT_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      gtk_main_quit();  // the game has gone
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void denyWaiting() {
  for (auto& [id, decision] : helper.waiting) {
    webkit_policy_decision_ignore(decision);
    g_object_unref(decision);
  }
  helper.waiting.clear();
}

void place(const json& r) {
  const int x = r.value("x", 0), y = r.value("y", 0);
  const int w = std::max(1, r.value("width", 1)), h = std::max(1, r.value("height", 1));
  gtk_window_move(GTK_WINDOW(helper.window), x, y);
  gtk_window_resize(GTK_WINDOW(helper.window), w, h);
}

#ifdef GDK_WINDOWING_X11
void stayAbove(std::uint64_t parent) {
  GdkDisplay* display = gdk_display_get_default();
  if (!parent || !GDK_IS_X11_DISPLAY(display)) return;
  GdkWindow* own = gtk_widget_get_window(helper.window);
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(parent));
  if (own && foreign) gdk_window_set_transient_for(own, foreign);
}
#else
void stayAbove(std::uint64_t) {}
#endif

void open(const json& o) {
  denyWaiting();  // the page before is no concern of the game any more
  helper.popup = o.value("popup", std::int64_t{0});
  helper.preapproved.clear();
  const bool background = o.value("background", true);
  const GdkRGBA color = background ? GdkRGBA{1, 1, 1, 1} : GdkRGBA{0, 0, 0, 0};
  webkit_web_view_set_background_color(helper.view, &color);
  place(o);
  gtk_widget_show_all(helper.window);
  if (o.contains("parent") && o["parent"].is_number_unsigned()) stayAbove(o["parent"].get<std::uint64_t>());
  gtk_window_present(GTK_WINDOW(helper.window));
  const std::string url = o.value("url", std::string());
  webkit_web_view_load_uri(helper.view, url.c_str());
}

void snapshotDone(GObject* source, GAsyncResult* result, gpointer data) {
  std::string* file = static_cast<std::string*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  bool ok = false;
  if (surface) {
    const std::string tmp = *file + ".tmp";
    ok = cairo_surface_write_to_png(surface, tmp.c_str()) == CAIRO_STATUS_SUCCESS &&
         std::rename(tmp.c_str(), file->c_str()) == 0;
    cairo_surface_destroy(surface);
  }
  if (error) g_error_free(error);
  send({{"snapshot", *file}, {"ok", ok}});
  delete file;
}

void handle(const std::string& line) {
  json m = json::parse(line, nullptr, false);
  if (m.is_discarded() || !m.is_object()) return;
  if (m.contains("open") && m["open"].is_object()) {
    open(m["open"]);
  } else if (m.contains("answer") && m["answer"].is_number_unsigned()) {
    auto it = helper.waiting.find(m["answer"].get<std::uint64_t>());
    if (it == helper.waiting.end()) return;
    WebKitPolicyDecision* decision = it->second;
    helper.waiting.erase(it);
    const bool allow = m.value("allow", false);
    if (allow && WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision) &&
        g_object_get_data(G_OBJECT(decision), "dn7-new-window")) {
      // A link meant for a new window opens in this one.
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      helper.preapproved = uri ? uri : "";
      webkit_policy_decision_ignore(decision);
      if (uri) webkit_web_view_load_uri(helper.view, uri);
    } else if (allow) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    g_object_unref(decision);
  } else if (m.contains("move") && m["move"].is_object()) {
    place(m["move"]);
  } else if (m.contains("snapshot") && m["snapshot"].is_string()) {
    webkit_web_view_get_snapshot(helper.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 snapshotDone, new std::string(m["snapshot"].get<std::string>()));
  } else if (m.contains("close")) {
    gtk_main_quit();
  }
}

gboolean onInput(GIOChannel*, GIOCondition, gpointer) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return TRUE;
    if (n <= 0) {
      gtk_main_quit();
      return FALSE;
    }
    helper.input.append(buffer, static_cast<std::size_t>(n));
    std::size_t at;
    while ((at = helper.input.find('\n')) != std::string::npos) {
      const std::string line = helper.input.substr(0, at);
      helper.input.erase(0, at + 1);
      handle(line);
    }
    if (helper.input.size() > kMaxLine) {
      gtk_main_quit();
      return FALSE;
    }
  }
}

gboolean onDecide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;  // responses: the engine's own choice
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !helper.preapproved.empty() &&
      url == helper.preapproved) {
    helper.preapproved.clear();
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    g_object_set_data(G_OBJECT(decision), "dn7-new-window", GINT_TO_POINTER(1));
  }
  const std::uint64_t id = helper.nextAsk++;
  helper.waiting[id] = WEBKIT_POLICY_DECISION(g_object_ref(decision));
  send({{"ask", id}, {"popup", helper.popup}, {"url", url}});
  return TRUE;
}

gboolean onFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer) {
  // A load we stopped, or one replaced by the next, is no failure.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return TRUE;
  }
  send({{"error", error ? error->message : "the page could not be loaded"},
        {"url", failingUri ? failingUri : ""},
        {"popup", helper.popup}});
  return TRUE;  // no error page of the engine's own
}

void onChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  send({{"loaded", uri ? uri : ""}, {"popup", helper.popup}});
}

void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
  send({{"error", "the web engine stopped"}, {"url", ""}, {"popup", helper.popup}});
}

GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  send({{"key", "back"}});
  return TRUE;
}

// Where the window really is (the window manager has the last word), for the game's log
// and tests.
gboolean onConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer) {
  int x = event->x, y = event->y;
  if (GdkWindow* w = gtk_widget_get_window(widget)) gdk_window_get_origin(w, &x, &y);
  send({{"placed", {{"x", x}, {"y", y}, {"width", event->width}, {"height", event->height}}}});
  return FALSE;
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer) {
  send({{"key", "back"}});
  return TRUE;  // the window stays until the game says
}

}  // namespace

constexpr const char* kUsage =
    "usage: dn7-web-popup\n"
    "  The web engine of the game's web popup. The game starts it beside its window and\n"
    "  speaks to it in JSON lines over standard input and output ({\"open\": ...},\n"
    "  {\"answer\": ...}, {\"move\": ...}, {\"snapshot\": FILE}, {\"close\": true}; it\n"
    "  answers {\"ready\"}, {\"ask\"}, {\"loaded\"}, {\"error\"}, {\"key\"}, {\"placed\"}).\n"
    "  It needs a display; the end of its input ends it. Exit status 3: no display.\n";

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  signal(SIGPIPE, SIG_IGN);  // a write to a game that has gone fails instead
  // The numbers we print are the game's business: no locale of the user's here.
  gtk_disable_setlocale();
  // No GPU behind a virtual or remote display: the page is drawn in software.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  if (!gtk_init_check(&argc, &argv)) {
    send({{"fatal", "no display for the web page"}});
    return 3;
  }
  helper.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(helper.window), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(helper.window), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(helper.window), TRUE);
  gtk_window_set_type_hint(GTK_WINDOW(helper.window), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_keep_above(GTK_WINDOW(helper.window), TRUE);
  if (GdkScreen* screen = gtk_widget_get_screen(helper.window)) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(helper.window, rgba);
  }
  helper.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(helper.window), GTK_WIDGET(helper.view));
  g_signal_connect(helper.view, "decide-policy", G_CALLBACK(onDecide), nullptr);
  g_signal_connect(helper.view, "load-failed", G_CALLBACK(onFailed), nullptr);
  g_signal_connect(helper.view, "load-changed", G_CALLBACK(onChanged), nullptr);
  g_signal_connect(helper.view, "web-process-terminated", G_CALLBACK(onTerminated), nullptr);
  g_signal_connect(helper.view, "create", G_CALLBACK(onCreate), nullptr);
  g_signal_connect(helper.window, "delete-event", G_CALLBACK(onDelete), nullptr);
  g_signal_connect(helper.window, "key-press-event", G_CALLBACK(onKey), nullptr);
  g_signal_connect(helper.window, "configure-event", G_CALLBACK(onConfigure), nullptr);

  fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, nullptr);
  send({{"ready", true}});
  gtk_main();
  denyWaiting();
  g_io_channel_unref(input);
  return 0;
}

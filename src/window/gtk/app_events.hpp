#pragma once
// The window's application-level events, sent to the host's own page while
// one of its listeners wants them:
//   quorvane://resize         {width, height}: the webview's new size
//   quorvane://move           {x, y}: the window's new position, frame included
//   quorvane://focus          null: the window got the keyboard focus
//   quorvane://blur           null: the window lost it
//   quorvane://theme-changed  "dark" or "light"
//   quorvane://scale-change   {scaleFactor, size}: size as for resize
// Sizes and positions are physical pixels, as the window operations read
// them. A burst of changes (a drag-resize) is sent as one event per frame at
// most, with the values of the moment it is sent. Listeners belong to the
// page that registered them and go with it. Main thread only.

#include <gtk/gtk.h>

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::host {

class HostWindow;

enum class AppEvent { resize, move, focus, blur, theme_changed, scale_change };
inline constexpr std::array<std::string_view, 6> kAppEventNames{
    "quorvane://resize", "quorvane://move",          "quorvane://focus",
    "quorvane://blur",   "quorvane://theme-changed", "quorvane://scale-change"};

std::optional<AppEvent> app_event_named(std::string_view name);

class AppEvents {
 public:
  explicit AppEvents(HostWindow& window);
  ~AppEvents();
  AppEvents(const AppEvents&) = delete;
  AppEvents& operator=(const AppEvents&) = delete;

  // Hooks the window's and the desktop's signals, once the window exists.
  void watch();
  // The window is being destroyed: nothing more is sent.
  void window_gone();

  // A listener of the page for `event` (any name: those of page events too,
  // which cost nothing here).
  void listen(long id, std::string event);
  void unlisten(long id);
  // The page went (navigation, reload, crash): its listeners with it.
  void drop_page();

 private:
  // Made once with the window; json's constructors are not noexcept, and
  // running out of memory there may end the program.
  struct Seen {  // NOLINT(bugprone-exception-escape)
    nlohmann::json size, position, scale;
    std::optional<bool> active;
    std::string theme;
  };

  static void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self) noexcept;
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self) noexcept;
  static void on_active(GObject*, GParamSpec*, gpointer self) noexcept;
  static void on_scale(GObject*, GParamSpec*, gpointer self) noexcept;
  static void on_theme(GObject*, GParamSpec*, gpointer self) noexcept;
  static gboolean on_flush(gpointer self) noexcept;

  bool wanted(AppEvent event) const { return wanted_[static_cast<size_t>(event)] > 0; }
  // A change the page may want to hear of: sent at the next flush.
  void note(AppEvent event);
  void schedule();
  void flush();
  void send(AppEvent event, const nlohmann::json& payload);
  Seen now() const;
  void count(std::string_view event, int delta);

  HostWindow& window_;
  // What the handlers are connected to, as long as each exists: the view may
  // outlive the window (a request in flight holds it).
  GObject* watched_window_ = nullptr;
  GObject* watched_view_ = nullptr;
  std::map<long, std::string> listeners_;
  std::array<int, kAppEventNames.size()> wanted_{};
  unsigned pending_ = 0;  // bit per AppEvent
  Seen sent_;             // what the page was last told (or saw when it began listening)
  guint flush_source_ = 0;
  gint64 last_flush_us_ = 0;
  gulong theme_handler_ = 0;
};

}  // namespace quorvane::host

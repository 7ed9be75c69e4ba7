#include "window/gtk/window_memory.hpp"

#include <gdk/gdkx.h>

#include "base/report.hpp"

namespace quorvane::host {
namespace {

constexpr const char* kMemoryKey = "quorvane-window-memory";

// States in which the window's size and position are not the user's choice
// of a size: the window manager's (maximized, tiled) or full screen.
constexpr guint kNotChosen = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                             GDK_WINDOW_STATE_TILED | GDK_WINDOW_STATE_TOP_TILED |
                             GDK_WINDOW_STATE_RIGHT_TILED | GDK_WINDOW_STATE_BOTTOM_TILED |
                             GDK_WINDOW_STATE_LEFT_TILED;

struct Memory {
  std::string path;
  WindowState state;
  bool positions_known;  // X11
  guint window_state = 0;
};

Memory* memory_of(GtkWindow* window) {
  return static_cast<Memory*>(g_object_get_data(G_OBJECT(window), kMemoryKey));
}

bool positions_known(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  return GDK_IS_X11_DISPLAY(display);
#else
  return false;
#endif
}

std::vector<WindowBox> work_areas(GdkDisplay* display, size_t* primary) {
  std::vector<WindowBox> areas;
  GdkMonitor* primary_monitor = gdk_display_get_primary_monitor(display);
  *primary = 0;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor == primary_monitor) *primary = areas.size();
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    areas.push_back({area.x, area.y, area.width, area.height});
  }
  return areas;
}

// The size once the window has taken it (the window's own configure handler
// has run by then).
void on_size_allocate(GtkWidget* widget, GdkRectangle*, gpointer data) noexcept {
  auto* memory = static_cast<Memory*>(data);
  if (memory->window_state & kNotChosen) return;
  gtk_window_get_size(GTK_WINDOW(widget), &memory->state.width, &memory->state.height);
}

// A move changes no size: the position is read at each configure.
gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) noexcept {
  auto* memory = static_cast<Memory*>(data);
  if (!memory->positions_known || (memory->window_state & kNotChosen)) return FALSE;
  WindowPoint position;
  gtk_window_get_position(GTK_WINDOW(widget), &position.x, &position.y);
  memory->state.position = position;
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) noexcept {
  auto* memory = static_cast<Memory*>(data);
  memory->window_state = event->new_window_state;
  // Full screen hides whether the window was maximized: that stays as it was.
  if (!(event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN)) {
    memory->state.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  }
  return FALSE;
}

void save(const Memory& memory) {
  if (auto saved = save_window_state(memory.path, memory.state); !saved.ok()) {
    report("cannot save the window state in ", memory.path, ": ", saved.error());
  }
}

void on_destroy(GtkWidget* widget, gpointer) noexcept {
  if (Memory* memory = memory_of(GTK_WINDOW(widget))) save(*memory);
}

}  // namespace

void remember_window_state(GtkWindow* window, std::string path, WindowSize defaults,
                           WindowSize minimum) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  auto loaded = load_window_state(path);
  if (!loaded.ok()) {
    report("ignoring the window state in ", path, ": ", loaded.error());
  }
  std::optional<WindowState> saved = loaded.ok() ? std::move(loaded).value() : std::nullopt;
  const bool known = positions_known(display);
  // Saved in an X11 session, read in a Wayland one: the position means nothing here.
  if (saved && !known) saved->position.reset();
  size_t primary = 0;
  const auto areas = work_areas(display, &primary);
  const WindowState state = fit_window_state(saved, defaults, minimum, areas, primary);

  gtk_window_set_default_size(window, state.width, state.height);
  if (state.position) gtk_window_move(window, state.position->x, state.position->y);
  if (state.maximized) gtk_window_maximize(window);

  auto* memory = new Memory{std::move(path), state, known};
  g_object_set_data_full(G_OBJECT(window), kMemoryKey, memory,
                         [](gpointer data) { delete static_cast<Memory*>(data); });
  g_signal_connect_after(window, "size-allocate", G_CALLBACK(on_size_allocate), memory);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), memory);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), memory);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
}

void save_window_state_now(GtkWindow* window) {
  if (Memory* memory = memory_of(window)) save(*memory);
}

}  // namespace quorvane::host

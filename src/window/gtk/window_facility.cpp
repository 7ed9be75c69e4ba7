/*
 * Builds the tables that map the page's window and webview operation names to handlers, each of
 * which reads the call's GtkWindow or webview and resolves the invocation with a JSON value. Sizes
 * and positions leave here in physical pixels: GDK's logical values are multiplied by the window's
 * scale factor, as window_reads.hpp does for the values it shares. Monitor areas go through
 * physical_area, so monitor_from_point compares a physical point against physical rectangles. Each
 * table is a function-local static built on its first call.
 */
#include <cstdlib>
#include <cstring>

#include "bridge/arguments.hpp"
#include "bridge/gtk/facilities.hpp"
#include "bridge/gtk/facility.hpp"
#include "window/gtk/window_reads.hpp"

namespace quorvane::host {
namespace {

using nlohmann::json;

using Call = FacilityCall;

// Physical coordinates span every monitor's, negative ones included.
constexpr long long kMaxCoordinate = 1LL << 30;

// The window's scale factor, or 1 when the call has no GtkWindow.
int scale(const Call& c) { return window_scale(c.window); }

// Null until the widget is realized; every caller checks before using it.
GdkWindow* gdk_of(const Call& c) { return gtk_widget_get_window(GTK_WIDGET(c.window.window())); }

GdkWindowState window_state(const Call& c) {
  GdkWindow* gdk = gdk_of(c);
  // With no GdkWindow the state is empty, so every state flag reads false.
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

// A monitor's area in physical pixels.
GdkRectangle physical_area(GdkMonitor* monitor) {
  GdkRectangle area;
  // The geometry is in logical pixels; it is multiplied by this monitor's own factor, which need
  // not be the window's.
  gdk_monitor_get_geometry(monitor, &area);
  const int factor = gdk_monitor_get_scale_factor(monitor);
  // For example, a monitor at logical (1920, 0) sized 1280x720 with factor 2 becomes (3840, 0)
  // sized 2560x1440.
  return {area.x * factor, area.y * factor, area.width * factor, area.height * factor};
}

json monitor_json(GdkMonitor* monitor) {
  // A missing monitor, such as a display with no primary one, reads as JSON null.
  if (!monitor) return nullptr;
  const GdkRectangle area = physical_area(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // A monitor that reports no model gets a null name rather than an empty string.
  return {{"name", model ? json(model) : json(nullptr)},
          {"position", position_json(area.x, area.y)},
          {"size", size_json(area.width, area.height)},
          {"scaleFactor", gdk_monitor_get_scale_factor(monitor)}};
}

// The monitor whose area holds the point, or none: unlike the toolkit's own
// lookup, a point off every screen is not given the nearest monitor.
GdkMonitor* monitor_holding(GdkDisplay* display, long long x, long long y) {
  // Monitors are tried in the display's order, and the first whose area holds the point wins.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const GdkRectangle a = physical_area(monitor);
    // The test is half-open and its sums are taken in long long: a monitor at x 0 and 1920 wide
    // holds x 1919 but not 1920.
    if (x >= a.x && x < static_cast<long long>(a.x) + a.width && y >= a.y &&
        y < static_cast<long long>(a.y) + a.height) {
      return monitor;
    }
  }
  return nullptr;
}

template <class Read>
FacilityOperation flag(Read read) {
  // Compares the read with 0, so any non-zero gboolean resolves as true.
  return [read](Call& c) { c.invocation.resolve(read(c) != 0); };
}

FacilityOperation state_flag(GdkWindowState which) {
  // Reads the GdkWindow state at call time, masked to the one bit asked for.
  return [which](Call& c) { c.invocation.resolve((window_state(c) & which) != 0); };
}

}  // namespace

bool developer_tools_enabled() {
  const char* value = std::getenv("QUORVANE_DEVTOOLS");
  // Only the exact value "1" turns the tools on; "true", "yes" or an empty value do not.
  return value && std::strcmp(value, "1") == 0;
}

const FacilityOperations& window_operations() {
  static const FacilityOperations table{
      {"title", [](Call& c) { c.invocation.resolve(gtk_window_get_title(c.window.window())); }},
      {"scale_factor", [](Call& c) { c.invocation.resolve(scale(c)); }},
      {"theme", [](Call& c) { c.invocation.resolve(theme_name()); }},
      {"inner_size", [](Call& c) { c.invocation.resolve(inner_size(c.window)); }},
      {"outer_size",
       [](Call& c) {
         GdkWindow* gdk = gdk_of(c);
         GdkRectangle frame{};
         // The frame extents include the decorations; with no GdkWindow the frame stays zero and
         // the size is 0x0.
         if (gdk) gdk_window_get_frame_extents(gdk, &frame);
         c.invocation.resolve(size_json(frame.width * scale(c), frame.height * scale(c)));
       }},
      {"inner_position",
       [](Call& c) {
         GdkWindow* gdk = gdk_of(c);
         int x = 0, y = 0;
         // The origin is the client area's, in root coordinates; it stays (0, 0) when the window
         // is not realized.
         if (gdk) gdk_window_get_origin(gdk, &x, &y);
         c.invocation.resolve(position_json(x * scale(c), y * scale(c)));
       }},
      {"outer_position", [](Call& c) { c.invocation.resolve(outer_position(c.window)); }},
      {"current_monitor",
       [](Call& c) {
         GdkWindow* gdk = gdk_of(c);
         // With no GdkWindow there is no current monitor, so the answer is null.
         c.invocation.resolve(
             gdk ? monitor_json(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk))
                 : json(nullptr));
       }},
      {"primary_monitor",
       [](Call& c) {
         c.invocation.resolve(
             monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default())));
       }},
      {"available_monitors",
       [](Call& c) {
         GdkDisplay* display = gdk_display_get_default();
         json list = json::array();
         for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
           // One entry per monitor, including any whose entry is null.
           list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
         }
         c.invocation.resolve(list);
       }},
      {"monitor_from_point",
       [](Call& c) {
         // Each coordinate must lie within ±2^30; x is checked first, so a bad x is reported even
         // when y is bad too.
         auto x = take_integer_arg(c.invocation, "x", -kMaxCoordinate, kMaxCoordinate);
         if (!x.ok()) return c.invocation.reject(x.error());
         auto y = take_integer_arg(c.invocation, "y", -kMaxCoordinate, kMaxCoordinate);
         if (!y.ok()) return c.invocation.reject(y.error());
         c.invocation.resolve(
             monitor_json(monitor_holding(gdk_display_get_default(), x.value(), y.value())));
       }},
      {"cursor_position",
       [](Call& c) {
         // The pointer on the window's screen, where the X server has it now
         // (not where the last event over the window saw it).
         GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(c.window.window()));
         GdkSeat* seat = gdk_display_get_default_seat(display);
         GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
         // A display with no seat or no pointer rejects rather than answering a made-up position.
         if (!pointer) return c.invocation.reject("this display has no pointer");
         int x = 0, y = 0;
         // The position is in logical pixels and is scaled by the window's factor, not the factor
         // of the monitor the pointer is on.
         gdk_device_get_position(pointer, nullptr, &x, &y);
         c.invocation.resolve(position_json(x * scale(c), y * scale(c)));
       }},
      {"get_all_windows",
       [](Call& c) {
         json labels = json::array();
         for (auto& w : c.runtime.windows) {
           // Windows without a GtkWindow are left out of the list.
           if (w->window()) labels.push_back(w->label());
         }
         c.invocation.resolve(labels);
       }},
      // There is no activity nor scene on this platform: absence is null, which a
      // page written for several platforms reads without a try block.
      {"activity_name", [](Call& c) { c.invocation.resolve_null(); }},
      {"scene_identifier", [](Call& c) { c.invocation.resolve_null(); }},
      {"is_fullscreen", state_flag(GDK_WINDOW_STATE_FULLSCREEN)},
      {"is_minimized", state_flag(GDK_WINDOW_STATE_ICONIFIED)},
      {"is_maximized", state_flag(GDK_WINDOW_STATE_MAXIMIZED)},
      {"is_always_on_top", state_flag(GDK_WINDOW_STATE_ABOVE)},
      {"is_focused", flag([](Call& c) { return gtk_window_is_active(c.window.window()); })},
      {"is_decorated", flag([](Call& c) { return gtk_window_get_decorated(c.window.window()); })},
      {"is_resizable", flag([](Call& c) { return gtk_window_get_resizable(c.window.window()); })},
      {"is_maximizable", flag([](Call& c) { return gtk_window_get_resizable(c.window.window()); })},
      {"is_minimizable", [](Call& c) { c.invocation.resolve(true); }},
      {"is_closable", flag([](Call& c) { return gtk_window_get_deletable(c.window.window()); })},
      {"is_visible",
       flag([](Call& c) { return gtk_widget_get_visible(GTK_WIDGET(c.window.window())); })},
      {"is_enabled",
       flag([](Call& c) { return gtk_widget_get_sensitive(GTK_WIDGET(c.window.window())); })},
      {"internal_toggle_maximize",
       [](Call& c) {
         // Maximized windows are unmaximized; an unmaximized window is maximized only if it is
         // resizable, otherwise nothing happens, and the call resolves null either way.
         if (window_state(c) & GDK_WINDOW_STATE_MAXIMIZED) {
           gtk_window_unmaximize(c.window.window());
         } else if (gtk_window_get_resizable(c.window.window())) {
           gtk_window_maximize(c.window.window());
         }
         c.invocation.resolve_null();
       }},
  };
  return table;
}

const FacilityOperations& webview_operations() {
  static const FacilityOperations table{
      {"get_all_webviews",
       [](Call& c) {
         json list = json::array();
         for (auto& w : c.runtime.windows) {
           // Each window holds one view, so its label serves as both the webview's label and its
           // window's.
           if (w->view()) list.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
         }
         c.invocation.resolve(list);
       }},
      {"webview_position",
       [](Call& c) {
         GtkAllocation a;
         // The allocation is relative to the view's parent, so this is the view's offset within
         // the window, scaled to physical pixels.
         gtk_widget_get_allocation(GTK_WIDGET(c.window.view()), &a);
         c.invocation.resolve(position_json(a.x * scale(c), a.y * scale(c)));
       }},
      {"webview_size", [](Call& c) { c.invocation.resolve(inner_size(c.window)); }},
      {"internal_toggle_devtools",
       [](Call& c) {
         // Developer tools exist only when the run asked for them: the
         // webview then has the engine's developer extras (and its inspector).
         if (developer_tools_enabled() && c.window.view()) {
           // Reached only with the tools enabled and a view present; otherwise the toggle does
           // nothing and still resolves null.
           WebKitWebInspector* inspector = webkit_web_view_get_inspector(c.window.view());
           // The inspector has a view of its own exactly while it is open.
           if (webkit_web_inspector_get_web_view(inspector)) {
             webkit_web_inspector_close(inspector);
           } else {
             webkit_web_inspector_show(inspector);
           }
         }
         c.invocation.resolve_null();
       }},
  };
  return table;
}

}  // namespace quorvane::host

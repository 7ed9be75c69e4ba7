/*
 * Serves the host's built-in facility operations from a static table that maps facility names to
 * operation names to handlers. Each handler takes a FacilityCall bundling the runtime, the
 * requesting window and the invocation. handle_facility looks in this table first and then in the
 * image, menu, tray and resources groups, runs the matching handler and reports whether one
 * existed. Handlers answer synchronously from GTK, GDK, GLib or path_ops state, giving sizes and
 * positions in device pixels by multiplying by a scale factor. The event operations reach other
 * windows' pages through evaluate_in_local_page.
 */
#include "host/gtk/facilities.hpp"

#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>

#include "host/arguments.hpp"
#include "host/gtk/facility.hpp"
#include "host/path_ops.hpp"

namespace quorvane::host {
namespace {

using nlohmann::json;

using Call = FacilityCall;
using Operation = FacilityOperation;

json size_json(int width, int height) { return {{"width", width}, {"height", height}}; }
json position_json(int x, int y) { return {{"x", x}, {"y", y}}; }

int scale(const Call& c) { return gtk_widget_get_scale_factor(GTK_WIDGET(c.window.window())); }

GdkWindowState window_state(const Call& c) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(c.window.window()));
  // Before the window is realized there is no GdkWindow, and every state flag reads as unset.
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

json monitor_json(GdkMonitor* monitor) {
  // A missing monitor becomes JSON null. Geometry is multiplied by the monitor's own scale, so a
  // 1920x1080 area at scale 2 is reported as 3840x2160.
  if (!monitor) return nullptr;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int factor = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // A monitor without a model name reports a null name.
  return {{"name", model ? json(model) : json(nullptr)},
          {"position", position_json(area.x * factor, area.y * factor)},
          {"size", size_json(area.width * factor, area.height * factor)},
          {"scaleFactor", factor}};
}

// Reads the page's list-of-strings argument `key` (missing: empty).
std::vector<std::string> string_list(Invocation& inv, const char* key) {
  // Non-string entries are skipped, and a value that is not an array counts as missing.
  std::vector<std::string> parts;
  const auto& args = inv.args();
  if (auto it = args.find(key); it != args.end() && it->is_array()) {
    for (const auto& part : *it) {
      if (part.is_string()) parts.push_back(part.get<std::string>());
    }
  }
  return parts;
}

// One string argument, answered through `fn`, or the argument error.
template <class Fn>
Operation with_path(Fn fn) {
  return [fn](Call& c) {
    auto path = take_string_arg(c.invocation, "path");
    // The argument error is answered and `fn` never runs; otherwise `fn` gets the string and its
    // result is the answer.
    if (!path.ok()) return c.invocation.reject(path.error());
    c.invocation.resolve(fn(path.value()));
  };
}

std::string current_directory() {
  char buffer[4096];
  // A working directory that getcwd cannot report, for instance one longer than the buffer, falls
  // back to "/".
  return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

json base_directory(std::string_view name) {
  // The XDG special folders. One the user has not set resolves to null, which resolve_directory
  // then rejects like an unknown name.
  static const std::map<std::string_view, GUserDirectory> special{
      {"desktop", G_USER_DIRECTORY_DESKTOP},   {"document", G_USER_DIRECTORY_DOCUMENTS},
      {"download", G_USER_DIRECTORY_DOWNLOAD}, {"audio", G_USER_DIRECTORY_MUSIC},
      {"picture", G_USER_DIRECTORY_PICTURES},  {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
      {"template", G_USER_DIRECTORY_TEMPLATES}, {"video", G_USER_DIRECTORY_VIDEOS}};
  if (auto it = special.find(name); it != special.end()) {
    const char* dir = g_get_user_special_dir(it->second);
    return dir ? json(dir) : json(nullptr);
  }
  // The remaining names map to GLib's base directories, and any other name gives null.
  if (name == "home") return g_get_home_dir();
  if (name == "config") return g_get_user_config_dir();
  if (name == "data") return g_get_user_data_dir();
  if (name == "cache") return g_get_user_cache_dir();
  if (name == "temp") return g_get_tmp_dir();
  if (name == "runtime") return g_get_user_runtime_dir();
  return nullptr;
}

// Listener ids start at 1 and only grow, so none is handed out twice. The counter is atomic, so
// concurrent increments each get a distinct id.
std::atomic<long> next_listener_id{1};

void deliver_event(HostWindow& window, const json& event, const json& payload) {
  const json message = {{"event", event}, {"payload", payload}};
  // The message is serialized as JSON with invalid UTF-8 replaced rather than thrown on. It runs
  // only if the window shows a local page.
  window.evaluate_in_local_page("window.__QUORVANE__ && window.__QUORVANE__.__deliver(" +
                                message.dump(-1, ' ', false, json::error_handler_t::replace) +
                                ");");
}

const std::map<std::string_view, FacilityOperations>& operations() {
  // Built once on first call; the lambdas capture nothing and read everything from the call.
  static const std::map<std::string_view, FacilityOperations> table{
      {"app",
       {
           {"name", [](Call& c) { c.invocation.resolve(c.runtime.context.identity.product_name); }},
           {"version", [](Call& c) { c.invocation.resolve(c.runtime.context.identity.version); }},
           {"identifier",
            [](Call& c) { c.invocation.resolve(c.runtime.context.identity.identifier); }},
           {"shell_version", [](Call& c) { c.invocation.resolve(QUORVANE_VERSION); }},
           {"bundle_type",
            [](Call& c) {
              char exe[4096];
              // readlink does not terminate the path, so only its first n bytes are used. An
              // executable under /usr/ answers "deb", and anything else, including a failed
              // readlink, answers null.
              const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
              const bool packaged = n > 0 && std::string_view(exe, n).starts_with("/usr/");
              c.invocation.resolve(packaged ? json("deb") : json(nullptr));
            }},
       }},
      {"window",
       {
           {"title",
            [](Call& c) { c.invocation.resolve(gtk_window_get_title(c.window.window())); }},
           {"scale_factor", [](Call& c) { c.invocation.resolve(scale(c)); }},
           {"theme",
            [](Call& c) {
              gboolean dark = FALSE;
              // Reads only GTK's prefer-dark setting, answering "dark" or "light".
              g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                           &dark, nullptr);
              c.invocation.resolve(dark ? "dark" : "light");
            }},
           {"inner_size",
            [](Call& c) {
              GtkAllocation a;
              gtk_widget_get_allocation(GTK_WIDGET(c.window.view()), &a);
              // The view's allocation times the scale factor, so 800x600 at scale 2 answers
              // 1600x1200.
              c.invocation.resolve(size_json(a.width * scale(c), a.height * scale(c)));
            }},
           {"outer_size",
            [](Call& c) {
              GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(c.window.window()));
              GdkRectangle frame{};
              // An unrealized window keeps the zeroed frame and answers 0x0.
              if (gdk) gdk_window_get_frame_extents(gdk, &frame);
              c.invocation.resolve(size_json(frame.width * scale(c), frame.height * scale(c)));
            }},
           {"inner_position",
            [](Call& c) {
              GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(c.window.window()));
              int x = 0, y = 0;
              // An unrealized window answers position (0, 0).
              if (gdk) gdk_window_get_origin(gdk, &x, &y);
              c.invocation.resolve(position_json(x * scale(c), y * scale(c)));
            }},
           {"outer_position",
            [](Call& c) {
              GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(c.window.window()));
              GdkRectangle frame{};
              if (gdk) gdk_window_get_frame_extents(gdk, &frame);
              c.invocation.resolve(position_json(frame.x * scale(c), frame.y * scale(c)));
            }},
           {"current_monitor",
            [](Call& c) {
              GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(c.window.window()));
              // The answer is null while the window has no GdkWindow.
              c.invocation.resolve(
                  gdk ? monitor_json(gdk_display_get_monitor_at_window(gdk_display_get_default(),
                                                                       gdk))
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
                list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
              }
              c.invocation.resolve(list);
            }},
           {"get_all_windows",
            [](Call& c) {
              json labels = json::array();
              for (auto& w : c.runtime.windows) {
                // Windows whose GTK window was destroyed keep their record but are left out of the
                // list.
                if (w->window()) labels.push_back(w->label());
              }
              c.invocation.resolve(labels);
            }},
           {"is_fullscreen",
            [](Call& c) { c.invocation.resolve((window_state(c) & GDK_WINDOW_STATE_FULLSCREEN) != 0); }},
           {"is_minimized",
            [](Call& c) { c.invocation.resolve((window_state(c) & GDK_WINDOW_STATE_ICONIFIED) != 0); }},
           {"is_maximized",
            [](Call& c) { c.invocation.resolve((window_state(c) & GDK_WINDOW_STATE_MAXIMIZED) != 0); }},
           {"is_always_on_top",
            [](Call& c) { c.invocation.resolve((window_state(c) & GDK_WINDOW_STATE_ABOVE) != 0); }},
           {"is_focused",
            [](Call& c) { c.invocation.resolve(gtk_window_is_active(c.window.window()) != 0); }},
           {"is_decorated",
            [](Call& c) { c.invocation.resolve(gtk_window_get_decorated(c.window.window()) != 0); }},
           {"is_resizable",
            [](Call& c) { c.invocation.resolve(gtk_window_get_resizable(c.window.window()) != 0); }},
           {"is_maximizable",
            [](Call& c) { c.invocation.resolve(gtk_window_get_resizable(c.window.window()) != 0); }},
           {"is_minimizable", [](Call& c) { c.invocation.resolve(true); }},
           {"is_closable",
            [](Call& c) { c.invocation.resolve(gtk_window_get_deletable(c.window.window()) != 0); }},
           {"is_visible",
            [](Call& c) {
              c.invocation.resolve(gtk_widget_get_visible(GTK_WIDGET(c.window.window())) != 0);
            }},
           {"is_enabled",
            [](Call& c) {
              c.invocation.resolve(gtk_widget_get_sensitive(GTK_WIDGET(c.window.window())) != 0);
            }},
           {"internal_toggle_maximize",
            [](Call& c) {
              // A maximized window is unmaximized. Otherwise only a resizable one is maximized,
              // and the call answers null either way.
              if (window_state(c) & GDK_WINDOW_STATE_MAXIMIZED) {
                gtk_window_unmaximize(c.window.window());
              } else if (gtk_window_get_resizable(c.window.window())) {
                gtk_window_maximize(c.window.window());
              }
              c.invocation.resolve_null();
            }},
       }},
      {"webview",
       {
           {"get_all_webviews",
            [](Call& c) {
              json list = json::array();
              for (auto& w : c.runtime.windows) {
                // Each window has one view, so a webview's label and its window label are the
                // same.
                if (w->view()) list.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
              }
              c.invocation.resolve(list);
            }},
           {"webview_position",
            [](Call& c) {
              GtkAllocation a;
              gtk_widget_get_allocation(GTK_WIDGET(c.window.view()), &a);
              c.invocation.resolve(position_json(a.x * scale(c), a.y * scale(c)));
            }},
           {"webview_size",
            [](Call& c) {
              GtkAllocation a;
              gtk_widget_get_allocation(GTK_WIDGET(c.window.view()), &a);
              c.invocation.resolve(size_json(a.width * scale(c), a.height * scale(c)));
            }},
       }},
      {"path",
       {
           {"resolve_directory",
            [](Call& c) {
              auto name = take_string_arg(c.invocation, "directory");
              if (!name.ok()) return c.invocation.reject(name.error());
              json dir = base_directory(name.value());
              // A known folder name that resolves to nothing is rejected like an unknown one.
              if (dir.is_null()) return c.invocation.reject("unknown directory " + name.value());
              c.invocation.resolve(dir);
            }},
           {"resolve",
            [](Call& c) {
              // Relative paths are resolved against the process's working directory.
              c.invocation.resolve(
                  path_ops::resolve(string_list(c.invocation, "paths"), current_directory()));
            }},
           {"join",
            [](Call& c) { c.invocation.resolve(path_ops::join(string_list(c.invocation, "paths"))); }},
           {"normalize", with_path([](const std::string& p) { return path_ops::normalize(p); })},
           {"dirname", with_path([](const std::string& p) { return path_ops::dirname(p); })},
           {"basename", with_path([](const std::string& p) { return path_ops::basename(p); })},
           {"extname", with_path([](const std::string& p) { return path_ops::extname(p); })},
           {"is_absolute", with_path([](const std::string& p) { return path_ops::is_absolute(p); })},
       }},
      {"event",
       {
           // Listeners live in the page; the host only hands out their ids and
           // delivers emitted events to the host's own pages.
           {"listen", [](Call& c) { c.invocation.resolve(next_listener_id++); }},
           {"unlisten", [](Call& c) { c.invocation.resolve_null(); }},
           {"emit",
            [](Call& c) {
              auto& args = c.invocation.args();
              // A missing event or payload goes out as null.
              const json event = args.value("event", json(nullptr));
              const json payload = args.value("payload", json(nullptr));
              // Every window is handed the event, but those showing a remote page drop it.
              for (auto& w : c.runtime.windows) deliver_event(*w, event, payload);
              c.invocation.resolve_null();
            }},
           {"emit_to",
            [](Call& c) {
              auto& args = c.invocation.args();
              const json event = args.value("event", json(nullptr));
              const json payload = args.value("payload", json(nullptr));
              // An empty or unknown target, or a window whose view is gone, receives nothing, and
              // the call still resolves.
              const std::string target = args.value("target", std::string());
              if (HostWindow* w = find_window(c.runtime, target)) deliver_event(*w, event, payload);
              c.invocation.resolve_null();
            }},
       }},
  };
  return table;
}

}  // namespace

bool handle_facility(HostRuntime& runtime, HostWindow& window, std::string_view facility,
                     std::string_view operation, Invocation& invocation) {
  // Groups defined elsewhere, consulted only when the built-in table has no facility of that name.
  static const std::map<std::string_view, const FacilityOperations*> more{
      {"image", &image_operations()},
      {"menu", &menu_operations()},
      {"tray", &tray_operations()},
      {"resources", &resource_operations()},
  };
  const FacilityOperations* group = nullptr;
  if (auto found = operations().find(facility); found != operations().end()) {
    group = &found->second;
  } else if (auto other = more.find(facility); other != more.end()) {
    group = other->second;
  }
  // An unknown facility or operation returns false without answering, so dispatch rejects it as
  // not found.
  if (!group) return false;
  const auto op = group->find(operation);
  if (op == group->end()) return false;
  Call call{runtime, window, invocation};
  op->second(call);
  return true;
}

}  // namespace quorvane::host

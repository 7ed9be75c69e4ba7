/*
 * Implements the host's built-in facility operations and routes calls to them. The app, path and
 * event groups are defined here. facility_tables merges them with the window, webview, image,
 * menu, tray and resources groups into one map, built once and keyed by facility name.
 * handle_facility looks up the facility, then the operation, and runs it with a Call carrying the
 * runtime, the calling window and the invocation; each operation answers the invocation itself.
 * handled_operations lists every such name, and the plugins' names, as
 * "plugin:<facility>|<operation>".
 */
#include "bridge/gtk/facilities.hpp"

#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>

#include "bridge/arguments.hpp"
#include "bridge/gtk/facility.hpp"
#include "bridge/path_ops.hpp"
#include "window/gtk/app_events.hpp"

namespace quorvane::host {
namespace {

using nlohmann::json;

using Call = FacilityCall;
using Operation = FacilityOperation;

// Reads the page's list-of-strings argument `key` (missing: empty).
std::vector<std::string> string_list(Invocation& inv, const char* key) {
  // Elements that are not strings are dropped, and a key that is missing or not an array gives an
  // empty list, so ["a", 1, "b"] reads as a and b.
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
  // The returned operation keeps its own copy of fn; a missing or non-string path rejects with the
  // argument error, and fn is never called.
  return [fn](Call& c) {
    auto path = take_string_arg(c.invocation, "path");
    if (!path.ok()) return c.invocation.reject(path.error());
    c.invocation.resolve(fn(path.value()));
  };
}

std::string current_directory() {
  char buffer[4096];
  // When getcwd fails, for instance on a working directory longer than the buffer, the root is
  // used as the base for resolving.
  return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

json base_directory(std::string_view name) {
  // These names map to XDG user directories; GLib may have none set for one, and that null then
  // reaches the caller as an unknown directory.
  static const std::map<std::string_view, GUserDirectory> special{
      {"desktop", G_USER_DIRECTORY_DESKTOP},    {"document", G_USER_DIRECTORY_DOCUMENTS},
      {"download", G_USER_DIRECTORY_DOWNLOAD},  {"audio", G_USER_DIRECTORY_MUSIC},
      {"picture", G_USER_DIRECTORY_PICTURES},   {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
      {"template", G_USER_DIRECTORY_TEMPLATES}, {"video", G_USER_DIRECTORY_VIDEOS}};
  if (auto it = special.find(name); it != special.end()) {
    const char* dir = g_get_user_special_dir(it->second);
    return dir ? json(dir) : json(nullptr);
  }
  // These GLib directories come back as strings; any other name gives null.
  if (name == "home") return g_get_home_dir();
  if (name == "config") return g_get_user_config_dir();
  if (name == "data") return g_get_user_data_dir();
  if (name == "cache") return g_get_user_cache_dir();
  if (name == "temp") return g_get_tmp_dir();
  if (name == "runtime") return g_get_user_runtime_dir();
  return nullptr;
}

// One counter serves every window and both listener operations, so ids are unique within the
// process; starting at 1 matches the lower bound remove_listener accepts.
std::atomic<long> next_listener_id{1};

// The page's listener for `event`, known to the window so that the host
// sends its own events only while someone listens.
long add_listener(Call& c, std::string event) {
  const long id = next_listener_id++;
  c.window.events().listen(id, std::move(event));
  return id;
}

std::string known_app_events() {
  std::string names;
  // Comma-separated, for the refusal text of an unknown event.
  for (auto name : kAppEventNames) names.append(names.empty() ? "" : ", ").append(name);
  return names;
}

const std::map<std::string_view, FacilityOperations>& operations() {
  // Built on first use; the static keeps its groups alive, which matters because facility_tables
  // stores pointers to them.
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
              // readlink writes no terminating NUL, so only its n bytes are read; a failed call
              // returns -1 and the answer is null. An executable under /usr/ is reported as a deb
              // install.
              const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
              const bool packaged = n > 0 && std::string_view(exe, n).starts_with("/usr/");
              c.invocation.resolve(packaged ? json("deb") : json(nullptr));
            }},
           // The host shows several windows at once (a remote page's popups are
           // windows of their own), though the program opens one.
           {"supports_multiple_windows", [](Call& c) { c.invocation.resolve(true); }},
           {"register_listener",
            [](Call& c) {
              auto event = take_string_arg(c.invocation, "event");
              if (!event.ok()) return c.invocation.reject(event.error());
              // Only the application events the host knows are accepted here, unlike event|listen,
              // which takes any name.
              if (!app_event_named(event.value())) {
                return c.invocation.reject("unknown application event \"" + event.value() +
                                           "\" (known: " + known_app_events() + ")");
              }
              c.invocation.resolve(add_listener(c, std::move(event).value()));
            }},
           {"remove_listener",
            [](Call& c) {
              // An id outside 1 to kMaxResourceId, or one that is not whole, is refused with the
              // argument error before the window is touched.
              auto id = take_integer_arg(c.invocation, "id", 1, kMaxResourceId);
              if (!id.ok()) return c.invocation.reject(id.error());
              c.window.events().unlisten(static_cast<long>(id.value()));
              c.invocation.resolve_null();
            }},
       }},
      {"path",
       {
           {"resolve_directory",
            [](Call& c) {
              auto name = take_string_arg(c.invocation, "directory");
              if (!name.ok()) return c.invocation.reject(name.error());
              json dir = base_directory(name.value());
              // Covers both an unknown name and a known one the system has not set.
              if (dir.is_null()) return c.invocation.reject("unknown directory " + name.value());
              c.invocation.resolve(dir);
            }},
           {"resolve",
            [](Call& c) {
              c.invocation.resolve(
                  path_ops::resolve(string_list(c.invocation, "paths"), current_directory()));
            }},
           {"join",
            [](Call& c) {
              c.invocation.resolve(path_ops::join(string_list(c.invocation, "paths")));
            }},
           {"normalize", with_path([](const std::string& p) { return path_ops::normalize(p); })},
           {"dirname", with_path([](const std::string& p) { return path_ops::dirname(p); })},
           {"basename", with_path([](const std::string& p) { return path_ops::basename(p); })},
           {"extname", with_path([](const std::string& p) { return path_ops::extname(p); })},
           {"is_absolute",
            with_path([](const std::string& p) { return path_ops::is_absolute(p); })},
       }},
      {"event",
       {
           // Listeners live in the page; the host only hands out their ids and
           // delivers emitted events to the host's own pages.
           {"listen",
            [](Call& c) {
              const auto& args = c.invocation.args();
              const auto name = args.find("event");
              // A missing or non-string event name is registered as the empty name rather than
              // refused.
              std::string event = name != args.end() && name->is_string() ? name->get<std::string>()
                                                                          : std::string();
              c.invocation.resolve(add_listener(c, std::move(event)));
            }},
           {"unlisten",
            [](Call& c) {
              const auto& args = c.invocation.args();
              // A missing or non-integer id is ignored, and the call still resolves null.
              if (auto id = args.find("id"); id != args.end() && id->is_number_integer()) {
                c.window.events().unlisten(id->get<long>());
              }
              c.invocation.resolve_null();
            }},
           {"emit",
            [](Call& c) {
              auto& args = c.invocation.args();
              const json event = args.value("event", json(nullptr));
              const json payload = args.value("payload", json(nullptr));
              // Every host window gets the event, the sender's own included; a missing event or
              // payload is sent as null.
              for (auto& w : c.runtime.windows) deliver_event(*w, event, payload);
              c.invocation.resolve_null();
            }},
           {"emit_to",
            [](Call& c) {
              auto& args = c.invocation.args();
              const json event = args.value("event", json(nullptr));
              const json payload = args.value("payload", json(nullptr));
              const std::string target = args.value("target", std::string());
              // With no window under the target label, nothing is delivered and the call still
              // resolves null.
              if (HostWindow* w = find_window(c.runtime, target)) deliver_event(*w, event, payload);
              c.invocation.resolve_null();
            }},
       }},
  };
  return table;
}

const std::map<std::string_view, const FacilityOperations*>& facility_tables() {
  static const std::map<std::string_view, const FacilityOperations*> tables = [] {
    std::map<std::string_view, const FacilityOperations*> all{
        {"window", &window_operations()}, {"webview", &webview_operations()},
        {"image", &image_operations()},   {"menu", &menu_operations()},
        {"tray", &tray_operations()},     {"resources", &resource_operations()},
    };
    // emplace does not replace, so a group here never overrides a same-named entry from the list
    // above.
    for (const auto& [name, group] : operations()) all.emplace(name, &group);
    return all;
  }();
  return tables;
}

}  // namespace

void deliver_event(HostWindow& window, const json& event, const json& payload) {
  const json message = {{"event", event}, {"payload", payload}};
  // The guard lets a page without the bridge script ignore the call. The replace handler turns
  // invalid UTF-8 in the strings into replacement characters instead of letting dump throw.
  window.evaluate_in_local_page("window.__QUORVANE__ && window.__QUORVANE__.__deliver(" +
                                message.dump(-1, ' ', false, json::error_handler_t::replace) +
                                ");");
}

std::vector<std::string> handled_operations(const std::vector<std::unique_ptr<Plugin>>& plugins) {
  std::vector<std::string> names;
  // Facilities come in name order, as the map sorts them, followed by each plugin's operations
  // under its own name.
  for (const auto& [facility, group] : facility_tables()) {
    for (const auto& entry : *group) {
      names.push_back("plugin:" + std::string(facility) + "|" + std::string(entry.first));
    }
  }
  for (const auto& plugin : plugins) {
    for (auto operation : plugin->operations()) {
      names.push_back("plugin:" + std::string(plugin->name()) + "|" + std::string(operation));
    }
  }
  return names;
}

bool handle_facility(HostRuntime& runtime, HostWindow& window, std::string_view facility,
                     std::string_view operation, Invocation& invocation) {
  // The result is false for an unknown facility, a null group or an unknown operation, so the
  // caller can refuse the command as not found. It is true once the operation has run, whether it
  // resolved or rejected.
  const auto found = facility_tables().find(facility);
  if (found == facility_tables().end()) return false;
  const FacilityOperations* group = found->second;
  if (!group) return false;
  const auto op = group->find(operation);
  if (op == group->end()) return false;
  Call call{runtime, window, invocation};
  op->second(call);
  return true;
}

}  // namespace quorvane::host

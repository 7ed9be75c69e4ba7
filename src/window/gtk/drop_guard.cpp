#include "window/gtk/drop_guard.hpp"

#include <string>
#include <string_view>

#include "window/drop_rules.hpp"

namespace quorvane::host {
namespace {

// Set on a drag's context once its data has shown a script address.
constexpr char kRefusedKey[] = "quorvane-refused-drop";

struct DropGuard {
  std::function<bool()> local_page_shown;
};

bool refused(DropGuard& guard, GdkDragContext* context) {
  return g_object_get_data(G_OBJECT(context), kRefusedKey) != nullptr || guard.local_page_shown();
}

// Runs before the engine's own handlers, which read the same data to tell
// the page what is being dragged and, on the drop, to act on it.
void on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                      GtkSelectionData* data, guint, guint time, gpointer self) noexcept {
  auto& guard = *static_cast<DropGuard*>(self);
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  const bool script = bytes && length > 0 &&
                      names_script_address(std::string_view(reinterpret_cast<const char*>(bytes),
                                                            static_cast<size_t>(length)));
  if (!script && !guard.local_page_shown()) return;
  g_object_set_data(G_OBJECT(context), kRefusedKey, GINT_TO_POINTER(1));
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
}

gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                   gpointer self) noexcept {
  if (!refused(*static_cast<DropGuard*>(self), context)) return FALSE;
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                 gpointer self) noexcept {
  if (!refused(*static_cast<DropGuard*>(self), context)) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

// Runs once the engine's own handler has written the drag's data: the
// page's addresses go out without their file: lines, to our own views and
// to other programs alike. A Netscape URL counts too: the engine makes the
// list of a drop from it when there is none.
void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                 gpointer) noexcept {
  try {
    const GdkAtom target = gtk_selection_data_get_target(data);
    if (target != gdk_atom_intern_static_string("text/uri-list") &&
        target != gdk_atom_intern_static_string("_NETSCAPE_URL")) {
      return;
    }
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    if (bytes == nullptr || length <= 0) return;
    const std::string_view list(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    const std::string kept = without_file_addresses(list);
    if (kept.size() == list.size()) return;
    gtk_selection_data_set(data, target, 8, reinterpret_cast<const guchar*>(kept.data()),
                           static_cast<gint>(kept.size()));
  } catch (...) {
    // No memory for the copy: the drag carries no list at all.
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, nullptr, 0);
  }
}

}  // namespace

void guard_drops(WebKitWebView* view, std::function<bool()> local_page_shown) {
  auto* guard = new DropGuard{std::move(local_page_shown)};
  auto release = [](gpointer data, GClosure*) { delete static_cast<DropGuard*>(data); };
  g_signal_connect_data(view, "drag-data-received", G_CALLBACK(on_data_received), guard, release,
                        static_cast<GConnectFlags>(0));
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), guard);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), guard);
  // After every handler: the engine connects its own when a drag begins.
  g_signal_connect_after(view, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
}

}  // namespace quorvane::host

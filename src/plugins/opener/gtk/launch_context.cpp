#include "plugins/opener/gtk/launch_context.hpp"

#include <gtk/gtk.h>

namespace quorvane::host::opener {
namespace {

// A launch context that gives the program the token it was made with. GLib
// asks a context for the startup id of each launch (for the program's
// DESKTOP_STARTUP_ID, or the activation's platform data) when the program's
// launcher entry has StartupNotify: the display's would make a new one, from
// an input of ours that the user's click on the desktop never was.
struct QuorvaneTokenContext {
  GAppLaunchContext parent;
  gchar* token;
};
struct QuorvaneTokenContextClass {
  GAppLaunchContextClass parent;
};

G_DEFINE_TYPE(QuorvaneTokenContext, quorvane_token_context, G_TYPE_APP_LAUNCH_CONTEXT)

void quorvane_token_context_init(QuorvaneTokenContext* self) { self->token = nullptr; }

void quorvane_token_context_finalize(GObject* object) noexcept {
  g_free(reinterpret_cast<QuorvaneTokenContext*>(object)->token);
  G_OBJECT_CLASS(quorvane_token_context_parent_class)->finalize(object);
}

char* token_for_launch(GAppLaunchContext* context, GAppInfo*, GList*) noexcept {
  return g_strdup(reinterpret_cast<QuorvaneTokenContext*>(context)->token);
}

void quorvane_token_context_class_init(QuorvaneTokenContextClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = quorvane_token_context_finalize;
  G_APP_LAUNCH_CONTEXT_CLASS(klass)->get_startup_notify_id = token_for_launch;
}

GRef<GAppLaunchContext> display_context() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  return GRef<GAppLaunchContext>::adopt(
      G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
}

}  // namespace

GRef<GAppLaunchContext> launch_context(const std::string& activation_token) {
  if (activation_token.empty()) return display_context();
  auto* context =
      static_cast<QuorvaneTokenContext*>(g_object_new(quorvane_token_context_get_type(), nullptr));
  context->token = g_strdup(activation_token.c_str());
  return GRef<GAppLaunchContext>::adopt(G_APP_LAUNCH_CONTEXT(context));
}

std::string startup_id_for(GAppInfo* program, const std::string& activation_token) {
  if (!activation_token.empty()) return activation_token;
  const auto context = display_context();
  if (!context || !program) return {};
  const GPtr<gchar> id(g_app_launch_context_get_startup_notify_id(context.get(), program, nullptr));
  return id ? id.get() : "";
}

}  // namespace quorvane::host::opener

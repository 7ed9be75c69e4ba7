/*
 * Turns the engine's spell checking on once for each web context, at low idle priority. It tries
 * the desktop's languages first, then the fallback list, and reports when neither yields a
 * dictionary. A flag stored on the context object records that it has been asked.
 */
#include "runtime/gtk/spell_checking.hpp"

#include <string>
#include <vector>

#include "base/report.hpp"
#include "gtk/gref.hpp"
#include "runtime/spelling_languages.hpp"

namespace quorvane::host {
namespace {

constexpr const char* kAskedKey = "quorvane-spelling-asked";

std::vector<std::string> desktop_languages() {
  std::vector<std::string> names;
  // The list from GLib ends with a null pointer.
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name) {
    names.emplace_back(*name);
  }
  return spelling_languages(names);
}

// Which of `languages` the engine found a dictionary for.
bool load(WebKitWebContext* context, const std::vector<std::string>& languages) {
  // An empty list is never passed to the engine, so the fallback is tried instead.
  if (languages.empty()) return false;
  std::vector<const gchar*> list;
  list.reserve(languages.size() + 1);
  for (const auto& language : languages) list.push_back(language.c_str());
  // The engine reads the array up to a null pointer.
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  const gchar* const* loaded = webkit_web_context_get_spell_checking_languages(context);
  // The list read back counts as what loaded: a null or empty list means no dictionary.
  return loaded && *loaded;
}

gboolean turn_on(gpointer data) noexcept {
  auto* context = static_cast<WebKitWebContext*>(data);
  try {
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    // The fallback is tried only when none of the desktop's languages loaded.
    if (!load(context, desktop_languages()) && !load(context, fallback_spelling_languages())) {
      report(
          "no spelling dictionary is installed for the desktop's languages or for English: "
          "spelling is not checked");
    }
  } catch (...) {
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void check_spelling_soon(WebKitWebContext* context) {
  // A later call finds the flag and returns.
  if (g_object_get_data(G_OBJECT(context), kAskedKey)) return;
  g_object_set_data(G_OBJECT(context), kAskedKey, GINT_TO_POINTER(1));
  // The idle source holds its own reference to the context, dropped when the source is removed, so
  // the context outlives turn_on.
  g_idle_add_full(G_PRIORITY_LOW, turn_on, g_object_ref(context), g_object_unref);
}

}  // namespace quorvane::host

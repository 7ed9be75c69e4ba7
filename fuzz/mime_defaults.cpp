// The defaults file as associate_files edits it, read back by GLib's own
// key-file parser, the reader of gio and GTK programs.
//
// For any UTF-8 text: GLib reads the edited file without an error; in it each
// of our types has our entry as its one default and first added association,
// and is not among its removed ones; every other key GLib read in the
// original (groups merged, the last line of a key winning, as GLib reads
// them) has the same value; a second edit changes nothing.

#include "file_associations/mime_defaults.hpp"

#include <glib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"

namespace {

using quorvane::fuzz::check;

constexpr std::string_view kOurs = "ours.desktop";
constexpr std::string_view kTypes[] = {"text/markdown", "text/plain"};

GKeyFile* parsed(const std::string& text) {
  GKeyFile* file = g_key_file_new();
  if (!g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_KEEP_COMMENTS,
                                 nullptr)) {
    g_key_file_free(file);
    return nullptr;
  }
  return file;
}

bool is_ours(const char* group, const char* key) {
  const std::string_view name(group);
  if (name != "Default Applications" && name != "Added Associations" &&
      name != "Removed Associations") {
    return false;
  }
  for (const std::string_view type : kTypes) {
    if (type == key) return true;
  }
  return false;
}

// Carriage returns that end the file stay in GLib's value, and one goes when
// a line feed follows them: an edit that adds lines after them drops it.
std::string raw_value(GKeyFile* file, const char* group, const char* key) {
  gchar* value = g_key_file_get_value(file, group, key, nullptr);
  std::string text = value ? value : "<none>";
  g_free(value);
  while (text.ends_with('\r')) text.pop_back();
  return text;
}

// A key localised with a non-ASCII letter ("x[é]"), which the edit takes
// for unreadable.
bool has_unicode_locale(std::string_view key) {
  const size_t bracket = key.find('[');
  if (bracket == std::string_view::npos) return false;
  for (const char c : key.substr(bracket)) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::string first_of_list(GKeyFile* file, const char* group, std::string_view type) {
  gsize length = 0;
  gchar** ids =
      g_key_file_get_string_list(file, group, std::string(type).c_str(), &length, nullptr);
  std::string first = ids && length > 0 ? ids[0] : "";
  g_strfreev(ids);
  return first;
}

bool lists(GKeyFile* file, const char* group, std::string_view type, std::string_view id) {
  gsize length = 0;
  gchar** ids =
      g_key_file_get_string_list(file, group, std::string(type).c_str(), &length, nullptr);
  bool found = false;
  for (gsize i = 0; i < length; ++i) found = found || id == ids[i];
  g_strfreev(ids);
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // associate_files refuses a file that is not UTF-8, and GLib reads no NUL.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return 0;
  if (text.find('\0') != std::string::npos) return 0;

  const std::string edited = quorvane::desktop::with_default_application(text, kOurs, kTypes);
  check(quorvane::desktop::with_default_application(edited, kOurs, kTypes) == edited,
        "a second edit changes nothing", text);

  GKeyFile* after = parsed(edited);
  check(after != nullptr, "GLib reads the edited file", edited);
  for (const std::string_view type : kTypes) {
    check(first_of_list(after, "Default Applications", type) == kOurs, "ours is the default",
          edited);
    check(first_of_list(after, "Added Associations", type) == kOurs, "ours is added first", edited);
    check(!lists(after, "Removed Associations", type, kOurs), "ours is not removed", edited);
  }

  if (GKeyFile* before = parsed(text)) {
    gchar** groups = g_key_file_get_groups(before, nullptr);
    for (gchar** group = groups; *group; ++group) {
      gchar** keys = g_key_file_get_keys(before, *group, nullptr, nullptr);
      for (gchar** key = keys; keys && *key; ++key) {
        if (is_ours(*group, *key) || has_unicode_locale(*key)) continue;
        check(raw_value(after, *group, *key) == raw_value(before, *group, *key),
              "every other key keeps its value", text);
      }
      g_strfreev(keys);
    }
    g_strfreev(groups);
    g_key_file_free(before);
  }
  g_key_file_free(after);
  return 0;
}

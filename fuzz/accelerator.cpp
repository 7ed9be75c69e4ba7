// Accelerator text as pages write it ("CmdOrCtrl+Shift+S"), read into
// modifiers and a key, and the name handed to GTK.
//
// Invariants, for every text:
// - a refusal quotes the text: "invalid accelerator \"<text>\": <why>";
// - letter case does not matter: the text in upper and in lower case reads
//   the same as the text itself;
// - what is read names a real key: GDK knows the keysym name, letters are
//   lower case, and GTK's own accelerator parser reads the GTK name back as
//   the same key with the same modifiers.

#include "menus/accelerator.hpp"

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"

namespace {

using quorvane::fuzz::check;
using quorvane::host::Accelerator;

std::string with_case(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool same(const quorvane::Outcome<Accelerator>& a, const quorvane::Outcome<Accelerator>& b) {
  return a.ok() == b.ok() && (!a.ok() || a.value() == b.value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = quorvane::host::parse_accelerator(text);
  check(same(parsed, quorvane::host::parse_accelerator(with_case(text, true))),
        "upper case reads the same", text);
  check(same(parsed, quorvane::host::parse_accelerator(with_case(text, false))),
        "lower case reads the same", text);
  if (!parsed.ok()) {
    const std::string prefix = "invalid accelerator \"" + std::string(text) + "\": ";
    check(parsed.error().starts_with(prefix) && parsed.error().size() > prefix.size(),
          "a refusal quotes the text and says why", parsed.error());
    return 0;
  }

  const Accelerator& accelerator = parsed.value();
  check(accelerator.modifiers <= 15, "only the four modifiers", text);
  const guint keyval = gdk_keyval_from_name(accelerator.key.c_str());
  check(!accelerator.key.empty() && keyval != GDK_KEY_VoidSymbol, "the key is a keysym GDK knows",
        accelerator.key);
  if (accelerator.key.size() == 1) {
    check(!(accelerator.key[0] >= 'A' && accelerator.key[0] <= 'Z'), "letters are lower case",
          accelerator.key);
  }

  const std::string name = quorvane::host::gtk_accelerator_name(accelerator);
  guint gtk_key = 0;
  GdkModifierType gtk_modifiers{};
  gtk_accelerator_parse(name.c_str(), &gtk_key, &gtk_modifiers);
  check(gtk_key == gdk_keyval_to_lower(keyval), "GTK reads the same key", name);
  unsigned expected = 0;
  if (accelerator.modifiers & Accelerator::ctrl) expected |= GDK_CONTROL_MASK;
  if (accelerator.modifiers & Accelerator::shift) expected |= GDK_SHIFT_MASK;
  if (accelerator.modifiers & Accelerator::alt) expected |= GDK_MOD1_MASK;
  if (accelerator.modifiers & Accelerator::super) expected |= GDK_SUPER_MASK;
  check(static_cast<unsigned>(gtk_modifiers) == expected, "GTK reads the same modifiers", name);
  return 0;
}

/*
 * Reads accelerator text such as "Ctrl+Shift+S" into a set of modifier bits and one GDK keysym
 * name, and writes it back in GTK's form. parse_accelerator splits the text with parts_of, checks
 * every part but the last against modifier_named, and turns the last into a keysym with key_named.
 * Each failure goes through refused, which quotes the whole text. Case is ignored because every
 * part is lowered with ascii_lowered before any comparison.
 */
#include "menus/accelerator.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "base/ascii.hpp"

namespace quorvane::host {
namespace {

unsigned modifier_named(std::string_view lowered) {
  // Each spelling maps to one bit: CmdOrCtrl and its mixed spellings give ctrl, while Cmd,
  // Command, Meta and Logo give super. The scan is linear, and 0 means the word is not a modifier.
  static const std::array<std::pair<std::string_view, unsigned>, 14> names{{
      {"ctrl", Accelerator::ctrl},
      {"control", Accelerator::ctrl},
      {"cmdorctrl", Accelerator::ctrl},
      {"commandorcontrol", Accelerator::ctrl},
      {"cmdorcontrol", Accelerator::ctrl},
      {"commandorctrl", Accelerator::ctrl},
      {"shift", Accelerator::shift},
      {"alt", Accelerator::alt},
      {"option", Accelerator::alt},
      {"super", Accelerator::super},
      {"cmd", Accelerator::super},
      {"command", Accelerator::super},
      {"meta", Accelerator::super},
      {"logo", Accelerator::super},
  }};
  for (const auto& [name, bit] : names) {
    if (name == lowered) return bit;
  }
  return 0;
}

// The keysym name of a key written by name or as one printable character;
// empty when it names no key.
std::string key_named(std::string_view written) {
  // Lowered once here, so the table and the F and Num checks below see lower case only: "S"
  // becomes "s".
  std::string lowered = ascii_lowered(written);
  if (lowered.size() == 1) {
    const char c = lowered[0];
    // A lone letter or digit is its own keysym; a lone punctuation mark falls through to the
    // table.
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return lowered;
  }
  // Names and single punctuation marks map to keysyms. The table is searched before the F and Num
  // patterns, so "numadd" is found here and never reaches the Num digit check.
  static const std::array<std::pair<std::string_view, std::string_view>, 52> names{{
      {"enter", "Return"},
      {"return", "Return"},
      {"tab", "Tab"},
      {"space", "space"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      {"insert", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"arrowup", "Up"},
      {"arrowdown", "Down"},
      {"arrowleft", "Left"},
      {"arrowright", "Right"},
      {"plus", "plus"},
      {"minus", "minus"},
      {"equal", "equal"},
      {"comma", "comma"},
      {"period", "period"},
      {"slash", "slash"},
      {"backslash", "backslash"},
      {"semicolon", "semicolon"},
      {"quote", "apostrophe"},
      {"backquote", "grave"},
      {"bracketleft", "bracketleft"},
      {"bracketright", "bracketright"},
      {"printscreen", "Print"},
      {"pause", "Pause"},
      {"+", "plus"},
      {"-", "minus"},
      {"=", "equal"},
      {",", "comma"},
      {".", "period"},
      {"/", "slash"},
      {"\\", "backslash"},
      {";", "semicolon"},
      {"'", "apostrophe"},
      {"`", "grave"},
      {"[", "bracketleft"},
      {"]", "bracketright"},
      {"numadd", "KP_Add"},
      {"numsub", "KP_Subtract"},
      {"nummult", "KP_Multiply"},
      {"numdiv", "KP_Divide"},
  }};
  for (const auto& [name, keysym] : names) {
    if (name == lowered) return std::string(keysym);
  }
  // F1 to F24.
  if (lowered.size() >= 2 && lowered.size() <= 3 && lowered[0] == 'f' &&
      std::all_of(lowered.begin() + 1, lowered.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    // The rest is one or two digits: "f12" gives 12 and "F12"; "f0", "f25" and "f01" (a leading
    // zero) fall through and name no key.
    const int n = std::stoi(lowered.substr(1));
    if (n >= 1 && n <= 24 && lowered[1] != '0') return "F" + std::to_string(n);
  }
  // Num0 to Num9: the keypad's digits.
  if (lowered.size() == 4 && lowered.starts_with("num") && lowered[3] >= '0' && lowered[3] <= '9') {
    // "num7" gives "KP_7".
    return std::string("KP_") + lowered[3];
  }
  return {};
}

// Splits on '+', where a '+' that is the last part ("Ctrl++") is the key.
std::vector<std::string_view> parts_of(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // start may equal the size after a trailing '+', so the loop still runs to record the empty last
  // part. Traced on "Ctrl++": the '+' at 4 yields "Ctrl"; the search from 5 finds a '+' that is
  // the text's last character and yields "+" as the key. On "Ctrl+" the search from 5 finds
  // nothing and yields "", which parse_accelerator refuses.
  while (start <= text.size()) {
    size_t plus = text.find('+', start);
    if (plus == start && plus + 1 == text.size()) {
      parts.push_back(text.substr(start));  // the trailing "+" key
      break;
    }
    if (plus == std::string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, plus - start));
    start = plus + 1;
  }
  return parts;
}

// E.g. invalid accelerator "Ctrl+": no key after the last '+'.
Failure refused(std::string_view text, std::string_view why) {
  return Failure{"invalid accelerator \"" + std::string(text) + "\": " + std::string(why)};
}

}  // namespace

Outcome<Accelerator> parse_accelerator(std::string_view text) {
  if (text.empty()) return refused(text, "it is empty");
  const auto parts = parts_of(text);
  Accelerator result;
  // Every part but the last must be a distinct modifier: "Ctrl+Control+S" is refused because both
  // set the ctrl bit, while "Cmd+Ctrl+S" passes, as Cmd is super.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    // A leading '+' or two in a row, as in "++" or "Ctrl++S", leaves an empty part here; "++"
    // splits into "" and "+".
    if (parts[i].empty()) return refused(text, "a '+' with nothing before it");
    const unsigned bit = modifier_named(ascii_lowered(parts[i]));
    if (bit == 0) return refused(text, "\"" + std::string(parts[i]) + "\" is not a modifier");
    if (result.modifiers & bit) {
      return refused(text, "the modifier \"" + std::string(parts[i]) + "\" is there twice");
    }
    result.modifiers |= bit;
  }
  // parts_of always returns at least one part, so back() always has an element.
  const std::string_view last = parts.back();
  if (last.empty()) return refused(text, "no key after the last '+'");
  // Text ending on a modifier, such as "Shift" or "Ctrl+Alt", is refused before any key lookup.
  if (modifier_named(ascii_lowered(last)) != 0) return refused(text, "no key, only modifiers");
  result.key = key_named(last);
  if (result.key.empty()) return refused(text, "\"" + std::string(last) + "\" is not a key");
  return result;
}

std::string gtk_accelerator_name(const Accelerator& accelerator) {
  std::string name;
  // The modifiers are written in this fixed order whatever order the text used: "Shift+Ctrl+S"
  // gives "<Control><Shift>s".
  if (accelerator.modifiers & Accelerator::ctrl) name += "<Control>";
  if (accelerator.modifiers & Accelerator::shift) name += "<Shift>";
  if (accelerator.modifiers & Accelerator::alt) name += "<Alt>";
  if (accelerator.modifiers & Accelerator::super) name += "<Super>";
  return name + accelerator.key;
}

}  // namespace quorvane::host

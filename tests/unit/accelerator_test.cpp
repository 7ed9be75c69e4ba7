/*
 * Checks that parse_accelerator splits accelerator text into a modifier bit set and a single key
 * name, and that gtk_accelerator_name renders the parsed value back as text. A second table lists
 * texts that must be refused, each with its exact error. Every accepted row is checked on all
 * three outputs, so a change to a key name shows up in both the key and the rendered form.
 */
#include "menus/accelerator.hpp"

#include <gtest/gtest.h>

namespace quorvane::host {
namespace {

// One accepted input: the text, the modifier bits built from the constants below, the key name
// stored on the parsed value, and its rendered form.
struct Parsed {
  const char* text;
  unsigned modifiers;
  const char* key;
  const char* gtk;
};

class AcceleratorParses : public ::testing::TestWithParam<Parsed> {};

TEST_P(AcceleratorParses, IntoModifiersAndOneKey) {
  const auto& c = GetParam();
  auto parsed = parse_accelerator(c.text);
  // ASSERT ends the case here so that value() is never read after a failed parse; the streamed
  // error shows the reason.
  ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
  EXPECT_EQ(parsed.value().modifiers, c.modifiers) << c.text;
  EXPECT_EQ(parsed.value().key, c.key) << c.text;
  EXPECT_EQ(gtk_accelerator_name(parsed.value()), c.gtk) << c.text;
}

// Short aliases keep each row on one line; sets combine with bitwise or, so Shift+Alt is S | A.
constexpr unsigned C = Accelerator::ctrl, S = Accelerator::shift, A = Accelerator::alt,
                   W = Accelerator::super;

// Different spellings fold to one modifier: CmdOrCtrl, CommandOrControl and lower-case
// commandorctrl all give C, Cmd and Super give W, and Option gives A. Key names are translated, so
// "Enter" becomes "Return" and "Num5" becomes "KP_5". A '+' right after a separator is the key
// itself, so "Ctrl++" gives "plus". The rendered order does not depend on the order typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceleratorParses,
    ::testing::Values(Parsed{"CmdOrCtrl+S", C, "s", "<Control>s"},
                      Parsed{"CommandOrControl+Plus", C, "plus", "<Control>plus"},
                      Parsed{"commandorctrl+q", C, "q", "<Control>q"},
                      Parsed{"Shift+Alt+F4", S | A, "F4", "<Shift><Alt>F4"},
                      Parsed{"Ctrl+Shift+Z", C | S, "z", "<Control><Shift>z"},
                      Parsed{"Control+Option+Delete", C | A, "Delete", "<Control><Alt>Delete"},
                      Parsed{"Super+Space", W, "space", "<Super>space"},
                      Parsed{"Cmd+Enter", W, "Return", "<Super>Return"},
                      Parsed{"Ctrl++", C, "plus", "<Control>plus"},
                      Parsed{"Ctrl+,", C, "comma", "<Control>comma"},
                      Parsed{"Alt+PageDown", A, "Page_Down", "<Alt>Page_Down"},
                      Parsed{"Ctrl+ArrowUp", C, "Up", "<Control>Up"},
                      Parsed{"Ctrl+Num5", C, "KP_5", "<Control>KP_5"},
                      Parsed{"F11", 0, "F11", "F11"}, Parsed{"F24", 0, "F24", "F24"},
                      Parsed{"Escape", 0, "Escape", "Escape"}, Parsed{"+", 0, "plus", "plus"},
                      Parsed{"Ctrl+7", C, "7", "<Control>7"}));

struct Refused {
  const char* text;
  const char* why;
};

class AcceleratorRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(AcceleratorRefused, WithTheTextAndTheReason) {
  const auto& c = GetParam();
  auto parsed = parse_accelerator(c.text);
  ASSERT_FALSE(parsed.ok()) << c.text;
  // The message quotes the input, then adds the reason, so "Ctrl" yields: invalid accelerator
  // "Ctrl": no key, only modifiers.
  EXPECT_EQ(parsed.error(), std::string("invalid accelerator \"") + c.text + "\": " + c.why);
}

// Spaces are not trimmed, so "Ctrl " is an unknown modifier. Only F1 to F24 without a leading zero
// are keys. A modifier written twice under different aliases still counts as twice, and the key
// must come last.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceleratorRefused,
    ::testing::Values(
        Refused{"", "it is empty"}, Refused{"Ctrl+", "no key after the last '+'"},
        Refused{"Ctrl", "no key, only modifiers"}, Refused{"Ctrl+Shift", "no key, only modifiers"},
        Refused{"Ctrl+Ctrl+S", "the modifier \"Ctrl\" is there twice"},
        Refused{"CmdOrCtrl+Control+S", "the modifier \"Control\" is there twice"},
        Refused{"Hyper+S", "\"Hyper\" is not a modifier"},
        Refused{"S+Ctrl", "\"S\" is not a modifier"}, Refused{"Ctrl+SS", "\"SS\" is not a key"},
        Refused{"Ctrl+F0", "\"F0\" is not a key"}, Refused{"Ctrl+F25", "\"F25\" is not a key"},
        Refused{"Ctrl+F01", "\"F01\" is not a key"},
        Refused{"Ctrl + S", "\"Ctrl \" is not a modifier"},
        Refused{"+S", "a '+' with nothing before it"},
        Refused{"Ctrl+++", "a '+' with nothing before it"},
        Refused{"Ctrl+é", "\"é\" is not a key"}));

}  // namespace
}  // namespace quorvane::host

#include "window/window_keys.hpp"

#include <gtest/gtest.h>

#include "window/key_layouts.hpp"

namespace quorvane::host {
namespace {

// X keysyms, as the toolkit gives them.
constexpr unsigned kF5 = 0xffc2;
constexpr unsigned kF11 = 0xffc8;
constexpr unsigned kLeft = 0xff51;
constexpr unsigned kKeypadRight = 0xff98;
constexpr unsigned kEscape = 0xff1b;
constexpr unsigned kBrowserBack = 0x1008ff26;
constexpr unsigned kCyrillicA = 0x6c1;   // "а", on the key of F in a Russian layout
constexpr unsigned kCyrillicEl = 0x6cc;  // "л", on K
constexpr unsigned kCyrillicKa = 0x6cb;  // "к", on R
constexpr unsigned kGreekAlpha = 0x7e1;  // "α", on A in a Greek layout
constexpr unsigned kHebrewKaph = 0xcf1;  // "כ", on F in a Hebrew layout

constexpr unsigned kCtrl = Accelerator::ctrl;
constexpr unsigned kShift = Accelerator::shift;
constexpr unsigned kAlt = Accelerator::alt;
constexpr unsigned kSuper = Accelerator::super;

struct KeyCase {
  const char* name;
  unsigned keyval;
  unsigned modifiers;
  WindowKey expected;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class WindowKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WindowKeyTest, TakesOnlyTheWindowsOwnKeys) {
  const auto& c = GetParam();
  EXPECT_EQ(window_key(c.keyval, c.modifiers), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeyTest,
    ::testing::Values(
        KeyCase{"f5", kF5, 0, WindowKey::reload},
        KeyCase{"shift_f5", kF5, kShift, WindowKey::reload_from_server},
        KeyCase{"ctrl_f5", kF5, kCtrl, WindowKey::reload_from_server},
        KeyCase{"alt_f5_is_the_pages", kF5, kAlt, WindowKey::none},
        KeyCase{"ctrl_r", 'r', kCtrl, WindowKey::reload},
        KeyCase{"ctrl_shift_r", 'r', kCtrl | kShift, WindowKey::reload_from_server},
        KeyCase{"r_alone_is_typing", 'r', 0, WindowKey::none},
        KeyCase{"ctrl_alt_r_is_the_pages", 'r', kCtrl | kAlt, WindowKey::none},
        KeyCase{"ctrl_f", 'f', kCtrl, WindowKey::find},
        KeyCase{"ctrl_shift_f_is_the_pages", 'f', kCtrl | kShift, WindowKey::none},
        KeyCase{"ctrl_w", 'w', kCtrl, WindowKey::close},
        KeyCase{"ctrl_q", 'q', kCtrl, WindowKey::close},
        KeyCase{"super_q_is_the_desktops", 'q', kSuper, WindowKey::none},
        KeyCase{"alt_left", kLeft, kAlt, WindowKey::back},
        KeyCase{"left_alone_moves_the_caret", kLeft, 0, WindowKey::none},
        KeyCase{"alt_keypad_right", kKeypadRight, kAlt, WindowKey::forward},
        KeyCase{"browser_back_key_with_anything", kBrowserBack, kShift, WindowKey::back},
        KeyCase{"f11", kF11, 0, WindowKey::fullscreen},
        KeyCase{"shift_f11_is_the_pages", kF11, kShift, WindowKey::none},
        KeyCase{"escape_is_the_pages", kEscape, 0, WindowKey::none},
        KeyCase{"a_cyrillic_letter_itself_is_none", kCyrillicA, kCtrl, WindowKey::none}),
    [](const auto& info) { return std::string(info.param.name); });

struct LayoutCase {
  const char* name;
  unsigned typed;
  std::vector<unsigned> per_layout;
  std::vector<unsigned> expected;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class KeyLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(KeyLayoutTest, ShortcutsMatchThePhysicalKey) {
  const auto& c = GetParam();
  EXPECT_EQ(shortcut_keyvals(c.typed, c.per_layout), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyLayoutTest,
    ::testing::Values(
        // ru,us: the Russian layout active.
        LayoutCase{"russian_then_latin", kCyrillicA, {kCyrillicA, 'f'}, {kCyrillicA, 'f'}},
        LayoutCase{
            "shifted_letters_are_lowered", kCyrillicEl, {kCyrillicEl, 'K'}, {kCyrillicEl, 'k'}},
        // us,ru with the Russian layout active: the first layout is Latin.
        LayoutCase{"latin_layout_first", kCyrillicKa, {'r', kCyrillicKa}, {kCyrillicKa, 'r'}},
        LayoutCase{"greek", kGreekAlpha, {kGreekAlpha, 'a'}, {kGreekAlpha, 'a'}},
        LayoutCase{"hebrew_with_two_latin_layouts",
                   kHebrewKaph,
                   {kHebrewKaph, 'f', 'u'},
                   {kHebrewKaph, 'f'}},
        // The Greek layout types ";" on the key of Q: Ctrl+Q there still closes,
        // and a Ctrl+; of a menu still comes first.
        LayoutCase{"latin_punctuation_on_a_letter_key", ';', {';', 'q'}, {';', 'q'}},
        // A Latin layout keeps its own letters: QWERTZ's Z is Z, not the Y of
        // another layout at that place.
        LayoutCase{"a_latin_letter_is_itself", 'z', {'z', 'y'}, {'z'}},
        LayoutCase{"upper_case_typed_is_lowered", 'Z', {'z', 'y'}, {'z'}},
        LayoutCase{"no_latin_letter_anywhere", kCyrillicA, {kCyrillicA}, {kCyrillicA}},
        LayoutCase{"keys_that_are_no_letters", kF5, {kF5, kF5}, {kF5}},
        LayoutCase{"nothing_known_of_the_layouts", kCyrillicA, {}, {kCyrillicA}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::host

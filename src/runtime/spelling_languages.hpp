#pragma once
// The languages the page's text fields are spell-checked in: the desktop's,
// as its locale names them (the toolkit lists them, most wanted first:
// LANGUAGE, then LC_ALL, LC_MESSAGES and LANG), in the form dictionaries are
// named ("en_US", "pt_BR", "de"). When no dictionary of any of them is
// installed, English is checked, as the engine's dictionaries most often are.

#include <string>
#include <vector>

namespace quorvane::host {

// `locale_names` as the toolkit gives them ("pt_BR.UTF-8", "pt_BR", "pt",
// "C"): without their codeset and modifier, without the C and POSIX locales,
// each once.
std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names);

// What is checked when no dictionary of the desktop's languages is installed.
std::vector<std::string> fallback_spelling_languages();

}  // namespace quorvane::host

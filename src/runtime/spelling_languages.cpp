/*
 * Turns the toolkit's locale names into dictionary names, keeping the order in which they are
 * first met; the fallback list is fixed.
 */
#include "runtime/spelling_languages.hpp"

#include <algorithm>

namespace quorvane::host {

std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names) {
  std::vector<std::string> languages;
  for (const std::string& name : locale_names) {
    // "sr_RS.UTF-8@latin": the language and territory are before the codeset
    // and the modifier.
    const std::string language = name.substr(0, name.find_first_of(".@"));
    if (language.empty() || language == "C" || language == "POSIX") continue;
    if (std::find(languages.begin(), languages.end(), language) == languages.end()) {
      languages.push_back(language);
    }
  }
  return languages;
}

std::vector<std::string> fallback_spelling_languages() { return {"en_US", "en_GB", "en"}; }

}  // namespace quorvane::host

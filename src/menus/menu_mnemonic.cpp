#include "menus/menu_mnemonic.hpp"

namespace quorvane::host {

std::string underscore_mnemonic(std::string_view text) {
  std::string shown;
  shown.reserve(text.size() + 2);
  bool marked = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      shown += "__";
    } else if (c != '&' || i + 1 == text.size()) {
      shown += c;
    } else if (text[i + 1] == '&') {
      shown += '&';
      ++i;
    } else if (!marked) {
      // One access key an item: a second marker would be a second letter
      // GTK underlines but never answers.
      shown += '_';
      marked = true;
    }
  }
  return shown;
}

}  // namespace quorvane::host

#include "window/page_key_echoes.hpp"

#include <algorithm>

namespace quorvane::host {

void PageKeyEchoes::sent_to_page(KeyStamp press) {
  if (press.time == 0) return;
  // The engine's echo while the page still has the focus comes here again.
  if (std::find(sent_.begin(), sent_.end(), press) != sent_.end()) return;
  sent_[next_] = press;
  next_ = (next_ + 1) % kRemembered;
}

bool PageKeyEchoes::take_echo(KeyStamp press) {
  if (press.time == 0) return false;
  const auto found = std::find(sent_.begin(), sent_.end(), press);
  if (found == sent_.end()) return false;
  *found = KeyStamp{};
  return true;
}

}  // namespace quorvane::host

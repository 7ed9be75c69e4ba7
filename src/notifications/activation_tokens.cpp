#include "notifications/activation_tokens.hpp"

namespace quorvane::host {

void ActivationTokens::offered(ServerId id, std::string token) {
  if (token.empty() || token.size() > kLongestToken) {
    // Not one to use: the click that follows gets none, not an older one.
    offered_.reset();
    return;
  }
  offered_.emplace(id, std::move(token));
}

std::string ActivationTokens::take_for_click(ServerId id) {
  auto offered = std::exchange(offered_, std::nullopt);
  if (!offered || offered->first != id) return {};
  return std::move(offered->second);
}

}  // namespace quorvane::host

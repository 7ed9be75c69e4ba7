/*
 * Keeps replies under random tickets and hands each back once, only to the webview that parked it.
 * park stores the reply with its view under a fresh ticket, claim checks both ticket and view
 * before removing the entry, and drop_all clears every entry of one view.
 */
#include "host/gtk/reply_desk.hpp"

#include <sys/random.h>

#include <stdexcept>

namespace quorvane::host {
namespace {

std::string new_ticket() {
  unsigned char bytes[16];
  size_t filled = 0;
  // getrandom may fill fewer bytes than asked, so it is called until all 16 are set; a zero or
  // failing result throws instead of leaving bytes unset.
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got <= 0) throw std::runtime_error("no randomness for a reply ticket");
    filled += static_cast<size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string ticket;
  // Each byte becomes two lowercase hex digits, so byte 0xa7 gives "a7" and a ticket is 32
  // characters.
  for (unsigned char b : bytes) {
    ticket.push_back(kHex[b >> 4]);
    ticket.push_back(kHex[b & 15]);
  }
  return ticket;
}

}  // namespace

std::string ReplyDesk::park(WebKitWebView* view, std::string reply) {
  std::string ticket = new_ticket();
  parked_.emplace(ticket, Parked{view, std::move(reply)});
  return ticket;
}

std::optional<std::string> ReplyDesk::claim(WebKitWebView* view, const std::string& ticket) {
  const auto it = parked_.find(ticket);
  // A known ticket presented by a different view is refused and stays parked.
  if (it == parked_.end() || it->second.view != view) return std::nullopt;
  std::string reply = std::move(it->second.reply);
  parked_.erase(it);
  return reply;
}

void ReplyDesk::drop_all(WebKitWebView* view) {
  std::erase_if(parked_, [view](const auto& entry) { return entry.second.view == view; });
}

}  // namespace quorvane::host

#include "bridge/gtk/reply_desk.hpp"

#include <sys/random.h>

#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace quorvane::host {
namespace {

std::string new_ticket() {
  unsigned char bytes[16];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got <= 0) throw std::runtime_error("no randomness for a reply ticket");
    filled += static_cast<size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string ticket;
  for (unsigned char b : bytes) {
    ticket.push_back(kHex[b >> 4]);
    ticket.push_back(kHex[b & 15]);
  }
  return ticket;
}

// Handing hundreds of MiB back to the system takes tens of milliseconds
// (every page is unmapped), and the last slice is let go on the main thread:
// a large reply is freed on a thread of its own.
constexpr size_t kFreeAsideBytes = 16 * 1024 * 1024;

void free_reply(gpointer data) noexcept {
  auto* reply = static_cast<std::string*>(data);
  if (reply->size() >= kFreeAsideBytes) {
    try {
      std::thread([reply] { delete reply; }).detach();
      return;
    } catch (const std::system_error&) {
      // No thread to spare: freed here after all.
    }
  }
  delete reply;
}

}  // namespace

std::string ReplyDesk::park(WebKitWebView* view, std::string reply) {
  std::string ticket = new_ticket();
  // The bytes own the text; each slice is a view into them, and the engine
  // reads a slice from there without a copy.
  auto* owned = new std::string(std::move(reply));
  GPtr<GBytes> bytes(g_bytes_new_with_free_func(owned->data(), owned->size(), free_reply, owned));
  parked_.emplace(ticket, Parked{view, std::move(bytes), {}});
  return ticket;
}

std::optional<ReplyDesk::Slice> ReplyDesk::claim(WebKitWebView* view, std::string_view ticket,
                                                 size_t limit) {
  const auto it = parked_.find(ticket);
  if (it == parked_.end() || it->second.view != view) return std::nullopt;
  Parked& parked = it->second;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(parked.reply.get(), &size));
  const std::optional<SliceCursor::Slice> next =
      parked.cursor.next(std::string_view(data == nullptr ? "" : data, size), limit);
  if (!next) return std::nullopt;  // the last slice takes the ticket with it: never here
  Slice slice{GPtr<GBytes>(g_bytes_new_from_bytes(parked.reply.get(), next->offset, next->length)),
              next->last};
  if (next->last) parked_.erase(it);
  return slice;
}

void ReplyDesk::drop_all(WebKitWebView* view) {
  std::erase_if(parked_, [view](const auto& entry) { return entry.second.view == view; });
}

}  // namespace quorvane::host

#include "bridge/gtk/reply_desk.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "base/random_token.hpp"

namespace quorvane::host {
namespace {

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

bool ReplyDesk::has_room(WebKitWebView* view, size_t size) const {
  size_t waiting = 0;
  for (const auto& [ticket, parked] : parked_) {
    if (parked.view == view) waiting += g_bytes_get_size(parked.reply.get());
  }
  return waiting == 0 || (waiting <= limit_ && size <= limit_ - waiting);
}

std::string ReplyDesk::park(WebKitWebView* view, std::string reply) {
  std::string ticket = random_token();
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

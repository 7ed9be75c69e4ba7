#pragma once
// Which click a notification server's activation token is for. A server of
// the protocol's version 1.2 sends ActivationToken (id, token) just before
// the ActionInvoked of the same id: the token lets the window that click
// brings forward take the focus (on Wayland, an xdg-activation token; on X11,
// a startup-notification id), or lets a program started for it do so.
//
// A token goes with that one click only. Each is good once: a later click on
// the same notification with no token of its own, or a click on another one,
// gets none rather than a spent token. Pure: the notification client
// (gtk/desktop_notifier.hpp) feeds it the signals.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "notifications/notification_book.hpp"

namespace quorvane::host {

class ActivationTokens {
 public:
  // Longer tokens are not taken: a Wayland request carries at most 4 KiB,
  // and one the compositor cannot read ends the program's connection to it.
  // Real ones are a few dozen characters.
  static constexpr std::size_t kLongestToken = 1024;

  // The server's ActivationToken for the notification it calls `id`.
  void offered(ServerId id, std::string token);

  // The token for a click (ActionInvoked) on `id`: the one offered for it
  // just before, or empty. Every click uses up what was offered before it.
  std::string take_for_click(ServerId id);

  // The server went away: what it offered goes with it.
  void clear() { offered_.reset(); }

 private:
  std::optional<std::pair<ServerId, std::string>> offered_;
};

}  // namespace quorvane::host

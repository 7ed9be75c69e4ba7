#pragma once
// What one of the program's notifications says, and what of it reaches the
// desktop's notification server (org.freedesktop.Notifications): the
// program's launcher entry, so that the desktop shows whose it is and with
// which icon (the client adds the program's name); texts cut to what a
// person reads in a notification, as UTF-8 (the bus takes nothing else); a
// body escaped for servers that read markup in bodies (a summary is never
// markup). Pure: the GTK client (gtk/desktop_notifier.hpp) puts it on the
// bus.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane::host {

// The launcher entry's and the installed icon's name.
inline constexpr char kNotifyingDesktopEntry[] = "quorvane-organizer";
// The one action a notification may have: a click on it.
inline constexpr char kClickAction[] = "default";

struct Notice {
  std::string summary;  // any bytes: a page's title, a file's name
  std::string body;     // plain text, any bytes
  // One of the Desktop Notifications Specification's standard categories
  // ("transfer.complete", "transfer.error"), or none.
  std::string category;
  // What a click does, as servers that show actions as buttons label it
  // ("Open", "Show in Folder"); none when a click does nothing.
  std::string click_label;
};

// A notice as Notify sends it.
struct NotifyMessage {
  std::string summary;
  std::string body;
  std::vector<std::string> actions;                        // key, label, key, label…
  std::vector<std::pair<std::string, std::string>> hints;  // each a string
  friend bool operator==(const NotifyMessage&, const NotifyMessage&) = default;
};

NotifyMessage notify_message(const Notice& notice, bool server_reads_markup);

// `text` with &, <, >, ' and " as entities: plain text as a server that
// reads markup in bodies shows it. Control characters are the caller's to
// leave out (the bounds above make them spaces).
std::string escape_markup(std::string_view text);

}  // namespace quorvane::host

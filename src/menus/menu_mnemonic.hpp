#pragma once
// How a menu text marks its access key. Pages are written for several
// desktops and mark it as most of them do, with "&" before the letter
// ("&File"; "&&" is a literal "&"). GTK and the tray's menu protocol mark it
// with "_" instead, and read every other "_" as a marker too, so a page's
// own underscores ("snake_case.md") are doubled to stay text.

#include <string>
#include <string_view>

namespace quorvane::host {

// `text` with its first "&" marker as "_", the other markers dropped, "&&"
// as "&" and each "_" as "__". A "&" at the very end is kept as text.
std::string underscore_mnemonic(std::string_view text);

}  // namespace quorvane::host

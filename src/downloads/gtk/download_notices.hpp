#pragma once
// Telling the user how a download ended. A line on standard error always; a
// desktop notification too (org.freedesktop.Notifications on the session
// bus) when there is a bus and a notification server, the one for a saved
// file showing it in its folder when clicked. Without either, the line
// alone: nothing else is said about what is missing. Main thread only.

#include <string>

namespace quorvane::host {

// "Downloaded export (1).csv", for the file now at `path`.
void announce_download_saved(const std::string& path);

// "Download of export.csv failed", and why.
void announce_download_failed(const std::string& name, const std::string& reason);

}  // namespace quorvane::host

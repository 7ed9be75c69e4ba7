#pragma once
// Which downloads a page may start by itself. A page gets one download per
// press of the user's (a click on "Export", a key); any other, more of them
// at once or one nobody pressed anything for, asks the user first ("This
// site wants to download several files", Allow or Block), and the answer is
// kept per origin with the permission answers. An origin allowed downloads
// them all; one blocked still gets the one download of each press.

#include <string_view>

#include "site_permissions/permission_answers.hpp"
#include "window/user_activation.hpp"

namespace quorvane::host {

enum class DownloadVerdict { start, refuse, ask };

// `origin` is the page's, as the engine writes it; `address` is what the
// download fetches. `dismissed` holds the questions the user closed on the
// page shown. Takes the press's download from `activation` when that is
// what lets this one start.
DownloadVerdict decide_download(std::string_view origin, std::string_view address,
                                UserActivation& activation, const PermissionAnswers& kept,
                                const PermissionAnswers& dismissed);

}  // namespace quorvane::host

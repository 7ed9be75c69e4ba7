#pragma once
// Where a download may come from: only what a page could load itself. The
// context menu's "Download Linked File" fetches whatever address the link
// names, so a remote page's link reading "report.pdf" that points at a
// local file would copy that file into the user's downloads; a page's own
// <a download> of the same address saves nothing, and neither may this.

#include <string>
#include <string_view>

namespace quorvane::host {

// Empty when a download of `source`, started from the page at `page` (""
// when no page is known), may go ahead; otherwise why not, for the user.
// Web addresses and data: may; a blob: only of the page's own origin;
// anything else (file:, the program's own schemes, other programs') never.
std::string download_source_refusal(std::string_view source, std::string_view page);

}  // namespace quorvane::host

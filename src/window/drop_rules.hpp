#pragma once
// What a drag may bring into the window. A dropped link becomes a navigation,
// and a javascript: address runs in the page shown, whatever its rights: such
// drops are refused everywhere, and every drop is refused while one of the
// host's own pages is shown.

#include <string_view>

namespace quorvane::host {

// Whether dragged data (a URI list, a Netscape URL, plain text, in UTF-8 or
// UTF-16) names a javascript: address on any of its lines, read as an
// address parser reads one: leading spaces and controls skipped, tabs and
// line breaks inside ignored, any case.
bool names_script_address(std::string_view data);

}  // namespace quorvane::host

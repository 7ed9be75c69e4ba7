#pragma once
// What a drag may bring into the window. A dropped link becomes a navigation,
// and a javascript: address runs in the page shown, whatever its rights: such
// drops are refused everywhere, and every drop is refused while one of the
// host's own pages is shown. A drag that one of the window's own pages
// started never hands the engine a file: the page may have named any file in
// the URI list it wrote itself.

#include <string>
#include <string_view>

namespace quorvane::host {

// Whether dragged data (a URI list, a Netscape URL, plain text, in UTF-8 or
// UTF-16) names a javascript: address on any of its lines, read as an
// address parser reads one: leading spaces and controls skipped, tabs and
// line breaks inside ignored, any case.
bool names_script_address(std::string_view data);

// A URI list (or a Netscape URL and its title) without the lines that name
// a file: address, read as the address parser reads one, for a drag that
// began in one of our own pages: the engine takes every file the list names
// as one the user dropped.
std::string without_file_addresses(std::string_view list);

}  // namespace quorvane::host

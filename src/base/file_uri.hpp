#pragma once
// The path of a local file URI, as the file chooser and file managers write
// one. Which schemes and hosts name this machine is each caller's rule.

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The path part of a file URI ("/tmp/My%20Notes.md"), percent-decoded into
// raw bytes. An escaped NUL or slash cannot be part of one path component, a
// broken escape is no URI, and a query or fragment makes the text something
// other than a path: nullopt for each.
std::optional<std::string> decode_file_uri_path(std::string_view encoded);

}  // namespace quorvane

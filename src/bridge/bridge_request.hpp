#pragma once
// Reading what a page's bridge request says, from the parts the engine hands
// over: the command name in the path, a large string argument named in the
// query, the body's content type. Page script writes all of these; nothing
// here trusts them beyond their form. The permission test reads the origin,
// never these (access.hpp).

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::host {

// Percent-decoded text, byte for byte; nullopt when an escape is not '%'
// with two hex digits or stands for a NUL. '+' stays '+' (this is a path or
// a query value, not a form).
std::optional<std::string> percent_decoded(std::string_view text);

// The command name of a request for `quorvane-ipc://localhost/<name>`, from
// the path: "" when it does not start with '/'. A name whose escapes do not
// decode is taken as written, so the refusal names what the page sent.
std::string command_name(std::string_view path);

// invoke sends a string argument of 1 MiB or more as the body itself and
// names it in the query beside the JSON of the others:
// `?raw=<key>&args=<json>` (both percent-encoded, in any order; other pairs
// are ignored, and the last of a repeated name counts).
struct LargeArgument {
  std::string key;
  std::string other_args = "{}";  // JSON text; "{}" when the query has none
};

// The large argument a request URI names; nullopt when it names none (no
// query, no `raw`, or a `raw` that is empty or does not decode): the body is
// then the arguments' JSON text. An `args` that does not decode reads as "".
std::optional<LargeArgument> large_argument(std::string_view uri);

// invoke sends the body as a string, for which the engine sets exactly this
// content type; a Blob or File body cannot be read safely in this process
// (see bridge.cpp), so every other type, and none, is refused unread.
inline constexpr std::string_view kStringBodyType = "text/plain;charset=UTF-8";
bool is_string_body(const char* content_type);

// "Request body of <command> refused: ...", the text a page gets for a body
// in another form.
std::string body_refusal(std::string_view command);

// "Command <name> not found", for a name nobody takes.
std::string not_found(std::string_view command);

// A facility operation's name: "plugin:<facility>|<operation>". Names of
// the program's own commands do not start with "plugin:".
inline constexpr std::string_view kFacilityPrefix = "plugin:";
struct FacilityOperation {
  std::string_view facility;
  std::string_view operation;
};
// The two parts, cut at the first '|'; nullopt for a name without the
// prefix or without a '|'.
std::optional<FacilityOperation> facility_operation(std::string_view command);

}  // namespace quorvane::host

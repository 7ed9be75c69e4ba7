#pragma once
// The permission test every invocation passes before dispatch.
//
// Pages of the host's own asset origin are local; every other page is remote.
// Local pages may invoke the program's own commands from any window, and the
// granted facility operations ("plugin:<facility>|<operation>") from the
// window "main". Remote pages are granted nothing.

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::host {

inline constexpr std::string_view kAssetScheme = "quorvane";
inline constexpr std::string_view kAssetHost = "localhost";
inline constexpr std::string_view kBridgeScheme = "quorvane-ipc";
inline constexpr std::string_view kMainWindowLabel = "main";

enum class PageKind { local, remote };

PageKind classify_page(std::string_view page_address);

// nullopt: allowed. Otherwise the refusal text the page receives:
// "Command <name> not allowed by ACL".
std::optional<std::string> check_permission(std::string_view command, std::string_view window_label,
                                            std::string_view webview_label,
                                            std::string_view page_address);

// Whole-text, case-sensitive wildcard match; '*' is any run of characters.
bool wildcard_match(std::string_view pattern, std::string_view text);

// The link opener's address scope: mailto:*, tel:*, http://*, https://*.
bool opener_may_open(std::string_view address);

// Number of granted facility operations (for tests and diagnostics).
size_t granted_operation_count();

}  // namespace quorvane::host

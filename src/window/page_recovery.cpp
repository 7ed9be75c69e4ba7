/*
 * Turns what the engine reports into the window's answer: the error page's headings, place and
 * retry address for a failed load or an unshowable server answer, and a reload or error page after
 * a web process ends. recover_from_crash draws on a RestartBudget the caller keeps between
 * crashes, so reloads stop once it is spent.
 */
#include "window/page_recovery.hpp"

#include "base/web_address.hpp"

namespace quorvane::host {

std::string page_not_opened(std::string_view product) {
  return std::string(product) + " could not open the page";
}

std::string application_not_opened(std::string_view product) {
  return std::string(product) + " could not open the application";
}

bool failure_shows_error_page(LoadFailure failure) { return failure == LoadFailure::other; }

ErrorPagePlace error_page_place(std::string_view failed_uri) {
  if (!is_web_address(failed_uri)) return {"about:blank", ""};
  return {std::string(failed_uri), std::string(failed_uri)};
}

std::string retry_target(std::string_view failed_uri, std::string_view start_uri) {
  // A failed https page reloads itself; a failed asset-scheme or file: address reloads start_uri
  // instead.
  return std::string(is_web_address(failed_uri) ? failed_uri : start_uri);
}

std::optional<std::string> refused_hand_over(const HandOverAnswer& answer) {
  // No Content and Reset Content.
  if (answer.status == 204 || answer.status == 205) {
    return "The server answered with no page to show (HTTP " + std::to_string(answer.status) + ").";
  }
  if (!answer.shown_as_page) return "The server answered with a file instead of a page.";
  return std::nullopt;
}

CrashRecovery recover_from_crash(std::string_view product, PageEnd end, bool opening,
                                 RestartBudget& restarts, RestartBudget::Clock::time_point now) {
  // The default CrashRecovery has answer nothing and empty texts.
  if (end == PageEnd::by_host) return {};
  if (opening) {
    // The message views a string literal, which outlives the returned value.
    return {CrashAnswer::error_page, page_not_opened(product),
            "The page stopped while it was opening. The server may have sent the window to an "
            "address that it cannot open, such as a file on this computer."};
  }
  // Only crashes after opening spend the budget; a reload leaves heading and message empty.
  if (restarts.try_spend(now)) return {CrashAnswer::reload, "", ""};
  return {CrashAnswer::error_page, "The page stopped working",
          end == PageEnd::out_of_memory
              ? "It used more memory than the system allows, again and again."
              : "The process that shows it ended unexpectedly, again and again."};
}

}  // namespace quorvane::host

/*
 * Decides whether a download source may be fetched. Web and data: addresses pass; a blob: passes
 * only when the web origin inside it matches the page's; anything else is refused with a message
 * naming its scheme.
 */
#include "downloads/download_sources.hpp"

#include "base/ascii.hpp"
#include "base/web_address.hpp"

namespace quorvane::host {
namespace {

// "scheme://authority" of a web address, lower-cased; "" for anything else.
std::string origin_of(std::string_view address) {
  if (!is_web_address(address)) return "";
  const size_t authority = address.find("://") + 3;
  const size_t end = address.find_first_of("/?#", authority);
  return ascii_lowered(address.substr(0, end == std::string_view::npos ? address.size() : end));
}

std::string scheme_of(std::string_view address) {
  const size_t colon = address.find(':');
  return colon == std::string_view::npos ? "" : ascii_lowered(address.substr(0, colon));
}

}  // namespace

std::string download_source_refusal(std::string_view source, std::string_view page) {
  if (is_web_address(source) || starts_with_no_case(source, "data:")) return "";
  if (starts_with_no_case(source, "blob:")) {
    const std::string origin = origin_of(source.substr(5));
    // An empty origin never matches, so a blob: with no web origin inside, or with no page known
    // (page ""), is refused.
    if (!origin.empty() && origin == origin_of(page)) return "";
    return "A blob: address of another site cannot be downloaded here.";
  }
  const std::string scheme = scheme_of(source);
  if (scheme.empty()) return "The address to download is not a web address.";
  return "Downloads from " + scheme + ": addresses are refused.";
}

}  // namespace quorvane::host

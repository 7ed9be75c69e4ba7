/*
 * Builds one sentence that names the host and each certificate problem that is set. The reasons
 * are joined as an English list, and a generic reason is used when no flag is set.
 */
#include "window/certificate_problems.hpp"

#include <vector>

namespace quorvane::host {

std::string certificate_problem_text(const CertificateProblems& problems, std::string_view host) {
  std::vector<std::string_view> reasons;
  if (problems.unknown_authority) {
    reasons.push_back("is not from an authority this computer trusts (it may be self-signed)");
  }
  if (problems.other_site) reasons.push_back("belongs to another site");
  if (problems.not_yet_valid) {
    reasons.push_back("is not valid yet (is this computer's clock right?)");
  }
  if (problems.expired) reasons.push_back("has expired");
  if (problems.revoked) reasons.push_back("has been revoked");
  if (problems.insecure) reasons.push_back("uses an insecure algorithm");
  if (reasons.empty()) reasons.push_back("could not be checked");

  std::string text = "The connection to ";
  // An empty host name reads as "the server".
  text += host.empty() ? std::string_view("the server") : host;
  text += " is not secure, so the page was not opened: its certificate ";
  for (size_t i = 0; i < reasons.size(); ++i) {
    // Reasons are separated by commas, with " and " before the last: three reasons read "A, B and
    // C", two read "A and B", and one stands alone.
    if (i > 0) text += i + 1 == reasons.size() ? " and " : ", ";
    text += reasons[i];
  }
  text += ".";
  return text;
}

}  // namespace quorvane::host

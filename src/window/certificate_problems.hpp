#pragma once
// Why the engine would not trust a server's certificate, in words a person
// can act on. The engine's own text for every such failure is "Unacceptable
// TLS certificate", which says neither what is wrong nor whose fault it is.
// Pure: the GTK side reads the problems from the engine.

#include <string>
#include <string_view>

namespace quorvane::host {

struct CertificateProblems {
  bool unknown_authority = false;  // self-signed, or from an authority the system does not trust
  bool other_site = false;         // made out to another host name
  bool not_yet_valid = false;
  bool expired = false;
  bool revoked = false;
  bool insecure = false;  // signed with an algorithm too weak to trust
};

// "The connection to example.org is not secure, so the page was not opened:
// its certificate has expired." One sentence naming each problem.
std::string certificate_problem_text(const CertificateProblems& problems, std::string_view host);

}  // namespace quorvane::host

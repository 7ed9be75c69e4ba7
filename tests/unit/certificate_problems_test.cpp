/*
 * Checks, through one table of cases, the sentence certificate_problem_text builds from a set of
 * certificate problem flags and a host name. Each row gives the flags, the host and the exact
 * expected text, and the single parameterized test compares them whole, so any change of wording,
 * order or punctuation must be made in the table too. The rows cover one flag, two flags joined by
 * "and", three flags joined by a comma and "and", no flag at all, and an empty host.
 */
#include "window/certificate_problems.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::host {
namespace {

// One row of the table; name becomes the test's name, so it may only hold letters, digits and
// underscores.
struct ProblemCase {
  const char* name;
  CertificateProblems problems;
  const char* host;
  const char* text;
};

class CertificateProblemText : public testing::TestWithParam<ProblemCase> {};

TEST_P(CertificateProblemText, NamesEachProblemInOneSentence) {
  const auto& c = GetParam();
  // EXPECT_EQ compares the returned string with a C string here, so the whole text must match, not
  // just a prefix.
  EXPECT_EQ(certificate_problem_text(c.problems, c.host), c.text);
}

// Designated initializers must name the fields of CertificateProblems in their declared order, so
// each row lists its flags in that order. With an empty host, the message says "the server"
// instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, CertificateProblemText,
    testing::Values(
        ProblemCase{"self_signed",
                    {.unknown_authority = true},
                    "example.org",
                    "The connection to example.org is not secure, so the page was not opened: "
                    "its certificate is not from an authority this computer trusts (it may be "
                    "self-signed)."},
        ProblemCase{"expired",
                    {.expired = true},
                    "example.org",
                    "The connection to example.org is not secure, so the page was not opened: "
                    "its certificate has expired."},
        ProblemCase{"another_site_and_expired",
                    {.other_site = true, .expired = true},
                    "example.org",
                    "The connection to example.org is not secure, so the page was not opened: "
                    "its certificate belongs to another site and has expired."},
        ProblemCase{"three_problems",
                    {.unknown_authority = true, .not_yet_valid = true, .insecure = true},
                    "example.org",
                    "The connection to example.org is not secure, so the page was not opened: "
                    "its certificate is not from an authority this computer trusts (it may be "
                    "self-signed), is not valid yet (is this computer's clock right?) and uses "
                    "an insecure algorithm."},
        ProblemCase{"revoked",
                    {.revoked = true},
                    "example.org",
                    "The connection to example.org is not secure, so the page was not opened: "
                    "its certificate has been revoked."},
        ProblemCase{"none_named",
                    {},
                    "example.org",
                    "The connection to example.org is not secure, so the page was not opened: "
                    "its certificate could not be checked."},
        ProblemCase{"no_host",
                    {.expired = true},
                    "",
                    "The connection to the server is not secure, so the page was not opened: "
                    "its certificate has expired."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::host

/*
 * Checks the text io_error gives for an I/O failure. from_errno must join the system's description
 * of an errno value with " (os error N)", and the fixed constants must keep their exact wording.
 * The description part must follow the process locale while the numeric suffix stays the same. The
 * parameterised cases cover common file errors and one number the system has no description for.
 */
#include "base/io_error.hpp"

#include <errno.h>
#include <gtest/gtest.h>
#include <locale.h>

namespace quorvane::io_error {
namespace {

struct ErrnoCase {
  int number;
  std::string text;
};

class IoErrorText : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(IoErrorText, IsTheSystemDescriptionAndTheNumber) {
  EXPECT_EQ(from_errno(GetParam().number), GetParam().text);
}

// Each case is named errno_<number>, so a failing case shows its errno, for example errno_2 for
// the ENOENT case.
INSTANTIATE_TEST_SUITE_P(
    Cases, IoErrorText,
    ::testing::Values(ErrnoCase{ENOENT, "No such file or directory (os error 2)"},
                      ErrnoCase{EACCES, "Permission denied (os error 13)"},
                      ErrnoCase{ENOTDIR, "Not a directory (os error 20)"},
                      ErrnoCase{EISDIR, "Is a directory (os error 21)"},
                      ErrnoCase{EFBIG, "File too large (os error 27)"},
                      ErrnoCase{ENOSPC, "No space left on device (os error 28)"},
                      ErrnoCase{9999, "Unknown error 9999 (os error 9999)"}),
    [](const auto& info) { return "errno_" + std::to_string(info.param.number); });

TEST(IoErrorText, FixedTextsOfTheProgramsOwnFailures) {
  EXPECT_STREQ(kNotUtf8, "stream did not contain valid UTF-8");
  EXPECT_STREQ(kWriteZero, "failed to write whole buffer");
  EXPECT_STREQ(kNulInPath, "file name contained an unexpected NUL byte");
}

// The description follows the process's locale, the rest does not.
TEST(IoErrorText, FollowsTheProcessLocale) {
  // The locale name is copied into a std::string before switching, because the pointer setlocale
  // returns may be overwritten by the next call. The locale is restored before any EXPECT, so a
  // failure cannot leave later tests running in the test locale.
  const std::string before = setlocale(LC_ALL, nullptr);
  if (!setlocale(LC_ALL, "fr_FR.UTF-8")) GTEST_SKIP() << "no fr_FR.UTF-8 locale installed";
  const std::string text = from_errno(ENOENT);
  setlocale(LC_ALL, before.c_str());
  EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
  EXPECT_NE(text, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quorvane::io_error

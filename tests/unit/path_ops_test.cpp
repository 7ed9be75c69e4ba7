/*
 * Tests the path helpers on POSIX-style path strings: normalize, dirname, basename and extname
 * over one shared table, then join, resolve and is_absolute.
 */
#include "bridge/path_ops.hpp"

#include <gtest/gtest.h>

namespace quorvane::host::path_ops {
namespace {

struct PathCase {
  const char* input;
  const char* normalized;
  const char* dir;
  const char* base;
  const char* ext;
};

class PathArithmetic : public ::testing::TestWithParam<PathCase> {};

// dirname, basename and extname work on the raw input, not its normalized form. So "/a/./b/../c/"
// has dirname "/a/./b/..", while normalize gives "/a/c/" with its trailing slash kept.
TEST_P(PathArithmetic, SplitsAndNormalizesLikePosixTools) {
  const auto& c = GetParam();
  EXPECT_EQ(normalize(c.input), c.normalized) << c.input;
  EXPECT_EQ(dirname(c.input), c.dir) << c.input;
  EXPECT_EQ(basename(c.input), c.base) << c.input;
  EXPECT_EQ(extname(c.input), c.ext) << c.input;
}

// extname returns the last suffix without its dot ("gz" for "a.tar.gz") and nothing for a
// leading-dot name such as ".bashrc". normalize turns "" into "." and turns "/.." at the root into
// "/".
INSTANTIATE_TEST_SUITE_P(
    Cases, PathArithmetic,
    ::testing::Values(PathCase{"/a/./b/../c/", "/a/c/", "/a/./b/..", "c", ""},
                      PathCase{"/home/u/notes.md", "/home/u/notes.md", "/home/u", "notes.md", "md"},
                      PathCase{"a.tar.gz", "a.tar.gz", ".", "a.tar.gz", "gz"},
                      PathCase{".bashrc", ".bashrc", ".", ".bashrc", ""},
                      PathCase{"/", "/", "/", "", ""}, PathCase{"", ".", ".", "", ""},
                      PathCase{"//x//y", "/x/y", "//x", "y", ""},
                      PathCase{"../../a", "../../a", "../..", "a", ""},
                      PathCase{"/../a", "/a", "/..", "a", ""},
                      PathCase{"a/..", ".", "a", "..", ""}));

// resolve drops the trailing slash of "y/", and an empty list gives the working directory itself.
TEST(PathJoinResolve, JoinSkipsEmptyPartsAndResolveStopsAtTheLastAbsolute) {
  EXPECT_EQ(join({"/a", "", "b/../c"}), "/a/c");
  EXPECT_EQ(join({}), ".");
  EXPECT_EQ(resolve({"x", "/abs", "y/"}, "/cwd"), "/abs/y");
  EXPECT_EQ(resolve({"x", ".."}, "/cwd"), "/cwd");
  EXPECT_EQ(resolve({}, "/cwd"), "/cwd");
  EXPECT_TRUE(is_absolute("/x"));
  EXPECT_FALSE(is_absolute("x/"));
  EXPECT_FALSE(is_absolute(""));
}

}  // namespace
}  // namespace quorvane::host::path_ops

/*
 * Tests open_from_arg, which hands the page the file the program was launched with. The first call
 * takes the path kept in AppState, reads the file then, and returns its content and path; every
 * later call returns null. A file that cannot be read gives one error carrying the I/O text, and
 * the path is dropped just the same. Two threads calling at once must split into one object and
 * one null.
 */
#include "commands/launch_file.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "file_test_support.hpp"
#include "temp_dir.hpp"

namespace quorvane::commands {
namespace {

using testing::TempDir;

// The error text expected when reading fails: the kept path, followed by the io_error description.
std::string read_message(const std::string& path, const std::string& text) {
  return "Lecture impossible de " + path + " : " + text;
}

// With no launch path, each call succeeds with an empty optional, and repeating the call changes
// nothing.
TEST(LaunchFile, WithoutAFileEveryCallRepliesNull) {
  AppState state(std::nullopt);
  for (int call = 0; call < 2; ++call) {
    const auto reply = open_from_arg(state);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_FALSE(reply.value().has_value());
  }
}

struct HandOverCase {
  const char* name;
  std::string content;
  friend void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }
};

class LaunchFileHandOver : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(LaunchFileHandOver, FirstCallGetsContentAndPathThenNull) {
  TempDir dir;
  // dir.write returns the full path of the file it wrote, and AppState keeps that path as the
  // launch file.
  const std::string path = dir.write("launched.md", GetParam().content);
  AppState state(path);

  const auto first = open_from_arg(state);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first.value().has_value());
  const nlohmann::json expected = {{"content", GetParam().content}, {"path", path}};
  EXPECT_EQ(*first.value(), expected);
  // content before path in the serialised reply
  EXPECT_EQ(first.value()->dump(), R"({"content":)" + nlohmann::json(GetParam().content).dump() +
                                       R"(,"path":)" + nlohmann::json(path).dump() + "}");
  // The first call takes the path out of state, and that is what makes the second call return
  // null.
  EXPECT_FALSE(state.launch_file.has_value());

  const auto second = open_from_arg(state);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE(second.value().has_value());
}

// bom_and_crlf shows the content is passed on unchanged, with the byte order mark kept and line
// endings not converted.
INSTANTIATE_TEST_SUITE_P(Cases, LaunchFileHandOver,
                         ::testing::Values(HandOverCase{"text", "# Titre\n"},
                                           HandOverCase{"empty_file", ""},
                                           HandOverCase{"bom_and_crlf",
                                                        "\xEF\xBB\xBF"
                                                        "a\r\nb"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchFile, PathIsHandedOverAsKept) {
  TempDir dir;
  dir.write("sub/doc.txt", "x");
  // With the working directory set to the temporary directory, the relative, unnormalised path can
  // be opened. The reply must carry it exactly as it was kept.
  testing::ScopedWorkingDir cwd(dir.path());
  AppState state(std::string("sub/../sub//doc.txt"));
  const auto reply = open_from_arg(state);
  ASSERT_TRUE(reply.ok()) << reply.error();
  ASSERT_TRUE(reply.value().has_value());
  EXPECT_EQ((*reply.value())["path"], "sub/../sub//doc.txt");
}

// The file is read when asked, not at start-up.
TEST(LaunchFile, ContentIsReadAtTheCall) {
  TempDir dir;
  const std::string path = dir.write("doc.txt", "at start-up");
  AppState state(path);
  // Overwriting the file after AppState is built shows that nothing is read at construction.
  dir.write("doc.txt", "changed since");
  const auto reply = open_from_arg(state);
  ASSERT_TRUE(reply.ok()) << reply.error();
  ASSERT_TRUE(reply.value().has_value());
  EXPECT_EQ((*reply.value())["content"], "changed since");
}

struct LostCase {
  const char* name;
  std::function<std::string(const TempDir&)> make_path;  // what start-up kept
  std::string text;
  friend void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }
};

class LaunchFileLost : public ::testing::TestWithParam<LostCase> {};

TEST_P(LaunchFileLost, ReadErrorOnceThenNull) {
  TempDir dir;
  const std::string path = GetParam().make_path(dir);
  AppState state(path);

  const auto first = open_from_arg(state);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), read_message(path, GetParam().text));
  // The path is dropped even on failure, so the error is given only once and the next call returns
  // null.
  EXPECT_FALSE(state.launch_file.has_value());

  const auto second = open_from_arg(state);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE(second.value().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchFileLost,
    ::testing::Values(LostCase{"removed_since_start_up",
                               [](const TempDir& d) {
                                 // Writing and then removing the file gives a path that existed at
                                 // start-up but no longer does, which produces the ENOENT text.
                                 std::string path = d.write("gone.md", "x");
                                 std::filesystem::remove(path);
                                 return path;
                               },
                               "No such file or directory (os error 2)"},
                      LostCase{"not_utf8",
                               [](const TempDir& d) { return d.write("latin1.txt", "caf\xE9"); },
                               "stream did not contain valid UTF-8"},
                      LostCase{"replaced_by_a_folder",
                               [](const TempDir& d) {
                                 // A directory where a file is expected makes the read fail with
                                 // the EISDIR text. d.str() supplies the directory as a string for
                                 // the returned path.
                                 std::filesystem::create_directory(d.path() / "now-a-folder");
                                 return d.str() + "/now-a-folder";
                               },
                               "Is a directory (os error 21)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Of two callers racing for the path, exactly one gets it.
TEST(LaunchFile, ExactlyOneOfTwoRacingCallersGetsThePath) {
  TempDir dir;
  const std::string path = dir.write("race.md", "contested");
  for (int round = 0; round < 200; ++round) {
    AppState state(path);
    // The barrier releases both threads together so that their calls overlap. Running 200 rounds
    // gives the race many chances to show.
    std::barrier start(2);
    std::atomic<int> objects = 0;
    std::atomic<int> nulls = 0;
    std::atomic<int> errors = 0;
    const auto call = [&] {
      start.arrive_and_wait();
      const auto reply = open_from_arg(state);
      if (!reply.ok()) {
        ++errors;
      } else if (reply.value().has_value()) {
        ++objects;
      } else {
        ++nulls;
      }
    };
    std::thread first(call);
    std::thread second(call);
    first.join();
    second.join();
    // One object and one null per round: the path was never given to both callers or to neither,
    // and neither call failed.
    ASSERT_EQ(objects.load(), 1) << "round " << round;
    ASSERT_EQ(nulls.load(), 1) << "round " << round;
    ASSERT_EQ(errors.load(), 0) << "round " << round;
  }
}

}  // namespace
}  // namespace quorvane::commands

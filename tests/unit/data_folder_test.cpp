/*
 * Checks ensure_data_folder, which picks the per-user data folder for an application id, creates
 * it with its parents and returns its path. The tests steer the choice through XDG_DATA_HOME and
 * HOME with ScopedEnv, then check the chosen path and that an existing folder is accepted.
 * Anything else already holding the name is an error naming the path and its cause. A symbolic
 * link to a folder is accepted and its own path returned, while a dangling link, a link to a file,
 * a file or a FIFO is refused.
 */
#include "runtime/data_folder.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "temp_dir.hpp"

namespace quorvane::host {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(DataFolder, LivesUnderXdgDataHomeAndIsCreatedWithItsParents) {
  TempDir root;
  // Neither deep nor share exists yet, so the call has to create both.
  ScopedEnv xdg("XDG_DATA_HOME", root.str() + "/deep/share");
  const auto folder = ensure_data_folder("com.quorvane.organizer");
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(folder.value(), root.str() + "/deep/share/com.quorvane.organizer");
  struct stat info {};
  ASSERT_EQ(stat(folder.value().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_TRUE(ensure_data_folder("com.quorvane.organizer").ok()) << "an existing folder is kept";
}

TEST(DataFolder, FallsBackToHomeWhenXdgDataHomeIsUnsetOrRelative) {
  TempDir home;
  ScopedEnv h("HOME", home.str());
  for (const std::optional<std::string>& xdg :
       {std::optional<std::string>(), std::optional<std::string>("rel/share")}) {
    ScopedEnv x("XDG_DATA_HOME", xdg);
    const auto folder = ensure_data_folder("id");
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(folder.value(), home.str() + "/.local/share/id");
  }
}

// Without HOME the folder is the user's own, wherever the program starts:
// not .local/share under the working directory.
TEST(DataFolder, WithoutHomeItIsUnderTheUsersHomeFolder) {
  const struct passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  // This test writes into the real home folder, so the id carries the process id to keep it apart
  // from other runs, and rmdir below removes it.
  const std::string id = "quorvane-data-folder-test-" + std::to_string(getpid());
  const std::string expected = std::string(user->pw_dir) + "/.local/share/" + id;
  ScopedEnv x("XDG_DATA_HOME", std::nullopt);
  for (const std::optional<std::string>& home :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    ScopedEnv h("HOME", home);
    const auto folder = ensure_data_folder(id);
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(folder.value(), expected);
  }
  rmdir(expected.c_str());
}

TEST(DataFolder, AFileInTheWayIsAClearFailure) {
  TempDir root;
  root.write("blocker", "");
  // blocker is a regular file, so no folder can be made under it and the system reports Not a
  // directory.
  ScopedEnv xdg("XDG_DATA_HOME", root.str() + "/blocker/share");
  const auto folder = ensure_data_folder("id");
  ASSERT_FALSE(folder.ok());
  EXPECT_NE(folder.error().find("blocker/share/id"), std::string::npos) << folder.error();
  EXPECT_NE(folder.error().find("Not a directory"), std::string::npos) << folder.error();
}

struct InTheWay {
  const char* name;
  // Builds whatever should stand at the folder's path before ensure_data_folder runs.
  void (*make)(const std::string& path);
  const char* said;  // in the failure's text
};

class DataFolderInTheWay : public ::testing::TestWithParam<InTheWay> {};

// Each would give a session that silently forgets: start-up stops instead.
TEST_P(DataFolderInTheWay, IsAClearFailureNamingTheFolder) {
  TempDir root;
  ScopedEnv xdg("XDG_DATA_HOME", root.str());
  const std::string folder = root.str() + "/id";
  GetParam().make(folder);
  const auto made = ensure_data_folder("id");
  ASSERT_FALSE(made.ok());
  EXPECT_NE(made.error().find(folder), std::string::npos) << made.error();
  EXPECT_NE(made.error().find(GetParam().said), std::string::npos) << made.error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolderInTheWay,
    ::testing::Values(InTheWay{"dangling_link",
                               [](const std::string& p) {
                                 // ASSERT may be used in this lambda because it returns void; the
                                 // link target does not exist.
                                 ASSERT_EQ(symlink("gone", p.c_str()), 0);
                               },
                               "is a link to gone"},
                      InTheWay{"link_to_a_file",
                               [](const std::string& p) {
                                 // The temporary stream writes x and closes at the end of the
                                 // statement, so the link below points to a real file.
                                 std::ofstream(p + ".txt") << "x";
                                 ASSERT_EQ(symlink((p + ".txt").c_str(), p.c_str()), 0);
                               },
                               "is a link to"},
                      InTheWay{"a_file", [](const std::string& p) { std::ofstream(p) << "x"; },
                               "something that is not a folder has its name"},
                      InTheWay{"a_fifo", [](const std::string& p) { mkfifo(p.c_str(), 0600); },
                               "something that is not a folder has its name"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataFolder, ALinkToAFolderIsTheUsersChoiceAndIsUsed) {
  TempDir root;
  ScopedEnv xdg("XDG_DATA_HOME", root.str());
  std::filesystem::create_directory(root.path() / "elsewhere");
  ASSERT_EQ(symlink("elsewhere", (root.str() + "/id").c_str()), 0);
  const auto folder = ensure_data_folder("id");
  ASSERT_TRUE(folder.ok()) << folder.error();
  // The returned path is the link's own path, not the folder it points to.
  EXPECT_EQ(folder.value(), root.str() + "/id");
}

}  // namespace
}  // namespace quorvane::host

// Saves stopped at each of their system calls in turn, on entry and on exit
// (a traced child process): killed there, the file under its name is the old
// content or the whole new one, never empty, cut short or mixed, and the next
// save leaves nothing of the killed one beside it; held there while another
// save of the same file runs, both succeed and neither removes the other's
// file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/text_files.hpp"
#include "file_test_support.hpp"
#include "temp_dir.hpp"
#include "traced_child.hpp"

namespace quorvane::commands {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::TracedChild;

// Over a page each, and different at every length: a torn or cut file shows.
const std::string kOld(6000, 'o');
const std::string kNew = std::string(10000, 'n') + "end\n";

// Every entry under the folder, relative, sorted (hidden ones too).
std::vector<std::string> tree_of(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    names.push_back(entry.path().lexically_relative(dir.path()).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> content_of(const TempDir& dir, const std::string& relative) {
  std::error_code ignored;
  if (!fs::exists(dir.path() / relative, ignored)) return std::nullopt;
  return read_bytes((dir.path() / relative).string());
}

struct KillCase {
  const char* name;
  // Makes the starting files; returns the path the save is given.
  std::function<std::string(const TempDir&)> prepare;
  // Files that must be whole: the old content (none: absent) or the new one.
  std::vector<std::string> watched;
  bool had_file;
  // The folder's entries once a save has run to its end.
  std::vector<std::string> tree_after;
  friend void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }
};

const KillCase kKillCases[] = {
    {"new_file",
     [](const TempDir& d) { return d.str() + "/doc.txt"; },
     {"doc.txt"},
     false,
     {"doc.txt"}},
    {"replaced_file",
     [](const TempDir& d) { return d.write("doc.txt", kOld); },
     {"doc.txt"},
     true,
     {"doc.txt"}},
    {"second_hard_link",
     [](const TempDir& d) {
       std::string path = d.write("doc.txt", kOld);
       fs::create_hard_link(path, d.path() / "other.txt");
       return path;
     },
     {"doc.txt", "other.txt"},
     true,
     {"doc.txt", "other.txt"}},
    {"through_symbolic_link",
     [](const TempDir& d) {
       d.write("data/real.txt", kOld);
       fs::create_symlink("data/real.txt", d.path() / "link.txt");
       return d.str() + "/link.txt";
     },
     {"data/real.txt"},
     true,
     {"data", "data/real.txt", "link.txt"}},
    {"new_file_through_dangling_link",
     [](const TempDir& d) {
       fs::create_directory(d.path() / "data");
       fs::create_symlink("data/real.txt", d.path() / "link.txt");
       return d.str() + "/link.txt";
     },
     {"data/real.txt"},
     false,
     {"data", "data/real.txt", "link.txt"}},
};

// Where the scenes go: a memory file system when there is one. A kill
// leaves the same files on any, and the hundreds of flushes to a shared disk
// would be most of the test's time.
fs::path scene_folder() {
  std::error_code ignored;
  if (fs::is_directory("/dev/shm", ignored) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

// A fresh folder holding the case's starting files.
struct Scene {
  explicit Scene(const KillCase& row) : path(row.prepare(dir)) {}
  TempDir dir{scene_folder()};
  std::string path;
};

int save_in_child(const std::string& path, const std::string& content) {
  const Outcome<Nothing> saved = write_text_file(path, content);
  if (!saved.ok()) fprintf(stderr, "save failed: %s\n", saved.error().c_str());
  return saved.ok() ? 0 : 1;
}

// The stops of one whole save of the case: where to stop the others.
std::optional<int> stops_of_a_save(const KillCase& row) {
  Scene scene(row);
  TracedChild child([&] { return save_in_child(scene.path, kNew); });
  if (!child.traced()) return std::nullopt;
  const int stops_before_exit = [&] {
    while (child.step()) {
    }
    return child.stops();
  }();
  EXPECT_EQ(content_of(scene.dir, row.watched.front()), kNew) << "the traced save failed";
  return stops_before_exit;
}

class KilledSave : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledSave, LeavesTheFileWholeAndTheNextSaveLeavesNothingBeside) {
  const KillCase& row = GetParam();
  const std::optional<int> stops = stops_of_a_save(row);
  if (!stops) GTEST_SKIP() << "this system does not let a process trace its child";
  ASSERT_GT(*stops, 10);

  int killed_with_a_file_beside = 0;
  for (int stop = 1; stop <= *stops; ++stop) {
    Scene scene(row);
    TracedChild child([&] { return save_in_child(scene.path, kNew); });
    ASSERT_TRUE(child.traced());
    child.run_to(stop);
    child.kill();

    for (const std::string& name : row.watched) {
      const std::optional<std::string> seen = content_of(scene.dir, name);
      const bool whole = seen == kNew || (row.had_file ? seen == kOld : !seen.has_value());
      ASSERT_TRUE(whole) << name << " after a kill at stop " << stop << " of " << *stops << ": "
                         << (seen ? std::to_string(seen->size()) + " bytes" : "absent");
    }
    if (tree_of(scene.dir) != row.tree_after) ++killed_with_a_file_beside;

    const Outcome<Nothing> next = write_text_file(scene.path, kNew);
    ASSERT_TRUE(next.ok()) << next.error();
    ASSERT_EQ(tree_of(scene.dir), row.tree_after) << "after a kill at stop " << stop;
  }
  // The kills must have met the save's own file, or they proved nothing.
  EXPECT_GT(killed_with_a_file_beside, 0);
  RecordProperty("stops", *stops);
  RecordProperty("kills_that_left_a_file_beside", killed_with_a_file_beside);
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledSave, ::testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A save held at each stop while a second save of the same file runs whole:
// the second must not take the first one's file for a leftover.
class HeldSave : public ::testing::TestWithParam<KillCase> {};

TEST_P(HeldSave, AndASecondSaveOfTheFileBothSucceed) {
  const KillCase& row = GetParam();
  const std::optional<int> stops = stops_of_a_save(row);
  if (!stops) GTEST_SKIP() << "this system does not let a process trace its child";
  const std::string second = "second save\n";

  for (int stop = 1; stop <= *stops; ++stop) {
    Scene scene(row);
    TracedChild child([&] { return save_in_child(scene.path, kNew); });
    ASSERT_TRUE(child.traced());
    child.run_to(stop);

    const Outcome<Nothing> meanwhile = write_text_file(scene.path, second);
    ASSERT_TRUE(meanwhile.ok()) << meanwhile.error();
    ASSERT_EQ(child.finish(), 0) << "the held save failed after stop " << stop;

    const std::optional<std::string> seen = content_of(scene.dir, row.watched.front());
    ASSERT_TRUE(seen == kNew || seen == second) << "held at stop " << stop;
    ASSERT_EQ(tree_of(scene.dir), row.tree_after) << "held at stop " << stop;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldSave, ::testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::commands

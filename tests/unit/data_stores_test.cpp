/*
 * Checks how the stores in a data folder are judged and how damaged ones are moved out of the way.
 * check_database_file judges one SQLite file by its header against the file's size;
 * check_store_folder judges a path that must be a plain folder. set_aside_damaged_stores walks a
 * data folder, renames each damaged store by appending a stamp built from the time it is given,
 * and returns one line per store. The helper database builds valid SQLite files of any page size
 * and page count, so single fields can be broken on purpose.
 */
#include "runtime/data_stores.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace quorvane::host {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr std::time_t kWhen = 1797531300;  // 2026-12-17 18:15:00 UTC
// The suffix the set-aside names are expected to carry when kWhen is passed as the time.
constexpr const char* kStamp = ".damaged-20261217T181500";

// Writes the low count bytes of value at offset at, most significant first; for example, value
// 4096 with count 2 puts 0x10 and then 0x00.
void put_big_endian(std::string& bytes, size_t at, uint32_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    bytes[at + i] = char((value >> (8 * (count - 1 - i))) & 0xFF);
  }
}

// A database as SQLite writes one: the 100-byte header on the first page.
std::string database(uint32_t page_size, uint32_t pages, uint32_t header_pages = 0) {
  std::string bytes(size_t(page_size) * pages, '\0');
  bytes.replace(0, 16, std::string("SQLite format 3\0", 16));
  // The page size field has only two bytes, so SQLite stores 65536 as 1.
  put_big_endian(bytes, 16, page_size == 65536 ? 1 : page_size, 2);
  // File format write and read versions 1, then the payload fractions 64, 32 and 32 that SQLite
  // requires.
  bytes[18] = bytes[19] = 1;
  bytes[21] = 64;
  bytes[22] = bytes[23] = 32;
  put_big_endian(bytes, 24, 7, 4);  // change counter
  put_big_endian(bytes, 28, header_pages ? header_pages : pages, 4);
  // SQLite only believes the page count at byte 28 when this number equals the change counter at
  // byte 24.
  put_big_endian(bytes, 92, 7, 4);  // the page count is valid for change 7
  return bytes;
}

struct FileCase {
  const char* name;
  std::function<void(const TempDir&, const std::string&)> make;
  StoreState expected;
};

class DatabaseFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(DatabaseFile, IsCheckedFromItsHeader) {
  TempDir dir;
  const std::string path = dir.str() + "/store.sqlite";
  GetParam().make(dir, path);
  const StoreCheck check = check_database_file(path);
  EXPECT_EQ(check.state, GetParam().expected) << check.why;
  // why explains a damaged verdict only: it must be empty for missing and sound, and filled for
  // damaged.
  EXPECT_EQ(check.why.empty(), GetParam().expected != StoreState::damaged) << check.why;
}

// missing is a state of its own, apart from damaged. A zero-length file is sound, as SQLite treats
// it as an empty database, while a folder, a dangling link or a FIFO at the path is damaged.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseFile,
    ::testing::Values(
        FileCase{"missing", [](const TempDir&, const std::string&) {}, StoreState::missing},
        FileCase{"empty_is_sqlites_empty_database",
                 [](const TempDir& d, const std::string&) { d.write("store.sqlite", ""); },
                 StoreState::sound},
        FileCase{"whole",
                 [](const TempDir& d, const std::string&) {
                   d.write("store.sqlite", database(4096, 2));
                 },
                 StoreState::sound},
        FileCase{"largest_page_size",
                 [](const TempDir& d, const std::string&) {
                   d.write("store.sqlite", database(65536, 1));
                 },
                 StoreState::sound},
        FileCase{"cut_to_1000_bytes",
                 [](const TempDir& d, const std::string&) {
                   // 1000 bytes is both short of the 8192 the header announces and not a whole
                   // number of pages.
                   d.write("store.sqlite", database(4096, 2).substr(0, 1000));
                 },
                 StoreState::damaged},
        FileCase{"cut_inside_the_header",
                 [](const TempDir& d, const std::string&) {
                   // 60 bytes stop inside the 100-byte header, before the field at byte 92.
                   d.write("store.sqlite", database(4096, 2).substr(0, 60));
                 },
                 StoreState::damaged},
        FileCase{"cut_at_a_page_boundary",
                 [](const TempDir& d, const std::string&) {
                   // 8192 bytes is two whole pages but the header announces four, so a cut on a
                   // page boundary is still caught.
                   d.write("store.sqlite", database(4096, 4).substr(0, 8192));
                 },
                 StoreState::damaged},
        FileCase{"pages_still_in_its_log",
                 [](const TempDir& d, const std::string&) {
                   // The header announces three pages while the file holds two; with a write-ahead
                   // log beside it, the file is expected to count as sound.
                   d.write("store.sqlite", database(4096, 2, 3));
                   d.write("store.sqlite-wal", std::string(4096, 'w'));
                 },
                 StoreState::sound},
        FileCase{"not_sqlite",
                 [](const TempDir& d, const std::string&) {
                   d.write("store.sqlite", std::string(4096, 'x'));
                 },
                 StoreState::damaged},
        FileCase{"no_page_size",
                 [](const TempDir& d, const std::string&) {
                   std::string bytes = database(4096, 1);
                   // 1000 is not a power of two, so it cannot be a SQLite page size.
                   put_big_endian(bytes, 16, 1000, 2);
                   d.write("store.sqlite", bytes);
                 },
                 StoreState::damaged},
        FileCase{"a_folder", [](const TempDir&, const std::string& p) { fs::create_directory(p); },
                 StoreState::damaged},
        FileCase{
            "a_dangling_link",
            [](const TempDir&, const std::string& p) { ASSERT_EQ(symlink("gone", p.c_str()), 0); },
            StoreState::damaged},
        FileCase{"a_fifo", [](const TempDir&, const std::string& p) { mkfifo(p.c_str(), 0600); },
                 StoreState::damaged}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a real folder is sound and nothing at the path is missing; a link, even one to a folder,
// counts as damaged here.
TEST(StoreFolder, IsDamagedWhenAnythingElseHasItsName) {
  TempDir dir;
  EXPECT_EQ(check_store_folder(dir.str() + "/none").state, StoreState::missing);
  fs::create_directory(dir.path() / "folder");
  EXPECT_EQ(check_store_folder(dir.str() + "/folder").state, StoreState::sound);
  dir.write("file", "x");
  EXPECT_EQ(check_store_folder(dir.str() + "/file").state, StoreState::damaged);
  ASSERT_EQ(symlink("folder", (dir.str() + "/link").c_str()), 0);
  EXPECT_EQ(check_store_folder(dir.str() + "/link").state, StoreState::damaged);
}

// Reads a whole file as bytes; a file that cannot be opened reads as the empty string.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct FolderCase {
  const char* name;
  std::function<void(const TempDir&)> make;
  std::vector<std::string> set_aside;  // paths under the folder, as they were
};

class DamagedStores : public ::testing::TestWithParam<FolderCase> {};

// What was there is kept whole under its new name; nothing else moves; one
// line names each store and where it went.
TEST_P(DamagedStores, AreSetAsideWholeAndNamed) {
  TempDir dir;
  dir.write("permissions.json", "{}");
  GetParam().make(dir);
  // A snapshot of every regular file's bytes, keyed by path, taken before setting aside, to prove
  // afterwards that nothing was lost.
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file()) before[entry.path().string()] = read(entry.path());
  }

  const auto lines = set_aside_damaged_stores(dir.str(), kWhen);

  ASSERT_EQ(lines.size(), GetParam().set_aside.size()) << ::testing::PrintToString(lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string was = dir.str() + "/" + GetParam().set_aside[i];
    const std::string kept = was + kStamp;
    // symlink_status is used so that a link left at either name still counts as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(was))) << was;
    EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
    EXPECT_NE(lines[i].find(was + " is damaged"), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find("kept as " + kept), std::string::npos) << lines[i];
  }
  // Every byte is still there, under the old name or the new.
  for (const auto& [path, bytes] : before) {
    std::string now = path;
    for (const std::string& moved : GetParam().set_aside) {
      const std::string was = dir.str() + "/" + moved;
      // A file that is gone from its old path and whose path starts with a moved store's path is
      // read back under the stamped name. For example, cookies.sqlite/inside is read from inside
      // the stamped cookies.sqlite folder.
      if (path.starts_with(was) && !fs::exists(path)) now = was + kStamp + path.substr(was.size());
    }
    EXPECT_EQ(read(now), bytes) << path << " -> " << now;
  }
  // A second run over the same folder must report nothing, since the damaged stores now carry
  // stamped names.
  EXPECT_TRUE(set_aside_damaged_stores(dir.str(), kWhen).empty()) << "healed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedStores,
    ::testing::Values(FolderCase{"sound_stores_stay",
                                 [](const TempDir& d) {
                                   // Whole databases in each store location, plus a plain file
                                   // under storage; none of them is reported.
                                   d.write("cookies.sqlite", database(4096, 2));
                                   d.write("localstorage/http_h_1.localstorage", database(4096, 3));
                                   d.write("databases/indexeddb/v1/http_h_1/AB/IndexedDB.sqlite3",
                                           database(4096, 5));
                                   d.write("storage/salt", "12345678");
                                 },
                                 {}},
                      FolderCase{"cookie_database_cut_short_with_its_log",
                                 [](const TempDir& d) {
                                   // Only the database is reported; the log file beside it is not
                                   // counted as a store of its own.
                                   d.write("cookies.sqlite", database(4096, 2).substr(0, 1000));
                                   d.write("cookies.sqlite-wal", "log");
                                 },
                                 {"cookies.sqlite"}},
                      FolderCase{"cookie_database_replaced_by_a_folder",
                                 [](const TempDir& d) { d.write("cookies.sqlite/inside", "x"); },
                                 {"cookies.sqlite"}},
                      FolderCase{"local_storage_folder_replaced_by_a_file",
                                 [](const TempDir& d) {
                                   d.write("cookies.sqlite", database(4096, 2));
                                   d.write("localstorage", "not a folder");
                                 },
                                 {"localstorage"}},
                      FolderCase{"one_origins_local_storage_not_sqlite",
                                 [](const TempDir& d) {
                                   d.write("localstorage/http_a_1.localstorage", database(4096, 1));
                                   // Inside localstorage each origin's database is judged alone,
                                   // so only the one holding garbage is moved.
                                   d.write("localstorage/http_b_1.localstorage", "garbage");
                                 },
                                 {"localstorage/http_b_1.localstorage"}},
                      FolderCase{"indexeddb_database_cut_short",
                                 [](const TempDir& d) {
                                   // Two pages and ten bytes of a five-page database: shorter than
                                   // the header announces and not a whole number of pages.
                                   d.write("databases/indexeddb/v1/http_h_1/AB/IndexedDB.sqlite3",
                                           database(4096, 5).substr(0, 4096 * 2 + 10));
                                 },
                                 {"databases/indexeddb/v1/http_h_1/AB/IndexedDB.sqlite3"}},
                      FolderCase{"site_storage_folder_replaced_by_a_file",
                                 [](const TempDir& d) { d.write("storage", "x"); },
                                 {"storage"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedStores, AnEarlierSetAsideIsNeverReplaced) {
  TempDir dir;
  // A file already holds the stamped name, so the new set-aside takes that name with -2 appended
  // and the earlier bytes survive.
  dir.write(std::string("cookies.sqlite") + kStamp, "earlier");
  dir.write("cookies.sqlite", "garbage");
  const auto lines = set_aside_damaged_stores(dir.str(), kWhen);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(read(dir.path() / (std::string("cookies.sqlite") + kStamp)), "earlier");
  EXPECT_EQ(read(dir.path() / (std::string("cookies.sqlite") + kStamp + "-2")), "garbage");
  EXPECT_NE(lines[0].find(std::string("cookies.sqlite") + kStamp + "-2"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::host

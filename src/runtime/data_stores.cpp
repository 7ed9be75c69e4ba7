/*
 * Finds the engine's stores in a data folder, checks each without opening it through SQLite, and
 * renames the damaged ones aside. stores_of lists the fixed stores and, only when their folder is
 * sound, the databases found below it. check_database_file reads the first 100 bytes and
 * check_header judges them against the file's size. set_aside renames a store, and for a database
 * its companion files, to a time-stamped name.
 */
#include "runtime/data_stores.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "base/unique_fd.hpp"

namespace quorvane::host {
namespace {

// The 16 bytes include the trailing NUL, so the size is given explicitly; a string_view built from
// the literal alone would stop before it.
constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};
constexpr size_t kHeaderSize = 100;
// What SQLite keeps beside a database and reads with it.
constexpr std::array<std::string_view, 3> kCompanions{"-wal", "-shm", "-journal"};

// Reads count bytes as one big-endian number; header + 16 with count 2 gives the page size, e.g.
// bytes 0x10 0x00 give 4096.
uint32_t big_endian(const unsigned char* bytes, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

StoreCheck damaged(std::string why) { return {StoreState::damaged, std::move(why)}; }

// Non-empty write-ahead log: the pages the header does not count yet.
bool has_log(const std::string& path) {
  struct stat info {};
  return ::stat((path + "-wal").c_str(), &info) == 0 && info.st_size > 0;
}

StoreCheck check_header(const unsigned char* header, off_t size, bool log) {
  if (std::string_view(reinterpret_cast<const char*>(header), kSqliteMagic.size()) !=
      kSqliteMagic) {
    return damaged("not an SQLite database");
  }
  uint32_t page = big_endian(header + 16, 2);
  // A stored value of 1 stands for 65536, which does not fit in two bytes.
  if (page == 1) page = 65536;
  // The page size must be a power of two from 512 to 65536; page & (page - 1) is zero only for
  // powers of two, so 4096 passes and 3000 fails.
  if (page < 512 || page > 65536 || (page & (page - 1)) != 0) {
    return damaged("its header names no page size");
  }
  if (size % page != 0) return damaged("cut short in the middle of a page");
  // The page count is valid only when its change counter matches (offset 92).
  const uint32_t pages = big_endian(header + 28, 4);
  const bool pages_valid = pages != 0 && big_endian(header + 24, 4) == big_endian(header + 92, 4);
  // With a non-empty log the file may not yet hold every page the header counts, so shortness is
  // judged only without one; e.g. a valid count of 10 pages of 4096 bytes needs at least 40960
  // bytes.
  if (pages_valid && !log && off_t(pages) * page > size) return damaged("cut short");
  return {StoreState::sound, ""};
}

struct Store {
  std::string path;
  std::string_view what;  // for the user
  StoreCheck state;
  // True for SQLite files, whose companion files move with them in set_aside.
  bool database;
};

void find_databases(const std::string& folder, std::string_view suffix, int depth,
                    std::string_view what, std::vector<Store>& found) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + std::string(name);
    if (name.ends_with(suffix)) {  // whatever it is: a folder in its place is damage too
      found.push_back({path, what, check_database_file(path), true});
      continue;
    }
    struct stat info {};
    // lstat, so a link to a folder is not followed; depth limits how many levels below the start
    // are searched (0 for local storage, 4 for IndexedDB).
    if (depth > 0 && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      find_databases(path, suffix, depth - 1, what, found);
    }
  }
  ::closedir(dir);
}

// Every store the engine keeps in the folder, as this engine lays it out when
// it is given a base folder: the cookie database we name, local storage (a
// database per origin), IndexedDB (a database per origin and name) and the
// per-origin storage folder.
std::vector<Store> stores_of(const std::string& folder) {
  std::vector<Store> stores;
  const std::string cookies = folder + "/cookies.sqlite";
  stores.push_back({cookies, "cookie database", check_database_file(cookies), true});
  const std::string local = folder + "/localstorage";
  stores.push_back({local, "local storage folder", check_store_folder(local), false});
  // Databases are looked for only inside a sound folder; a damaged folder is set aside whole, with
  // whatever it holds.
  if (stores.back().state.state == StoreState::sound) {
    find_databases(local, ".localstorage", 0, "local storage database", stores);
  }
  const std::string databases = folder + "/databases";
  stores.push_back({databases, "database folder", check_store_folder(databases), false});
  if (stores.back().state.state == StoreState::sound) {
    const std::string indexed = databases + "/indexeddb";
    stores.push_back({indexed, "IndexedDB folder", check_store_folder(indexed), false});
    if (stores.back().state.state == StoreState::sound) {
      find_databases(indexed, "IndexedDB.sqlite3", 4, "IndexedDB database", stores);
    }
  }
  const std::string storage = folder + "/storage";
  stores.push_back({storage, "site storage folder", check_store_folder(storage), false});
  return stores;
}

bool move_aside(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// Tries damaged_name, then base-2 up to base-99 while the name is taken; RENAME_NOREPLACE makes a
// taken name fail with EEXIST instead of replacing an earlier damaged copy, and any other error
// ends the tries and is reported.
std::string set_aside(const Store& store, std::time_t now) {
  const std::string base = damaged_name(store.path, now);
  std::string kept = base;
  int error = 0;
  for (int n = 2; n < 100; ++n) {
    if (move_aside(store.path, kept)) break;
    error = errno;
    if (error != EEXIST) break;
    kept = base + "-" + std::to_string(n);
    error = 0;
  }
  const std::string lead =
      "the " + std::string(store.what) + " " + store.path + " is damaged (" + store.state.why + ")";
  if (error != 0) {
    return lead + " and cannot be set aside: " + strerror(error) +
           "; what is stored in it now is lost at the end of the session";
  }
  if (store.database) {
    // Its log and journal go with it, under the names SQLite looks for.
    for (std::string_view companion : kCompanions) {
      // A companion that does not exist just fails to move; the result is not checked.
      move_aside(store.path + std::string(companion), kept + std::string(companion));
    }
  }
  return lead + "; it is kept as " + kept + " and a new one is made";
}

}  // namespace

StoreCheck check_database_file(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {StoreState::missing, ""};
    return damaged(strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) return damaged("not a file");
  if (info.st_size == 0) return {StoreState::sound, ""};  // SQLite's empty database
  if (info.st_size < off_t(kHeaderSize)) return damaged("cut short");
  // No blocking open: a regular file was seen, but check what is opened.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return damaged(strerror(errno));
  std::array<unsigned char, kHeaderSize> header{};
  size_t got = 0;
  while (got < header.size()) {
    // A short read continues at the offset reached; zero bytes before 100 means the file shrank
    // after lstat.
    const ssize_t n = ::pread(fd.get(), header.data() + got, header.size() - got, off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return damaged(strerror(errno));
    if (n == 0) return damaged("cut short");
    got += size_t(n);
  }
  return check_header(header.data(), info.st_size, has_log(path));
}

StoreCheck check_store_folder(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {StoreState::missing, ""};
    return damaged(strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) return damaged("not a folder");
  return {StoreState::sound, ""};
}

// gmtime_r gives UTC, so the name does not depend on the local zone.
std::string damaged_name(const std::string& path, std::time_t when) {
  struct tm utc {};
  gmtime_r(&when, &utc);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
  return path + ".damaged-" + stamp;
}

// Every store is checked first (stores_of), then each damaged one is set aside in list order;
// missing and sound stores yield no line.
std::vector<std::string> set_aside_damaged_stores(const std::string& folder, std::time_t now) {
  std::vector<std::string> lines;
  for (const Store& store : stores_of(folder)) {
    if (store.state.state == StoreState::damaged) lines.push_back(set_aside(store, now));
  }
  return lines;
}

}  // namespace quorvane::host

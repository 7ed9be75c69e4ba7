#pragma once
// The engine's stores in the data folder, checked before the engine opens
// them. The engine runs on with a store it cannot open (a cookie database cut
// short, a folder where its database was, a file where its folder was) and
// keeps nothing in it, start after start, so the login is lost every time.
// A damaged store is set aside under a name that says so, never deleted (the
// user may want it back), and the engine makes a fresh one.

#include <ctime>
#include <string>
#include <vector>

namespace quorvane::host {

enum class StoreState { sound, missing, damaged };

struct StoreCheck {
  StoreState state;
  std::string why;  // what is wrong, when damaged
};

// An SQLite database file: missing, sound (empty, or a header that reads as
// SQLite's with a page size that fits the file), or damaged (not a regular
// file, not SQLite, cut short). Read without SQLite itself: the header says
// all that these faults need, and the check costs one read of 100 bytes.
StoreCheck check_database_file(const std::string& path);

// A folder the engine keeps files in: damaged when anything else has its name.
StoreCheck check_store_folder(const std::string& path);

// "<name>.damaged-<UTC time>", e.g. cookies.sqlite.damaged-20261217T181500.
std::string damaged_name(const std::string& path, std::time_t when);

// Sets aside every damaged store of the data folder; one line for the user
// per store: what was moved where (or why it could not be).
std::vector<std::string> set_aside_damaged_stores(const std::string& folder, std::time_t now);

}  // namespace quorvane::host

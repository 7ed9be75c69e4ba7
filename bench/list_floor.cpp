// The floor for list_dir: readdir + stat + sort on one folder, nothing else.
// Prints {"count": N, "ms": [..]} with one time per repetition.
//   quorvane-bench-list FOLDER [REPEAT]
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Names of the folder's entries that are regular files, following symlinks since the flags are 0,
// sorted bytewise; a folder that cannot be opened gives an empty list, so the count is 0 rather
// than an error.
std::vector<std::string> regular_files(const char* folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder);
  if (!dir) return names;
  const int fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    struct stat info {};
    // Stat by name relative to the open folder avoids building full paths; "." and "..", being
    // folders, drop out here, as do entries whose stat fails.
    if (::fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quorvane-bench-list FOLDER [REPEAT]\n");
    return 2;
  }
  // A REPEAT below 1, or one atoi cannot read (giving 0), still runs once.
  const int repeat = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  size_t count = 0;
  std::printf("{\"ms\": [");
  for (int i = 0; i < repeat; ++i) {
    const auto started = std::chrono::steady_clock::now();
    // Each repetition reopens and rereads the folder; the printed count comes from the last one.
    count = regular_files(argv[1]).size();
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - started;
    std::printf("%s%.3f", i ? ", " : "", took.count());
  }
  std::printf("], \"count\": %zu}\n", count);
  return 0;
}

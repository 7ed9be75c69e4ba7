#include "commands/directories.hpp"

namespace quorvane::commands {

Outcome<std::vector<std::string>> list_dir(const std::string&, const std::string&) {
  return Failure{"not implemented"};
}
bool dir_exists(const std::string&) { return false; }

}  // namespace quorvane::commands

#include "commands/text_files.hpp"

namespace quorvane::commands {

Outcome<std::string> read_text_file(const std::string&) { return Failure{"not implemented"}; }
Outcome<Nothing> write_text_file(const std::string&, const std::string&) {
  return Failure{"not implemented"};
}

}  // namespace quorvane::commands

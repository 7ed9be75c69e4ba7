/*
 * Wraps the whole-file read and write helpers for the text commands and puts a French message in
 * front of each helper's error text. Successes pass through unchanged.
 */
#include "commands/text_files.hpp"

#include "base/safe_write.hpp"
#include "base/whole_file.hpp"

namespace quorvane::commands {

Outcome<std::string> read_text_file(const std::string& path) {
  Outcome<std::string> text = read_whole_text(path);
  if (!text) return Failure{"Lecture impossible de " + path + " : " + text.error()};
  return text;
}

Outcome<Nothing> write_text_file(const std::string& path, const std::string& content) {
  Outcome<Nothing> written = write_whole_file(path, content);
  if (!written) return Failure{"Écriture impossible : " + written.error()};
  return written;
}

}  // namespace quorvane::commands

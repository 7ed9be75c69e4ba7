#include "server_address/server_url.hpp"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/bounded_file.hpp"
#include "base/utf8.hpp"
#include "base/web_address.hpp"
#include "server_address/unicode_trim.hpp"

#ifndef QUORVANE_DEFAULT_SERVER_URL
#error "QUORVANE_DEFAULT_SERVER_URL must be set by the build"
#endif

namespace quorvane::shell {
namespace {

constexpr std::string_view kConfigRelativePath = ".config/quorvane-organizer/config.json";
constexpr size_t kMaxConfigFileSize = 1024 * 1024;

std::optional<std::string> from_environment() {
  const char* value = std::getenv("QUORVANE_SERVER_URL");
  if (value == nullptr || !utf8::is_valid(value)) return std::nullopt;
  std::string trimmed(trim_white_space(value));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::string> from_config_file() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || !utf8::is_valid(home)) return std::nullopt;
  std::string path(home);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(kConfigRelativePath);

  // Read on the window's thread as the start page asks: only a regular file,
  // without waiting (a FIFO in its place would hold the start page for ever),
  // and no larger than a file that names one address could sensibly be.
  // Whatever keeps it from being read gives the built-in address.
  const auto read = read_bounded_file(path, kMaxConfigFileSize, "larger than 1 MiB");
  if (!read.ok() || !read.value()) return std::nullopt;
  const std::string& text = *read.value();
  if (!utf8::is_valid(text)) return std::nullopt;
  // nlohmann's parser skips a leading byte-order mark and stops at a NUL byte
  // as if the text ended there; here neither is JSON (a NUL can stand nowhere
  // in a JSON text, not even inside a string).
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  if (text.find('\0') != std::string::npos) return std::nullopt;

  const auto config = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false,
                                            /*ignore_comments=*/false);
  if (!config.is_object()) return std::nullopt;
  const auto member = config.find("server_url");
  if (member == config.end() || !member->is_string()) return std::nullopt;
  std::string trimmed(trim_white_space(member->get_ref<const std::string&>()));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

std::string_view default_server_url() { return QUORVANE_DEFAULT_SERVER_URL; }

std::string get_server_url() {
  if (auto url = from_environment()) return *url;
  if (auto url = from_config_file()) return *url;
  return std::string(default_server_url());
}

std::optional<std::string> unusable_address_note(std::string_view address) {
  if (is_web_address(address)) return std::nullopt;
  std::string note = "the server address \"";
  note.append(address);
  note.append("\" is not an http or https address; opening ");
  note.append(default_server_url());
  note.append(" instead");
  return note;
}

}  // namespace quorvane::shell

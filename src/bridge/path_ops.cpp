/*
 * Text-only path arithmetic in POSIX style. normalize splits on "/" and rebuilds the path from a
 * stack of segments. join and resolve first build one string and then pass it through normalize.
 * dirname and basename share a helper that drops trailing slashes before they look for the last
 * "/", and extname works on what basename returns.
 */
#include "bridge/path_ops.hpp"

namespace quorvane::host::path_ops {
namespace {

// A lone "/" is kept so that the root survives: "///" gives "/" and "a//" gives "a".
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> parts;
  size_t at = 0;
  // The "<=" allows one more pass after the last slash, so the final segment is seen: "a/b" yields
  // "a" and then "b", and "a/" yields "a" and then an empty part that is skipped.
  while (at <= path.size()) {
    size_t next = path.find('/', at);
    if (next == std::string_view::npos) next = path.size();
    const std::string_view part = path.substr(at, next - at);
    // A ".." removes the segment before it. At the start of a relative path, or after other "..",
    // it is kept, so "../../x" stays as it is. Above the root of an absolute path it is dropped,
    // so "/../x" gives "/x".
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back('/');
    out.append(parts[i]);
  }
  // When every segment cancels out, "a/.." gives "." and "/a/.." gives "/".
  if (out.empty()) return absolute ? "/" : ".";
  if (trailing && out != "/") out.push_back('/');
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined.push_back('/');
    joined.append(part);
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string resolved;
  // The parts are read from last to first, and the first absolute one stops the walk, so {"a",
  // "/b", "c"} gives "/b/c" and "a" is ignored.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    // Prepended in place: a new string per part would copy the tail each time.
    if (!resolved.empty()) resolved.insert(0, 1, '/');
    resolved.insert(0, *it);
    if (is_absolute(*it)) break;
  }
  // If no part is absolute, cwd is put in front. With only empty parts, the result is cwd + "/",
  // and the slash is trimmed below.
  if (!is_absolute(resolved)) resolved = std::string(cwd) + "/" + resolved;
  std::string out = normalize(resolved);
  // resolve never ends in a slash unless the result is the root itself.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string dirname(std::string_view path) {
  path = without_trailing_slashes(path);
  const size_t slash = path.rfind('/');
  // "a" gives ".", "/a" gives "/", and "a//b" gives "a" once its inner slashes are trimmed.
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(without_trailing_slashes(path.substr(0, slash)));
}

std::string basename(std::string_view path) {
  path = without_trailing_slashes(path);
  if (path == "/") return "";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string extname(std::string_view path) {
  const std::string base = basename(path);
  const size_t dot = base.rfind('.');
  // A leading dot is not an extension, so ".bashrc" gives "".
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot + 1);
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace quorvane::host::path_ops

#pragma once
// UTF-8 checks and the lossy conversion used for paths and file names that go
// into replies: each maximal ill-formed subsequence becomes one U+FFFD, as the
// Unicode standard recommends ("a\xE2\x82b" -> "a\uFFFDb", "\xFF\xFE" -> two).

#include <string>
#include <string_view>

namespace quorvane::utf8 {

bool is_valid(std::string_view bytes);

// Valid input comes back unchanged (one copy).
std::string lossy(std::string_view bytes);

}  // namespace quorvane::utf8

#pragma once
// Opening and reading an image file for the decoder, with the I/O error text
// of every other file the program reads ("No such file or directory (os error
// 2)"). The decoder reads the file piece by piece, so a picture over the size
// limit is refused after its header, not after reading it whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/outcome.hpp"
#include "base/unique_fd.hpp"

namespace quorvane::host::image {

// Opens `path` for reading. A folder is refused before anything is read, as
// reading it would be: "Is a directory (os error 21)". The failure message
// is the I/O error text alone.
Outcome<UniqueFd> open_image_file(const std::string& path);

// Up to `size` bytes; 0 at the end of the file.
Outcome<std::size_t> read_some(const UniqueFd& file, std::uint8_t* buffer, std::size_t size);

// "cannot read the image file <path>: <I/O error text>"
std::string file_error_text(std::string_view path, std::string_view io_text);

// "the image file <path>": the subject of the decoder's failure texts.
std::string file_subject(std::string_view path);

}  // namespace quorvane::host::image

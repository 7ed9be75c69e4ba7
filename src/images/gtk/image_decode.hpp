#pragma once
// Decoding encoded images (PNG, JPEG, ICO and whatever loaders the toolkit's
// image library has on this machine) into straight RGBA rows without padding.
// Runs on a worker thread: nothing here touches GTK or the engine.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/outcome.hpp"
#include "base/unique_fd.hpp"
#include "images/image_args.hpp"

namespace quorvane::host::image {

struct Decoded {
  int width = 0;
  int height = 0;
  Bytes rgba;
};

// The next piece of the data, at most `most` bytes; empty at the end. A
// failure's message goes to the page as it is.
using Piece = std::span<const std::uint8_t>;
using Source = std::function<Outcome<Piece>(std::size_t most)>;

// `subject` names the data in failure texts ("the image data", "the image
// file /tmp/a.png"). Data whose header announces a size over the limits is
// refused before its pixels are decoded.
Outcome<Decoded> decode(std::string_view subject, const Source& source);

// A page's bytes, which must outlive the source.
Source bytes_source(const Bytes& bytes);
// An open file, read from where it stands; failures worded for `path`.
Source file_source(UniqueFd file, std::string path);

}  // namespace quorvane::host::image

#include "images/gtk/image_decode.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gtk/gref.hpp"
#include "images/image_file.hpp"

namespace quorvane::host::image {
namespace {

// Until the header has told the size, the loader gets small pieces: a
// picture over the limits compresses well (one colour, 20,000 pixels a side
// fits in a few hundred KiB) and must be refused before it is decoded.
constexpr std::size_t kHeaderPiece = 4096;
constexpr std::size_t kPiece = 1 << 20;

// What the loader told while it ran.
struct Watch {
  bool sized = false;
  std::string refusal;  // the header announced a size over the limits
  int rows_done = 0;    // rows decoded, as far down as any update reached
};

void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) noexcept {
  auto* watch = static_cast<Watch*>(data);
  watch->sized = true;
  try {
    auto fits = check_size(width, height);
    if (!fits.ok()) {
      watch->refusal = fits.error();
      // A size of nothing stops the PNG and JPEG loaders before they
      // allocate the picture.
      gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
  } catch (...) {
    watch->refusal = "the image is too large";
  }
}

void on_area_updated(GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer data) noexcept {
  auto* watch = static_cast<Watch*>(data);
  watch->rows_done = std::max(watch->rows_done, y + height);
}

// PNG and JPEG data cut short decode without an error, the missing rows left
// blank; their loaders report each row they finish, which tells.
bool reports_rows(GdkPixbufLoader* loader) {
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  if (!format) return false;
  const GPtr<gchar> name(gdk_pixbuf_format_get_name(format));
  return name && (std::strcmp(name.get(), "png") == 0 || std::strcmp(name.get(), "jpeg") == 0);
}

Failure loader_failure(std::string_view subject, const GError* error) {
  const bool unknown =
      error && error->domain == GDK_PIXBUF_ERROR && error->code == GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
  return Failure{
      decode_failure_text(subject, unknown ? DecodeFailure::unknown_format : DecodeFailure::damaged,
                          error && error->message ? error->message : "")};
}

// Straight RGBA rows without padding; the library's pixels are not
// premultiplied, and an image without alpha gets it opaque.
Outcome<Decoded> rgba_of(std::string_view subject, GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (alpha ? 4 : 3)) {
    return Failure{
        decode_failure_text(subject, DecodeFailure::damaged, "its pixels are not 8-bit RGB")};
  }
  if (auto fits = check_size(width, height); !fits.ok()) return Failure{fits.error()};
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const std::uint8_t* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;

  Decoded image{width, height, Bytes(row_bytes * static_cast<std::size_t>(height))};
  std::uint8_t* out = image.rgba.data();
  for (int y = 0; y < height; ++y, out += row_bytes) {
    const std::uint8_t* row = pixels + stride * static_cast<std::size_t>(y);
    if (alpha) {
      std::memcpy(out, row, row_bytes);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      out[4 * x] = row[3 * x];
      out[4 * x + 1] = row[3 * x + 1];
      out[4 * x + 2] = row[3 * x + 2];
      out[4 * x + 3] = 0xff;
    }
  }
  return image;
}

}  // namespace

Outcome<Decoded> decode(std::string_view subject, const Source& source) {
  auto loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  Watch watch;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &watch);
  g_signal_connect(loader.get(), "area-updated", G_CALLBACK(on_area_updated), &watch);

  std::size_t total = 0;
  GPtr<GError> write_error;
  bool written = true;
  std::string read_failure;
  for (;;) {
    auto piece = source(watch.sized ? kPiece : kHeaderPiece);
    if (!piece.ok()) {
      read_failure = piece.error();
      break;
    }
    if (piece.value().empty()) break;
    total += piece.value().size();
    written = gdk_pixbuf_loader_write(loader.get(), piece.value().data(), piece.value().size(),
                                      out(write_error));
    if (!written || !watch.refusal.empty()) break;
  }
  // A loader must be closed before it goes, whatever happened; its verdict
  // counts only when everything was written.
  const bool complete = written && read_failure.empty() && watch.refusal.empty() && total > 0;
  GPtr<GError> close_error;
  const bool closed = complete ? gdk_pixbuf_loader_close(loader.get(), out(close_error))
                               : gdk_pixbuf_loader_close(loader.get(), nullptr);

  if (!read_failure.empty()) return Failure{read_failure};
  if (!watch.refusal.empty()) return Failure{watch.refusal};
  if (total == 0) return Failure{decode_failure_text(subject, DecodeFailure::empty, "")};
  if (!written) return loader_failure(subject, write_error.get());
  if (!closed) return loader_failure(subject, close_error.get());
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return loader_failure(subject, nullptr);
  if (reports_rows(loader.get()) && watch.rows_done < gdk_pixbuf_get_height(pixbuf)) {
    return Failure{
        decode_failure_text(subject, DecodeFailure::damaged, "it ends before its last row")};
  }
  return rgba_of(subject, pixbuf);
}

Source bytes_source(const Bytes& bytes) {
  return [&bytes, at = std::size_t{0}](std::size_t most) mutable -> Outcome<Piece> {
    const std::size_t size = std::min(most, bytes.size() - at);
    Piece piece(bytes.data() + at, size);
    at += size;
    return piece;
  };
}

Source file_source(UniqueFd file, std::string path) {
  auto shared = std::make_shared<UniqueFd>(std::move(file));
  auto buffer = std::make_shared<std::vector<std::uint8_t>>(kPiece);
  return [shared, buffer, path = std::move(path)](std::size_t most) -> Outcome<Piece> {
    auto got = read_some(*shared, buffer->data(), std::min(most, buffer->size()));
    if (!got.ok()) return Failure{file_error_text(path, got.error())};
    return Piece(buffer->data(), got.value());
  };
}

}  // namespace quorvane::host::image

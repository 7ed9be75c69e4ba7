// The image facility: images a page makes (empty, from RGBA, from encoded
// bytes, from a file), kept in the resource table for menus and tray icons to
// use, and read back as RGBA bytes and a size.
//
// Creating answers the new resource id alone (a number), as every facility
// that makes a resource does; the page asks for the size when it wants it.
// Decoding, file reading and base64 in both directions run on the worker
// pool: the main thread only checks the arguments it can check at once and
// adds the finished image to the table, for the page that asked if it is
// still there.

#include <algorithm>
#include <limits>
#include <new>

#include "bridge/arguments.hpp"
#include "bridge/gtk/facility.hpp"
#include "gtk/main_thread.hpp"
#include "images/gtk/image_decode.hpp"
#include "images/image_args.hpp"
#include "images/image_file.hpp"
#include "images/image_resource.hpp"

namespace quorvane::host {
namespace {

using nlohmann::json;
using Made = Outcome<std::shared_ptr<ImageResource>>;

constexpr const char* kOutOfMemory = "there is not enough memory for the image";

// A width or height: any whole number reaches the size check, whose texts
// say what is wrong with it ("at least 1 pixel", "over the limit");
// anything else gets the argument refusal.
Outcome<long long> take_side(Invocation& invocation, std::string_view key) {
  const auto& args = invocation.args();
  const auto found = args.find(key);
  if (found != args.end() && found->is_number_integer()) {
    if (!found->is_number_unsigned()) return found->get<long long>();
    return static_cast<long long>(std::min<std::uint64_t>(found->get<std::uint64_t>(),
                                                          std::numeric_limits<long long>::max()));
  }
  return take_integer_arg(invocation, key, 1, image::kMaxSide);
}

// The argument under `key` moved out of the arguments (null when missing).
json take_json(Invocation& invocation, std::string_view key) {
  auto& args = invocation.args();
  const auto found = args.find(key);
  return found == args.end() ? json(nullptr) : std::move(*found);
}

Made made(image::Decoded decoded) {
  return std::make_shared<ImageResource>(decoded.width, decoded.height, std::move(decoded.rgba));
}

// Runs `make` on a worker; its image goes into the table on the main thread,
// for the page that asked if it has not gone meanwhile, and the page gets its
// id.
void create_off_thread(FacilityCall& c, std::function<Made()> make) {
  HostRuntime* runtime = &c.runtime;
  auto owner = runtime->resources.owner(c.window.label());
  auto pending = std::make_shared<Invocation>(std::move(c.invocation));
  runtime->pool.spawn([runtime, owner = std::move(owner), pending, make = std::move(make)] {
    auto image = [&]() -> Made {
      try {
        return make();
      } catch (const std::bad_alloc&) {
        return Failure{kOutOfMemory};
      }
    }();
    post_to_main([runtime, owner, pending, image = std::move(image)]() mutable {
      if (!image.ok()) return pending->reject(image.error());
      auto id = runtime->resources.add(owner, std::move(image).value());
      if (!id.ok()) return pending->reject(id.error());
      pending->resolve(id.value());
    });
  });
}

// The page's image `rid`, or the refusal (already answered).
std::shared_ptr<ImageResource> find_image(FacilityCall& c) {
  auto id = take_integer_arg(c.invocation, "rid", 1, kMaxResourceId);
  if (!id.ok()) {
    c.invocation.reject(id.error());
    return nullptr;
  }
  auto found = c.runtime.resources.get<ImageResource>(c.window.label(), id.value(), "image");
  if (!found.ok()) {
    c.invocation.reject(found.error());
    return nullptr;
  }
  return found.value();
}

void new_image(FacilityCall& c) {
  auto width = take_side(c.invocation, "width");
  if (!width.ok()) return c.invocation.reject(width.error());
  auto height = take_side(c.invocation, "height");
  if (!height.ok()) return c.invocation.reject(height.error());
  if (auto fits = image::check_size(width.value(), height.value()); !fits.ok()) {
    return c.invocation.reject(fits.error());
  }
  const int w = static_cast<int>(width.value());
  const int h = static_cast<int>(height.value());
  create_off_thread(c, [w, h, rgba = take_json(c.invocation, "rgba")]() -> Made {
    const std::size_t length = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    // No pixels given: a transparent image.
    if (rgba.is_null()) return std::make_shared<ImageResource>(w, h, image::Bytes(length, 0));
    auto bytes = image::bytes_from_json(rgba);
    if (!bytes.ok()) return Failure{bytes.error()};
    if (auto right = image::check_rgba_length(bytes.value().size(), w, h); !right.ok()) {
      return Failure{right.error()};
    }
    return std::make_shared<ImageResource>(w, h, std::move(bytes).value());
  });
}

void image_from_bytes(FacilityCall& c) {
  if (!c.invocation.args().contains("bytes")) {
    // The argument refusal, worded as for any missing key.
    auto missing = take_string_arg(c.invocation, "bytes");
    return c.invocation.reject(missing.error());
  }
  create_off_thread(c, [data = take_json(c.invocation, "bytes")]() -> Made {
    auto bytes = image::bytes_from_json(data);
    if (!bytes.ok()) return Failure{bytes.error()};
    auto decoded = image::decode("the image data", image::bytes_source(bytes.value()));
    if (!decoded.ok()) return Failure{decoded.error()};
    return made(std::move(decoded).value());
  });
}

void image_from_path(FacilityCall& c) {
  auto path = take_string_arg(c.invocation, "path");
  if (!path.ok()) return c.invocation.reject(path.error());
  create_off_thread(c, [path = std::move(path).value()]() -> Made {
    auto file = image::open_image_file(path);
    if (!file.ok()) return Failure{image::file_error_text(path, file.error())};
    auto decoded =
        image::decode(image::file_subject(path), image::file_source(std::move(file).value(), path));
    if (!decoded.ok()) return Failure{decoded.error()};
    return made(std::move(decoded).value());
  });
}

// The pixels as base64 text, which a large image's reply carries as a string
// through the bridge's ticket road, unescaped.
void image_rgba(FacilityCall& c) {
  auto found = find_image(c);
  if (!found) return;
  auto pending = std::make_shared<Invocation>(std::move(c.invocation));
  c.runtime.pool.spawn([found = std::move(found), pending] {
    try {
      pending->resolve_string(image::encode_base64(found->rgba.data(), found->rgba.size()));
    } catch (const std::bad_alloc&) {
      pending->reject(kOutOfMemory);
    }
  });
}

void image_size(FacilityCall& c) {
  auto found = find_image(c);
  if (!found) return;
  c.invocation.resolve({{"width", found->width}, {"height", found->height}});
}

}  // namespace

const FacilityOperations& image_operations() {
  static const FacilityOperations table{
      {"new", new_image},
      {"from_bytes", image_from_bytes},
      {"from_path", image_from_path},
      {"rgba", image_rgba},
      {"size", image_size},
  };
  return table;
}

}  // namespace quorvane::host

#pragma once
// Host objects that page script creates (images, menus, menu items, tray
// icons), known to the page by number. Each belongs to the webview whose page
// made it and goes when that page goes: a reload, a navigation, a crash or
// the window closing drops everything the page left open. Main thread only:
// work done elsewhere (a decode) comes back to the main thread to add its
// result.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/outcome.hpp"

namespace quorvane::host {

class Resource {
 public:
  virtual ~Resource() = default;
  // What the page calls it in error texts: "image", "menu", "menu item", ...
  virtual std::string_view kind() const = 0;
};

// Ids are never reused, so a closed id stays refused; they stay below 2^53
// and so read exactly as JavaScript numbers.
using ResourceId = std::uint64_t;
inline constexpr long long kMaxResourceId = (1LL << 53) - 1;

class ResourceTable {
 public:
  // The page a webview shows now. Taken before slow work: when that page is
  // gone by the time the work is done, add() refuses the result.
  struct Owner {
    std::string webview;
    std::uint64_t page = 0;
  };
  Owner owner(std::string_view webview) const;

  Outcome<ResourceId> add(const Owner& owner, std::shared_ptr<Resource> resource);

  // The resource `id` of `webview`'s page, or why not: never given, closed,
  // another webview's, or not a `T`. Every error text names the id.
  template <class T>
  Outcome<std::shared_ptr<T>> get(std::string_view webview, ResourceId id,
                                  std::string_view wanted) const {
    auto found = find(webview, id);
    if (!found.ok()) return Failure{found.error()};
    auto typed = std::dynamic_pointer_cast<T>(found.value());
    if (!typed) return Failure{wrong_kind(id, *found.value(), wanted)};
    return typed;
  }
  Outcome<std::shared_ptr<Resource>> find(std::string_view webview, ResourceId id) const;

  Outcome<Nothing> close(std::string_view webview, ResourceId id);

  // The webview's page went away: everything it made goes with it.
  void drop_page(std::string_view webview);

  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string webview;
    std::shared_ptr<Resource> resource;
  };
  static std::string wrong_kind(ResourceId id, const Resource& found, std::string_view wanted);

  std::map<ResourceId, Entry> entries_;
  std::map<std::string, std::uint64_t, std::less<>> pages_;  // webview → its page's number
  ResourceId next_id_ = 1;
};

}  // namespace quorvane::host

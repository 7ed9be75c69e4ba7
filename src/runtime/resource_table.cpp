/*
 * Each resource sits under a number with the webview that made it, and a per-webview page number
 * tells pages apart over time. owner() takes a snapshot of that number and add() checks it. find()
 * checks that the id exists and belongs to the webview, and the typed get() and close() build on
 * it. drop_page() moves the page number on and takes out all of that webview's entries, destroying
 * them only after the map is settled.
 */
#include "runtime/resource_table.hpp"

#include <vector>

namespace quorvane::host {
namespace {

std::string named(ResourceId id) { return "resource " + std::to_string(id); }

}  // namespace

ResourceTable::Owner ResourceTable::owner(std::string_view webview) const {
  const auto page = pages_.find(webview);
  // A webview that was never dropped reads as page 0; its first drop_page makes it 1.
  return {std::string(webview), page == pages_.end() ? 0 : page->second};
}

Outcome<ResourceId> ResourceTable::add(const Owner& owner, std::shared_ptr<Resource> resource) {
  // After a drop_page the current number is larger than the snapshot, so a result taken before it
  // is not stored.
  if (this->owner(owner.webview).page != owner.page) {
    return Failure{"the page that asked for it has gone"};
  }
  // Ids start at 1 and only grow, so 0 is never handed out.
  const ResourceId id = next_id_++;
  entries_.emplace(id, Entry{owner.webview, std::move(resource)});
  return id;
}

Outcome<std::shared_ptr<Resource>> ResourceTable::find(std::string_view webview,
                                                       ResourceId id) const {
  const auto entry = entries_.find(id);
  if (entry == entries_.end()) {
    // A missing id was either never given (0, or at or past next_id_) or given and since closed or
    // dropped. With next_id_ at 5, a missing 3 reads as closed and 7 as not existing.
    if (id == 0 || id >= next_id_) return Failure{named(id) + " does not exist"};
    return Failure{named(id) + " has been closed"};
  }
  if (entry->second.webview != webview) {
    return Failure{named(id) + " belongs to another webview"};
  }
  return entry->second.resource;
}

Outcome<Nothing> ResourceTable::close(std::string_view webview, ResourceId id) {
  auto found = find(webview, id);
  if (!found.ok()) return Failure{found.error()};
  // The resource may close others (a menu its items' windows); erase first so
  // that its destructor sees a consistent table.
  auto keep = std::move(entries_.find(id)->second.resource);
  entries_.erase(id);
  // Only the table's reference goes here; a holder of a pointer from find or get keeps the
  // resource alive.
  keep.reset();
  return Nothing{};
}

void ResourceTable::drop_page(std::string_view webview) {
  auto page = pages_.find(webview);
  if (page == pages_.end()) {
    // The first drop sets 1, so Owners taken with the default 0 stop matching.
    pages_.emplace(std::string(webview), 1);
  } else {
    ++page->second;
  }
  std::vector<std::shared_ptr<Resource>> going;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.webview == webview) {
      going.push_back(std::move(it->second.resource));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  // Destroyed here, after the table is consistent again.
  going.clear();
}

std::string ResourceTable::wrong_kind(ResourceId id, const Resource& found,
                                      std::string_view wanted) {
  std::string text = named(id) + " is ";
  const std::string_view kind = found.kind();
  // The article follows only the first byte, for example "resource 4 is a menu, not an image"; an
  // empty kind gets "a".
  const bool vowel =
      !kind.empty() && std::string_view("aeiou").find(kind[0]) != std::string_view::npos;
  text.append(vowel ? "an " : "a ").append(kind).append(", not ");
  const bool wanted_vowel =
      !wanted.empty() && std::string_view("aeiou").find(wanted[0]) != std::string_view::npos;
  text.append(wanted_vowel ? "an " : "a ").append(wanted);
  return text;
}

}  // namespace quorvane::host

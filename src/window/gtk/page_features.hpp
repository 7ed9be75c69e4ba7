#pragma once
// Web platform features the engine has but leaves off unless its embedder
// turns them on, which a page of a browser has: the Storage API
// (`navigator.storage.estimate()`, `persist()`, `persisted()`), answered by
// the engine from the data folder's site storage.

#include <webkit2/webkit2.h>

namespace quorvane::host {

// On `settings`, before a view takes them (popups share their opener's).
void enable_page_features(WebKitSettings* settings);

}  // namespace quorvane::host

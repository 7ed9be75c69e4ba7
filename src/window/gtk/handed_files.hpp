#pragma once
// Files the user gave one page (dropped on it, pasted into it), waiting for
// that page to fetch their bytes. Each waits under an unguessable one-time
// address of the host's own scheme:
//   quorvane-files://localhost/<token>
// answered once, and only to a fetch from the same webview whose Origin is
// the page's: another page, another window or a second fetch gets "not
// found". The bytes stream from the file (or, for a pasted image, from
// memory) as the engine reads them, off the main thread, so a 1 GiB
// attachment does not hold the window. Everything handed to a page goes
// when it does.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "gtk/gref.hpp"

namespace quorvane::host {

inline constexpr std::string_view kHandedFilesScheme = "quorvane-files";

struct HandedFile {
  std::string name;  // as the page's File is named
  std::string type;  // its MIME type; "" when the desktop knows none
  uint64_t size = 0;
  int64_t modified_ms = 0;  // milliseconds since the epoch
  std::string path;         // a dropped file: read from here when fetched
  GPtr<GBytes> bytes;       // a pasted image: these bytes
};

class HandedFiles {
 public:
  // Main thread only.
  // The address under which the page of `origin` in `view` fetches `file`.
  std::string hand(WebKitWebView* view, std::string origin, HandedFile file);
  // Answers a request to the scheme.
  void serve(WebKitURISchemeRequest* request);
  void drop_all(WebKitWebView* view);

 private:
  struct Handed {
    WebKitWebView* view;
    std::string origin;
    HandedFile file;
  };
  std::map<std::string, Handed, std::less<>> handed_;
};

}  // namespace quorvane::host

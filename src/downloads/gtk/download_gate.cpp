/*
 * Bridges a WebKit download to decide_download. It reads the page the download's view shows, the
 * kept answers of the view's context and the request address. It then answers `decided` at once
 * for start or refuse, or hands it to the page's permission bar for ask.
 */
#include "downloads/gtk/download_gate.hpp"

#include <optional>
#include <utility>

#include "downloads/download_gate.hpp"
#include "site_permissions/gtk/answer_book.hpp"
#include "site_permissions/gtk/permission_prompt.hpp"
#include "window/gtk/user_input.hpp"

namespace quorvane::host {

void gate_download(WebKitDownload* download, std::function<void(bool allowed)> decided) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return decided(false);  // no page to have asked for it
  const auto page = shown_page(view);
  if (!page) return decided(false);
  const PermissionAnswers& kept = answer_book(webkit_web_view_get_context(view)).answers();
  const char* address = webkit_uri_request_get_uri(webkit_download_get_request(download));
  switch (decide_download(page->origin, address ? address : "", user_activation(view), kept,
                          page->dismissed)) {
    case DownloadVerdict::start:
      return decided(true);
    case DownloadVerdict::refuse:
      return decided(false);
    case DownloadVerdict::ask:
      break;
  }
  // `decided` is moved into the prompt, which from here gives the reply.
  ask_for_page(view, {Feature::automatic_downloads}, std::move(decided));
}

}  // namespace quorvane::host

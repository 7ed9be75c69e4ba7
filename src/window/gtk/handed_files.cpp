/*
 * Answers fetches of the one-time addresses under which dropped and pasted files are handed to a
 * page. hand stores each file under a random token together with its view and page origin. serve
 * takes the token from the request path, checks the view, the Origin header and the GET method,
 * and removes the entry before answering. It then streams either the pasted bytes from memory or
 * the file opened asynchronously from disk. drop_all forgets every entry of one view.
 */
#include "window/gtk/handed_files.hpp"

#include <memory>
#include <utility>

#include "base/random_token.hpp"
#include "bridge/page_origin.hpp"

namespace quorvane::host {
namespace {

// Every rejection gives the same error, so an unknown token and a wrong caller look alike.
void not_found(WebKitURISchemeRequest* request) {
  const GPtr<GError> error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// A length of -1 means unknown. An empty type falls back to application/octet-stream. The Origin
// echoed back lets the page's cross-origin fetch read the body.
void respond(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length,
             const std::string& type, const char* origin) {
  const auto response =
      GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream, length));
  const char* content_type = type.empty() ? "application/octet-stream" : type.c_str();
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  // The response takes over the headers (transfer full).
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // Replace, not append, so a single Content-Type header matches the type set on the response.
  soup_message_headers_replace(headers, "Content-Type", content_type);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Carries what the asynchronous open needs; the retained request stays valid until it is finished.
struct Opening {
  GRef<WebKitURISchemeRequest> request;
  std::string origin;
  std::string type;
};

// The unique_ptr frees the Opening on both the error and the success path.
void on_opened(GObject* file, GAsyncResult* result, gpointer data) noexcept {
  const std::unique_ptr<Opening> opening(static_cast<Opening*>(data));
  GPtr<GError> error;
  const auto stream =
      GRef<GFileInputStream>::adopt(g_file_read_finish(G_FILE(file), result, out(error)));
  if (!stream) {
    webkit_uri_scheme_request_finish_error(opening->request.get(), error.get());
    return;
  }
  // The engine reads the stream asynchronously: a file's reads run on GIO's
  // threads, never on the main one. Its length is what it holds now, which
  // may differ from what it held when it was dropped.
  respond(opening->request.get(), G_INPUT_STREAM(stream.get()), -1, opening->type,
          opening->origin.c_str());
}

// A missing Origin header, or one that parses to nothing, never matches; otherwise parsed origins
// are compared, not raw strings.
bool same_origin(const char* header, const std::string& page) {
  if (header == nullptr) return false;
  const auto asked = parse_page_origin(header);
  return asked && asked == parse_page_origin(page);
}

}  // namespace

std::string HandedFiles::hand(WebKitWebView* view, std::string origin, HandedFile file) {
  std::string token = random_token();
  handed_.emplace(token, Handed{view, std::move(origin), std::move(file)});
  return std::string(kHandedFilesScheme) + "://localhost/" + token;
}

void HandedFiles::serve(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A path "/abc" gives the token "abc"; a null path or one not starting with '/' gives an empty
  // token.
  const std::string_view token = path && path[0] == '/' ? std::string_view(path + 1) : "";
  const auto found = handed_.find(token);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // Anything else learns nothing, not even that the address exists, and
  // takes nothing from the page it belongs to.
  if (found == handed_.end() ||
      found->second.view != webkit_uri_scheme_request_get_web_view(request) ||
      !same_origin(origin, found->second.origin) || method == nullptr ||
      std::string_view(method) != "GET") {
    return not_found(request);
  }
  // Moved out and erased before answering, so a second fetch finds nothing even while the first
  // still streams.
  HandedFile file = std::move(found->second.file);
  handed_.erase(found);
  if (file.bytes) {
    const auto stream =
        GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(file.bytes.get()));
    return respond(request, stream.get(), static_cast<gint64>(g_bytes_get_size(file.bytes.get())),
                   file.type, origin);
  }
  const auto source = GRef<GFile>::adopt(g_file_new_for_path(file.path.c_str()));
  auto* opening =
      new Opening{GRef<WebKitURISchemeRequest>::retain(request), origin, std::move(file.type)};
  // Opened off the main thread; the answer comes in on_opened.
  g_file_read_async(source.get(), G_PRIORITY_DEFAULT, nullptr, on_opened, opening);
}

void HandedFiles::drop_all(WebKitWebView* view) {
  // Removes entries only for `view`, leaving other windows' handed files waiting.
  std::erase_if(handed_, [view](const auto& entry) { return entry.second.view == view; });
}

}  // namespace quorvane::host

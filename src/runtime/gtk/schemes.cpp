/*
 * Serves the host's three URI schemes for a web context: the start page from the program's memory,
 * the script bridge through handle_bridge_request, and files the user gave a page through the
 * runtime's HandedFiles. The bridge and file handlers turn any exception into an error response,
 * so none leaves these noexcept callbacks.
 */
#include "runtime/gtk/schemes.hpp"

#include <string>

#include "bridge/access.hpp"
#include "bridge/gtk/bridge.hpp"
#include "gtk/gref.hpp"

namespace quorvane::host {
namespace {

// The GError is freed by GPtr when this returns.
void fail_request(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  const GPtr<GError> error(g_error_new_literal(G_IO_ERROR, code, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) noexcept {
  auto& runtime = *static_cast<HostRuntime*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = std::string(kAssetScheme) + "://" + std::string(kAssetHost) + "/";
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Only the asset scheme on the asset host with the path /index.html is served; any other host or
  // path, or no path, is answered not found.
  if (!uri.starts_with(prefix) || path == nullptr || std::string_view(path) != "/index.html") {
    fail_request(request, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }
  // Served straight from the program's read-only data: no copy.
  const std::string_view page = runtime.context.start_page;
  // The stream refers to start_page's bytes with no destroy function, so those bytes must outlive
  // the response; the length given is the page's size.
  const auto stream = GRef<GInputStream>::adopt(
      g_memory_input_stream_new_from_data(page.data(), static_cast<gssize>(page.size()), nullptr));
  const auto response = GRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(page.size())));
  webkit_uri_scheme_response_set_content_type(response.get(), "text/html; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_bridge(WebKitURISchemeRequest* request, gpointer data) noexcept {
  try {
    // Any exception escaping the bridge becomes a generic failure for this request.
    handle_bridge_request(request, *static_cast<HostRuntime*>(data));
  } catch (...) {
    fail_request(request, G_IO_ERROR_FAILED, "bridge failure");
  }
}

void serve_handed_file(WebKitURISchemeRequest* request, gpointer data) noexcept {
  try {
    static_cast<HostRuntime*>(data)->handed_files.serve(request);
  } catch (...) {
    fail_request(request, G_IO_ERROR_FAILED, "file failure");
  }
}

}  // namespace

// The runtime is given as user data with no destroy notify, which holds because the runtime lives
// until the process ends.
void register_host_schemes(WebKitWebContext* context, HostRuntime& runtime) {
  webkit_web_context_register_uri_scheme(context, std::string(kAssetScheme).c_str(), serve_asset,
                                         &runtime, nullptr);
  webkit_web_context_register_uri_scheme(context, std::string(kBridgeScheme).c_str(), serve_bridge,
                                         &runtime, nullptr);
  webkit_web_context_register_uri_scheme(context, std::string(kHandedFilesScheme).c_str(),
                                         serve_handed_file, &runtime, nullptr);
}

}  // namespace quorvane::host

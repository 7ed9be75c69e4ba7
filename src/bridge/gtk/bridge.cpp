#include "bridge/gtk/bridge.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "bridge/access.hpp"
#include "bridge/bridge_request.hpp"
#include "bridge/gtk/facilities.hpp"
#include "gtk/gref.hpp"
#include "gtk/main_thread.hpp"
#include "window/gtk/host_window.hpp"
#include "window/gtk/popup_window.hpp"

namespace quorvane::host {
namespace {

struct PendingBridgeRequest {
  GRef<WebKitURISchemeRequest> request;
  std::string origin;  // as the engine reported it; "" when there was none
  std::string command;
  std::string window_label;
  HostRuntime* runtime;
  GRef<GInputStream> stream;
  std::string body;
  // Set when the body is one string argument itself (see body_argument).
  std::string large_key;
  std::string other_args;
};

// Large pieces: a write of hundreds of MiB should not cost a loop iteration
// per 8 KiB.
constexpr gsize kBodyChunk = 4 * 1024 * 1024;

void finish(HostRuntime& runtime, const GRef<WebKitURISchemeRequest>& request,
            const std::string& origin, bool ok, std::string body, ReplyForm form) {
  int status = ok ? 200 : 400;
  // A large string value is claimed as it is; the page reads the form from
  // the content type, which every origin may read.
  const char* content_type = "application/json";
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request.get());
  const bool large = ok && view && body.size() >= kLargeReplyBytes;
  if (large && !runtime.replies.has_room(view, body.size())) {
    status = 400;
    body = R"("the reply is not kept: earlier large replies to this page wait unclaimed")";
  } else if (large) {
    // 202: the value waits at the desk; the body is its ticket (a JSON string).
    if (form == ReplyForm::text) content_type = "text/plain; charset=utf-8";
    body = '"' + runtime.replies.park(view, std::move(body)) + '"';
    status = 202;
  } else {
    body = Invocation::as_json(std::move(body), form);
  }
  // The bytes own the text; the stream reads it from there without a copy.
  auto* text = new std::string(std::move(body));
  const GPtr<GBytes> bytes(g_bytes_new_with_free_func(
      text->data(), text->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, text));
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  const auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  const auto response =
      GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  // The response takes over the headers (transfer full).
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The reply goes back to the page that asked, whatever its origin; what it
  // may do was decided by the permission test.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                              origin.empty() ? "*" : origin.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_replace(headers, "Content-Type", content_type);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request.get(), response.get());
}

// A responder callable from any thread; the engine is finished on the main one.
Invocation::Responder make_responder(HostRuntime& runtime, GRef<WebKitURISchemeRequest> request,
                                     std::string origin) {
  return [runtime = &runtime, request = std::move(request), origin = std::move(origin)](
             bool ok, std::string body, ReplyForm form) mutable {
    if (g_main_context_is_owner(g_main_context_default())) {
      finish(*runtime, request, origin, ok, std::move(body), form);
      return;
    }
    // Moved, not copied: the last reference to the request must go on the
    // main thread, where the engine may finalize it.
    post_to_main([runtime, request = std::move(request), origin = std::move(origin), ok,
                  body = std::move(body), form]() mutable {
      finish(*runtime, request, origin, ok, std::move(body), form);
    });
  };
}

// The program's commands read and write whole files, list folders and run a
// desktop tool: work that can take seconds (hundreds of MiB, a network file
// system). They run in their window's serial queue, so the main thread keeps
// painting and taking input meanwhile, and they still run one at a time in
// the order they arrived; the responder finishes each request on the main
// thread. The handlers touch no GTK or WebKit: POSIX calls, the environment,
// and AppState under its own lock. The dialogs among them go on from the
// queue to the worker pool, as they always did.
void run_command(HostRuntime& runtime, const std::string& window_label, Invocation& invocation) {
  std::unique_ptr<SerialQueue>& queue = runtime.command_queues[window_label];
  if (!queue) queue = std::make_unique<SerialQueue>();
  queue->post([runtime = &runtime, held = std::make_shared<Invocation>(std::move(invocation))] {
    Invocation& command = *held;
    try {
      if (runtime->command_handler(command, runtime->app)) return;
    } catch (const std::exception& failure) {
      command.reject(failure.what());
      return;
    }
    if (!command.answered()) command.reject(not_found(command.name()));
  });
}

void dispatch(HostRuntime& runtime, const std::string& window_label, Invocation& invocation) {
  const std::string_view name = invocation.name();
  if (name.starts_with(kFacilityPrefix)) {
    if (const auto target = facility_operation(name)) {
      const auto [facility, operation] = *target;
      for (auto& plugin : runtime.plugins) {
        if (plugin->name() == facility && plugin->handle(operation, invocation, runtime.app)) {
          return;
        }
      }
      HostWindow* window = find_window(runtime, window_label);
      if (window && handle_facility(runtime, *window, facility, operation, invocation)) return;
    }
  } else if (runtime.command_handler) {
    return run_command(runtime, window_label, invocation);
  }
  if (!invocation.answered()) invocation.reject(not_found(name));
}

void run_with_body(std::unique_ptr<PendingBridgeRequest> pending) {
  auto responder = make_responder(*pending->runtime, pending->request, pending->origin);
  Invocation invocation =
      pending->large_key.empty()
          ? Invocation(pending->command, std::move(pending->body), std::move(responder))
          : Invocation(pending->command, std::move(pending->other_args),
                       BodyArgument{std::move(pending->large_key), std::move(pending->body)},
                       std::move(responder));
  try {
    dispatch(*pending->runtime, pending->window_label, invocation);
  } catch (const std::exception& failure) {
    invocation.reject(failure.what());
  }
}

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<PendingBridgeRequest> pending(static_cast<PendingBridgeRequest*>(data));
  GPtr<GError> error;
  const GPtr<GBytes> chunk(
      g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, out(error)));
  if (error) {
    // A body that cannot be read counts as no arguments.
    pending->body.clear();
    pending->stream = {};
    return run_with_body(std::move(pending));
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
  if (size > 0) pending->body.append(bytes, size);
  if (size == 0) {
    g_input_stream_close(pending->stream.get(), nullptr, nullptr);
    pending->stream = {};
    return run_with_body(std::move(pending));
  }
  GInputStream* stream = pending->stream.get();
  g_input_stream_read_bytes_async(stream, kBodyChunk, G_PRIORITY_DEFAULT, nullptr, on_body_chunk,
                                  pending.release());
}

// The engine cannot hand this process a body that holds a Blob or a File
// (alone or in a FormData): webkit_uri_scheme_request_get_http_body resolves
// such parts through WebCore's blob registry, which only the web and network
// processes set up; here it follows a null pointer and the program dies
// (SIGSEGV). Nor does the engine tell such a body apart: it reports no
// Content-Length, and an ArrayBuffer, a typed array or a Blob without a type
// all come with no Content-Type.
//
// So the body is read only in the one form invoke sends it, a string, for
// which the engine sets exactly kStringBodyType. Blob and File types are
// lower case ("...charset=utf-8"), so a Blob carries it only when the page
// sets the header itself. Everything else is refused before it is read.
bool body_is_a_string(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  return is_string_body(headers ? soup_message_headers_get_one(headers, "Content-Type") : nullptr);
}

std::string request_origin(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return origin ? origin : "";
}

std::string request_command(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  return path ? command_name(path) : "";
}

// A large string argument travels as the body itself (bridge_request.hpp).
void body_argument(WebKitURISchemeRequest* request, PendingBridgeRequest& pending) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto large = large_argument(uri ? uri : "");
  if (!large) return;
  pending.large_key = std::move(large->key);
  pending.other_args = std::move(large->other_args);
}

}  // namespace

void handle_bridge_request(WebKitURISchemeRequest* request, HostRuntime& runtime) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST") {
    // The bridge answers invocations only; it never serves a document.
    const GPtr<GError> error(
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "not a document"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }

  auto pending = std::make_unique<PendingBridgeRequest>();
  pending->request = GRef<WebKitURISchemeRequest>::retain(request);
  pending->origin = request_origin(request);
  pending->command = request_command(request);
  pending->runtime = &runtime;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  HostWindow* window = find_window(runtime, view);
  pending->window_label = window ? window->label() : popup_label(view);

  // The permission test reads only what the engine reports about the page.
  if (auto refusal = check_permission(pending->command, pending->window_label,
                                      pending->window_label, pending->origin)) {
    Invocation refused(pending->command, "",
                       make_responder(runtime, pending->request, pending->origin));
    refused.reject(*refusal);
    return;
  }

  if (!body_is_a_string(request)) {
    Invocation refused(pending->command, "",
                       make_responder(runtime, pending->request, pending->origin));
    refused.reject(body_refusal(pending->command));
    return;
  }

  body_argument(request, *pending);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) return run_with_body(std::move(pending));
  pending->stream = GRef<GInputStream>::adopt(body);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (const goffset length = headers ? soup_message_headers_get_content_length(headers) : 0;
      length > 0) {
    pending->body.reserve(static_cast<size_t>(length));
  }
  g_input_stream_read_bytes_async(body, kBodyChunk, G_PRIORITY_DEFAULT, nullptr, on_body_chunk,
                                  pending.release());
}

}  // namespace quorvane::host

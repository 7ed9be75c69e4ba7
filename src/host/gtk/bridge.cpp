/*
 * Answers the page's bridge requests made over a WebKit URI scheme. handle_bridge_request accepts
 * POST only, takes the command from the URI path and the origin from the headers, and runs the
 * permission test. It then reads the body asynchronously into memory before dispatch routes the
 * invocation to a plugin, a host facility or the program's command handler. Each answer goes
 * through a responder that may be called from any thread and finishes the request on the main
 * thread as a JSON response. PendingBridgeRequest carries the request's state across the body read
 * and is owned by on_body_read once that read is started.
 */
#include "host/gtk/bridge.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "host/gtk/facilities.hpp"
#include "host/gtk/gref.hpp"
#include "host/gtk/host_window.hpp"
#include "host/gtk/main_thread.hpp"
#include "host/permissions.hpp"

namespace quorvane::host {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

struct PendingBridgeRequest {
  GRef<WebKitURISchemeRequest> request;
  std::string origin;  // as the engine reported it; "" when there was none
  std::string command;
  std::string window_label;
  HostRuntime* runtime;
  GRef<GMemoryOutputStream> body;
};

void finish(const GRef<WebKitURISchemeRequest>& request, const std::string& origin, bool ok,
            std::string json) {
  // The reply reaches GLib without a copy: the bytes point into the heap string, and the free
  // function deletes it once the response stream lets go.
  auto* text = new std::string(std::move(json));
  GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); },
                                             text);
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  // Success answers 200 and a rejection 400, both with a JSON body.
  webkit_uri_scheme_response_set_status(response, ok ? 200 : 400, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The reply goes back to the page that asked, whatever its origin; what it
  // may do was decided by the permission test.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                              origin.empty() ? "*" : origin.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request.get(), response);
  g_object_unref(response);
}

// A responder callable from any thread; the engine is finished on the main one.
Invocation::Responder make_responder(GRef<WebKitURISchemeRequest> request, std::string origin) {
  return [request = std::move(request), origin = std::move(origin)](bool ok,
                                                                    std::string json) mutable {
    // On the main thread the request is finished at once; elsewhere, copies of the request
    // reference and origin travel with the posted task.
    if (g_main_context_is_owner(g_main_context_default())) {
      finish(request, origin, ok, std::move(json));
      return;
    }
    post_to_main([request, origin, ok, json = std::move(json)]() mutable {
      finish(request, origin, ok, std::move(json));
    });
  };
}

std::string not_found(std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" not found");
  return text;
}

void dispatch(HostRuntime& runtime, const std::string& window_label, Invocation& invocation) {
  const std::string_view name = invocation.name();
  // Plugin commands read "plugin:<facility>|<operation>" and are split at the first bar, so
  // "plugin:window|title" gives facility "window" and operation "title".
  if (name.starts_with(kPluginPrefix)) {
    const std::string_view identifier = name.substr(kPluginPrefix.size());
    const size_t bar = identifier.find('|');
    if (bar != std::string_view::npos) {
      const std::string_view facility = identifier.substr(0, bar);
      const std::string_view operation = identifier.substr(bar + 1);
      // Plugins come first. A plugin of the right name that declines lets the search go on to the
      // host's own facilities for the requesting window.
      for (auto& plugin : runtime.plugins) {
        if (plugin->name() == facility && plugin->handle(operation, invocation, runtime.app)) {
          return;
        }
      }
      HostWindow* window = find_window(runtime, window_label);
      if (window && handle_facility(runtime, *window, facility, operation, invocation)) return;
    }
  } else if (runtime.command_handler && runtime.command_handler(invocation, runtime.app)) {
    return;
  }
  // Anything still unanswered here is rejected as not found, including a plugin command with no
  // bar.
  if (!invocation.answered()) invocation.reject(not_found(name));
}

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<PendingBridgeRequest> pending(static_cast<PendingBridgeRequest*>(data));
  GError* error = nullptr;
  g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error);
  Invocation::Body body;
  // A failed read is dropped, and the command runs with a default, empty body.
  if (error) {
    g_error_free(error);
  } else {
    // The arguments are parsed straight from the engine's buffer.
    const gsize size = g_memory_output_stream_get_data_size(pending->body.get());
    void* bytes = g_memory_output_stream_steal_data(pending->body.get());
    // The shared pointer frees the stolen buffer with g_free once the last holder of the body lets
    // go.
    body = {static_cast<const char*>(bytes), size, std::shared_ptr<const void>(bytes, g_free)};
  }
  // The emptied stream is released now rather than together with the pending request.
  pending->body = {};

  Invocation invocation(pending->command, std::move(body),
                        make_responder(pending->request, pending->origin));
  try {
    dispatch(*pending->runtime, pending->window_label, invocation);
  } catch (const std::exception& failure) {
    invocation.reject(failure.what());
  }
}

std::string request_origin(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  // A request without headers, or without an Origin header, gives an empty origin, which finish
  // answers with "*".
  return origin ? origin : "";
}

std::string command_name(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A path that does not start with '/' gives an empty command name.
  if (path == nullptr || path[0] != '/') return "";
  char* decoded = g_uri_unescape_string(path + 1, nullptr);
  // Percent escapes are decoded, so "/plugin%3Aapp%7Cname" gives "plugin:app|name". When GLib
  // cannot decode the path, the raw text after the slash is used.
  std::string name = decoded ? decoded : path + 1;
  g_free(decoded);
  return name;
}

}  // namespace

void handle_bridge_request(WebKitURISchemeRequest* request, HostRuntime& runtime) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST") {
    // The bridge answers invocations only; it never serves a document.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "not a document");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }

  auto pending = std::make_unique<PendingBridgeRequest>();
  pending->request = GRef<WebKitURISchemeRequest>::retain(request);
  pending->origin = request_origin(request);
  pending->command = command_name(request);
  pending->runtime = &runtime;
  HostWindow* window = find_window(runtime, webkit_uri_scheme_request_get_web_view(request));
  // A request from a view that belongs to no window gets an empty label.
  pending->window_label = window ? window->label() : "";

  // The permission test reads only what the engine reports about the page.
  if (auto refusal = check_permission(pending->command, pending->window_label,
                                      pending->window_label, pending->origin)) {
    // A refused command is answered at once, and its body is never read.
    Invocation refused(pending->command, "", make_responder(pending->request, pending->origin));
    refused.reject(*refusal);
    return;
  }

  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  // With no body, the command is dispatched right away with an empty body.
  if (body == nullptr) {
    Invocation invocation(pending->command, "", make_responder(pending->request, pending->origin));
    dispatch(runtime, pending->window_label, invocation);
    return;
  }
  pending->body = GRef<GMemoryOutputStream>::adopt(
      G_MEMORY_OUTPUT_STREAM(g_memory_output_stream_new_resizable()));
  // From here on on_body_read owns the pending request, and both streams are closed when the
  // splice ends.
  auto* raw = pending.release();
  g_output_stream_splice_async(G_OUTPUT_STREAM(raw->body.get()), body,
                               static_cast<GOutputStreamSpliceFlags>(
                                   G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                   G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                               G_PRIORITY_DEFAULT, nullptr, on_body_read, raw);
  g_object_unref(body);
}

}  // namespace quorvane::host

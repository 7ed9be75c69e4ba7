/* The floor for the benchmarks: the least a shell on WebKitGTK can do. One
 * GTK window, one web view, a persistent data folder, and the URL from the
 * command line. With --transport it also answers the page over one of the
 * engine's three ways between page script and native code, with no framing
 * beyond a one-letter verb:
 *
 *   "R<path>"            reply: the file's bytes as text
 *   "W<path>\n<content>" write the content to the file; reply: "ok"
 *   "S<path>\n<content>" the same, then fsync before the reply (what a safe save pays)
 *   anything else        reply: the message itself (echo)
 *
 *   scheme   fetch("quorvane-floor://floor/", {method: "POST", body}), reply = response body
 *   message  window.webkit.messageHandlers.floor.postMessage(text), reply = its promise's value
 *   eval     messageHandlers.floorEval.postMessage(id + ":" + text), no reply; it comes back
 * through webkit_web_view_call_async_javascript_function calling window.__floorReply(id, text)
 *   relay    the message transport as a host must use it to learn who asked: the handler lives
 *            in an isolated script world, where a script of the host's own (top frame only)
 *            takes the page's call from a DOM event, adds the frame's origin as it reads it
 *            itself (page script cannot change what that world sees) and posts it; the reply
 *            goes back through a second event. Round trips only.
 *
 * bench/floor_page.html is the page side of all three. */

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#define FLOOR_SCHEME "quorvane-floor"
#define FLOOR_IDENTIFIER "quorvane-bench-floor"

/* Which transports are set up; "all" sets up the three at once, so one run
 * of the floor measures each of them under the same conditions. */
enum { TRANSPORT_SCHEME = 1, TRANSPORT_MESSAGE = 2, TRANSPORT_EVAL = 4, TRANSPORT_RELAY = 8 };
typedef unsigned Transport;

static WebKitWebView* the_view;

/* The whole file, or NULL with errno set. */
static GBytes* read_file(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    close(fd);
    return NULL;
  }
  size_t capacity = (size_t)info.st_size + 1, size = 0;
  char* data = g_malloc(capacity);
  for (;;) {
    if (size == capacity) data = g_realloc(data, capacity *= 2);
    ssize_t got = read(fd, data + size, capacity - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      g_free(data);
      close(fd);
      return NULL;
    }
    if (got == 0) break;
    size += (size_t)got;
  }
  close(fd);
  return g_bytes_new_take(data, size);
}

static gboolean write_file(const char* path, const char* data, size_t size, gboolean sync) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return FALSE;
  while (size > 0) {
    ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      close(fd);
      return FALSE;
    }
    data += put;
    size -= (size_t)put;
  }
  if (sync && fsync(fd) != 0) {
    close(fd);
    return FALSE;
  }
  return close(fd) == 0;
}

/* Answers one message; takes the message, returns the reply. */
static GBytes* answer(GBytes* message) {
  gsize size = 0;
  const char* text = g_bytes_get_data(message, &size);
  if (size > 0 && text[0] == 'R') {
    char* path = g_strndup(text + 1, size - 1);
    GBytes* content = read_file(path);
    g_free(path);
    g_bytes_unref(message);
    return content ? content : g_bytes_new_static("error", 5);
  }
  const gboolean writes = size > 0 && (text[0] == 'W' || text[0] == 'S');
  const char* newline = writes ? memchr(text, '\n', size) : NULL;
  if (newline) {
    char* path = g_strndup(text + 1, (gsize)(newline - text - 1));
    const gboolean ok =
        write_file(path, newline + 1, size - (gsize)(newline + 1 - text), text[0] == 'S');
    g_free(path);
    g_bytes_unref(message);
    return g_bytes_new_static(ok ? "ok" : "error", ok ? 2 : 5);
  }
  return message;
}

/* --- custom scheme: POST body in, response body out ---------------------- */

typedef struct {
  WebKitURISchemeRequest* request;
  GOutputStream* body;
} SchemeCall;

static void finish_scheme_call(WebKitURISchemeRequest* request, GBytes* reply) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(reply);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(reply));
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(reply);
}

static void on_scheme_body(GObject* source, GAsyncResult* result, gpointer data) {
  SchemeCall* call = data;
  g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, NULL);
  GBytes* body = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(call->body));
  finish_scheme_call(call->request, answer(body));
  g_object_unref(call->body);
  g_object_unref(call->request);
  g_free(call);
}

static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) {
    finish_scheme_call(request, g_bytes_new_static("", 0));
    return;
  }
  SchemeCall* call = g_new0(SchemeCall, 1);
  call->request = g_object_ref(request);
  call->body = g_memory_output_stream_new_resizable();
  g_output_stream_splice_async(
      call->body, body, G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET,
      G_PRIORITY_DEFAULT, NULL, on_scheme_body, call);
  g_object_unref(body);
}

/* --- script message with reply ------------------------------------------ */

/* Answers `payload` (taken) through `reply`, as a string of `value`'s context. */
static void reply_with_answer(JSCValue* value, WebKitScriptMessageReply* reply, GBytes* payload) {
  GBytes* answered = answer(payload);
  JSCValue* result = jsc_value_new_string_from_bytes(jsc_value_get_context(value), answered);
  g_bytes_unref(answered);
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
}

static gboolean on_message_with_reply(WebKitUserContentManager* manager, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data) {
  (void)manager;
  (void)data;
  reply_with_answer(value, reply, jsc_value_to_string_as_bytes(value));
  return TRUE;
}

/* --- script message through an isolated world ---------------------------- */

#define RELAY_WORLD "quorvane-floor-relay"

/* Runs in RELAY_WORLD, in the top frame only. Event details are strings,
 * which cross between worlds as they are. */
static const char RELAY_SCRIPT[] =
    "document.addEventListener('quorvane-floor-call', (event) => {"
    "  const detail = String(event.detail), colon = detail.indexOf(':');"
    "  const id = detail.slice(0, colon);"
    "  window.webkit.messageHandlers.floorRelay.postMessage("
    "      location.origin + '|' + detail.slice(colon + 1)).then((reply) =>"
    "    document.dispatchEvent(new CustomEvent('quorvane-floor-reply', {detail: id + ':' + "
    "reply})));"
    "});";

/* The message is "<origin>|<text>": a host would test the origin; this one
 * only takes it off and answers the text. */
static gboolean on_relay_message(WebKitUserContentManager* manager, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer data) {
  (void)manager;
  (void)data;
  GBytes* message = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const char* text = g_bytes_get_data(message, &size);
  const char* bar = memchr(text, '|', size);
  const gsize offset = bar ? (gsize)(bar + 1 - text) : 0;
  GBytes* payload = g_bytes_new_from_bytes(message, offset, size - offset);
  g_bytes_unref(message);
  reply_with_answer(value, reply, payload);
  return TRUE;
}

/* --- script message in, call_async_javascript_function out --------------- */

static void on_reply_delivered(GObject* source, GAsyncResult* result, gpointer data) {
  (void)data;
  GError* error = NULL;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (error) {
    g_printerr("floor: reply not delivered: %s\n", error->message);
    g_error_free(error);
  }
  if (value) g_object_unref(value);
}

static void on_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                       gpointer data) {
  (void)manager;
  (void)data;
  GBytes* message = jsc_value_to_string_as_bytes(webkit_javascript_result_get_js_value(result));
  gsize size = 0;
  const char* text = g_bytes_get_data(message, &size);
  const char* colon = memchr(text, ':', size);
  if (!colon) {
    g_bytes_unref(message);
    return;
  }
  const gint64 id = g_ascii_strtoll(text, NULL, 10);
  const gsize offset = (gsize)(colon + 1 - text);
  GBytes* payload = g_bytes_new_from_bytes(message, offset, size - offset);
  g_bytes_unref(message);
  GBytes* answered = answer(payload);

  /* A GVariant string holds its terminating nul; trusted: the bytes came from
   * a JS string or a file the page itself wrote as text. */
  gsize length = 0;
  const char* bytes = g_bytes_get_data(answered, &length);
  char* terminated = g_malloc(length + 1);
  memcpy(terminated, bytes, length);
  terminated[length] = '\0';
  g_bytes_unref(answered);
  GBytes* text_bytes = g_bytes_new_take(terminated, length + 1);
  GVariant* text_value = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, text_bytes, TRUE);
  g_bytes_unref(text_bytes);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, NULL);
  g_variant_dict_insert_value(&arguments, "id", g_variant_new_int64(id));
  g_variant_dict_insert_value(&arguments, "text", text_value);
  webkit_web_view_call_async_javascript_function(
      the_view, "window.__floorReply(id, text); return null;", -1, g_variant_dict_end(&arguments),
      NULL, NULL, NULL, on_reply_delivered, NULL);
}

/* --- the window ---------------------------------------------------------- */

static gboolean on_terminate(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

static WebKitWebContext* make_context(const char* data_folder, Transport transport,
                                      WebKitCacheModel cache_model) {
  char* cache = g_build_filename(g_get_user_cache_dir(), FLOOR_IDENTIFIER, NULL);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_folder, "base-cache-directory", cache, NULL);
  g_free(cache);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  char* cookies = g_build_filename(data_folder, "cookies.sqlite", NULL);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                               cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(cookies);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, cache_model);
  if (transport & TRANSPORT_SCHEME) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, FLOOR_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, FLOOR_SCHEME);
    webkit_web_context_register_uri_scheme(context, FLOOR_SCHEME, on_scheme_request, NULL, NULL);
  }
  return context;
}

static WebKitUserContentManager* make_content_manager(Transport transport) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (transport & TRANSPORT_MESSAGE) {
    g_signal_connect(manager, "script-message-with-reply-received::floor",
                     G_CALLBACK(on_message_with_reply), NULL);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", NULL);
  }
  if (transport & TRANSPORT_EVAL) {
    g_signal_connect(manager, "script-message-received::floorEval", G_CALLBACK(on_message), NULL);
    webkit_user_content_manager_register_script_message_handler(manager, "floorEval");
  }
  if (transport & TRANSPORT_RELAY) {
    g_signal_connect(manager, "script-message-with-reply-received::floorRelay",
                     G_CALLBACK(on_relay_message), NULL);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floorRelay",
                                                                           RELAY_WORLD);
    WebKitUserScript* script = webkit_user_script_new_for_world(
        RELAY_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, RELAY_WORLD, NULL, NULL);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  return manager;
}

static int usage(void) {
  g_printerr(
      "usage: quorvane-bench-floor [--transport=none|scheme|message|eval|relay|all] "
      "[--data-dir=DIR] [--cache-model=web-browser|document-browser] URL\n");
  return 2;
}

int main(int argc, char** argv) {
  Transport transport = 0;
  /* The engine's default; the program itself uses document-browser, which
   * bench/memory gives the floor so that both keep the same caches. */
  WebKitCacheModel cache_model = WEBKIT_CACHE_MODEL_WEB_BROWSER;
  const char* url = NULL;
  char* data_folder = NULL;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (g_str_has_prefix(arg, "--transport=")) {
      const char* name = arg + strlen("--transport=");
      if (strcmp(name, "none") == 0)
        transport = 0;
      else if (strcmp(name, "all") == 0)
        transport = TRANSPORT_SCHEME | TRANSPORT_MESSAGE | TRANSPORT_EVAL | TRANSPORT_RELAY;
      else if (strcmp(name, "scheme") == 0)
        transport = TRANSPORT_SCHEME;
      else if (strcmp(name, "message") == 0)
        transport = TRANSPORT_MESSAGE;
      else if (strcmp(name, "eval") == 0)
        transport = TRANSPORT_EVAL;
      else if (strcmp(name, "relay") == 0)
        transport = TRANSPORT_RELAY;
      else
        return usage();
    } else if (strcmp(arg, "--cache-model=web-browser") == 0) {
      cache_model = WEBKIT_CACHE_MODEL_WEB_BROWSER;
    } else if (strcmp(arg, "--cache-model=document-browser") == 0) {
      cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;
    } else if (g_str_has_prefix(arg, "--data-dir=")) {
      g_free(data_folder);
      data_folder = g_strdup(arg + strlen("--data-dir="));
    } else if (!url && arg[0] != '-') {
      url = arg;
    } else {
      return usage();
    }
  }
  if (!url) return usage();
  if (!data_folder) data_folder = g_build_filename(g_get_user_data_dir(), FLOOR_IDENTIFIER, NULL);
  g_mkdir_with_parents(data_folder, 0700);

  gtk_init(&argc, &argv);
  g_unix_signal_add(SIGTERM, on_terminate, NULL);
  g_unix_signal_add(SIGINT, on_terminate, NULL);

  WebKitWebContext* context = make_context(data_folder, transport, cache_model);
  WebKitUserContentManager* manager = make_content_manager(transport);
  the_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "user-content-manager", manager, NULL));
  g_object_unref(manager);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Quorvane Bench Floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(the_view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(the_view, url);
  gtk_widget_show_all(window);
  gtk_main();

  g_object_unref(context);
  g_free(data_folder);
  return 0;
}

/* A Weston module for the end-to-end tests: the xdg-activation protocol
 * (xdg_activation_v1), which Debian's Weston lacks and GNOME's compositor
 * has, so that a test sees which token a client activated its window with.
 *
 * Loaded with weston --modules=/path/to/weston-activation.so, it writes each
 * request, one JSON object a line, to the file $QUORVANE_ACTIVATION_LOG:
 *   {"request": "token", "pid": 123, "token": "weston-3"}  a token it made
 *   {"request": "activate", "pid": 123, "token": "…"}      a window activated
 * (pid: the client's process). It makes a token for every commit, as a
 * compositor that trusts every client would, and activates nothing: what the
 * tests check is the client's side of the protocol. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <wayland-server.h>
#include <weston.h>

#include "xdg-activation-v1-server-protocol.h"

static FILE* activation_log;
static unsigned tokens_made;

static void log_request(struct wl_resource* from, const char* request, const char* token) {
  pid_t pid = 0;
  wl_client_get_credentials(wl_resource_get_client(from), &pid, NULL, NULL);
  fprintf(activation_log, "{\"request\": \"%s\", \"pid\": %d, \"token\": \"", request, (int)pid);
  /* Tokens are any UTF-8: escaped as JSON strings are. */
  for (const unsigned char* c = (const unsigned char*)token; *c; ++c) {
    if (*c == '"' || *c == '\\')
      fprintf(activation_log, "\\%c", *c);
    else if (*c < 0x20)
      fprintf(activation_log, "\\u%04x", *c);
    else
      fputc(*c, activation_log);
  }
  fputs("\"}\n", activation_log);
  fflush(activation_log);
}

static void destroy_request(struct wl_client* client, struct wl_resource* resource) {
  (void)client;
  wl_resource_destroy(resource);
}

static void token_set_serial(struct wl_client* client, struct wl_resource* resource,
                             uint32_t serial, struct wl_resource* seat) {
  (void)client;
  (void)resource;
  (void)serial;
  (void)seat;
}

static void token_set_app_id(struct wl_client* client, struct wl_resource* resource,
                             const char* app_id) {
  (void)client;
  (void)resource;
  (void)app_id;
}

static void token_set_surface(struct wl_client* client, struct wl_resource* resource,
                              struct wl_resource* surface) {
  (void)client;
  (void)resource;
  (void)surface;
}

static void token_commit(struct wl_client* client, struct wl_resource* resource) {
  (void)client;
  char token[32];
  snprintf(token, sizeof token, "weston-%u", ++tokens_made);
  log_request(resource, "token", token);
  xdg_activation_token_v1_send_done(resource, token);
}

static const struct xdg_activation_token_v1_interface token_implementation = {
    .set_serial = token_set_serial,
    .set_app_id = token_set_app_id,
    .set_surface = token_set_surface,
    .commit = token_commit,
    .destroy = destroy_request,
};

static void get_activation_token(struct wl_client* client, struct wl_resource* resource,
                                 uint32_t id) {
  struct wl_resource* token = wl_resource_create(client, &xdg_activation_token_v1_interface,
                                                 wl_resource_get_version(resource), id);
  if (!token) {
    wl_client_post_no_memory(client);
    return;
  }
  wl_resource_set_implementation(token, &token_implementation, NULL, NULL);
}

static void activate(struct wl_client* client, struct wl_resource* resource, const char* token,
                     struct wl_resource* surface) {
  (void)client;
  (void)resource;
  log_request(surface, "activate", token);
}

static const struct xdg_activation_v1_interface activation_implementation = {
    .destroy = destroy_request,
    .get_activation_token = get_activation_token,
    .activate = activate,
};

static void bind_activation(struct wl_client* client, void* data, uint32_t version, uint32_t id) {
  (void)data;
  struct wl_resource* resource =
      wl_resource_create(client, &xdg_activation_v1_interface, (int)version, id);
  if (!resource) {
    wl_client_post_no_memory(client);
    return;
  }
  wl_resource_set_implementation(resource, &activation_implementation, NULL, NULL);
}

WL_EXPORT int wet_module_init(struct weston_compositor* compositor, int* argc, char* argv[]) {
  (void)argc;
  (void)argv;
  const char* path = getenv("QUORVANE_ACTIVATION_LOG");
  if (!path || !(activation_log = fopen(path, "a"))) return -1;
  if (!wl_global_create(compositor->wl_display, &xdg_activation_v1_interface, 1, NULL,
                        bind_activation))
    return -1;
  return 0;
}

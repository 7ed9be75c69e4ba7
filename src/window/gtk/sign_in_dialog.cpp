/*
 * Answers the view's password requests (HTTP authentication and the like) with a non-modal dialog,
 * and gives the engine either a credential kept for this session or a cancel. A heap SignIn record
 * ties the request, the dialog and its two entries together. The dialog's "response" and "destroy"
 * handlers and the request's "cancelled" handler all share it, and only the destroy handler frees
 * it. Its answered flag makes sure the request is answered once, whichever ends it first: a button
 * or Escape, the engine giving up, or the dialog going with its window.
 */
#include "window/gtk/sign_in_dialog.hpp"

#include <string>

#include "gtk/gref.hpp"
#include "window/gtk/window_ref.hpp"
#include "window/page_text_bounds.hpp"

namespace quorvane::host {
namespace {

// The state one dialog's three handlers share; the request is held by a reference, so it stays
// valid until the destroy handler deletes the record.
struct SignIn {
  GRef<WebKitAuthenticationRequest> request;
  GtkWidget* dialog = nullptr;  // owned by GTK
  GtkWidget* user = nullptr;
  GtkWidget* password = nullptr;
  // Set once the request has been authenticated or cancelled, so that no later handler answers it
  // again.
  bool answered = false;
};

// Any scheme not listed here, such as a certificate request, falls to default and stays the
// engine's.
bool asks_for_a_password(WebKitAuthenticationRequest* request) {
  switch (webkit_authentication_request_get_scheme(request)) {
    case WEBKIT_AUTHENTICATION_SCHEME_DEFAULT:
    case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC:
    case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST:
    case WEBKIT_AUTHENTICATION_SCHEME_HTML_FORM:
    case WEBKIT_AUTHENTICATION_SCHEME_NTLM:
    case WEBKIT_AUTHENTICATION_SCHEME_NEGOTIATE:
      return true;
    default:
      return false;
  }
}

// The host, then ":port" whenever the port is not 0 (host "example.org" on 8080 gives
// "example.org:8080"); a missing host leaves only the port part.
std::string site_of(WebKitAuthenticationRequest* request) {
  const char* host = webkit_authentication_request_get_host(request);
  std::string site = host ? host : "";
  if (const guint port = webkit_authentication_request_get_port(request); port != 0) {
    site += ":" + std::to_string(port);
  }
  return bound_page_text(site, PageText::site);
}

// Puts a right-aligned label in column 0 and `entry` in column 1 of `row`; the mnemonic focuses
// the entry, Enter in it activates the default Sign In, and the entry comes back so the caller can
// keep it.
GtkWidget* add_field(GtkGrid* grid, int row, const char* label, GtkWidget* entry) {
  GtkWidget* name = gtk_label_new_with_mnemonic(label);
  gtk_label_set_xalign(GTK_LABEL(name), 1);
  gtk_label_set_mnemonic_widget(GTK_LABEL(name), entry);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_widget_set_hexpand(entry, TRUE);
  gtk_grid_attach(grid, name, 0, row, 1, 1);
  gtk_grid_attach(grid, entry, 1, row, 1, 1);
  return entry;
}

// Anything but OK, Escape and the close control included, cancels the request. The destroy at the
// end runs on_destroyed, which deletes sign_in, so nothing may touch it after that call.
void on_response(GtkDialog* dialog, gint response, gpointer data) noexcept {
  auto* sign_in = static_cast<SignIn*>(data);
  if (!sign_in->answered) {
    sign_in->answered = true;
    if (response == GTK_RESPONSE_OK) {
      WebKitCredential* credential =
          webkit_credential_new(gtk_entry_get_text(GTK_ENTRY(sign_in->user)),
                                gtk_entry_get_text(GTK_ENTRY(sign_in->password)),
                                WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
      webkit_authentication_request_authenticate(sign_in->request.get(), credential);
      webkit_credential_free(credential);
    } else {
      webkit_authentication_request_cancel(sign_in->request.get());
    }
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// answered is set before the destroy, so that on_destroyed does not cancel a request the engine
// already gave up.
void on_cancelled(WebKitAuthenticationRequest*, gpointer data) noexcept {
  // The engine gave up on it (the page went): the dialog goes.
  auto* sign_in = static_cast<SignIn*>(data);
  sign_in->answered = true;
  gtk_widget_destroy(sign_in->dialog);
}

void on_destroyed(GtkWidget*, gpointer data) noexcept {
  auto* sign_in = static_cast<SignIn*>(data);
  // Disconnected before the delete, so that a late "cancelled" cannot reach a freed record.
  g_signal_handlers_disconnect_by_data(sign_in->request.get(), sign_in);
  // Gone with its window: nobody signed in.
  if (!sign_in->answered) webkit_authentication_request_cancel(sign_in->request.get());
  delete sign_in;
}

void show(GtkWindow* window, WebKitAuthenticationRequest* request) {
  const std::string site = site_of(request);
  const bool proxy = webkit_authentication_request_is_for_proxy(request);
  const std::string heading =
      (proxy ? "The proxy " : "") + site + " asks for a user name and password";
  auto* sign_in = new SignIn{GRef<WebKitAuthenticationRequest>::retain(request)};
  GtkWidget* dialog =
      gtk_message_dialog_new(window, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                             GTK_BUTTONS_NONE, "%s", heading.c_str());
  // Kept before any handler is connected, since on_cancelled destroys the dialog through this
  // field.
  sign_in->dialog = dialog;
  gtk_window_set_title(GTK_WINDOW(dialog), "Sign In");
  // The server's name for what it guards, in its words, bounded.
  const char* realm = webkit_authentication_request_get_realm(request);
  std::string detail;
  if (realm && *realm) detail = "The site says: “" + bound_page_text(realm, PageText::realm) + "”";
  // A second line when earlier credentials were refused; the newline goes in only if a realm line
  // is already there.
  if (webkit_authentication_request_is_retry(request)) {
    detail +=
        std::string(detail.empty() ? "" : "\n") + "The user name or password was not accepted.";
  }
  if (!detail.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
  }
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  sign_in->user = add_field(GTK_GRID(grid), 0, "_User name", gtk_entry_new());
  sign_in->password = add_field(GTK_GRID(grid), 1, "_Password", gtk_entry_new());
  gtk_entry_set_visibility(GTK_ENTRY(sign_in->password), FALSE);
  gtk_entry_set_input_purpose(GTK_ENTRY(sign_in->password), GTK_INPUT_PURPOSE_PASSWORD);
  // Only the proposed user name is filled in; the password entry stays empty.
  if (WebKitCredential* proposed = webkit_authentication_request_get_proposed_credential(request)) {
    if (const char* user = webkit_credential_get_username(proposed)) {
      gtk_entry_set_text(GTK_ENTRY(sign_in->user), user);
    }
    webkit_credential_free(proposed);
  }
  gtk_box_pack_start(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), grid,
                     FALSE, FALSE, 0);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Sign In", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), sign_in);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroyed), sign_in);
  g_signal_connect(request, "cancelled", G_CALLBACK(on_cancelled), sign_in);
  gtk_widget_show_all(dialog);
  gtk_widget_grab_focus(sign_in->user);
  gtk_window_present(GTK_WINDOW(dialog));
}

gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                         gpointer window_ref) noexcept {
  // Returns FALSE only for schemes this dialog does not take; on any failure the request is
  // cancelled and TRUE still keeps the engine's own dialog away.
  if (!asks_for_a_password(request)) return FALSE;
  try {
    const auto window = window_of(window_ref);
    show(window.get(), request);
  } catch (...) {
    webkit_authentication_request_cancel(request);
  }
  return TRUE;
}

}  // namespace

void guard_sign_in(GtkWindow* window, WebKitWebView* view) {
  connect_with_window(view, "authenticate", G_CALLBACK(on_authenticate), window);
}

}  // namespace quorvane::host

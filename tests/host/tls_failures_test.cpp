// What the error page says of a load the server's certificate failed.

#include "window/gtk/tls_failures.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "host_fixture.hpp"

namespace quorvane::host {
namespace {

// The engine reports the certificate's problems first, then the failed load
// of the same address; the view keeps what the first said for the second.
using TlsFailures = HostTest;

TEST_F(TlsFailures, TheFailedLoadIsExplainedByTheCertificatesProblems) {
  GtkWidget* view = webkit_web_view_new();
  g_object_ref_sink(view);
  explain_tls_failures(WEBKIT_WEB_VIEW(view));
  GError* refused = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED,
                                        "Unacceptable TLS certificate");
  const char* uri = "https://organizer.example:8443/organizer.php";
  gboolean handled = TRUE;
  g_signal_emit_by_name(
      view, "load-failed-with-tls-errors", uri, nullptr,
      static_cast<GTlsCertificateFlags>(G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED),
      &handled);
  EXPECT_FALSE(handled) << "the engine still reports the load as failed";

  // Another address's failure keeps the engine's text, and the explanation
  // is kept for its own address only once.
  EXPECT_EQ(load_failure_message(WEBKIT_WEB_VIEW(view), "https://other.example/", refused),
            "Unacceptable TLS certificate");
  g_signal_emit_by_name(view, "load-failed-with-tls-errors", uri, nullptr,
                        G_TLS_CERTIFICATE_UNKNOWN_CA, &handled);
  EXPECT_EQ(load_failure_message(WEBKIT_WEB_VIEW(view), uri, refused),
            "The connection to organizer.example is not secure, so the page was not opened: its "
            "certificate is not from an authority this computer trusts (it may be self-signed).");
  EXPECT_EQ(load_failure_message(WEBKIT_WEB_VIEW(view), uri, refused),
            "Unacceptable TLS certificate");

  g_error_free(refused);
  gtk_widget_destroy(view);
  g_object_unref(view);
}

}  // namespace
}  // namespace quorvane::host

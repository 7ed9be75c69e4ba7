/*
 * Lets a failed load's message say why its certificate was refused. on_tls_errors maps the
 * certificate's flags to problems and stores the text built from them on the view, with the
 * failing URI, replacing any earlier one. When the engine then reports the load as failed,
 * load_failure_message uses that text only when the URI matches, and clears the stored text each
 * time it is called.
 */
#include "window/gtk/tls_failures.hpp"

#include "gtk/gref.hpp"
#include "window/certificate_problems.hpp"

namespace quorvane::host {
namespace {

// What the first report said, kept on the view for the second.
constexpr char kExplanationKey[] = "quorvane-tls-failure";

struct Explanation {
  std::string uri;
  std::string text;
};

// Empty when the URI does not parse or has no host; the parse error is dropped.
std::string host_of(const char* uri) {
  GPtr<GError> error;
  const GPtr<GUri> parsed(g_uri_parse(uri, G_URI_FLAGS_NONE, out(error)));
  const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
  return host ? host : "";
}

gboolean on_tls_errors(WebKitWebView* view, const char* failing_uri, GTlsCertificate*,
                       GTlsCertificateFlags errors, gpointer) noexcept {
  // If anything throws, nothing is stored and the failed load keeps the engine's own message.
  try {
    const CertificateProblems problems{
        .unknown_authority = (errors & G_TLS_CERTIFICATE_UNKNOWN_CA) != 0,
        .other_site = (errors & G_TLS_CERTIFICATE_BAD_IDENTITY) != 0,
        .not_yet_valid = (errors & G_TLS_CERTIFICATE_NOT_ACTIVATED) != 0,
        .expired = (errors & G_TLS_CERTIFICATE_EXPIRED) != 0,
        .revoked = (errors & G_TLS_CERTIFICATE_REVOKED) != 0,
        .insecure = (errors & G_TLS_CERTIFICATE_INSECURE) != 0,
    };
    const std::string uri = failing_uri ? failing_uri : "";
    auto* explanation =
        new Explanation{uri, certificate_problem_text(problems, host_of(uri.c_str()))};
    // Setting the key again frees the earlier explanation through this deleter.
    g_object_set_data_full(G_OBJECT(view), kExplanationKey, explanation,
                           [](gpointer data) { delete static_cast<Explanation*>(data); });
  } catch (...) {
  }
  // Not handled: the engine goes on to report the load as failed.
  return FALSE;
}

}  // namespace

void explain_tls_failures(WebKitWebView* view) {
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), nullptr);
}

std::string load_failure_message(WebKitWebView* view, const char* failing_uri,
                                 const GError* error) {
  const auto* explanation =
      static_cast<const Explanation*>(g_object_get_data(G_OBJECT(view), kExplanationKey));
  std::string message = error && error->message ? error->message : "unknown error";
  if (explanation && failing_uri && explanation->uri == failing_uri) message = explanation->text;
  // Cleared in every case, so an old explanation cannot stand for a later failure of the same
  // address.
  g_object_set_data(G_OBJECT(view), kExplanationKey, nullptr);
  return message;
}

}  // namespace quorvane::host

#pragma once
// Loads that fail on the server's certificate: what the error page says
// about them. The engine reports such a failure twice, first with the
// certificate's problems, then as an ordinary failed load whose message only
// says the certificate was refused; the first report is kept on the view so
// that the second can say why.

#include <webkit2/webkit2.h>

#include <string>

namespace quorvane::host {

// For the life of the view. The certificate is never accepted: the load
// fails, as the engine's policy has it.
void explain_tls_failures(WebKitWebView* view);

// The message for a failed load of `failing_uri`: why its certificate was
// refused when that is what failed, else the engine's own text.
std::string load_failure_message(WebKitWebView* view, const char* failing_uri, const GError* error);

}  // namespace quorvane::host

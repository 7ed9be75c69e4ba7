#pragma once
// One native window holding one webview, made from a window record.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "host/gtk/host_runtime.hpp"
#include "support/outcome.hpp"

namespace quorvane::host {

class HostWindow {
 public:
  HostWindow(HostRuntime& runtime, WindowRecord record);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // Creates the window and its webview and loads the start address.
  Outcome<Nothing> open();

  const std::string& label() const { return record_.label; }
  const WindowRecord& record() const { return record_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // Runs script in the page only while it is one of the host's own pages.
  void evaluate_in_local_page(const std::string& script);

 private:
  static void on_destroy(GtkWidget* widget, gpointer self) noexcept;
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) noexcept;
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept;
  static gboolean on_reply_claimed(WebKitUserContentManager* manager, JSCValue* ticket,
                                   WebKitScriptMessageReply* reply, gpointer self) noexcept;
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason,
                                        gpointer self) noexcept;

  WebKitUserContentManager* make_content_manager() const;
  void apply_window_record();

  HostRuntime& runtime_;
  WindowRecord record_;
  GtkWindow* window_ = nullptr;  // owned by GTK once shown
  WebKitWebView* view_ = nullptr;
};

HostWindow* find_window(HostRuntime& runtime, WebKitWebView* view);
HostWindow* find_window(HostRuntime& runtime, std::string_view label);

// Resolves a window record's start address against the asset origin.
std::string start_uri(const WindowRecord& record);

}  // namespace quorvane::host

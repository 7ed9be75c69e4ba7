#pragma once
// One native window holding one webview, made from a window record.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "base/outcome.hpp"
#include "runtime/gtk/host_runtime.hpp"
#include "window/gtk/window_keys.hpp"
#include "window/gtk/window_recovery.hpp"
#include "window/page_key_echoes.hpp"

namespace quorvane::host {

class AppEvents;
class FilesIn;
class ReplyClaims;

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
  // Where the window's menu bar goes, above the find bar and the page.
  GtkBox* menu_slot() const { return GTK_BOX(menu_slot_); }
  // The page's listeners for the window's own events.
  AppEvents& events() { return *events_; }

  // Runs script in the page only while it is one of the host's own pages.
  void evaluate_in_local_page(const std::string& script);

  // Whether the page shown now is one of the host's own (local rights).
  bool local_page_shown() const;
  // Whether the page shown may be given files the user drops or pastes: a
  // web page, neither the host's own nor the error page.
  bool page_may_take_files() const;

  // Shows the error page in place of `failed_uri`; Reload, F5 and Ctrl+R
  // then load `retry_uri`.
  void show_error_page(std::string_view heading, std::string_view message,
                       const std::string& failed_uri, std::string retry_uri);
  // What Reload does: the page again (from the server, skipping the cache,
  // on request), or what the error page stands for.
  void reload(bool from_server);
  void act(WindowKey key);

 private:
  static void on_destroy(GtkWidget* widget, gpointer self) noexcept;
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept;
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason,
                                        gpointer self) noexcept;
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self) noexcept;
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self) noexcept;

  WebKitUserContentManager* make_content_manager() const;
  // Disconnects every handler of this object and of its parts from the view,
  // its content manager and the network monitor.
  void detach();
  void apply_window_record();
  // F11: full screen, or back from it.
  void toggle_fullscreen();

  HostRuntime& runtime_;
  WindowRecord record_;
  GtkWindow* window_ = nullptr;  // owned by GTK once shown
  WebKitWebView* view_ = nullptr;
  GtkWidget* content_box_ = nullptr;  // the find bar above the view
  GtkWidget* menu_slot_ = nullptr;    // empty until a page sets a menu
  GtkWidget* find_bar_ = nullptr;
  WindowRecovery recovery_;
  PageKeyEchoes page_key_echoes_;              // the page's keys the engine may hand back
  std::unique_ptr<ReplyClaims> reply_claims_;  // while the view is this window's
  std::unique_ptr<AppEvents> events_;
  std::unique_ptr<FilesIn> files_in_;  // while the view is this window's
};

HostWindow* find_window(HostRuntime& runtime, WebKitWebView* view);
HostWindow* find_window(HostRuntime& runtime, std::string_view label);

// Resolves a window record's start address against the asset origin.
std::string start_uri(const WindowRecord& record);

}  // namespace quorvane::host

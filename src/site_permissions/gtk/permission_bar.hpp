#pragma once
// The bar above a page that asks the user one question, with Allow, Block
// and a close button. It never takes the keyboard from the page: keys typed
// for the page stay the page's. F6 moves the focus to the bar and back (the
// page does not get F6 while a bar shows), Tab goes from its text to Allow,
// then Block, Escape closes it. Its buttons ignore input for a moment after
// it appears and after the window comes back to the front (input_guard.hpp).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "site_permissions/input_guard.hpp"
#include "site_permissions/permission_answers.hpp"

namespace quorvane::host {

// Makes sure a vertical box holds the view, for a bar to go above it: one
// put in the view's place when its parent holds the view alone (a window,
// an overlay's main child). Call it once the view is in place.
void prepare_bar_slot(WebKitWebView* view);

class PermissionBar {
 public:
  // Told the answer: Allow, Block, or none (closed).
  using Answered = std::function<void(std::optional<Answer>)>;

  PermissionBar(WebKitWebView* view, Answered answered);
  ~PermissionBar();
  PermissionBar(const PermissionBar&) = delete;
  PermissionBar& operator=(const PermissionBar&) = delete;

  // Shows the question in place of any other; false when the view is not
  // in a vertical box (nowhere to ask).
  bool show(const std::string& question);
  void close();
  bool shown() const { return bar_ != nullptr; }

 private:
  static void on_response(GtkInfoBar*, gint response, gpointer self) noexcept;
  static void on_destroyed(GtkWidget*, gpointer self) noexcept;
  static gboolean on_window_key(GtkWidget*, GdkEventKey* event, gpointer self) noexcept;
  static void on_window_active(GObject* window, GParamSpec*, gpointer self) noexcept;
  static void on_window_focus(GtkWindow*, GtkWidget* focus, gpointer self) noexcept;

  void watch_window(GtkWindow* window);
  void forget_window();
  void move_focus();

  WebKitWebView* view_;  // outlives the bar
  Answered answered_;
  GtkWidget* bar_ = nullptr;     // owned by GTK
  GtkWidget* text_ = nullptr;    // the question, where F6 puts the focus
  GtkWindow* window_ = nullptr;  // the view's window, watched while the bar shows
  gulong key_handler_ = 0;
  gulong active_handler_ = 0;
  gulong focus_handler_ = 0;
  InputGuard guard_;
};

}  // namespace quorvane::host

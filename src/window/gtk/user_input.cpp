#include "window/gtk/user_input.hpp"

#include <chrono>

#include "gtk/gref.hpp"
#include "window/page_key_echoes.hpp"

namespace quorvane::host {
namespace {

constexpr char kInputKey[] = "quorvane-user-input";

// What a view keeps of its input.
struct ViewInput {
  UserActivation activation;
  // The last key counted. A key the page did not take, the engine hands
  // back to the window (page_key_echoes.hpp), and this handler sees it
  // again: the same press.
  KeyStamp last_key;
  // Whether the view's input handlers are connected: the activation may be
  // asked for (a permission request, a download) before the view is watched.
  bool watched = false;
};

ViewInput* find(WebKitWebView* view) {
  return static_cast<ViewInput*>(g_object_get_data(G_OBJECT(view), kInputKey));
}

ViewInput& input_of(WebKitWebView* view) {
  if (ViewInput* found = find(view)) return *found;
  auto* made = new ViewInput;
  g_object_set_data_full(G_OBJECT(view), kInputKey, made,
                         [](gpointer data) { delete static_cast<ViewInput*>(data); });
  return *made;
}

void note(GtkWidget* view) {
  user_activation(WEBKIT_WEB_VIEW(view)).note_press(std::chrono::steady_clock::now());
}

// Connected before the engine's own handlers, so the press is counted
// before the page handles it.
gboolean on_key_press(GtkWidget* view, GdkEventKey* event, gpointer) noexcept {
  // As HTML counts keys: not a modifier alone, not Escape.
  if (event->is_modifier || event->keyval == GDK_KEY_Escape) return FALSE;
  ViewInput& input = input_of(WEBKIT_WEB_VIEW(view));
  const KeyStamp stamp{event->time, event->hardware_keycode};
  // A press has a time of its own (a key held down repeats with new ones);
  // one made up without a time is always counted.
  if (stamp.time != GDK_CURRENT_TIME && stamp == input.last_key) return FALSE;
  input.last_key = stamp;
  note(view);
  return FALSE;
}

gboolean on_button_press(GtkWidget* view, GdkEventButton*, gpointer) noexcept {
  note(view);
  return FALSE;
}

gboolean on_touch(GtkWidget* view, GdkEvent* event, gpointer) noexcept {
  if (event->type == GDK_TOUCH_BEGIN) note(view);
  return FALSE;
}

// Whether the engine shows what answered a navigation, in its frame,
// rather than saving it.
bool shown_in_place(WebKitResponsePolicyDecision* answer) {
  if (!webkit_response_policy_decision_is_mime_type_supported(answer)) return false;
  SoupMessageHeaders* headers =
      webkit_uri_response_get_http_headers(webkit_response_policy_decision_get_response(answer));
  char* disposition = nullptr;
  if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) {
    return true;
  }
  const GPtr<char> kind(disposition);
  return g_ascii_strcasecmp(kind.get(), "attachment") != 0;
}

// Every navigation of the page and its frames, as it starts: a download it
// turns into was asked for before any press that comes after. One that
// shows a page is forgotten again. One the engine says comes of a user
// gesture tells that the page shown got a press.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) noexcept {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    try {
      auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* address =
          webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(answer));
      if (address && shown_in_place(answer)) user_activation(view).forget_request(address);
    } catch (...) {
    }
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  try {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (webkit_navigation_action_is_user_gesture(action)) {
      user_activation(view).note_gesture(std::chrono::steady_clock::now());
    }
    // A redirect goes on what was asked for before, at its time: under its
    // new address it is unknown here, as downloads that come by no
    // navigation are, and counts as asked for when it arrives.
    if (webkit_navigation_action_is_redirect(action)) return FALSE;
    const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (address) user_activation(view).note_request(address);
  } catch (...) {
  }
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) noexcept {
  if (event == WEBKIT_LOAD_COMMITTED) user_activation(view).page_changed();
}

}  // namespace

UserActivation& user_activation(WebKitWebView* view) { return input_of(view).activation; }

void watch_user_input(WebKitWebView* view) {
  ViewInput& input = input_of(view);
  if (input.watched) return;
  input.watched = true;
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), nullptr);
  g_signal_connect(view, "touch-event", G_CALLBACK(on_touch), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace quorvane::host

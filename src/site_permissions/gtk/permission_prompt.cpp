#include "site_permissions/gtk/permission_prompt.hpp"

#include <chrono>
#include <string_view>
#include <utility>

#include "gtk/gref.hpp"
#include "site_permissions/gtk/answer_book.hpp"
#include "site_permissions/gtk/permission_bar.hpp"
#include "site_permissions/permission_rules.hpp"
#include "window/gtk/user_input.hpp"
#include "window/page_text_bounds.hpp"

namespace quorvane::embedded {
extern const std::string_view frame_permissions_js;
}

namespace quorvane::host {
namespace {

constexpr char kGuardKey[] = "quorvane-permission-guard";
constexpr char kFrameScriptKey[] = "quorvane-frame-permissions";

std::string origin_text(WebKitSecurityOrigin* origin) {
  if (!origin) return {};
  const GPtr<gchar> text(webkit_security_origin_to_string(origin));
  return text ? text.get() : "";
}

// The origin of the page at `uri`, as the engine writes it; empty for pages
// without one (about:blank, data:).
std::string origin_of(const char* uri) {
  if (!uri) return {};
  const GPtr<WebKitSecurityOrigin> origin(webkit_security_origin_new_for_uri(uri));
  return origin_text(origin.get());
}

RequestKind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return RequestKind::notifications;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return RequestKind::geolocation;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) {
      return RequestKind::display_capture;
    }
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && video) return RequestKind::camera_and_microphone;
    if (video) return RequestKind::camera;
    if (audio) return RequestKind::microphone;
    return RequestKind::other;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return RequestKind::device_info;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return RequestKind::clipboard;
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return RequestKind::media_keys;
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    return RequestKind::website_data_access;
  }
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return RequestKind::pointer_lock;
  if (WEBKIT_IS_INSTALL_MISSING_MEDIA_PLUGINS_PERMISSION_REQUEST(request)) {
    return RequestKind::media_plugins;
  }
  return RequestKind::other;
}

WebKitPermissionState engine_state(PermissionState state) {
  switch (state) {
    case PermissionState::granted:
      return WEBKIT_PERMISSION_STATE_GRANTED;
    case PermissionState::denied:
      return WEBKIT_PERMISSION_STATE_DENIED;
    case PermissionState::prompt:
      break;
  }
  return WEBKIT_PERMISSION_STATE_PROMPT;
}

// Frames of another origin than their top page's hear what they would get
// from a permission query (frame_permissions.js): the engine asks the
// program in the top page's name only. Once per content manager, which
// popups share with their opener.
void answer_frames_queries(WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  if (!manager || g_object_get_data(G_OBJECT(manager), kFrameScriptKey)) return;
  g_object_set_data(G_OBJECT(manager), kFrameScriptKey, GINT_TO_POINTER(1));
  const std::string text(embedded::frame_permissions_js);
  const GPtr<WebKitUserScript> script(
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

void answer_request(WebKitPermissionRequest* request, bool allowed) {
  allowed ? webkit_permission_request_allow(request) : webkit_permission_request_deny(request);
}

class PermissionGuard {
 public:
  explicit PermissionGuard(WebKitWebView* view)
      : view_(view), bar_(view, [this](std::optional<Answer> answer) { answered(answer); }) {}
  // The questions go with the view; their requests, released unanswered,
  // are refused by the engine.
  ~PermissionGuard() = default;
  PermissionGuard(const PermissionGuard&) = delete;
  PermissionGuard& operator=(const PermissionGuard&) = delete;

  static PermissionGuard* of(WebKitWebView* view) {
    return static_cast<PermissionGuard*>(g_object_get_data(G_OBJECT(view), kGuardKey));
  }

  const std::string& origin() const { return origin_; }
  const PermissionAnswers& dismissed() const { return dismissed_; }

  void ask(std::vector<Feature> features, Reply reply) {
    if (queue_.ask({origin_, std::move(features)}, std::move(reply))) show_first();
  }

  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                        gpointer self) noexcept {
    try {
      static_cast<PermissionGuard*>(self)->take(request);
    } catch (...) {
      webkit_permission_request_deny(request);
    }
    // Always handled: the engine's default would grant the pointer lock.
    return TRUE;
  }

  static gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query,
                                            gpointer self) noexcept {
    try {
      return static_cast<PermissionGuard*>(self)->answer_query(query);
    } catch (...) {
      return FALSE;
    }
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    try {
      auto* guard = static_cast<PermissionGuard*>(self);
      // The questions, and what the user closed, were the page's that has
      // gone.
      guard->refuse_all();
      guard->dismissed_ = {};
      // Questions name the page shown, as of its commit: a page that has
      // started to leave for another site still asks as itself.
      guard->origin_ = origin_of(webkit_web_view_get_uri(view));
    } catch (...) {
      // Nothing is asked for the new page until it commits again.
    }
  }

  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self) noexcept {
    try {
      static_cast<PermissionGuard*>(self)->refuse_all();
    } catch (...) {
    }
  }

 private:
  AnswerBook& book() const { return answer_book(webkit_web_view_get_context(view_)); }

  void take(WebKitPermissionRequest* request) {
    const bool by_the_user = user_activation(view_).active(std::chrono::steady_clock::now());
    const auto decision = decide_permission(
        kind_of(request), origin_,
        {.kept = book().answers(), .dismissed = dismissed_, .user_gesture = by_the_user});
    switch (decision.verdict) {
      case PermissionDecision::Verdict::allow:
        return webkit_permission_request_allow(request);
      case PermissionDecision::Verdict::deny:
        return webkit_permission_request_deny(request);
      case PermissionDecision::Verdict::ask:
        break;
    }
    ask(decision.features, [held = GRef<WebKitPermissionRequest>::retain(request)](bool allowed) {
      answer_request(held.get(), allowed);
    });
  }

  bool answer_query(WebKitPermissionStateQuery* query) {
    const char* name = webkit_permission_state_query_get_name(query);
    const auto state = query_permission(
        name ? name : "", origin_text(webkit_permission_state_query_get_security_origin(query)),
        book().answers());
    if (!state) return false;
    webkit_permission_state_query_finish(query, engine_state(*state));
    return true;
  }

  void show_first() {
    if (bar_.shown() || !queue_.first()) return;
    const Topic& topic = *queue_.first();
    // Nowhere to ask: refused this once.
    // The origin as the site's end shows it, however long its host.
    const std::string site = bound_page_text(topic.origin, PageText::site);
    if (!bar_.show(prompt_text(site, topic.features))) queue_.refuse_all();
  }

  void answered(std::optional<Answer> answer) {
    const Topic* first = queue_.first();
    if (!first) return;
    if (answer) {
      book().remember(first->origin, first->features, *answer);
    } else {
      // Closed: refused until the page goes, and remembered nowhere else.
      for (Feature feature : first->features) {
        dismissed_.remember(first->origin, feature, Answer::denied);
      }
    }
    queue_.answer_first(answer == Answer::granted);
    // Questions the answer settles (camera with microphone, once the camera
    // is refused) are answered without asking.
    queue_.settle([this](const Topic& topic) {
      return settled_answer(topic.origin, topic.features, book().answers(), dismissed_);
    });
    show_first();
  }

  void refuse_all() {
    bar_.close();
    queue_.refuse_all();
  }

  WebKitWebView* view_;  // the guard lives as long as the view
  PermissionBar bar_;
  std::string origin_;           // the page shown, as of its commit
  PermissionAnswers dismissed_;  // the questions closed on it
  QuestionQueue queue_;
};

}  // namespace

void guard_permission_requests(WebKitWebView* view) {
  prepare_bar_slot(view);
  answer_frames_queries(view);
  auto* guard = new PermissionGuard(view);
  // Freed with the view, after its signal handlers are gone.
  g_object_set_data_full(G_OBJECT(view), kGuardKey, guard,
                         [](gpointer data) { delete static_cast<PermissionGuard*>(data); });
  g_signal_connect(view, "permission-request", G_CALLBACK(PermissionGuard::on_permission_request),
                   guard);
  g_signal_connect(view, "query-permission-state",
                   G_CALLBACK(PermissionGuard::on_query_permission_state), guard);
  g_signal_connect(view, "load-changed", G_CALLBACK(PermissionGuard::on_load_changed), guard);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(PermissionGuard::on_web_process_terminated), guard);
}

std::optional<ShownPage> shown_page(WebKitWebView* view) {
  const PermissionGuard* guard = view ? PermissionGuard::of(view) : nullptr;
  if (!guard) return std::nullopt;
  return ShownPage{guard->origin(), guard->dismissed()};
}

void ask_for_page(WebKitWebView* view, std::vector<Feature> features, Reply reply) {
  PermissionGuard* guard = view ? PermissionGuard::of(view) : nullptr;
  if (!guard) return reply(false);
  guard->ask(std::move(features), std::move(reply));
}

}  // namespace quorvane::host

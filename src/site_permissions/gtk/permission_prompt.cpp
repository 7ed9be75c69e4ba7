#include "site_permissions/gtk/permission_prompt.hpp"

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "gtk/gref.hpp"
#include "notifications/gtk/desktop_notifications.hpp"
#include "site_permissions/permission_answers.hpp"
#include "site_permissions/permission_rules.hpp"
#include "window/page_text_bounds.hpp"

namespace quorvane::host {
namespace {

constexpr char kBookKey[] = "quorvane-permission-answers";
constexpr char kAnswersFile[] = "permissions.json";
constexpr gint kAllowResponse = 1;
constexpr gint kBlockResponse = 2;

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

// The answers of one web context, and the file they are saved in.
class AnswerBook {
 public:
  AnswerBook(std::string path, PermissionAnswers answers)
      : path_(std::move(path)), answers_(std::move(answers)) {}

  const PermissionAnswers& answers() const { return answers_; }

  void remember(const std::string& origin, const std::vector<Feature>& features, Answer answer) {
    for (Feature feature : features) answers_.remember(origin, feature, answer);
    if (path_.empty()) return;
    // Kept for this run even when the file cannot be written.
    if (auto saved = save_permission_answers(path_, answers_); !saved.ok()) {
      std::fprintf(stderr, "quorvane-organizer: cannot save the permission answers in %s: %s\n",
                   path_.c_str(), saved.error().c_str());
    }
  }

 private:
  std::string path_;  // empty: kept for this run only
  PermissionAnswers answers_;
};

void install_book(WebKitWebContext* context, AnswerBook* book) {
  g_object_set_data_full(G_OBJECT(context), kBookKey, book,
                         [](gpointer data) { delete static_cast<AnswerBook*>(data); });
}

AnswerBook& answer_book(WebKitWebContext* context) {
  if (auto* book = static_cast<AnswerBook*>(g_object_get_data(G_OBJECT(context), kBookKey))) {
    return *book;
  }
  // A context that was given no file keeps its answers for this run.
  auto* book = new AnswerBook({}, {});
  install_book(context, book);
  return *book;
}

GListOf<WebKitSecurityOrigin> security_origins(const std::vector<std::string>& origins) {
  GListOf<WebKitSecurityOrigin> list;
  for (const auto& origin : origins) {
    if (auto* made = webkit_security_origin_new_for_uri(origin.c_str())) {
      list.reset(g_list_prepend(list.release(), made));
    }
  }
  return list;
}

void hand_notification_answers(WebKitWebContext* context) {
  const PermissionAnswers& answers = answer_book(context).answers();
  const auto allowed = security_origins(answers.origins(Feature::notifications, Answer::granted));
  const auto refused = security_origins(answers.origins(Feature::notifications, Answer::denied));
  webkit_web_context_initialize_notification_permissions(context, allowed.get(), refused.get());
}

void on_initialize_notification_permissions(WebKitWebContext* context, gpointer) noexcept {
  try {
    hand_notification_answers(context);
  } catch (...) {
    // The new web process starts with no answers; requests are still answered.
  }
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

bool is_vertical_box(GtkWidget* widget) {
  return GTK_IS_BOX(widget) &&
         gtk_orientable_get_orientation(GTK_ORIENTABLE(widget)) == GTK_ORIENTATION_VERTICAL;
}

// Makes sure a vertical box holds the view, for the bar to go above it:
// one put in the view's place when its parent holds the view alone.
void prepare_slot(WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (is_vertical_box(parent)) return;
  if (!GTK_IS_BIN(parent) || gtk_bin_get_child(GTK_BIN(parent)) != widget) return;
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Kept alive between leaving its parent and joining the box.
  const auto kept = GRef<GtkWidget>::retain(widget);
  gtk_container_remove(GTK_CONTAINER(parent), widget);
  gtk_box_pack_end(GTK_BOX(box), widget, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(parent), box);
  gtk_widget_show(box);
}

class PermissionGuard {
 public:
  PermissionGuard(GtkWindow* window, WebKitWebView* view) : view_(view) {
    g_weak_ref_init(&window_, window);
  }
  ~PermissionGuard() {
    // The questions go with the view; their requests, released unanswered,
    // are refused by the engine.
    if (bar_) {
      g_signal_handlers_disconnect_by_data(bar_, this);
      gtk_widget_destroy(bar_);
    }
    g_weak_ref_clear(&window_);
  }
  PermissionGuard(const PermissionGuard&) = delete;
  PermissionGuard& operator=(const PermissionGuard&) = delete;

  static void release(gpointer self, GClosure*) noexcept {
    delete static_cast<PermissionGuard*>(self);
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
      // The questions were the page's that has gone.
      guard->refuse_all();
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

  static gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification,
                                       gpointer self) noexcept {
    auto* guard = static_cast<PermissionGuard*>(self);
    try {
      const auto window =
          GRef<GtkWindow>::adopt(static_cast<GtkWindow*>(g_weak_ref_get(&guard->window_)));
      show_on_desktop(window.get(), notification);
    } catch (...) {
      // Not shown.
    }
    // Never the engine's own way (see desktop_notifications.hpp).
    return TRUE;
  }

 private:
  struct Question {
    std::string origin;
    RequestKind kind;
    std::vector<Feature> features;
    std::vector<GRef<WebKitPermissionRequest>> requests;  // all answered together
  };

  static void on_response(GtkInfoBar*, gint response, gpointer self) noexcept {
    std::optional<Answer> answer;
    if (response == kAllowResponse) answer = Answer::granted;
    if (response == kBlockResponse) answer = Answer::denied;
    // Anything else (the close button, Escape) answers this once.
    try {
      static_cast<PermissionGuard*>(self)->answer_first(answer);
    } catch (...) {
    }
  }

  static void on_bar_destroyed(GtkWidget*, gpointer self) noexcept {
    static_cast<PermissionGuard*>(self)->bar_ = nullptr;
  }

  AnswerBook& book() const { return answer_book(webkit_web_view_get_context(view_)); }

  void take(WebKitPermissionRequest* request) {
    const RequestKind kind = kind_of(request);
    const auto decision = decide_permission(kind, origin_, book().answers());
    switch (decision.verdict) {
      case PermissionDecision::Verdict::allow:
        return webkit_permission_request_allow(request);
      case PermissionDecision::Verdict::deny:
        return webkit_permission_request_deny(request);
      case PermissionDecision::Verdict::ask:
        break;
    }
    // The same question asked again while it is open gets the same answer:
    // a page asking in a loop shows one bar, not a pile of them.
    for (auto& question : questions_) {
      if (question.origin == origin_ && question.kind == kind) {
        question.requests.push_back(GRef<WebKitPermissionRequest>::retain(request));
        return;
      }
    }
    questions_.push_back({origin_, kind, decision.features, {}});
    questions_.back().requests.push_back(GRef<WebKitPermissionRequest>::retain(request));
    show_first();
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
    if (bar_ || questions_.empty()) return;
    GtkWidget* slot = gtk_widget_get_parent(GTK_WIDGET(view_));
    if (!is_vertical_box(slot)) {
      // Nowhere to ask: refused this once.
      return refuse_all();
    }
    const Question& question = questions_.front();
    bar_ = gtk_info_bar_new();
    GtkInfoBar* bar = GTK_INFO_BAR(bar_);
    gtk_info_bar_set_message_type(bar, GTK_MESSAGE_QUESTION);
    gtk_info_bar_set_show_close_button(bar, TRUE);
    // The origin as the site's end shows it, however long its host.
    const std::string site = bound_page_text(question.origin, PageText::site);
    GtkWidget* text = gtk_label_new(prompt_text(site, question.features).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    // The focus lands here, not on a button: Enter or Space typed for the
    // page as the bar comes up answers nothing. (A label takes the focus
    // only when its text can be selected.)
    gtk_label_set_selectable(GTK_LABEL(text), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar)), text);
    // No mnemonics: Alt with a letter typed for the page must not answer.
    gtk_info_bar_add_button(bar, "Allow", kAllowResponse);
    gtk_info_bar_add_button(bar, "Block", kBlockResponse);
    g_signal_connect(bar_, "response", G_CALLBACK(on_response), this);
    g_signal_connect(bar_, "destroy", G_CALLBACK(on_bar_destroyed), this);

    gint position = 0;
    gtk_container_child_get(GTK_CONTAINER(slot), GTK_WIDGET(view_), "position", &position, nullptr);
    gtk_box_pack_start(GTK_BOX(slot), bar_, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(slot), bar_, position);
    gtk_widget_show_all(bar_);
    gtk_widget_grab_focus(text);
    gtk_label_select_region(GTK_LABEL(text), 0, 0);  // focused, not selected
  }

  void close_bar() {
    if (!bar_) return;
    GtkWidget* bar = std::exchange(bar_, nullptr);
    GtkWidget* top = gtk_widget_get_toplevel(bar);
    GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    const bool had_focus = focus && gtk_widget_is_ancestor(focus, bar);
    g_signal_handlers_disconnect_by_data(bar, this);
    gtk_widget_destroy(bar);
    if (had_focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
  }

  void answer_first(std::optional<Answer> answer) {
    if (questions_.empty()) return close_bar();
    Question question = std::move(questions_.front());
    questions_.pop_front();
    close_bar();
    if (answer) book().remember(question.origin, question.features, *answer);
    for (const auto& request : question.requests) {
      if (answer == Answer::granted) {
        webkit_permission_request_allow(request.get());
      } else {
        webkit_permission_request_deny(request.get());
      }
    }
    settle_open_questions();
    show_first();
  }

  // Questions that the last answer settles (camera with microphone, once
  // the camera is refused) are answered without asking.
  void settle_open_questions() {
    std::deque<Question> still_open;
    for (auto& question : questions_) {
      const auto verdict =
          decide_permission(question.kind, question.origin, book().answers()).verdict;
      if (verdict == PermissionDecision::Verdict::ask) {
        still_open.push_back(std::move(question));
        continue;
      }
      for (const auto& request : question.requests) {
        if (verdict == PermissionDecision::Verdict::allow) {
          webkit_permission_request_allow(request.get());
        } else {
          webkit_permission_request_deny(request.get());
        }
      }
    }
    questions_ = std::move(still_open);
  }

  void refuse_all() {
    close_bar();
    auto open = std::exchange(questions_, {});
    for (const auto& question : open) {
      for (const auto& request : question.requests) webkit_permission_request_deny(request.get());
    }
  }

  GWeakRef window_;                 // the view's window; the guard may outlive it
  WebKitWebView* view_;             // the guard lives as long as the view
  GtkWidget* bar_ = nullptr;        // the open question's bar, owned by GTK
  std::string origin_;              // the page shown, as of its commit
  std::deque<Question> questions_;  // the first is the one in the bar
};

}  // namespace

void remember_permission_answers(WebKitWebContext* context, const std::string& data_folder) {
  const std::string path = data_folder + "/" + kAnswersFile;
  std::string note;
  PermissionAnswers answers = load_permission_answers(path, &note);
  if (!note.empty()) {
    std::fprintf(stderr, "quorvane-organizer: ignoring the permission answers in %s: %s\n",
                 path.c_str(), note.c_str());
  }
  install_book(context, new AnswerBook(path, std::move(answers)));
  hand_notification_answers(context);
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(on_initialize_notification_permissions), nullptr);
}

void guard_permission_requests(GtkWindow* window, WebKitWebView* view) {
  prepare_slot(view);
  auto* guard = new PermissionGuard(window, view);
  g_signal_connect_data(view, "permission-request",
                        G_CALLBACK(PermissionGuard::on_permission_request), guard,
                        PermissionGuard::release, static_cast<GConnectFlags>(0));
  g_signal_connect(view, "query-permission-state",
                   G_CALLBACK(PermissionGuard::on_query_permission_state), guard);
  g_signal_connect(view, "load-changed", G_CALLBACK(PermissionGuard::on_load_changed), guard);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(PermissionGuard::on_web_process_terminated), guard);
  g_signal_connect(view, "show-notification", G_CALLBACK(PermissionGuard::on_show_notification),
                   guard);
}

}  // namespace quorvane::host

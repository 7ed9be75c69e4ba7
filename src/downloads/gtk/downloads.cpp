#include "downloads/gtk/downloads.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "downloads/download_files.hpp"
#include "downloads/download_names.hpp"
#include "downloads/download_sources.hpp"
#include "downloads/gtk/download_gate.hpp"
#include "downloads/gtk/download_notices.hpp"
#include "gtk/gref.hpp"

namespace quorvane::host {
namespace {

constexpr char kWatchedKey[] = "quorvane-downloads-watched";

// One download, from the engine's "download-started" until the download
// object goes away (the engine drops it after "finished").
struct ActiveDownload {
  explicit ActiveDownload(WebKitDownload* of);
  ~ActiveDownload();
  ActiveDownload(const ActiveDownload&) = delete;
  ActiveDownload& operator=(const ActiveDownload&) = delete;

  void fail(std::string reason);

  WebKitDownload* download;  // the engine's; lives at least as long as this
  WebKitWebView* view;       // the view it came from, or null
  std::string name = "download";
  std::optional<StagedDownload> staged;
  std::optional<std::string> failure;
  bool silent = false;  // cancelled with nobody to tell (its window closed)
  // Until the user answers whether the page may download this (more than
  // one per click): the destination waits, with the name suggested.
  bool waiting = false;
  std::optional<std::string> suggested;
};

// Main thread only.
std::vector<ActiveDownload*>& active_downloads() {
  static auto* downloads = new std::vector<ActiveDownload*>;
  return *downloads;
}

ActiveDownload::ActiveDownload(WebKitDownload* of)
    : download(of), view(webkit_download_get_web_view(of)) {
  active_downloads().push_back(this);
}

ActiveDownload::~ActiveDownload() { std::erase(active_downloads(), this); }

// Stops the transfer; "failed" (cancelled) and "finished" follow, where the
// reason given here is told.
void ActiveDownload::fail(std::string reason) {
  if (!failure) failure = std::move(reason);
  webkit_download_cancel(download);
}

std::string download_folder() {
  return choose_download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD),
                                g_get_home_dir());
}

// An error page sent as a file is not what the user asked for: saved, it
// would look like the export and hold the server's complaint. Only web
// answers have a status worth reading (blob: and data: downloads have none).
std::optional<std::string> refused_answer(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (!response) return std::nullopt;
  const char* uri = webkit_uri_response_get_uri(response);
  const std::string_view address = uri ? uri : "";
  if (!address.starts_with("http://") && !address.starts_with("https://")) return std::nullopt;
  const guint status = webkit_uri_response_get_status_code(response);
  if (status < 400) return std::nullopt;
  const char* phrase = soup_status_get_phrase(status);
  return "The server answered " + std::to_string(status) +
         (phrase && *phrase ? " (" + std::string(phrase) + ")" : std::string()) + ".";
}

void choose_destination(WebKitDownload* download, const std::string& suggested,
                        ActiveDownload& state) {
  try {
    state.name = download_file_name(suggested);
    if (auto refusal = refused_answer(download)) {
      state.fail(std::move(*refusal));
      return;
    }
    const std::string folder = download_folder();
    if (auto made = make_folder(folder); !made.ok()) {
      state.fail(made.error());
      return;
    }
    auto staged = StagedDownload::create(folder, state.name);
    if (!staged.ok()) {
      state.fail(staged.error());
      return;
    }
    state.staged.emplace(std::move(staged).value());
    // The staging folder is new and private: nothing is there to overwrite,
    // and the engine's removal of a destination that "exists" can only ever
    // meet the download's own file.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, state.staged->file_path().c_str());
  } catch (const std::exception& error) {
    state.fail(error.what());
  }
}

gboolean on_decide_destination(WebKitDownload* download, char* suggested, gpointer data) noexcept {
  auto& state = *static_cast<ActiveDownload*>(data);
  try {
    if (state.waiting) {
      // Decided once the user answers: the engine waits for the destination.
      state.suggested = suggested ? suggested : "";
      return TRUE;
    }
    choose_destination(download, suggested ? suggested : "", state);
  } catch (const std::exception& error) {
    state.fail(error.what());
  }
  return TRUE;
}

// A download the page may not start goes without a word: nobody asked for
// it (a page may try it thirty times over).
void refuse(ActiveDownload& state) {
  state.silent = true;
  state.staged.reset();
  webkit_download_cancel(state.download);
}

void on_gate_decided(const GRef<WebKitDownload>& download, ActiveDownload& state, bool allowed) {
  const bool was_waiting = std::exchange(state.waiting, false);
  if (!allowed) return refuse(state);
  if (was_waiting && state.suggested) choose_destination(download.get(), *state.suggested, state);
}

void on_created_destination(WebKitDownload*, char* destination, gpointer data) noexcept {
  auto& state = *static_cast<ActiveDownload*>(data);
  try {
    // Only a file written where it was asked to be is ever moved next to
    // the user's files.
    const GPtr<gchar> path(destination ? g_filename_from_uri(destination, nullptr, nullptr)
                                       : nullptr);
    const bool expected = path && state.staged && state.staged->file_path() == path.get();
    if (!expected) state.fail("The file was written somewhere else than asked.");
  } catch (...) {
  }
}

void on_failed(WebKitDownload*, GError* error, gpointer data) noexcept {
  auto& state = *static_cast<ActiveDownload*>(data);
  try {
    const bool cancelled =
        g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    // A cancellation with no reason of ours has nobody to tell.
    if (!state.failure && !cancelled) state.failure = error->message;
    if (!state.failure) state.silent = true;
  } catch (...) {
  }
}

// The outcome, with the staging folder already gone: once the user is told,
// nothing of the download is left but its file.
std::optional<Outcome<std::string>> outcome_of(ActiveDownload& state) {
  std::optional<StagedDownload> staged = std::move(state.staged);
  state.staged.reset();
  if (state.silent) return std::nullopt;
  if (state.failure) return Outcome<std::string>(Failure{*state.failure});
  if (!staged) return Outcome<std::string>(Failure{"Nothing was saved."});
  return staged->publish();
}

void on_finished(WebKitDownload*, gpointer data) noexcept {
  auto& state = *static_cast<ActiveDownload*>(data);
  try {
    const auto outcome = outcome_of(state);
    if (!outcome) return;
    if (outcome->ok()) {
      announce_download_saved(outcome->value());
    } else {
      announce_download_failed(state.name, outcome->error());
    }
  } catch (...) {
  }
}

// The window closing ends the program: its downloads end with it, their
// partial files removed now rather than by the next run.
void on_view_destroyed(GtkWidget* view, gpointer) noexcept {
  try {
    const std::vector<ActiveDownload*> downloads = active_downloads();
    for (ActiveDownload* state : downloads) {
      if (state->view != WEBKIT_WEB_VIEW(view)) continue;
      state->silent = true;
      state->view = nullptr;
      state->staged.reset();
      webkit_download_cancel(state->download);
    }
  } catch (...) {
  }
}

void watch_view(WebKitWebView* view) {
  if (!view || g_object_get_data(G_OBJECT(view), kWatchedKey)) return;
  g_object_set_data(G_OBJECT(view), kWatchedKey, GINT_TO_POINTER(1));
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), nullptr);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) noexcept {
  try {
    auto* state = new ActiveDownload(download);
    auto release = [](gpointer data, GClosure*) { delete static_cast<ActiveDownload*>(data); };
    // The first handler owns the state: it goes when the download object
    // does, and no handler runs after that.
    g_signal_connect_data(download, "decide-destination", G_CALLBACK(on_decide_destination), state,
                          release, static_cast<GConnectFlags>(0));
    g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), state);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), state);
    watch_view(state->view);
    // However it started (the context menu, a page's <a download>, a
    // response the page cannot show), a download comes only from what the
    // page could load itself.
    const char* source = webkit_uri_request_get_uri(webkit_download_get_request(download));
    const char* page = state->view ? webkit_web_view_get_uri(state->view) : nullptr;
    if (std::string refusal = download_source_refusal(source ? source : "", page ? page : "");
        !refusal.empty()) {
      state->fail(std::move(refusal));
      return;
    }
    // And only as many as the user pressed for, or answered for.
    state->waiting = true;
    // The reply keeps the download, and so its state, alive.
    gate_download(download, [held = GRef<WebKitDownload>::retain(download), state](bool allowed) {
      try {
        on_gate_decided(held, *state, allowed);
      } catch (...) {
        webkit_download_cancel(held.get());
      }
    });
  } catch (...) {
    webkit_download_cancel(download);
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) noexcept {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(answer) ||
      webkit_response_policy_decision_is_mime_type_supported(answer)) {
    return FALSE;
  }
  // "No content" leaves the page as it is, which the engine does by itself.
  const guint status =
      webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(answer));
  if (status == SOUP_STATUS_NO_CONTENT || status == SOUP_STATUS_RESET_CONTENT) return FALSE;
  webkit_policy_decision_download(decision);
  return TRUE;
}

}  // namespace

void guard_downloads(WebKitWebContext* context, HostRuntime& runtime) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  runtime.pool.spawn([folder = download_folder()] { sweep_abandoned_downloads(folder); });
}

void download_what_cannot_be_shown(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace quorvane::host

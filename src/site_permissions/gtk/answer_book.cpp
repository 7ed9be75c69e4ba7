/*
 * One AnswerBook hangs on each web context as object data and is deleted with the context.
 * remember_permission_answers loads the file, installs the book and hands the notification answers
 * to the engine now and on every initialize-notification-permissions signal. answer_book returns
 * the installed book, or installs a fileless one. remember updates memory first, then rewrites the
 * file.
 */
#include "site_permissions/gtk/answer_book.hpp"

#include <utility>

#include "base/report.hpp"
#include "gtk/gref.hpp"

namespace quorvane::host {
namespace {

constexpr char kBookKey[] = "quorvane-permission-answers";
constexpr char kAnswersFile[] = "permissions.json";

void install_book(WebKitWebContext* context, AnswerBook* book) {
  // Setting the key again runs the destroy function on the book installed before, so that one is
  // deleted.
  g_object_set_data_full(G_OBJECT(context), kBookKey, book,
                         [](gpointer data) { delete static_cast<AnswerBook*>(data); });
}

GListOf<WebKitSecurityOrigin> security_origins(const std::vector<std::string>& origins) {
  GListOf<WebKitSecurityOrigin> list;
  for (const auto& origin : origins) {
    // Origins WebKit cannot parse are skipped, and prepending reverses the given order.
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

// The handler is called from C, so no exception may leave it.
void on_initialize_notification_permissions(WebKitWebContext* context, gpointer) noexcept {
  try {
    hand_notification_answers(context);
  } catch (...) {
    // The new web process starts with no answers; requests are still answered.
  }
}

}  // namespace

void AnswerBook::remember(const std::string& origin, const std::vector<Feature>& features,
                          Answer answer) {
  for (Feature feature : features) answers_.remember(origin, feature, answer);
  // A book without a path, as answer_book makes, keeps answers in memory only.
  if (path_.empty()) return;
  if (auto saved = save_permission_answers(path_, answers_); !saved.ok()) {
    report("cannot save the permission answers in ", path_, ": ", saved.error());
  }
}

AnswerBook& answer_book(WebKitWebContext* context) {
  if (auto* book = static_cast<AnswerBook*>(g_object_get_data(G_OBJECT(context), kBookKey))) {
    return *book;
  }
  auto* book = new AnswerBook({}, {});
  install_book(context, book);
  return *book;
}

void remember_permission_answers(WebKitWebContext* context, const std::string& data_folder) {
  const std::string path = data_folder + "/" + kAnswersFile;
  auto loaded = load_permission_answers(path);
  // An unreadable file still leaves its path in the book, so a later remember saves to it.
  if (!loaded.ok()) {
    report("ignoring the permission answers in ", path, ": ", loaded.error());
  }
  PermissionAnswers answers = loaded.ok() ? std::move(loaded).value() : PermissionAnswers{};
  install_book(context, new AnswerBook(path, std::move(answers)));
  hand_notification_answers(context);
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(on_initialize_notification_permissions), nullptr);
}

}  // namespace quorvane::host

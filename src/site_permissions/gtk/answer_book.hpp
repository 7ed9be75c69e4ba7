#pragma once
// The user's answers of one web context, kept in permissions.json in the
// data folder, and handed to the engine for the notifications it shows by
// itself (Notification.permission, before each new web process too).

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "site_permissions/permission_answers.hpp"

namespace quorvane::host {

class AnswerBook {
 public:
  AnswerBook(std::string path, PermissionAnswers answers)
      : path_(std::move(path)), answers_(std::move(answers)) {}

  const PermissionAnswers& answers() const { return answers_; }

  // Kept for this run even when the file cannot be written (a line on
  // standard error says so).
  void remember(const std::string& origin, const std::vector<Feature>& features, Answer answer);

 private:
  std::string path_;  // empty: kept for this run only
  PermissionAnswers answers_;
};

// Reads the answers kept in `data_folder`/permissions.json (a file that
// cannot be read is ignored, with a line on standard error), hands the
// notification answers to the engine now and before each new web process,
// and keeps them, with the file to update, for the context's views.
void remember_permission_answers(WebKitWebContext* context, const std::string& data_folder);

// The context's answers; a context given no file keeps them for this run.
AnswerBook& answer_book(WebKitWebContext* context);

}  // namespace quorvane::host

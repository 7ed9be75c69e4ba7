#include "notifications/notice.hpp"

#include "window/page_text_bounds.hpp"

namespace quorvane::host {

NotifyMessage notify_message(const Notice& notice, bool server_reads_markup) {
  // The desktop lays the texts out as they come: bounded as a page's texts
  // are, whoever's they are (a file name may be as long as a page's title).
  std::string body = bound_page_text(notice.body, PageText::notification_body);
  NotifyMessage message{
      .summary = bound_page_text(notice.summary, PageText::notification_title),
      .body = server_reads_markup ? escape_markup(body) : std::move(body),
      .actions = {},
      .hints = {{"desktop-entry", kNotifyingDesktopEntry}},
  };
  if (!notice.click_label.empty()) message.actions = {kClickAction, notice.click_label};
  if (!notice.category.empty()) message.hints.emplace_back("category", notice.category);
  return message;
}

std::string escape_markup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace quorvane::host

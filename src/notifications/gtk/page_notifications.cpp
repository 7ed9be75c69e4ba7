#include "notifications/gtk/page_notifications.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtk/gref.hpp"
#include "notifications/gtk/desktop_notifier.hpp"
#include "window/gtk/bring_forward.hpp"

namespace quorvane::host {
namespace {

// Notifications a server keeps showing (some never close them) are
// forgotten here beyond this many: their tags replace nothing then.
constexpr size_t kMostRemembered = NotificationBook::kMostShown;

// One page's notification on the desktop, from the page's show until
// either side closes it.
struct PageNotice {
  PageNotice(GtkWindow* window, WebKitNotification* notification, std::string tag)
      : tag(std::move(tag)) {
    g_weak_ref_init(&window_ref, window);
    g_weak_ref_init(&notification_ref, notification);
  }
  ~PageNotice() {
    g_weak_ref_clear(&window_ref);
    g_weak_ref_clear(&notification_ref);
  }
  PageNotice(const PageNotice&) = delete;
  PageNotice& operator=(const PageNotice&) = delete;

  GRef<GtkWindow> window() {
    return GRef<GtkWindow>::adopt(static_cast<GtkWindow*>(g_weak_ref_get(&window_ref)));
  }
  GRef<WebKitNotification> notification() {
    return GRef<WebKitNotification>::adopt(
        static_cast<WebKitNotification*>(g_weak_ref_get(&notification_ref)));
  }

  GWeakRef window_ref;        // the window to bring forward; it may go first
  GWeakRef notification_ref;  // the engine drops it when the page goes
  const std::string tag;
  NoticeId notice = 0;
  bool closing = false;  // the page closed it; the notifier is told soon
};

using Shown = std::vector<std::shared_ptr<PageNotice>>;

// Main thread only; lives as long as the process.
Shown& shown() {
  static auto* list = new Shown;
  return *list;
}

void forget(const PageNotice* page) {
  std::erase_if(shown(), [&](const auto& s) { return s.get() == page; });
}

void clicked(PageNotice& page, const std::string& activation_token) {
  if (auto window = page.window()) bring_forward(window.get(), activation_token);
  if (auto notification = page.notification()) webkit_notification_clicked(notification.get());
}

// The server closed it: so is it for the page. Forgotten first: closing it
// for the page is not closing it again.
void closed_on_desktop(const std::shared_ptr<PageNotice>& page) {
  forget(page.get());
  if (auto notification = page->notification()) webkit_notification_close(notification.get());
}

gboolean close_closing(gpointer) noexcept {
  try {
    const Shown closing = [] {
      Shown list;
      std::copy_if(shown().begin(), shown().end(), std::back_inserter(list),
                   [](const auto& s) { return s->closing; });
      return list;
    }();
    for (const auto& page : closing) {
      forget(page.get());
      close_notice(page->notice);
    }
  } catch (...) {
  }
  return G_SOURCE_REMOVE;
}

// The page closed it (or the engine did, as the page went).
void on_page_closed(WebKitNotification* notification, gpointer) noexcept {
  g_signal_handlers_disconnect_by_func(notification, reinterpret_cast<gpointer>(on_page_closed),
                                       nullptr);
  const auto it = std::find_if(shown().begin(), shown().end(), [&](const auto& s) {
    return s->notification().get() == notification;
  });
  if (it == shown().end()) return;
  // Told to the notifier once the engine is done: it closes a notification
  // and shows the one with the same tag in one go, and that is one
  // replacement on the desktop (show_on_desktop takes the closing one's
  // place).
  (*it)->closing = true;
  g_idle_add(close_closing, nullptr);
}

}  // namespace

void show_on_desktop(GtkWindow* window, WebKitNotification* notification) {
  const char* tag = webkit_notification_get_tag(notification);
  auto page = std::make_shared<PageNotice>(window, notification, tag ? tag : "");
  NoticeId replaces = 0;
  if (!page->tag.empty()) {
    const auto it = std::find_if(shown().begin(), shown().end(),
                                 [&](const auto& s) { return s->tag == page->tag; });
    if (it != shown().end()) {
      replaces = (*it)->notice;
      shown().erase(it);
    }
  }
  if (shown().size() >= kMostRemembered) shown().erase(shown().begin());
  g_signal_connect(notification, "closed", G_CALLBACK(on_page_closed), nullptr);

  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  page->notice =
      show_notice({.summary = title ? title : "",
                   .body = body ? body : "",
                   .category = "",
                   .click_label = "Open"},
                  {.clicked = [page](const std::string& token) { clicked(*page, token); },
                   .closed = [page] { closed_on_desktop(page); }},
                  replaces);
  shown().push_back(std::move(page));
}

}  // namespace quorvane::host

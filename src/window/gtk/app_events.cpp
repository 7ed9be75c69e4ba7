/*
 * Follows the window's GTK signals and the desktop theme setting, and sends a page only the events
 * it listens for. Listener counts per event gate note(); noted changes collect as bits in pending_
 * and are flushed by one timer at most once per frame. A flush compares current values with sent_
 * and delivers only real changes. watch() must run once the window exists, and window_gone()
 * before it is destroyed.
 */
#include "window/gtk/app_events.hpp"

#include <algorithm>
#include <utility>

#include "bridge/gtk/facilities.hpp"
#include "window/gtk/host_window.hpp"
#include "window/gtk/window_reads.hpp"

namespace quorvane::host {
namespace {

using nlohmann::json;

// One bit of pending_ per enum value: move is bit 1, value 2.
constexpr unsigned bit(AppEvent event) { return 1u << static_cast<unsigned>(event); }

constexpr gint64 kDefaultFrameUs = G_USEC_PER_SEC / 60;

// One frame of the monitor that shows the window (60 Hz when it says none).
gint64 frame_interval_us(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor =
      gdk ? gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk) : nullptr;
  const int millihertz = monitor ? gdk_monitor_get_refresh_rate(monitor) : 0;
  // The refresh rate is in millihertz: 60000 gives 1000000 * 1000 / 60000 = 16666 microseconds.
  return millihertz > 0 ? G_USEC_PER_SEC * 1000 / millihertz : kDefaultFrameUs;
}

}  // namespace

std::optional<AppEvent> app_event_named(std::string_view name) {
  const auto found = std::find(kAppEventNames.begin(), kAppEventNames.end(), name);
  if (found == kAppEventNames.end()) return std::nullopt;
  // The index in kAppEventNames is the enum value, since both list the events in the same order.
  return static_cast<AppEvent>(found - kAppEventNames.begin());
}

AppEvents::AppEvents(HostWindow& window) : window_(window) {}

AppEvents::~AppEvents() { window_gone(); }

void AppEvents::watch() {
  GtkWindow* window = window_.window();
  watched_window_ = G_OBJECT(window);
  watched_view_ = G_OBJECT(window_.view());
  // GObject nulls these fields when an object is finalized, so window_gone skips an object that is
  // already gone.
  g_object_add_weak_pointer(watched_window_, reinterpret_cast<gpointer*>(&watched_window_));
  g_object_add_weak_pointer(watched_view_, reinterpret_cast<gpointer*>(&watched_view_));
  g_signal_connect(window_.view(), "size-allocate", G_CALLBACK(on_size_allocate), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), this);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale), this);
  // The desktop's colour scheme reaches the window through this setting
  // (desktop_theme.cpp), which outlives the window: disconnected by hand.
  theme_handler_ =
      g_signal_connect(gtk_settings_get_default(), "notify::gtk-application-prefer-dark-theme",
                       G_CALLBACK(on_theme), this);
}

void AppEvents::window_gone() {
  // The pending timer holds this; it is removed first so it cannot fire on a destroyed AppEvents.
  if (flush_source_) g_source_remove(std::exchange(flush_source_, 0u));
  for (GObject** watched : {&watched_window_, &watched_view_}) {
    if (!*watched) continue;
    g_signal_handlers_disconnect_by_data(*watched, this);
    g_object_remove_weak_pointer(*watched, reinterpret_cast<gpointer*>(watched));
    *watched = nullptr;
  }
  if (theme_handler_) {
    if (GtkSettings* settings = gtk_settings_get_default()) {
      g_signal_handler_disconnect(settings, theme_handler_);
    }
    theme_handler_ = 0;
  }
  pending_ = 0;
}

void AppEvents::listen(long id, std::string event) {
  count(event, +1);
  listeners_.insert_or_assign(id, std::move(event));
}

void AppEvents::unlisten(long id) {
  const auto found = listeners_.find(id);
  if (found == listeners_.end()) return;
  count(found->second, -1);
  listeners_.erase(found);
}

void AppEvents::drop_page() {
  // The counts go, but sent_ stays; a timer already set still fires and finds nothing pending.
  listeners_.clear();
  wanted_.fill(0);
  pending_ = 0;
}

void AppEvents::count(std::string_view name, int delta) {
  const auto event = app_event_named(name);
  if (!event) return;
  int& listening = wanted_[static_cast<size_t>(*event)];
  const bool starts = listening == 0 && delta > 0;
  // Clamped at zero, so an extra unlisten cannot leave a count that a later listen would fail to
  // raise.
  listening = std::max(0, listening + delta);
  // Only a listener that raises a count from zero takes a snapshot; names that are not app events
  // return earlier.
  if (!starts || !window_.window()) return;
  // Changes made while nobody listened were not followed: the first event is
  // the first change from what the page can read now.
  const Seen current = now();
  switch (*event) {
    case AppEvent::resize:
      sent_.size = current.size;
      break;
    case AppEvent::move:
      sent_.position = current.position;
      break;
    case AppEvent::focus:
    // Focus and blur share one remembered state, so either listener sets it.
    case AppEvent::blur:
      sent_.active = current.active;
      break;
    case AppEvent::theme_changed:
      sent_.theme = current.theme;
      break;
    case AppEvent::scale_change:
      sent_.scale = current.scale;
      break;
  }
}

AppEvents::Seen AppEvents::now() const {
  return {inner_size(window_), outer_position(window_), window_scale(window_),
          gtk_window_is_active(window_.window()) != 0, theme_name()};
}

void AppEvents::note(AppEvent event) {
  const bool focus_kind = event == AppEvent::focus || event == AppEvent::blur;
  const bool listened =
      focus_kind ? wanted(AppEvent::focus) || wanted(AppEvent::blur) : wanted(event);
  // Nobody listens: no work at all, not even a timer.
  if (!listened || !window_.window()) return;
  // Focus and blur share the focus bit; flush decides which of the two to send.
  pending_ |= bit(focus_kind ? AppEvent::focus : event);
  schedule();
}

void AppEvents::schedule() {
  if (flush_source_) return;
  // At most one flush a frame: a drag-resize's stream of changes is sent as
  // one event each frame, with the values of that moment. Idle priority, so
  // the layout of the frame (the webview's new size) is done first.
  const gint64 wait_us = std::max<gint64>(
      0, last_flush_us_ + frame_interval_us(window_.window()) - g_get_monotonic_time());
  flush_source_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT_IDLE, static_cast<guint>((wait_us + 999) / 1000), on_flush, this, nullptr);
}

void AppEvents::flush() {
  // The bits are taken before any send, so a change noted during delivery schedules a later flush.
  const unsigned pending = std::exchange(pending_, 0u);
  last_flush_us_ = g_get_monotonic_time();
  if (!window_.window()) return;
  const Seen current = now();
  // A value that returned to the one last sent produces no event.
  if ((pending & bit(AppEvent::resize)) && current.size != sent_.size) {
    sent_.size = current.size;
    send(AppEvent::resize, current.size);
  }
  if ((pending & bit(AppEvent::move)) && current.position != sent_.position) {
    sent_.position = current.position;
    send(AppEvent::move, current.position);
  }
  if ((pending & bit(AppEvent::focus)) && current.active != sent_.active) {
    sent_.active = current.active;
    send(*current.active ? AppEvent::focus : AppEvent::blur, nullptr);
  }
  if ((pending & bit(AppEvent::theme_changed)) && current.theme != sent_.theme) {
    sent_.theme = current.theme;
    send(AppEvent::theme_changed, current.theme);
  }
  if ((pending & bit(AppEvent::scale_change)) && current.scale != sent_.scale) {
    sent_.scale = current.scale;
    send(AppEvent::scale_change, {{"scaleFactor", current.scale}, {"size", current.size}});
  }
}

void AppEvents::send(AppEvent event, const json& payload) {
  // Focus and blur are checked one by one: a focus change sent while only blur is listened for
  // updates sent_ but reaches nobody.
  if (wanted(event)) deliver_event(window_, kAppEventNames[static_cast<size_t>(event)], payload);
}

void AppEvents::on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self) noexcept {
  static_cast<AppEvents*>(self)->note(AppEvent::resize);
}

gboolean AppEvents::on_configure(GtkWidget*, GdkEvent*, gpointer self) noexcept {
  static_cast<AppEvents*>(self)->note(AppEvent::move);
  return FALSE;
}

void AppEvents::on_active(GObject*, GParamSpec*, gpointer self) noexcept {
  static_cast<AppEvents*>(self)->note(AppEvent::focus);
}

void AppEvents::on_scale(GObject*, GParamSpec*, gpointer self) noexcept {
  static_cast<AppEvents*>(self)->note(AppEvent::scale_change);
}

void AppEvents::on_theme(GObject*, GParamSpec*, gpointer self) noexcept {
  static_cast<AppEvents*>(self)->note(AppEvent::theme_changed);
}

gboolean AppEvents::on_flush(gpointer self) noexcept {
  auto* events = static_cast<AppEvents*>(self);
  // Cleared before flush, since returning G_SOURCE_REMOVE ends this source; a note() made during
  // flush can then schedule a new one.
  events->flush_source_ = 0;
  try {
    events->flush();
  } catch (...) {
    // An event that could not be sent is lost; the window goes on.
  }
  return G_SOURCE_REMOVE;
}

}  // namespace quorvane::host

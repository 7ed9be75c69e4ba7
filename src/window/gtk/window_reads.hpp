#pragma once
// What the window and webview operations read, in physical pixels (logical
// pixels times the window's scale factor), shared by the operations and by
// the events that report the same values when they change.

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "window/gtk/host_window.hpp"

namespace quorvane::host {

nlohmann::json size_json(int width, int height);
nlohmann::json position_json(int x, int y);

int window_scale(const HostWindow& window);
// The webview's size: what the page has to draw in.
nlohmann::json inner_size(const HostWindow& window);
// Where the window stands on the screen, its frame included.
nlohmann::json outer_position(const HostWindow& window);
// "dark" or "light": the colour scheme the window follows now.
const char* theme_name();

}  // namespace quorvane::host

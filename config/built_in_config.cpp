/*
 * Builds the program's compiled-in settings: its identity, one window record "main" that opens
 * index.html at 1280 by 800 with an 800 by 600 minimum, a fixed plugin script order, the caller's
 * start page and the window icon, without reading anything.
 */
#include "built_in_config.hpp"

#include "window_icon.hpp"

namespace quorvane::config {

host::ConfigContext built_in_config(std::string_view start_page) {
  host::ConfigContext context;
  context.identity = {
      .product_name = "Quorvane Organizer",
      .version = QUORVANE_VERSION,
      .identifier = "com.quorvane.organizer",
  };
  host::WindowRecord main_window;
  main_window.label = "main";
  main_window.start_address = "index.html";
  main_window.title = "Quorvane Organizer";
  main_window.width = 1280;
  main_window.height = 800;
  main_window.min_width = 800;
  main_window.min_height = 600;
  context.windows.push_back(std::move(main_window));
  context.global_object = true;
  // The file-dialog namespace before the link opener's, whichever plugin
  // was added first.
  context.plugin_script_order = {"dialog", "opener"};
  context.start_page = start_page;
  const RawIcon icon = window_icon();
  // The pixel pointer refers to static storage in window_icon, so the context may keep it after
  // this returns.
  context.window_icon = {icon.rgba, icon.width, icon.height};
  return context;
}

}  // namespace quorvane::config

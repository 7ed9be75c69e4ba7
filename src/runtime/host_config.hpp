#pragma once
// The host's settings record: who the application is, the windows it opens at
// start-up, and what it serves. Built once before the event loop, read only.

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::host {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;  // also names the webview's data folder
};

struct WindowRecord {
  std::string label = "main";
  std::string start_address = "index.html";  // relative: resolved against the asset origin
  std::string title;
  int width = 800;  // inner size, logical pixels
  int height = 600;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focused = true;
  bool maximized = false;
  bool fullscreen = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool zoom_hotkeys = false;
  bool drag_drop = true;  // files dropped on the window are handled natively
};

struct RawImage {
  const unsigned char* rgba = nullptr;
  int width = 0;
  int height = 0;
};

struct ConfigContext {
  Identity identity;
  std::vector<WindowRecord> windows;
  bool global_object = true;  // inject the host's page script
  // The order of the plugins' page scripts after the host's own, by plugin
  // name; a plugin not named here comes after, in the order it was added.
  std::vector<std::string_view> plugin_script_order;
  std::string_view start_page;  // the asset "/index.html"
  RawImage window_icon;
};

}  // namespace quorvane::host

#pragma once
// Files the user gives the page of one window: files dragged in from another
// program and dropped on it, and an image pasted into it. The engine gives
// pages the files of no drop (a page could once read any file by dragging a
// forged file: list back onto itself), so the host hands them over:
//
// - A drag counts only when another program started it and names local
//   files in its URI list; the files are exactly those. A drag that one of
//   the window's own pages started loses the file: lines of its list before
//   the engine reads them, so no page can make the engine open a file.
// - The engine runs the drag as usual (hover, dragenter, the page's own
//   dragover answer). When the drop comes, the host takes stock of the files
//   and tells the page script (window/js/files_in.js) that they are coming;
//   the engine's drop event, if the page accepted the drag, claims them. The
//   page then gets one drop event with real File objects, read through
//   one-time addresses (window/gtk/handed_files.hpp). A page that accepted
//   nothing gets no drop event and claims nothing.
// - A paste of an image (an image on the clipboard and no file list) gives
//   the page's paste event an image.png File besides the text flavours.
// - Never while the host's own page or the error page shows.
//
// The page script lives in a script world of its own, with the only handler
// that claims: the remote application's script can reach neither, so it can
// invoke nothing, and it is handed only what the user dropped or pasted.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtk/gref.hpp"
#include "runtime/gtk/host_runtime.hpp"
#include "window/gtk/handed_files.hpp"

namespace quorvane::host {

// Gives a window's content manager the page script and its handler.
void offer_files_in(WebKitUserContentManager* manager);

class FilesIn {
 public:
  // `may_take_files`: whether the page shown may be given files now.
  FilesIn(HostRuntime& runtime, WebKitWebView* view, std::function<bool()> may_take_files);
  ~FilesIn();
  FilesIn(const FilesIn&) = delete;
  FilesIn& operator=(const FilesIn&) = delete;

  // A new page has committed: nothing dropped on the one before is its.
  void page_changed();

 private:
  struct Dragged {
    GRef<GdkDragContext> drag;
    std::vector<std::string> paths;
  };
  struct Armed {
    GRef<GdkDragContext> drag;
    std::string page;  // the address the files were dropped on
    std::vector<HandedFile> files;
    std::optional<std::string> refusal;  // the console message instead
  };

  static gboolean on_data_hook(GSignalInvocationHint* hint, guint count, const GValue* values,
                               gpointer unused) noexcept;
  static gboolean on_drop_hook(GSignalInvocationHint* hint, guint count, const GValue* values,
                               gpointer unused) noexcept;
  static gboolean on_claim(WebKitUserContentManager* manager, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer self) noexcept;
  static void on_clipboard_changed(GtkClipboard* clipboard, GdkEvent* event,
                                   gpointer self) noexcept;

  void data_arrived(GdkDragContext* drag, GtkSelectionData* data);
  void dropped(GdkDragContext* drag);
  void hand_drop(JSCContext* context, WebKitScriptMessageReply* reply);
  void hand_paste(JSCContext* context, WebKitScriptMessageReply* reply);
  // The clipboard's text, for a paste whose event the engine gave none.
  void hand_pasted_text(JSCContext* context, WebKitScriptMessageReply* reply);
  void look_at_clipboard();
  void tell_page(const char* call);

  HostRuntime& runtime_;
  WebKitWebView* view_;
  std::function<bool()> may_take_files_;
  std::optional<Dragged> dragged_;  // the files of the drag over the view
  std::optional<Armed> armed_;      // the files of the last drop, unclaimed
  bool clipboard_image_ = false;
  // Asynchronous answers (the clipboard's) find out whether this still is.
  std::shared_ptr<FilesIn*> alive_;
};

}  // namespace quorvane::host

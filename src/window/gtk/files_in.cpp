#include "window/gtk/files_in.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "window/dropped_files.hpp"
#include "window/gtk/clipboard_image.hpp"

namespace quorvane::embedded {
extern const std::string_view files_in_js;
}

namespace quorvane::host {
namespace {

// The page script's world and its one handler (window/js/files_in.js).
constexpr char kWorld[] = "quorvane-files";
constexpr char kHandler[] = "quorvane_files";
// The FilesIn of a view, for the emission hooks.
constexpr char kViewKey[] = "quorvane-files-in";

std::string mime_type_of(const std::string& name) {
  gboolean uncertain = FALSE;
  const GPtr<gchar> guessed(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
  if (!guessed) return "";
  const GPtr<gchar> mime(g_content_type_get_mime_type(guessed.get()));
  // A browser gives a type it does not know as none.
  if (!mime || g_strcmp0(mime.get(), "application/octet-stream") == 0) return "";
  return mime.get();
}

// A regular file as the page will see it: folders, devices and files gone
// since the drag began are not handed over.
std::optional<HandedFile> regular_file(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const GPtr<gchar> name(g_filename_display_basename(path.c_str()));
  HandedFile file;
  file.name = name.get();
  file.type = mime_type_of(file.name);
  file.size = static_cast<uint64_t>(info.st_size);
  file.modified_ms =
      static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  file.path = path;
  return file;
}

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A reply's value is made in the context its message came in.
void reply_json(JSCContext* context, WebKitScriptMessageReply* reply, const nlohmann::json& value) {
  const auto result = GRef<JSCValue>::adopt(jsc_value_new_from_json(context, value.dump().c_str()));
  webkit_script_message_reply_return_value(reply, result.get());
}

// A handed file as the page script takes it, but for its one-time address;
// `product`, the program's name, is in the console message for a file that
// could not be read.
nlohmann::json describe(const HandedFile& file, std::string_view product) {
  return {{"name", file.name},
          {"type", file.type},
          {"size", file.size},
          {"lastModified", file.modified_ms},
          {"unreadable", std::string(product) + " could not read " + file.name + " for the page"}};
}

// The text of a URI list the drag carries, when `data` is one.
std::optional<std::string_view> uri_list(GtkSelectionData* data) {
  if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) {
    return std::nullopt;
  }
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  if (bytes == nullptr || length <= 0) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

FilesIn* files_in_of(const GValue& instance) {
  auto* object = static_cast<GObject*>(g_value_get_object(&instance));
  return object ? static_cast<FilesIn*>(g_object_get_data(object, kViewKey)) : nullptr;
}

}  // namespace

void offer_files_in(WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandler, kWorld);
  const std::string source(embedded::files_in_js);
  const GPtr<WebKitUserScript> script(webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

FilesIn::FilesIn(HostRuntime& runtime, WebKitWebView* view, std::function<bool()> may_take_files)
    : runtime_(runtime),
      view_(view),
      may_take_files_(std::move(may_take_files)),
      alive_(std::make_shared<FilesIn*>(this)) {
  // Emission hooks run before any handler of the signal: the engine's
  // handler of a drop stops the signal there, and runs the drop at once.
  static std::once_flag hooks;
  std::call_once(hooks, [] {
    g_signal_add_emission_hook(g_signal_lookup("drag-data-received", GTK_TYPE_WIDGET), 0,
                               on_data_hook, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("drag-drop", GTK_TYPE_WIDGET), 0, on_drop_hook,
                               nullptr, nullptr);
  });
  g_object_set_data(G_OBJECT(view_), kViewKey, this);
  g_signal_connect(webkit_web_view_get_user_content_manager(view_),
                   (std::string("script-message-with-reply-received::") + kHandler).c_str(),
                   G_CALLBACK(on_claim), this);
  g_signal_connect(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "owner-change",
                   G_CALLBACK(on_clipboard_changed), this);
  look_at_clipboard();
}

FilesIn::~FilesIn() {
  // The view may outlive this object (a request in flight holds it).
  g_object_set_data(G_OBJECT(view_), kViewKey, nullptr);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
  g_signal_handlers_disconnect_by_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), this);
  runtime_.handed_files.drop_all(view_);
}

void FilesIn::page_changed() {
  armed_.reset();
  runtime_.handed_files.drop_all(view_);
}

gboolean FilesIn::on_data_hook(GSignalInvocationHint*, guint count, const GValue* values,
                               gpointer) noexcept {
  try {
    // (widget, context, x, y, data, info, time)
    if (count < 5) return TRUE;
    auto* drag = GDK_DRAG_CONTEXT(g_value_get_object(&values[1]));
    auto* data = static_cast<GtkSelectionData*>(g_value_get_boxed(&values[4]));
    if (FilesIn* self = files_in_of(values[0])) self->data_arrived(drag, data);
  } catch (...) {
    // The drag goes on as the engine sees it; no files are handed.
  }
  return TRUE;  // stays installed
}

gboolean FilesIn::on_drop_hook(GSignalInvocationHint*, guint count, const GValue* values,
                               gpointer) noexcept {
  try {
    // (widget, context, x, y, time)
    FilesIn* self = count >= 2 ? files_in_of(values[0]) : nullptr;
    if (self) self->dropped(GDK_DRAG_CONTEXT(g_value_get_object(&values[1])));
  } catch (...) {
    // As above.
  }
  return TRUE;
}

void FilesIn::data_arrived(GdkDragContext* drag, GtkSelectionData* data) {
  if (armed_ && armed_->drag.get() != drag) armed_.reset();  // another drag
  if (gtk_drag_get_source_widget(drag) != nullptr) {
    dragged_.reset();  // ours: it names no file the user dropped
    return;
  }
  if (const auto list = uri_list(data)) {
    dragged_ = Dragged{GRef<GdkDragContext>::retain(drag), local_files_in_uri_list(*list)};
  }
}

void FilesIn::dropped(GdkDragContext* drag) {
  if (!dragged_ || dragged_->drag.get() != drag) return;
  const std::vector<std::string> paths = std::move(dragged_->paths);
  dragged_.reset();
  const char* uri = webkit_web_view_get_uri(view_);
  if (paths.empty() || uri == nullptr || !may_take_files_()) return;
  Armed armed{GRef<GdkDragContext>::retain(drag), uri, {}, std::nullopt};
  // Past the bound on their number, the files are not even looked at.
  uint64_t total = 0;
  if (paths.size() <= kMostFilesPerDrop) {
    for (const std::string& path : paths) {
      if (auto file = regular_file(path)) {
        total += file->size;
        armed.files.push_back(std::move(*file));
      }
    }
  }
  const size_t count = paths.size() > kMostFilesPerDrop ? paths.size() : armed.files.size();
  const std::string& product = runtime_.context.identity.product_name;
  armed.refusal = past_drop_bounds(product, count, total);
  if (!armed.refusal && armed.files.empty()) {
    armed.refusal = product +
                    " gave this page nothing of the drop: it hands pages files, and what was "
                    "dropped holds none (folders are not handed over).";
  }
  armed_ = std::move(armed);
  // Sent before the engine hands the drop to the page, on the same road.
  tell_page("dropComing()");
}

gboolean FilesIn::on_claim(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer self) noexcept {
  auto* files = static_cast<FilesIn*>(self);
  try {
    const auto kind = GRef<JSCValue>::adopt(
        jsc_value_is_object(message) ? jsc_value_object_get_property(message, "kind") : nullptr);
    const GPtr<gchar> text(kind && jsc_value_is_string(kind.get()) ? jsc_value_to_string(kind.get())
                                                                   : nullptr);
    const std::string_view asked = text ? text.get() : "";
    JSCContext* context = jsc_value_get_context(message);
    if (asked == "drop") {
      files->hand_drop(context, reply);
    } else if (asked == "paste") {
      files->hand_paste(context, reply);
    } else if (asked == "clipboard") {
      reply_json(context, reply, files->clipboard_image_);
    } else if (asked == "pasted-text") {
      files->hand_pasted_text(context, reply);
    } else {
      webkit_script_message_reply_return_error_message(reply, "no such question");
    }
  } catch (...) {
    webkit_script_message_reply_return_error_message(reply, "the host could not answer");
  }
  return TRUE;
}

void FilesIn::hand_drop(JSCContext* context, WebKitScriptMessageReply* reply) {
  // Claimed once: the drop is the page's now or never.
  std::optional<Armed> armed = std::exchange(armed_, std::nullopt);
  const char* uri = webkit_web_view_get_uri(view_);
  if (!armed || uri == nullptr || armed->page != uri || !may_take_files_()) {
    return reply_json(context, reply, nlohmann::json::array());
  }
  if (armed->refusal) return reply_json(context, reply, {{"refused", *armed->refusal}});
  nlohmann::json handed = nlohmann::json::array();
  for (HandedFile& file : armed->files) {
    nlohmann::json described = describe(file, runtime_.context.identity.product_name);
    described["url"] = runtime_.handed_files.hand(view_, armed->page, std::move(file));
    handed.push_back(std::move(described));
  }
  reply_json(context, reply, handed);
}

void FilesIn::hand_paste(JSCContext* context, WebKitScriptMessageReply* reply) {
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || !may_take_files_()) {
    return reply_json(context, reply, nlohmann::json::array());
  }
  // Answered once the image is read: the reply, held by a copied task, is
  // shared.
  auto held =
      std::make_shared<GPtr<WebKitScriptMessageReply>>(webkit_script_message_reply_ref(reply));
  read_clipboard_png(runtime_.pool, [alive = std::weak_ptr<FilesIn*>(alive_), held,
                                     context = GRef<JSCContext>::retain(context),
                                     page = std::string(uri)](GPtr<GBytes> png) {
    const auto self = alive.lock();
    FilesIn* files = self ? *self : nullptr;
    const char* now = files ? webkit_web_view_get_uri(files->view_) : nullptr;
    if (!png || !files || now == nullptr || page != now || !files->may_take_files_()) {
      return reply_json(context.get(), held->get(), nlohmann::json::array());
    }
    HandedFile image;
    image.name = "image.png";
    image.type = "image/png";
    image.size = g_bytes_get_size(png.get());
    image.modified_ms = now_ms();
    image.bytes = std::move(png);
    nlohmann::json described = describe(image, files->runtime_.context.identity.product_name);
    described["url"] = files->runtime_.handed_files.hand(files->view_, page, std::move(image));
    reply_json(context.get(), held->get(), nlohmann::json::array({described}));
  });
}

void FilesIn::hand_pasted_text(JSCContext* context, WebKitScriptMessageReply* reply) {
  if (!may_take_files_()) return reply_json(context, reply, nullptr);
  struct Asked {
    GRef<JSCContext> context;
    GPtr<WebKitScriptMessageReply> reply;
  };
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer data) noexcept {
        const std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        try {
          reply_json(asked->context.get(), asked->reply.get(),
                     text ? nlohmann::json(text) : nlohmann::json());
        } catch (...) {
          webkit_script_message_reply_return_error_message(asked->reply.get(), "no text");
        }
      },
      new Asked{GRef<JSCContext>::retain(context),
                GPtr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply))});
}

void FilesIn::on_clipboard_changed(GtkClipboard*, GdkEvent*, gpointer self) noexcept {
  try {
    static_cast<FilesIn*>(self)->look_at_clipboard();
  } catch (...) {
    // The page keeps what it knew of the clipboard.
  }
}

void FilesIn::look_at_clipboard() {
  auto* alive = new std::weak_ptr<FilesIn*>(alive_);
  gtk_clipboard_request_targets(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, GdkAtom* targets, gint count, gpointer data) noexcept {
        const std::unique_ptr<std::weak_ptr<FilesIn*>> alive(
            static_cast<std::weak_ptr<FilesIn*>*>(data));
        const auto self = alive->lock();
        if (!self) return;
        FilesIn* files = *self;
        files->clipboard_image_ = targets != nullptr && image_without_files(targets, count);
        files->tell_page(files->clipboard_image_ ? "clipboard(true)" : "clipboard(false)");
      },
      alive);
}

void FilesIn::tell_page(const char* call) {
  const std::string script = std::string("globalThis.__quorvaneFiles && __quorvaneFiles.") + call;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      kWorld, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace quorvane::host

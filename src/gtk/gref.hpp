#pragma once
// The one place the host lets go of GLib values. A GObject reference is a
// GRef<T>; every other GLib value (an error, a string, a variant, a list...)
// is a GPtr<T>, whose deleter is looked up by type in the table below. Code
// elsewhere never frees by hand, so an early return or an exception cannot
// leak, and a value that must outlive a callback is handed on with one
// explicit release().

#include <glib-object.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

namespace quorvane::host {

template <class T>
class GRef {
 public:
  GRef() = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  static GRef adopt(T* object) {
    GRef ref;
    ref.object_ = object;
    return ref;
  }
  // Adds a reference of its own (a "transfer none" value).
  static GRef retain(T* object) {
    if (object) g_object_ref(object);
    return adopt(object);
  }
  GRef(const GRef& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GRef() {
    if (object_) g_object_unref(object_);
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Gives the reference up to the caller (an async chain's user data, a
  // "transfer full" argument).
  [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }

 private:
  T* object_ = nullptr;
};

// The deleter table. A type missing here does not compile as a GPtr.
template <class T>
struct GFree;

// Type names a type, not an expression: it takes no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QUORVANE_GFREE(Type, free_function)                               \
  template <>                                                             \
  struct GFree<Type> {                                                    \
    void operator()(Type* value) const noexcept { free_function(value); } \
  }
// NOLINTEND(bugprone-macro-parentheses)

QUORVANE_GFREE(GError, g_error_free);
QUORVANE_GFREE(gchar, g_free);
// An array of strings that something else still holds (a variant's "^a&s").
QUORVANE_GFREE(const gchar*, g_free);
QUORVANE_GFREE(GVariant, g_variant_unref);
QUORVANE_GFREE(GVariantIter, g_variant_iter_free);
QUORVANE_GFREE(GBytes, g_bytes_unref);
QUORVANE_GFREE(GdkEvent, gdk_event_free);
// The arrays a keymap hands over (gdk_keymap_get_entries_for_keycode).
QUORVANE_GFREE(GdkKeymapKey, g_free);
QUORVANE_GFREE(guint, g_free);
QUORVANE_GFREE(GUri, g_uri_unref);
// A list whose elements something else holds (a container's children).
QUORVANE_GFREE(GList, g_list_free);
QUORVANE_GFREE(SoupMessageHeaders, soup_message_headers_unref);
QUORVANE_GFREE(WebKitUserScript, webkit_user_script_unref);
QUORVANE_GFREE(WebKitScriptDialog, webkit_script_dialog_unref);
QUORVANE_GFREE(WebKitScriptMessageReply, webkit_script_message_reply_unref);
QUORVANE_GFREE(WebKitSecurityOrigin, webkit_security_origin_unref);
QUORVANE_GFREE(GtkTreePath, gtk_tree_path_free);
QUORVANE_GFREE(WebKitFeatureList, webkit_feature_list_unref);

#undef QUORVANE_GFREE

template <class T>
using GPtr = std::unique_ptr<T, GFree<T>>;

// A list that owns its GObject elements (a file chooser's files).
struct GFreeObjectList {
  void operator()(GSList* list) const noexcept { g_slist_free_full(list, g_object_unref); }
};
using GObjectSList = std::unique_ptr<GSList, GFreeObjectList>;

// A list that owns its elements, each freed as a GPtr<T> would be.
template <class T>
struct GFreeList {
  void operator()(GList* list) const noexcept {
    g_list_free_full(list, [](gpointer element) { GFree<T>{}(static_cast<T*>(element)); });
  }
};
template <class T>
using GListOf = std::unique_ptr<GList, GFreeList<T>>;

// For GLib's GError** out-parameters:
//   GPtr<GError> error;
//   GBytes* bytes = g_input_stream_read_bytes_finish(stream, result, out(error));
// The error is owned by `error` once the statement ends.
template <class T>
class OutPtr {
 public:
  explicit OutPtr(GPtr<T>& owner) : owner_(owner) {}
  OutPtr(const OutPtr&) = delete;
  OutPtr& operator=(const OutPtr&) = delete;
  ~OutPtr() { owner_.reset(raw_); }
  operator T**() && { return &raw_; }

 private:
  GPtr<T>& owner_;
  T* raw_ = nullptr;
};

template <class T>
OutPtr<T> out(GPtr<T>& owner) {
  owner.reset();
  return OutPtr<T>(owner);
}

}  // namespace quorvane::host

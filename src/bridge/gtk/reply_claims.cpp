#include "bridge/gtk/reply_claims.hpp"

#include <optional>
#include <string>

namespace quorvane::host {

ReplyClaims::ReplyClaims(ReplyDesk& desk, WebKitWebView* view)
    : desk_(desk),
      view_(view),
      manager_(
          GRef<WebKitUserContentManager>::retain(webkit_web_view_get_user_content_manager(view))) {
  // The handler itself is registered only while a local page shows (offer);
  // the signal stays connected across registrations.
  g_signal_connect(
      manager_.get(),
      (std::string("script-message-with-reply-received::") + kReplyMessageHandler).c_str(),
      G_CALLBACK(on_claimed), this);
}

ReplyClaims::~ReplyClaims() { g_signal_handlers_disconnect_by_data(manager_.get(), this); }

void ReplyClaims::offer(bool offer) {
  if (offer == offered_) return;
  if (offer) {
    offered_ = webkit_user_content_manager_register_script_message_handler_with_reply(
        manager_.get(), kReplyMessageHandler, nullptr);
  } else {
    webkit_user_content_manager_unregister_script_message_handler(manager_.get(),
                                                                  kReplyMessageHandler);
    offered_ = false;
  }
}

// The page claims with the ticket alone, for what is left of the reply at
// once (the text), or with {ticket}, for its next slice ({text, more}): it
// then asks again while more is true, and the main loop runs in between.
gboolean ReplyClaims::on_claimed(WebKitUserContentManager*, JSCValue* message,
                                 WebKitScriptMessageReply* reply, gpointer self) noexcept {
  auto* claims = static_cast<ReplyClaims*>(self);
  GRef<JSCValue> ticket = GRef<JSCValue>::retain(message);
  const bool sliced = jsc_value_is_object(message);
  if (sliced) ticket = GRef<JSCValue>::adopt(jsc_value_object_get_property(message, "ticket"));
  std::optional<ReplyDesk::Slice> claimed;
  if (ticket && jsc_value_is_string(ticket.get())) {
    const GPtr<gchar> text(jsc_value_to_string(ticket.get()));
    claimed =
        claims->desk_.claim(claims->view_, text.get(), sliced ? kReplySliceBytes : kWholeReply);
  }
  if (!claimed) {
    webkit_script_message_reply_return_error_message(reply, "no such reply");
    return TRUE;
  }
  JSCContext* context = jsc_value_get_context(message);
  auto value = GRef<JSCValue>::adopt(jsc_value_new_string_from_bytes(context, claimed->text.get()));
  if (sliced) {
    auto slice = GRef<JSCValue>::adopt(jsc_value_new_object(context, nullptr, nullptr));
    jsc_value_object_set_property(slice.get(), "text", value.get());
    const auto more = GRef<JSCValue>::adopt(jsc_value_new_boolean(context, !claimed->last));
    jsc_value_object_set_property(slice.get(), "more", more.get());
    value = std::move(slice);
  }
  webkit_script_message_reply_return_value(reply, value.get());
  return TRUE;
}

}  // namespace quorvane::host

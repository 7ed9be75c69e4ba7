#include "plugins/dialog/dialog_plugin.hpp"

#include <memory>
#include <string_view>

#include "commands/file_dialogs.hpp"
#include "gtk/main_thread.hpp"
#include "plugins/dialog/gtk/file_chooser.hpp"
#include "plugins/dialog/gtk/gtk_dialog_service.hpp"
#include "plugins/dialog/gtk/message_box.hpp"
#include "plugins/dialog/plugin_options.hpp"

namespace quorvane::embedded {
extern const std::string_view dialog_js;
}

namespace quorvane::host {
namespace {

using dialog::ChooserOptions;
using dialog::MessageOptions;

// The page's operations show their dialog from the main loop and answer from
// its response handler, so no thread waits while a box is open (unlike the
// commands, whose handlers block a worker by design).
//
// Replies:
//   message  true when the user chose OK or Yes; false for Cancel, No, Escape
//            or the close control (a plain message box gives true on OK).
//   open     null when cancelled; the path as a string; with "multiple", an
//            array of paths.
//   save     null when cancelled, or the path as a string.
// Paths are lossy UTF-8 text, as the commands reply them.
class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  std::string_view page_script() const override { return embedded::dialog_js; }
  std::vector<std::string_view> operations() const override { return {"message", "open", "save"}; }

  void initialize(ManagedState& state) override {
    state.manage<DialogService>(dialog::make_gtk_dialog_service());
  }

  bool handle(std::string_view operation, Invocation& invocation, AppHandle&) override {
    if (operation == "message") {
      auto options = dialog::message_options(invocation.args(), invocation.name());
      if (options.ok()) {
        show_message(std::move(options).value(), std::move(invocation));
      } else {
        invocation.reject(options.error());
      }
      return true;
    }
    if (operation == "open" || operation == "save") {
      auto options = operation == "open"
                         ? dialog::open_options(invocation.args(), invocation.name())
                         : dialog::save_options(invocation.args(), invocation.name());
      if (options.ok()) {
        show_chooser(std::move(options).value(), std::move(invocation));
      } else {
        invocation.reject(options.error());
      }
      return true;
    }
    return false;
  }

 private:
  static void show_message(MessageOptions options, Invocation invocation) {
    auto pending = std::make_shared<Invocation>(std::move(invocation));
    post_to_main([options = std::move(options), pending] {
      dialog::show_message_box(options, [pending](bool accepted) { pending->resolve(accepted); });
    });
  }

  static void show_chooser(ChooserOptions options, Invocation invocation) {
    auto pending = std::make_shared<Invocation>(std::move(invocation));
    const bool many = options.multiple;
    post_to_main([options = std::move(options), pending, many] {
      dialog::show_file_chooser(options, [pending, many](const std::vector<ChosenItem>& items) {
        answer_chosen(*pending, items, many);
      });
    });
  }

  static void answer_chosen(Invocation& invocation, const std::vector<ChosenItem>& items,
                            bool many) {
    if (items.empty()) {
      invocation.resolve_null();
      return;
    }
    nlohmann::json paths = nlohmann::json::array();
    for (const ChosenItem& item : items) {
      auto path = commands::chosen_item_to_path(item);
      if (!path.ok()) {
        invocation.reject(path.error());
        return;
      }
      paths.push_back(std::move(path).value());
    }
    invocation.resolve(many ? paths : paths.front());
  }
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace quorvane::host

#include "plugins/dialog/gtk/gtk_dialog_service.hpp"

#include <future>

#include "gtk/main_thread.hpp"
#include "plugins/dialog/gtk/file_chooser.hpp"

namespace quorvane::host::dialog {
namespace {

class GtkDialogService final : public DialogService {
 public:
  // The worker posts the dialog to the main thread and waits for the user's
  // answer there; every call has its own promise, so any number of dialogs
  // can be open and answered in any order.
  std::optional<ChosenItem> run_blocking(const DialogRequest& request) override {
    ChooserOptions options;
    options.kind = request.kind;
    options.title = request.title;
    options.filters = request.filters;
    options.suggested_name = request.suggested_name;
    options.default_path = request.start_folder;

    auto answer = std::make_shared<std::promise<std::optional<ChosenItem>>>();
    std::future<std::optional<ChosenItem>> chosen = answer->get_future();
    post_to_main([options = std::move(options), answer] {
      show_file_chooser(options, [answer](std::vector<ChosenItem> items) {
        if (items.empty()) {
          answer->set_value(std::nullopt);
        } else {
          answer->set_value(std::move(items.front()));
        }
      });
    });
    try {
      return chosen.get();
    } catch (const std::future_error&) {
      // The main loop went away before the dialog could answer.
      return std::nullopt;
    }
  }
};

}  // namespace

std::shared_ptr<DialogService> make_gtk_dialog_service() {
  return std::make_shared<GtkDialogService>();
}

}  // namespace quorvane::host::dialog

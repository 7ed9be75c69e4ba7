#include "plugins/opener/opener_plugin.hpp"

#include <memory>
#include <string_view>

#include "bridge/access.hpp"
#include "bridge/arguments.hpp"
#include "gtk/main_thread.hpp"
#include "plugins/opener/gtk/launch.hpp"

namespace quorvane::embedded {
extern const std::string_view opener_js;
}

namespace quorvane::host {
namespace {

// Operations:
//   open_url {"url": string}: null once the default handler has been started;
//     refused without launching anything when the address is outside the
//     opener's scope (mailto:, tel:, http://, https://).
//   reveal_item_in_dir {"path": string}: null once the file manager (or, as a
//     fallback, the handler for the folder) has been asked to show it.
// Launch failures reply with the desktop's error text.
class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  std::string_view page_script() const override { return embedded::opener_js; }
  std::vector<std::string_view> operations() const override {
    return {"open_url", "reveal_item_in_dir"};
  }

  bool handle(std::string_view operation, Invocation& invocation, AppHandle&) override {
    if (operation == "open_url") {
      open_url(invocation);
      return true;
    }
    if (operation == "reveal_item_in_dir") {
      reveal_item_in_dir(invocation);
      return true;
    }
    return false;
  }

 private:
  static opener::LaunchDone answer_with(const std::shared_ptr<Invocation>& pending) {
    return [pending](std::optional<std::string> error) {
      if (error) {
        pending->reject(*error);
      } else {
        pending->resolve_null();
      }
    };
  }

  static void open_url(Invocation& invocation) {
    auto url = take_string_arg(invocation, "url");
    if (!url.ok()) {
      invocation.reject(url.error());
      return;
    }
    if (!opener_may_open(url.value())) {
      invocation.reject("Not allowed to open url " + url.value());
      return;
    }
    auto pending = std::make_shared<Invocation>(std::move(invocation));
    post_to_main([url = std::move(url).value(), pending] {
      opener::launch_default_for_uri(url, answer_with(pending));
    });
  }

  static void reveal_item_in_dir(Invocation& invocation) {
    auto path = take_string_arg(invocation, "path");
    if (!path.ok()) {
      invocation.reject(path.error());
      return;
    }
    auto pending = std::make_shared<Invocation>(std::move(invocation));
    post_to_main([path = std::move(path).value(), pending] {
      opener::reveal_in_file_manager(path, answer_with(pending));
    });
  }
};

}  // namespace

std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace quorvane::host

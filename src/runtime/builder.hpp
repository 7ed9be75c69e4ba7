#pragma once
// Assembling and running the host: plugins, managed state, the setup hook and
// the command handler, then the event loop.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/outcome.hpp"
#include "bridge/invocation.hpp"
#include "runtime/app_handle.hpp"
#include "runtime/host_config.hpp"
#include "runtime/plugin.hpp"

namespace quorvane::host {

// Returns false, without answering, for a name it does not know.
using CommandHandler = std::function<bool(Invocation&, AppHandle&)>;
// Runs once when the event loop is ready, after the windows exist.
// A failure ends start-up with its text.
using SetupHook = std::function<Outcome<Nothing>(AppHandle&)>;

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    state().manage<T>(std::move(value));
    return *this;
  }
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(CommandHandler handler);

  // Builds the host and runs its event loop on the calling thread. When the
  // last window closes the process ends with status 0 and this never returns;
  // it returns, with the reason, only when the host cannot be built or started.
  [[nodiscard]] Failure run(const ConfigContext& context) &&;

 private:
  ManagedState& state();

  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace quorvane::host

#pragma once
// A host plugin: a page script that adds its namespace to the global object,
// and the operations invoked as "plugin:<name>|<operation>".

#include <string_view>
#include <vector>

#include "bridge/invocation.hpp"
#include "runtime/app_handle.hpp"
#include "runtime/managed_state.hpp"

namespace quorvane::host {

class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual std::string_view name() const = 0;
  virtual std::string_view page_script() const = 0;
  // Every operation handle() takes: the permission table grants exactly these.
  virtual std::vector<std::string_view> operations() const = 0;

  // Called once while the application is built; a plugin may place the
  // services it offers to commands in managed state.
  virtual void initialize(ManagedState& state) { (void)state; }

  // Takes the invocation of one of its operations (already permitted).
  // Returns false, without answering, for an operation it does not have.
  virtual bool handle(std::string_view operation, Invocation& invocation, AppHandle& app) = 0;
};

}  // namespace quorvane::host

#pragma once
// Which top-level navigations the window lets happen. Pure: the window hands
// in what the engine reports and what the host itself asked for.
//
// The host's own pages (the asset origin) hold local rights, so nothing but
// the host may bring one up, and a local page may only hand the window over
// to a remote application (http or https): never to another local page
// (which would run the start page again, endlessly), nor to a document that
// no server sent. A page's link to an address the engine shows no page for
// (mailto:, tel:, another program's scheme) is refused too: the page stays.

#include <string_view>

namespace quorvane::host {

struct NavigationRequest {
  std::string_view target;      // the address the engine is about to load
  std::string_view committed;   // the page the window shows now ("" before the first)
  bool host_initiated = false;  // a load the host started itself
  bool reload = false;          // the engine's reload of the page shown
};

enum class NavigationVerdict { allow, refuse };

NavigationVerdict decide_navigation(const NavigationRequest& request);

}  // namespace quorvane::host

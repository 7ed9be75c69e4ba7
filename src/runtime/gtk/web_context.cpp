#include "runtime/gtk/web_context.hpp"

#include <string>

#include "bridge/access.hpp"
#include "downloads/gtk/downloads.hpp"
#include "gtk/gref.hpp"
#include "runtime/data_folder.hpp"
#include "runtime/gtk/schemes.hpp"
#include "site_permissions/gtk/answer_book.hpp"
#include "window/gtk/handed_files.hpp"

namespace quorvane::host {
namespace {

std::string cache_folder(const std::string& identifier) {
  return std::string(g_get_user_cache_dir()) + "/" + identifier;
}

void register_scheme_policy(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  const std::string assets(kAssetScheme);
  const std::string bridge(kBridgeScheme);
  // Local: remote pages may not navigate to, frame or load the embedded pages.
  webkit_security_manager_register_uri_scheme_as_local(security, assets.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, assets.c_str());
  // The bridge is reachable from every page (remote invocations must be
  // refused with an answer, not fail silently); the engine stamps each request
  // with the page's Origin, which is what the permission test reads.
  webkit_security_manager_register_uri_scheme_as_secure(security, bridge.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, bridge.c_str());
  // Files the user gave a page are fetched by that page, whatever its origin
  // (https pages too); the scheme itself answers each only to its page.
  const std::string files(kHandedFilesScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, files.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, files.c_str());
}

}  // namespace

Outcome<WebKitWebContext*> create_web_context(HostRuntime& runtime) {
  auto folder = ensure_data_folder(runtime.context.identity.identifier);
  if (!folder.ok()) return Failure{folder.error()};
  return create_web_context(runtime, EngineStorage{folder.value(), "", ""});
}

WebKitWebContext* create_web_context(HostRuntime& runtime, const EngineStorage& storage) {
  const std::string cache = cache_folder(runtime.context.identity.identifier);
  // The context keeps a reference of its own.
  const auto data = GRef<WebKitWebsiteDataManager>::adopt(
      storage.folder
          ? webkit_website_data_manager_new("base-data-directory", storage.folder->c_str(),
                                            "base-cache-directory", cache.c_str(), nullptr)
          : webkit_website_data_manager_new_ephemeral());
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data.get());
  if (storage.folder) {
    const std::string cookies = *storage.folder + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(data.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }

  // One application, not a browser: no back-forward page cache to keep warm.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  register_scheme_policy(context);
  register_host_schemes(context, runtime);
  guard_downloads(context, runtime);
  if (storage.folder) remember_permission_answers(context, *storage.folder);
  return context;
}

}  // namespace quorvane::host

/*
 * Turns on the engine features whose identifiers are in kFeatures by walking the engine's full
 * feature list and matching names; a name in kFeatures that the engine lacks changes nothing.
 */
#include "window/gtk/page_features.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "gtk/gref.hpp"

namespace quorvane::host {
namespace {

// The engine's own names for them (webkit_settings_get_all_features).
constexpr std::array<std::string_view, 2> kFeatures{"StorageAPI", "StorageAPIEstimate"};

}  // namespace

void enable_page_features(WebKitSettings* settings) {
  const GPtr<WebKitFeatureList> features(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    const char* name = webkit_feature_get_identifier(feature);
    if (name && std::find(kFeatures.begin(), kFeatures.end(), name) != kFeatures.end()) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
}

}  // namespace quorvane::host

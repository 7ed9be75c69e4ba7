/*
 * Decides each engine permission request and each Permissions API query from the kept answers, the
 * questions closed on the page and whether the user acted. decide_permission and the question
 * queue's settling both go through settled_answer, so a fresh request and a question already
 * waiting are judged by the same rule. prompt_text words the question from its features.
 */
#include "site_permissions/permission_rules.hpp"

#include <algorithm>

namespace quorvane::host {
namespace {

using Verdict = PermissionDecision::Verdict;

// Only the five kinds that map to kept features can be asked about; every other kind returns none
// and is refused.
std::optional<std::vector<Feature>> asked_features(RequestKind kind) {
  switch (kind) {
    case RequestKind::notifications:
      return std::vector{Feature::notifications};
    case RequestKind::geolocation:
      return std::vector{Feature::geolocation};
    case RequestKind::camera:
      return std::vector{Feature::camera};
    case RequestKind::microphone:
      return std::vector{Feature::microphone};
    case RequestKind::camera_and_microphone:
      return std::vector{Feature::camera, Feature::microphone};
    default:
      return std::nullopt;
  }
}

// Comparing the optional with an answer is false when there is no answer at all.
bool granted(const PermissionAnswers& answers, std::string_view origin, Feature feature) {
  return answers.find(origin, feature) == Answer::granted;
}

// The features a page's script can ask about (navigator.permissions).
bool is_page_feature(Feature feature) { return feature != Feature::automatic_downloads; }

}  // namespace

PermissionDecision decide_permission(RequestKind kind, std::string_view origin,
                                     const RequestContext& context) {
  // Checked first, so even a device-info request from a page without an origin is refused.
  if (!is_web_origin(origin)) return {Verdict::deny, {}};
  if (kind == RequestKind::device_info) {
    // For example, an origin with the camera granted and the microphone never answered gets the
    // device list; this kind never raises a question.
    const bool capture = granted(context.kept, origin, Feature::camera) ||
                         granted(context.kept, origin, Feature::microphone);
    return {capture ? Verdict::allow : Verdict::deny, {}};
  }
  auto features = asked_features(kind);
  if (!features) return {Verdict::deny, {}};
  // One feature refused refuses the whole request (camera with microphone);
  // only a request granted for each of its features goes through unasked.
  if (const auto settled = settled_answer(origin, *features, context.kept, context.dismissed)) {
    return {*settled ? Verdict::allow : Verdict::deny, {}};
  }
  // Comes after the kept answers, so a remembered grant still goes through when the user has not
  // acted.
  if (!context.user_gesture) return {Verdict::deny, {}};
  return {Verdict::ask, std::move(*features)};
}

std::optional<bool> settled_answer(std::string_view origin, const std::vector<Feature>& features,
                                   const PermissionAnswers& kept,
                                   const PermissionAnswers& dismissed) {
  // An empty list is never all granted. For example, a camera grant with the microphone unanswered
  // falls through to none, and the question is asked.
  bool all_granted = !features.empty();
  for (Feature feature : features) {
    const auto answer = kept.find(origin, feature);
    if (answer == Answer::denied || dismissed.find(origin, feature)) return false;
    all_granted = all_granted && answer == Answer::granted;
  }
  if (all_granted) return true;
  return std::nullopt;
}

std::optional<PermissionState> query_permission(std::string_view name, std::string_view origin,
                                                const PermissionAnswers& answers) {
  const auto feature = feature_named(name);
  // Unknown names and automatic downloads are left to the engine, whatever the origin.
  if (!feature || !is_page_feature(*feature)) return std::nullopt;
  if (!is_web_origin(origin)) return PermissionState::denied;
  const auto answer = answers.find(origin, *feature);
  if (!answer) return PermissionState::prompt;
  return *answer == Answer::granted ? PermissionState::granted : PermissionState::denied;
}

std::string prompt_text(std::string_view origin, const std::vector<Feature>& features) {
  const auto has = [&features](Feature f) {
    return std::find(features.begin(), features.end(), f) != features.end();
  };
  // The site is the one the window shows: the question says what, not who.
  if (has(Feature::automatic_downloads)) return "This site wants to download several files";
  std::string_view what = "wants a permission";
  if (has(Feature::camera) && has(Feature::microphone)) {
    what = "wants to use your camera and microphone";
  } else if (has(Feature::camera)) {
    what = "wants to use your camera";
  } else if (has(Feature::microphone)) {
    what = "wants to use your microphone";
  } else if (has(Feature::geolocation)) {
    what = "wants to know your location";
  } else if (has(Feature::notifications)) {
    what = "wants to show notifications";
  }
  return std::string(origin) + " " + std::string(what);
}

}  // namespace quorvane::host

#pragma once
// What the program does with each permission request the engine raises, as
// GNOME Web does for the same requests, narrowed to one application:
//
// - notifications, location, camera, microphone (and camera with
//   microphone): asked once per origin, in the window, and the answer
//   remembered; a remembered answer is given without asking again;
// - the list of media devices (with their names): given to an origin that
//   the user let use the camera or the microphone, refused otherwise;
// - everything else (screen sharing, clipboard reading, protected-media
//   keys, third-party site data, pointer lock, missing media plug-ins, any
//   kind a later engine adds): refused without asking. The organizer needs
//   none of them, and the pointer lock would even be granted by the
//   engine's default.
//
// Only web pages are asked about anything. The program's own pages have no
// reason to ask, so a request from them (or from an opaque origin) is
// refused, never granted silently.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site_permissions/permission_answers.hpp"

namespace quorvane::host {

enum class RequestKind {
  notifications,
  geolocation,
  camera,
  microphone,
  camera_and_microphone,
  display_capture,
  device_info,
  clipboard,
  media_keys,
  website_data_access,
  pointer_lock,
  media_plugins,
  other,
};

struct PermissionDecision {
  enum class Verdict { allow, deny, ask };
  Verdict verdict;
  // With `ask`: what the question is about; the answer is kept for each.
  std::vector<Feature> features;

  bool operator==(const PermissionDecision&) const = default;
};

// `origin` is the requesting page's, as the engine writes it (empty when it
// has none).
PermissionDecision decide_permission(RequestKind kind, std::string_view origin,
                                     const PermissionAnswers& answers);

enum class PermissionState { granted, denied, prompt };

// The Permissions API's answer for `name` (navigator.permissions.query), in
// step with the requests: none when the name is not one the program keeps
// answers for (the engine answers those).
std::optional<PermissionState> query_permission(std::string_view name, std::string_view origin,
                                                const PermissionAnswers& answers);

// The question in the window, e.g. "https://organizer.example wants to show
// notifications".
std::string prompt_text(std::string_view origin, const std::vector<Feature>& features);

}  // namespace quorvane::host

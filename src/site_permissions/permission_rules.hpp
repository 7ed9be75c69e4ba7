#pragma once
// What the program does with each permission request the engine raises, as
// GNOME Web does for the same requests, narrowed to one application:
//
// - notifications, location, camera, microphone (and camera with
//   microphone): asked once per origin, in the window, and the answer
//   remembered; a remembered answer is given without asking again;
// - asked only when the page acts on the user's input (a click, a key): a
//   request nobody caused (a page asking for the location as it loads, or
//   in a loop) is refused for now, unasked and not remembered, as Safari
//   refuses such notification requests; the page may ask again from a
//   click;
// - a question the user closed (Escape, the close button) is refused,
//   unasked, until the page goes: a page cannot put it up again and again;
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

// What a request is decided from, besides its kind and origin.
struct RequestContext {
  const PermissionAnswers& kept;       // the user's answers, kept between runs
  const PermissionAnswers& dismissed;  // questions closed on the page shown
  bool user_gesture = false;           // the page acts on the user's input
};

// `origin` is the requesting page's, as the engine writes it (empty when it
// has none).
PermissionDecision decide_permission(RequestKind kind, std::string_view origin,
                                     const RequestContext& context);

// The answer an open question on `features` has now, without asking: a
// refusal (kept, or closed on this page) of any of them, or a grant of all;
// none while it is still to ask.
std::optional<bool> settled_answer(std::string_view origin, const std::vector<Feature>& features,
                                   const PermissionAnswers& kept,
                                   const PermissionAnswers& dismissed);

enum class PermissionState { granted, denied, prompt };

// The Permissions API's answer for `name` (navigator.permissions.query), in
// step with the requests: none when the name is not one the program keeps
// answers for (the engine answers those).
std::optional<PermissionState> query_permission(std::string_view name, std::string_view origin,
                                                const PermissionAnswers& answers);

// The question in the window, e.g. "https://organizer.example wants to show
// notifications", or "This site wants to download several files".
std::string prompt_text(std::string_view origin, const std::vector<Feature>& features);

}  // namespace quorvane::host

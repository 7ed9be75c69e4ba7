#pragma once
// The user's remembered answers to the web application's permission requests
// (notifications, location, camera, microphone), one set per origin, and the
// file in the data folder that keeps them between runs.
//
// The file is outside input read at start: anyone who can write the data
// folder can put anything there. The reader is strict (a file is taken whole
// or not at all) and the caller ignores a file it refuses.
//
//   {"version": 1,
//    "origins": {"https://organizer.example": {"notifications": "granted",
//                                              "geolocation": "denied"}}}

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.hpp"

namespace quorvane::host {

// What a page can be allowed, once and for all, by the user; downloads
// beyond one per click count as one (download_gate.hpp).
enum class Feature { notifications, geolocation, camera, microphone, automatic_downloads };

enum class Answer { granted, denied };

// Names as the file (and for the first four the Permissions API) spells
// them.
std::string_view feature_name(Feature feature);
std::optional<Feature> feature_named(std::string_view name);

// An origin as the engine writes one: "http" or "https", "://", a host in
// lower case (an IPv6 address in brackets), and a port only when it is not
// the scheme's default, e.g. "https://organizer.example" or
// "http://127.0.0.1:8080". Nothing else (the program's own pages, opaque
// origins, paths) is ever remembered or asked about.
bool is_web_origin(std::string_view origin);

class PermissionAnswers {
 public:
  std::optional<Answer> find(std::string_view origin, Feature feature) const;
  // `origin` must be a web origin; anything else is not kept.
  void remember(const std::string& origin, Feature feature, Answer answer);
  // The origins with this answer for this feature, sorted.
  std::vector<std::string> origins(Feature feature, Answer answer) const;
  bool empty() const { return answers_.empty(); }
  bool operator==(const PermissionAnswers&) const = default;

 private:
  friend std::string serialize_permission_answers(const PermissionAnswers&);
  std::map<std::string, std::map<Feature, Answer>, std::less<>> answers_;
};

// A larger file is not read: no one answers that many questions.
inline constexpr size_t kMaxAnswersFileSize = 1 << 20;

// The file's text to answers. Refused (with the reason) unless it is exactly
// the shape above: strict JSON without a byte-order mark, version 1, web
// origins each named once, known features each named once, "granted" or
// "denied"; nothing more than kMaxAnswersFileSize bytes.
Outcome<PermissionAnswers> parse_permission_answers(std::string_view text);

// The file's text for `answers`, which parse_permission_answers reads back.
std::string serialize_permission_answers(const PermissionAnswers& answers);

// Reads the file at `path`. A missing file is no answers; a file that cannot
// be read or is refused is a failure that says why (the caller then starts
// with no answers).
Outcome<PermissionAnswers> load_permission_answers(const std::string& path);

// Replaces the file at `path` as a whole, as every file is (base/safe_write.hpp),
// so a crash leaves either the old answers or the new ones; mode 0600, since it
// lists the sites used. The failure message is the I/O error text.
Outcome<Nothing> save_permission_answers(const std::string& path, const PermissionAnswers& answers);

}  // namespace quorvane::host

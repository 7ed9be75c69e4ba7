/*
 * Turns the user's remembered permission answers to and from the file's JSON text, and checks
 * origins against the form the engine writes. parse_permission_answers feeds nlohmann's SAX events
 * into AnswersReader, which tracks the nesting depth and the current member, origin and feature,
 * builds PermissionAnswers as it reads, and keeps only the first reason it refuses.
 * serialize_permission_answers writes the same shape back, and both directions name features
 * through the one kFeatureNames table. Origins pass is_web_origin both when read from the file and
 * when remembered. The load and save functions wrap these in a size-bounded read and a whole-file
 * write.
 */
#include "site_permissions/permission_answers.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "base/bounded_file.hpp"
#include "base/safe_write.hpp"

namespace quorvane::host {
namespace {

// The one table that both feature_name and feature_named search; a feature missing here would be
// saved under an empty name, which the reader refuses as an unknown feature.
constexpr std::array<std::pair<Feature, std::string_view>, 5> kFeatureNames{{
    {Feature::notifications, "notifications"},
    {Feature::geolocation, "geolocation"},
    {Feature::camera, "camera"},
    {Feature::microphone, "microphone"},
    {Feature::automatic_downloads, "automatic-downloads"},
}};

constexpr std::string_view kGranted = "granted";
constexpr std::string_view kDenied = "denied";

// Only lower-case letters are allowed, so "Organizer.example" is refused, as the engine never
// writes a host that way.
bool is_host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool is_ipv6_character(char c) {
  return (c >= 'a' && c <= 'f') || (c >= '0' && c <= '9') || c == ':' || c == '.';
}

// A decimal port the engine would write: 1-65535, no leading zero, and not
// the scheme's default (which the engine leaves out).
bool is_written_port(std::string_view digits, std::string_view scheme) {
  // At most five digits keeps the sum within unsigned range before the 65535 check: "8080" passes,
  // "08080" fails on its leading zero, and "99999" fails at the range check.
  if (digits.empty() || digits.size() > 5 || digits[0] == '0') return false;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return false;
  return !(scheme == "http" && value == 80) && !(scheme == "https" && value == 443);
}

bool is_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    const auto inside = host.substr(1, host.size() - 2);
    return inside.find(':') != std::string_view::npos &&
           std::all_of(inside.begin(), inside.end(), is_ipv6_character);
  }
  return !host.empty() && host.size() <= 253 && host.front() != '.' &&
         std::all_of(host.begin(), host.end(), is_host_character);
}

// Reads the file's JSON events straight into answers, and stops at the
// first thing out of shape, so a deep or long document costs no more than
// the bytes read up to there.
class AnswersReader {
 public:
  using json = nlohmann::json;

  bool null() { return unexpected("null"); }
  bool boolean(bool) { return unexpected("true or false"); }
  // A number is taken only as the top-level "version", and only when it is 1; even 1.0, a float,
  // is refused.
  bool number_integer(json::number_integer_t value) {
    return depth_ == 1 && key_ == "version" ? version(value == 1) : unexpected("a number");
  }
  bool number_unsigned(json::number_unsigned_t value) {
    return depth_ == 1 && key_ == "version" ? version(value == 1) : unexpected("a number");
  }
  bool number_float(json::number_float_t, const json::string_t&) {
    return depth_ == 1 && key_ == "version" ? version(false) : unexpected("a number");
  }
  bool binary(json::binary_t&) { return unexpected("binary data"); }
  bool start_array(std::size_t) { return unexpected("a list"); }
  bool end_array() { return false; }
  // The parser's byte position goes into the reason, unless a handler has already refused, since
  // only the first reason is kept.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    return refuse("not JSON (byte " + std::to_string(position) + ")");
  }

  // A string belongs only at depth 3, as one feature's answer; "version": "1" ends up in
  // unexpected as "a string as version".
  bool string(json::string_t& value) {
    if (depth_ != 3) return unexpected("a string");
    if (value == kGranted) return answer(Answer::granted);
    if (value == kDenied) return answer(Answer::denied);
    return refuse(origin_ + ": an answer other than \"granted\" or \"denied\"");
  }

  // Depth 1 accepts an object only as the value of "origins", so "version": {} is refused. At
  // depth 2 each origin's object clears features_seen_, so every origin may name each feature
  // once.
  bool start_object(std::size_t) {
    switch (depth_) {
      case 0:
        break;
      case 1:
        if (key_ != "origins") return unexpected("an object");
        has_origins_ = true;
        break;
      case 2:
        features_seen_.clear();
        break;
      default:
        return unexpected("an object");
    }
    ++depth_;
    return true;
  }

  bool end_object() {
    --depth_;
    return true;
  }

  bool key(json::string_t& name) {
    switch (depth_) {
      case 1:
        if (name != "version" && name != "origins") return refuse("an unknown member");
        if (!top_seen_.insert(name).second) return refuse(name + " is named twice");
        key_ = name;
        return true;
      case 2:
        if (!is_web_origin(name)) return refuse("an origin that is not a web origin");
        if (!origins_seen_.insert(name).second) return refuse(name + " is named twice");
        origin_ = name;
        return true;
      default: {
        const auto named = feature_named(name);
        if (!named) return refuse(origin_ + ": an unknown feature");
        if (!features_seen_.insert(*named).second) {
          return refuse(origin_ + ": " + name + " is named twice");
        }
        feature_ = *named;
        return true;
      }
    }
  }

  // An empty "origins" object is accepted and yields no answers; both members must be present, in
  // either order. The rvalue qualifier lets answers_ be moved out.
  Outcome<PermissionAnswers> result() && {
    if (refusal_) return Failure{*refusal_};
    if (!has_version_) return Failure{"no version"};
    if (!has_origins_) return Failure{"no origins"};
    return std::move(answers_);
  }

 private:
  // Returns false so that a handler can return it directly and stop the parser at that event.
  bool refuse(std::string why) {
    if (!refusal_) refusal_ = std::move(why);
    return false;
  }

  // The message depends on where the reader is: at depth 2 it names the origin, at depth 3 the
  // value stood as an answer.
  bool unexpected(const char* what) {
    switch (depth_) {
      case 0:
        return refuse(std::string(what) + " instead of an object");
      case 1:
        return refuse(std::string(what) + " as " + key_);
      case 2:
        return refuse(origin_ + ": " + what + " instead of an object");
      default:
        return refuse(origin_ + ": " + what + " as an answer");
    }
  }

  bool version(bool supported) {
    if (!supported) return refuse("a version other than 1");
    has_version_ = true;
    return true;
  }

  // Uses the origin and feature that the preceding key events set.
  bool answer(Answer answer) {
    answers_.remember(origin_, feature_, answer);
    return true;
  }

  // 0 outside the document, 1 in it, 2 in "origins", 3 in one origin's.
  int depth_ = 0;
  std::string key_;     // the member of the document being read
  std::string origin_;  // the origin being read
  Feature feature_ = Feature::notifications;
  // Names already met, used to refuse duplicates: top-level members, origins, and the current
  // origin's features.
  std::set<std::string> top_seen_;
  std::set<std::string> origins_seen_;
  std::set<Feature> features_seen_;
  bool has_version_ = false;
  bool has_origins_ = false;
  // Set once, by the first refusal.
  std::optional<std::string> refusal_;
  PermissionAnswers answers_;
};

}  // namespace

std::string_view feature_name(Feature feature) {
  for (const auto& [known, name] : kFeatureNames) {
    if (known == feature) return name;
  }
  return {};
}

// The match is exact, so "Camera" is not a feature.
std::optional<Feature> feature_named(std::string_view name) {
  for (const auto& [feature, known] : kFeatureNames) {
    if (known == name) return feature;
  }
  return std::nullopt;
}

bool is_web_origin(std::string_view origin) {
  std::string_view scheme;
  if (origin.starts_with("https://")) {
    scheme = "https";
  } else if (origin.starts_with("http://")) {
    scheme = "http";
  } else {
    return false;
  }
  std::string_view rest = origin.substr(scheme.size() + 3);
  // The port follows the last colon, unless that colon is inside brackets.
  const auto colon = rest.rfind(':');
  const auto bracket = rest.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    if (!is_written_port(rest.substr(colon + 1), scheme)) return false;
    rest = rest.substr(0, colon);
  }
  return is_host(rest);
}

std::optional<Answer> PermissionAnswers::find(std::string_view origin, Feature feature) const {
  // The std::less<> comparator lets a string_view look up a key without building a string.
  const auto site = answers_.find(origin);
  if (site == answers_.end()) return std::nullopt;
  const auto answer = site->second.find(feature);
  if (answer == site->second.end()) return std::nullopt;
  return answer->second;
}

void PermissionAnswers::remember(const std::string& origin, Feature feature, Answer answer) {
  // Anything that is not a web origin is dropped without notice. A later answer for the same
  // origin and feature replaces the earlier one.
  if (!is_web_origin(origin)) return;
  answers_[origin][feature] = answer;
}

std::vector<std::string> PermissionAnswers::origins(Feature feature, Answer answer) const {
  std::vector<std::string> found;
  // The map iterates its keys in order, which is why the result comes out sorted.
  for (const auto& [origin, features] : answers_) {
    const auto it = features.find(feature);
    if (it != features.end() && it->second == answer) found.push_back(origin);
  }
  return found;
}

Outcome<PermissionAnswers> parse_permission_answers(std::string_view text) {
  // The size check comes before parsing, so an oversized text costs nothing to refuse; a text of
  // exactly kMaxAnswersFileSize bytes is still read.
  if (text.size() > kMaxAnswersFileSize) return Failure{"larger than 1 MiB"};
  // nlohmann's parser skips a leading byte-order mark; it is not JSON.
  if (text.starts_with("\xEF\xBB\xBF")) return Failure{"not JSON (a byte-order mark)"};
  AnswersReader reader;
  // Strict mode makes anything after the document an error. The parse's return value is not
  // checked; result() decides from what the reader recorded.
  nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json,
                            /*strict=*/true, /*ignore_comments=*/false);
  return std::move(reader).result();
}

std::string serialize_permission_answers(const PermissionAnswers& answers) {
  nlohmann::json origins = nlohmann::json::object();
  // The friend access reads answers_ directly. The ordered maps give a stable text: origins
  // sorted, features in the enum's order.
  for (const auto& [origin, features] : answers.answers_) {
    nlohmann::json site = nlohmann::json::object();
    for (const auto& [feature, answer] : features) {
      site[std::string(feature_name(feature))] = answer == Answer::granted ? kGranted : kDenied;
    }
    origins[origin] = std::move(site);
  }
  const nlohmann::json file = {{"version", 1}, {"origins", std::move(origins)}};
  return file.dump(2) + "\n";
}

Outcome<PermissionAnswers> load_permission_answers(const std::string& path) {
  // The outcome holds an optional text; an absent one means there is no file, which counts as no
  // answers.
  auto text = read_bounded_file(path, kMaxAnswersFileSize, "larger than 1 MiB");
  if (!text.ok()) return Failure{text.error()};
  if (!text.value()) return PermissionAnswers{};
  return parse_permission_answers(*text.value());
}

Outcome<Nothing> save_permission_answers(const std::string& path,
                                         const PermissionAnswers& answers) {
  // Only the user reads it (it lists the sites used), and a pipe put in its
  // place must not hold up the window that saves it.
  constexpr SaveMode kPrivateFile{.new_file = 0600, .keep_mode = false, .wait_for_reader = false};
  return write_whole_file(path, serialize_permission_answers(answers), kPrivateFile);
}

}  // namespace quorvane::host

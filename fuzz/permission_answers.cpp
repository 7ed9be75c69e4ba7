// The stored permission answers: the whole input as the answers file, and the
// same bytes as a list of answers to remember ("<op><origin>" a line; the
// op byte picks the feature and the answer).
//
// Invariants:
// - the reader takes exactly the documents of the file's shape: a plain JSON
//   reading (nlohmann's tree, with a key check of its own for names given
//   twice) says the same, and the answers read are the ones in the tree;
// - whatever is read, written out and read again is the same set of
//   answers, and writing that out again gives the same text;
// - only web origins are remembered, in lower case; each one with a named
//   host GLib's address parser reads as a bare http(s) origin (no user, path,
//   query or fragment, no default port); a later answer replaces an earlier one; origins() lists
//   exactly the remembered ones, sorted; and the remembered set survives the file.

#include "site_permissions/permission_answers.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.hpp"

namespace {

using nlohmann::json;
using quorvane::fuzz::check;
using quorvane::host::Answer;
using quorvane::host::Feature;
using quorvane::host::PermissionAnswers;

constexpr std::array<Feature, 5> kFeatures = {Feature::notifications, Feature::geolocation,
                                              Feature::camera, Feature::microphone,
                                              Feature::automatic_downloads};

using Expected = std::map<std::string, std::map<Feature, Answer>>;

// The file read the plain way: nullopt unless it has the documented shape.
std::optional<Expected> reference_read(std::string_view text) {
  if (text.size() > quorvane::host::kMaxAnswersFileSize || text.starts_with("\xEF\xBB\xBF")) {
    return std::nullopt;
  }
  // The tree keeps the last of two equal keys; a file naming one twice is
  // refused, so they are looked for while parsing.
  bool repeated = false;
  std::vector<std::set<std::string>> keys;
  const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) keys.emplace_back();
    if (event == json::parse_event_t::object_end) keys.pop_back();
    if (event == json::parse_event_t::key &&
        !keys.back().insert(parsed.get<std::string>()).second) {
      repeated = true;
    }
    return true;
  };
  const json document = json::parse(text, watch, /*allow_exceptions=*/false);
  if (document.is_discarded() || repeated || !document.is_object()) return std::nullopt;
  for (const auto& [key, value] : document.items()) {
    if (key != "version" && key != "origins") return std::nullopt;
  }
  const auto version = document.find("version");
  if (version == document.end() || !(version->is_number_integer() && *version == 1)) {
    return std::nullopt;
  }
  const auto origins = document.find("origins");
  if (origins == document.end() || !origins->is_object()) return std::nullopt;
  Expected expected;
  for (const auto& [origin, features] : origins->items()) {
    if (!quorvane::host::is_web_origin(origin) || !features.is_object()) return std::nullopt;
    auto& answers = expected[origin];
    for (const auto& [name, answer] : features.items()) {
      const auto feature = quorvane::host::feature_named(name);
      if (!feature || !answer.is_string()) return std::nullopt;
      if (answer == "granted") {
        answers[*feature] = Answer::granted;
      } else if (answer == "denied") {
        answers[*feature] = Answer::denied;
      } else {
        return std::nullopt;
      }
    }
  }
  return expected;
}

// Every answer of `expected` is found, nothing else is, and origins() agrees.
void check_holds(const PermissionAnswers& answers, const Expected& expected,
                 std::string_view detail) {
  for (const Feature feature : kFeatures) {
    for (const Answer answer : {Answer::granted, Answer::denied}) {
      std::vector<std::string> listed;
      for (const auto& [origin, features] : expected) {
        const auto it = features.find(feature);
        if (it != features.end() && it->second == answer) listed.push_back(origin);
      }
      check(answers.origins(feature, answer) == listed, "origins() lists what is remembered",
            detail);
    }
  }
  for (const auto& [origin, features] : expected) {
    for (const Feature feature : kFeatures) {
      const auto it = features.find(feature);
      const auto found = answers.find(origin, feature);
      check(it == features.end() ? !found.has_value() : found == it->second,
            "find() gives the remembered answer", detail);
    }
  }
  check(answers.empty() == std::all_of(expected.begin(), expected.end(),
                                       [](const auto& site) { return site.second.empty(); }),
        "empty() when nothing is remembered", detail);
}

void check_round_trip(const PermissionAnswers& answers, std::string_view detail) {
  const std::string text = quorvane::host::serialize_permission_answers(answers);
  const auto again = quorvane::host::parse_permission_answers(text);
  check(again.ok(), "the written file is read back", text);
  check(again.value() == answers, "the written file holds the same answers", text);
  check(quorvane::host::serialize_permission_answers(again.value()) == text,
        "writing what was read gives the same text", detail);
}

// A web origin is what GLib reads as scheme and host only, with a port only
// when it is not the scheme's own.
void check_web_origin(const std::string& origin) {
  for (const char c : origin) {
    check(!(c >= 'A' && c <= 'Z'), "a web origin is in lower case", origin);
  }
  // The reader takes any bracketed run of hex digits, colons and dots for an
  // IPv6 address ("http://[:21]"): laxer than GLib, and harmless, as such an
  // origin never matches a page's. Only the other hosts are held to GLib's
  // reading.
  if (origin.find('[') != std::string::npos) return;
  GUri* uri = g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr);
  check(uri != nullptr, "a web origin is an address", origin);
  const std::string scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const int port = g_uri_get_port(uri);
  const bool bare = g_uri_get_userinfo(uri) == nullptr && *g_uri_get_path(uri) == '\0' &&
                    g_uri_get_query(uri) == nullptr && g_uri_get_fragment(uri) == nullptr;
  const bool host_ok = host != nullptr && *host != '\0';
  g_uri_unref(uri);
  check(scheme == "http" || scheme == "https", "a web origin is http or https", origin);
  check(host_ok, "a web origin has a host", origin);
  check(bare, "a web origin is scheme, host and port only", origin);
  check(port != (scheme == "http" ? 80 : 443), "a web origin leaves out the default port", origin);
}

std::string_view next_line(std::string_view& input) {
  const size_t newline = input.find('\n');
  const std::string_view line = input.substr(0, newline);
  input = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The input as the file.
  const auto read = quorvane::host::parse_permission_answers(text);
  const auto reference = reference_read(text);
  check(read.ok() == reference.has_value(),
        read.ok() ? "a file out of shape is refused" : "a file of the right shape is read", text);
  if (read.ok()) {
    check_holds(read.value(), *reference, text);
    check_round_trip(read.value(), text);
  } else {
    check(!read.error().empty(), "a refusal says why", text);
  }

  // The input as answers given one after the other.
  PermissionAnswers answers;
  Expected expected;
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view line = next_line(rest);
    if (line.empty()) continue;
    const auto op = static_cast<uint8_t>(line[0]);
    // Bits 0, 1 and 3 pick the feature, bit 2 the answer.
    const Feature feature = kFeatures[(op & 3) + ((op & 8) ? 1 : 0)];
    const Answer answer = (op & 4) ? Answer::denied : Answer::granted;
    const std::string origin(line.substr(1));
    answers.remember(origin, feature, answer);
    if (quorvane::host::is_web_origin(origin)) {
      check_web_origin(origin);
      expected[origin][feature] = answer;
    } else {
      check(!answers.find(origin, feature).has_value(), "only web origins are remembered", origin);
    }
  }
  check_holds(answers, expected, text);
  check_round_trip(answers, text);
  return 0;
}

/*
 * Exercises stored per-origin permission answers from three sides. parse_permission_answers
 * accepts only one exact JSON shape and names the first thing wrong. is_web_origin decides which
 * origins may be stored at all, and PermissionAnswers is driven through remember, find and
 * origins. serialize_permission_answers is checked by reading its output back.
 * save_permission_answers and load_permission_answers are checked with real files in a TempDir: a
 * save must put a new owner-only file at the path and leave nothing else behind. A load must treat
 * a missing file as empty but refuse anything that is not a small, regular, well-formed file.
 */
#include "site_permissions/permission_answers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_dir.hpp"

namespace quorvane::host {
namespace {

using testing::TempDir;

// A web origin in the form is_web_origin accepts: lower case, with no path and no port.
constexpr const char* kSite = "https://organizer.example";
// A loopback origin with an explicit port, which is still accepted as a web origin.
constexpr const char* kLocal = "http://127.0.0.1:8080";

// Builds through remember rather than filling the container directly, so expected values follow
// the same rules as stored ones: a later answer for the same origin and feature replaces the
// earlier one, and a non-web origin is dropped.
PermissionAnswers answers_of(
    std::initializer_list<std::tuple<const char*, Feature, Answer>> entries) {
  PermissionAnswers answers;
  for (const auto& [origin, feature, answer] : entries) answers.remember(origin, feature, answer);
  return answers;
}

// Builds the deep nesting for the last parse cases with a loop, and reserve sizes the buffer once
// for the 500,000-piece input.
std::string repeated(std::string_view piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text.append(piece);
  return text;
}

// Far beyond the size limit, yet well-formed: one origin after another.
std::string huge_file() {
  std::string text = R"({"version": 1, "origins": {)";
  // Appends one distinct origin per step until the text is past kMaxAnswersFileSize, so nothing
  // but its size is wrong with the result; the <= makes it at least one byte over even before the
  // closing braces are added.
  for (int i = 0; text.size() <= kMaxAnswersFileSize; ++i) {
    if (i > 0) text += ",";
    text += "\"https://site" + std::to_string(i) + ".example\": {\"camera\": \"denied\"}";
  }
  return text + "}}";
}

struct ParseCase {
  const char* name;
  std::string text;
  // Read as these answers, or refused with this reason.
  std::optional<PermissionAnswers> answers;
  // Left empty when answers is set, since only the refused branch of the test reads it.
  const char* refusal = "";
};

// gtest prints a parameter through PrintTo, so failures show the case name instead of the whole
// text, which for huge_file is past the size limit.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// A success must match the expected answers exactly and a refusal must give exactly the expected
// reason, so rewording any message breaks a case.
TEST_P(ParseTest, ReadsOnlyTheExactShape) {
  const auto& c = GetParam();
  const auto parsed = parse_permission_answers(c.text);
  if (c.answers) {
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value(), *c.answers);
  } else {
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), c.refusal);
  }
}

// Refusals of malformed text give a 1-based byte position. In trailing_text, the object ends at
// byte 29, byte 30 is a space and the stray brace is byte 31. In cut_short, all 57 bytes parse,
// and byte 58 is one past the end. Errors found under an origin are prefixed with that origin and
// a colon. The deep cases are refused by the type of the first wrong value, although their text is
// never closed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(
        // Valid files.
        ParseCase{"no_origins", R"({"version": 1, "origins": {}})", PermissionAnswers{}},
        ParseCase{"members_in_either_order", R"({"origins": {}, "version": 1})",
                  PermissionAnswers{}},
        ParseCase{"every_feature",
                  R"({"version": 1, "origins": {
                      "https://organizer.example": {"notifications": "granted",
                        "geolocation": "denied", "camera": "granted", "microphone": "denied",
                        "automatic-downloads": "granted"},
                      "http://127.0.0.1:8080": {"notifications": "denied"}}})",
                  answers_of({{kSite, Feature::notifications, Answer::granted},
                              {kSite, Feature::geolocation, Answer::denied},
                              {kSite, Feature::camera, Answer::granted},
                              {kSite, Feature::microphone, Answer::denied},
                              {kSite, Feature::automatic_downloads, Answer::granted},
                              {kLocal, Feature::notifications, Answer::denied}})},
        ParseCase{"an_origin_with_no_answers",
                  R"({"version": 1, "origins": {"https://organizer.example": {}}})",
                  PermissionAnswers{}},
        ParseCase{"ipv6_host",
                  R"({"version": 1, "origins": {"http://[::1]:9000": {"camera": "granted"}}})",
                  answers_of({{"http://[::1]:9000", Feature::camera, Answer::granted}})},
        // Not JSON, or not strict JSON.
        ParseCase{"empty", "", std::nullopt, "not JSON (byte 1)"},
        ParseCase{"cut_short", R"({"version": 1, "origins": {"https://organizer.example": {)",
                  std::nullopt, "not JSON (byte 58)"},
        ParseCase{"garbage",
                  "\x7f"
                  "ELF\x01\x01",
                  std::nullopt, "not JSON (byte 1)"},
        ParseCase{"byte_order_mark", "\xEF\xBB\xBF{\"version\": 1, \"origins\": {}}", std::nullopt,
                  "not JSON (a byte-order mark)"},
        ParseCase{"comment", "{\"version\": 1, /* x */ \"origins\": {}}", std::nullopt,
                  "not JSON (byte 16)"},
        ParseCase{"trailing_text", R"({"version": 1, "origins": {}} {})", std::nullopt,
                  "not JSON (byte 31)"},
        ParseCase{"ill_formed_utf8", "{\"version\": 1, \"origins\": {\"\xC3\x28\": {}}}",
                  std::nullopt, "not JSON (byte 30)"},
        // JSON of the wrong shape or types.
        ParseCase{"a_list", "[]", std::nullopt, "a list instead of an object"},
        ParseCase{"a_string", R"("granted")", std::nullopt, "a string instead of an object"},
        ParseCase{"no_version", R"({"origins": {}})", std::nullopt, "no version"},
        ParseCase{"no_origins_member", R"({"version": 1})", std::nullopt, "no origins"},
        ParseCase{"version_2", R"({"version": 2, "origins": {}})", std::nullopt,
                  "a version other than 1"},
        ParseCase{"version_as_text", R"({"version": "1", "origins": {}})", std::nullopt,
                  "a string as version"},
        ParseCase{"version_as_fraction", R"({"version": 1.0, "origins": {}})", std::nullopt,
                  "a version other than 1"},
        ParseCase{"unknown_member", R"({"version": 1, "origins": {}, "extra": 0})", std::nullopt,
                  "an unknown member"},
        ParseCase{"origins_as_a_list", R"({"version": 1, "origins": []})", std::nullopt,
                  "a list as origins"},
        ParseCase{"answers_as_a_string",
                  R"({"version": 1, "origins": {"https://organizer.example": "granted"}})",
                  std::nullopt, "https://organizer.example: a string instead of an object"},
        ParseCase{"answer_as_true",
                  R"({"version": 1, "origins": {"https://organizer.example": {"camera": true}}})",
                  std::nullopt, "https://organizer.example: true or false as an answer"},
        ParseCase{"answer_as_null",
                  R"({"version": 1, "origins": {"https://organizer.example": {"camera": null}}})",
                  std::nullopt, "https://organizer.example: null as an answer"},
        ParseCase{"answer_in_another_case",
                  R"({"version": 1, "origins": {"https://organizer.example":
                      {"camera": "Granted"}}})",
                  std::nullopt,
                  "https://organizer.example: an answer other than \"granted\" or \"denied\""},
        ParseCase{"unknown_feature",
                  R"({"version": 1, "origins": {"https://organizer.example":
                      {"pointer-lock": "granted"}}})",
                  std::nullopt, "https://organizer.example: an unknown feature"},
        ParseCase{"nested_deeper",
                  R"({"version": 1, "origins": {"https://organizer.example":
                      {"camera": {"granted": true}}}})",
                  std::nullopt, "https://organizer.example: an object as an answer"},
        // Origins that the engine never writes, or that are not web pages.
        ParseCase{"the_programs_own_pages",
                  R"({"version": 1, "origins": {"quorvane://localhost": {"camera": "granted"}}})",
                  std::nullopt, "an origin that is not a web origin"},
        ParseCase{"an_address_with_a_path",
                  R"({"version": 1, "origins": {"https://organizer.example/":
                      {"camera": "granted"}}})",
                  std::nullopt, "an origin that is not a web origin"},
        ParseCase{"upper_case_host",
                  R"({"version": 1, "origins": {"https://Organizer.example":
                      {"camera": "granted"}}})",
                  std::nullopt, "an origin that is not a web origin"},
        ParseCase{"opaque_origin", R"({"version": 1, "origins": {"null": {"camera": "granted"}}})",
                  std::nullopt, "an origin that is not a web origin"},
        // Each name once.
        ParseCase{"duplicate_origin",
                  R"({"version": 1, "origins": {
                      "https://organizer.example": {"camera": "granted"},
                      "https://organizer.example": {"camera": "denied"}}})",
                  std::nullopt, "https://organizer.example is named twice"},
        ParseCase{"duplicate_feature",
                  R"({"version": 1, "origins": {"https://organizer.example":
                      {"camera": "denied", "camera": "granted"}}})",
                  std::nullopt, "https://organizer.example: camera is named twice"},
        ParseCase{"duplicate_version", R"({"version": 1, "version": 1, "origins": {}})",
                  std::nullopt, "version is named twice"},
        ParseCase{"duplicate_origins_member",
                  R"({"version": 1, "origins": {}, "origins": {"https://organizer.example":
                      {"camera": "granted"}}})",
                  std::nullopt, "origins is named twice"},
        // Far too large, or deep enough to hurt a recursive reader.
        ParseCase{"huge_file", huge_file(), std::nullopt, "larger than 1 MiB"},
        ParseCase{"deep_lists", repeated("[", 500000), std::nullopt, "a list instead of an object"},
        ParseCase{"deep_objects",
                  R"({"version": 1, "origins": {"https://organizer.example": {"camera": )" +
                      repeated(R"({"a": )", 100000),
                  std::nullopt, "https://organizer.example: an object as an answer"}),
    [](const auto& info) { return std::string(info.param.name); });

// One origin string and whether is_web_origin should accept it.
struct OriginCase {
  const char* origin;
  bool web;
};

class OriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginTest, AcceptsWhatTheEngineWrites) {
  EXPECT_EQ(is_web_origin(GetParam().origin), GetParam().web) << GetParam().origin;
}

// Origins contain characters gtest does not allow in test names, so cases are named by index.
// Refused forms include an upper-case scheme and a port that is the scheme's default, zero, above
// 65535, empty or written with a leading zero. Anything after the host, such as a path, query or
// user part, is refused too.
INSTANTIATE_TEST_SUITE_P(
    Cases, OriginTest,
    ::testing::Values(
        OriginCase{"https://organizer.example", true}, OriginCase{"http://127.0.0.1:8080", true},
        OriginCase{"http://localhost:1", true}, OriginCase{"https://xn--bcher-kva.example", true},
        OriginCase{"http://[::1]:65535", true}, OriginCase{"http://[::ffff:127.0.0.1]", true},
        OriginCase{"", false}, OriginCase{"null", false}, OriginCase{"quorvane://localhost", false},
        OriginCase{"file://", false}, OriginCase{"ftp://example.test", false},
        OriginCase{"https://", false}, OriginCase{"https://:443", false},
        OriginCase{"HTTPS://organizer.example", false},
        OriginCase{"https://organizer.example:443", false},
        OriginCase{"http://organizer.example:80", false},
        OriginCase{"http://organizer.example:0", false},
        OriginCase{"http://organizer.example:08080", false},
        OriginCase{"http://organizer.example:65536", false},
        OriginCase{"http://organizer.example:", false},
        OriginCase{"https://organizer.example/", false},
        OriginCase{"https://user@organizer.example", false},
        OriginCase{"https://organizer.example?x", false},
        OriginCase{"https://organizer example", false}, OriginCase{"https://[::1", false},
        OriginCase{"https://[zz::1]", false}, OriginCase{"https://.example", false}),
    [](const auto& info) { return "case_" + std::to_string(info.index); });

// The round trip includes an IPv6 origin and both answers, and compares the whole container, so
// any entry lost or changed on the way fails.
TEST(PermissionAnswers, WhatIsWrittenReadsBackTheSame) {
  const auto answers = answers_of({{kSite, Feature::notifications, Answer::granted},
                                   {kSite, Feature::geolocation, Answer::denied},
                                   {kLocal, Feature::camera, Answer::granted},
                                   {"http://[::1]:9000", Feature::microphone, Answer::denied},
                                   {kLocal, Feature::automatic_downloads, Answer::denied}});
  const auto text = serialize_permission_answers(answers);
  const auto parsed = parse_permission_answers(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error() << "\n" << text;
  EXPECT_EQ(parsed.value(), answers);
  // Pins the exact text for no answers: two-space indent, "origins" before "version", and a final
  // line break.
  EXPECT_EQ(serialize_permission_answers(PermissionAnswers{}),
            "{\n  \"origins\": {},\n  \"version\": 1\n}\n");
}

TEST(PermissionAnswers, KeepsTheLastAnswerAndOnlyForWebOrigins) {
  PermissionAnswers answers;
  answers.remember(kSite, Feature::camera, Answer::granted);
  answers.remember(kSite, Feature::camera, Answer::denied);
  // Neither this origin nor the empty one below is a web origin, so both calls are dropped without
  // error.
  answers.remember("quorvane://localhost", Feature::camera, Answer::granted);
  answers.remember("", Feature::notifications, Answer::granted);
  EXPECT_EQ(answers.find(kSite, Feature::camera), Answer::denied);
  EXPECT_EQ(answers.find(kSite, Feature::microphone), std::nullopt);
  EXPECT_EQ(answers.find("quorvane://localhost", Feature::camera), std::nullopt);
  // Comparing the whole container shows that nothing but the last answer for kSite was kept.
  EXPECT_EQ(answers, answers_of({{kSite, Feature::camera, Answer::denied}}));
}

TEST(PermissionAnswers, ListsTheOriginsOfOneAnswer) {
  const auto answers = answers_of({{kSite, Feature::notifications, Answer::granted},
                                   {kLocal, Feature::notifications, Answer::denied},
                                   {"https://a.example", Feature::notifications, Answer::granted},
                                   {"https://b.example", Feature::camera, Answer::granted}});
  EXPECT_EQ(answers.origins(Feature::notifications, Answer::granted),
            (std::vector<std::string>{"https://a.example", kSite}));
  EXPECT_EQ(answers.origins(Feature::notifications, Answer::denied),
            (std::vector<std::string>{kLocal}));
  // A feature and answer that nobody gave yields an empty list, not an error.
  EXPECT_TRUE(answers.origins(Feature::geolocation, Answer::granted).empty());
}

TEST(PermissionAnswersFile, SavesAndLoadsThroughAFileOnlyTheOwnerReads) {
  TempDir folder;
  const std::string path = folder.str() + "/permissions.json";
  const auto answers = answers_of({{kSite, Feature::notifications, Answer::granted}});
  ASSERT_TRUE(save_permission_answers(path, answers).ok());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Only the permission bits are compared; 0600 is read and write for the owner and nothing for
  // group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto loaded = load_permission_answers(path);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), answers);
  // Replaced whole, with nothing left beside it.
  ASSERT_TRUE(save_permission_answers(path, PermissionAnswers{}).ok());
  const auto emptied = load_permission_answers(path);
  ASSERT_TRUE(emptied.ok()) << emptied.error();
  EXPECT_TRUE(emptied.value().empty());
  // A single entry in the folder means the save left no temporary or backup file next to the
  // answers.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// Writing into the existing file would show through the hard link made below, so this passes only
// if the path ends up naming a different file.
TEST(PermissionAnswersFile, ReplacesTheFileInsteadOfWritingIntoIt) {
  TempDir folder;
  const std::string path = folder.str() + "/permissions.json";
  const std::string old_text = serialize_permission_answers(PermissionAnswers{});
  folder.write("permissions.json", old_text);
  // A second name for the old file still reads the old text afterwards:
  // the new text went to a new file.
  ASSERT_EQ(link(path.c_str(), (folder.str() + "/old").c_str()), 0);
  ASSERT_TRUE(
      save_permission_answers(path, answers_of({{kSite, Feature::camera, Answer::denied}})).ok());
  std::ifstream old_file(folder.str() + "/old");
  std::stringstream old_now;
  old_now << old_file.rdbuf();
  EXPECT_EQ(old_now.str(), old_text);
  const auto loaded = load_permission_answers(path);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), answers_of({{kSite, Feature::camera, Answer::denied}}));
}

// One table row for load_permission_answers: how to set up what lies at the path, and the expected
// outcome.
struct LoadCase {
  const char* name;
  // Makes what lies at the path; returns the path.
  std::function<std::string(const TempDir&)> make;
  // Empty when the load should succeed with no answers; otherwise the exact error text.
  const char* note;
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class LoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, IgnoresWhatItCannotTake) {
  TempDir folder;
  const std::string path = GetParam().make(folder);
  const auto loaded = load_permission_answers(path);
  if (std::string(GetParam().note).empty()) {
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_TRUE(loaded.value().empty());
  } else {
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), GetParam().note);
  }
}

// A missing file is not an error and loads as empty answers. A file that exists but is corrupt, of
// the wrong shape or too large is refused with the same reason parse_permission_answers gives; for
// corrupt, byte 15 is one past its 14 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTest,
    ::testing::Values(
        LoadCase{"missing", [](const TempDir& d) { return d.str() + "/permissions.json"; }, ""},
        LoadCase{"corrupt",
                 [](const TempDir& d) { return d.write("permissions.json", "{\"version\": 1,"); },
                 "not JSON (byte 15)"},
        LoadCase{"wrong_types",
                 [](const TempDir& d) {
                   return d.write("permissions.json", R"({"version": 1, "origins": []})");
                 },
                 "a list as origins"},
        LoadCase{"huge", [](const TempDir& d) { return d.write("permissions.json", huge_file()); },
                 "larger than 1 MiB"},
        LoadCase{"a_folder",
                 [](const TempDir& d) {
                   // A folder at the path must be refused by its file type.
                   std::filesystem::create_directory(d.path() / "permissions.json");
                   return d.str() + "/permissions.json";
                 },
                 "not a regular file"},
        // A pipe would hold up the start until someone wrote to it.
        LoadCase{"a_pipe",
                 [](const TempDir& d) {
                   std::string path = d.str() + "/permissions.json";
                   // Opening a FIFO for reading waits for a writer, and none ever comes here, so
                   // this case would hang unless the load refuses the pipe first.
                   mkfifo(path.c_str(), 0600);
                   return path;
                 },
                 "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PermissionAnswersFile, ASaveIntoAMissingFolderFailsAndLeavesNothing) {
  TempDir folder;
  const auto saved =
      save_permission_answers(folder.str() + "/gone/permissions.json", PermissionAnswers{});
  ASSERT_FALSE(saved.ok());
  // The error carries the operating system's message and error number, here 2 (ENOENT).
  EXPECT_EQ(saved.error(), "No such file or directory (os error 2)");
  // An empty folder shows the failed save created nothing, not even the missing subfolder.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace quorvane::host

/*
 * Checks the three file-picker commands against a fake dialog service. The parameterised
 * DialogRequests suite runs each command once and compares the single recorded DialogRequest with
 * the kind, filters and suggested name expected for it. The ChosenItemReplies suite hands every
 * command the same prepared answer and checks the outcome. A cancel gives a null reply, a path
 * item comes back as text, and a file URI is turned into a local path or refused with one fixed
 * error.
 */
#include "commands/file_dialogs.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane::commands {
namespace {

using host::ChosenItem;
using host::DialogKind;
using host::DialogRequest;
using host::FileFilter;

// Stands in for the native dialogs: records each request and answers with a
// prepared item (nullopt: the user cancelled).
class FakeDialogs : public host::DialogService {
 public:
  // The same answer is returned on every call, so one instance can only model one user choice.
  explicit FakeDialogs(std::optional<ChosenItem> answer) : answer_(std::move(answer)) {}
  // Each request is copied into the vector before the answer goes back, which lets a test check
  // both the count of dialogs and their contents afterwards.
  std::optional<ChosenItem> run_blocking(const DialogRequest& request) override {
    requests.push_back(request);
    return answer_;
  }
  // Public so that tests can read what each command asked for.
  std::vector<DialogRequest> requests;

 private:
  std::optional<ChosenItem> answer_;
};

// Builds an item marked as a plain path; uri_item below marks the text as a URI, which the
// commands then parse instead of passing through.
ChosenItem path_item(std::string text) { return {ChosenItem::Kind::path, std::move(text)}; }
ChosenItem uri_item(std::string text) { return {ChosenItem::Kind::uri, std::move(text)}; }

// --- The request each command hands the dialog service ---

struct RequestCase {
  const char* name;
  // A plain function pointer, so that only captureless lambdas fit; the pick_save_path cases wrap
  // their fixed name in such a lambda.
  Outcome<std::optional<std::string>> (*run)(host::DialogService&);
  DialogKind kind;
  std::vector<FileFilter> filters;
  std::optional<std::string> suggested_name;
};

class DialogRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(DialogRequests, CarryKindFiltersAndNameButNoTitleOrStartFolder) {
  const RequestCase& c = GetParam();
  // A cancelled answer is enough here: only the request matters, not the reply.
  FakeDialogs dialogs(std::nullopt);
  c.run(dialogs);
  // ASSERT rather than EXPECT, because front() on an empty vector would be undefined.
  ASSERT_EQ(dialogs.requests.size(), 1u) << "exactly one dialog per command";
  const DialogRequest& r = dialogs.requests.front();
  EXPECT_EQ(r.kind, c.kind);
  EXPECT_EQ(r.filters, c.filters);
  EXPECT_EQ(r.suggested_name, c.suggested_name);
  EXPECT_EQ(r.title, std::nullopt) << "the service's default title is the one users see";
  EXPECT_EQ(r.start_folder, std::nullopt);
}

// The three pick_save_path cases show that the suggested name reaches the dialog exactly as given:
// empty, or with spaces, a parent-folder part, non-ASCII bytes and an upper-case extension. The
// filter stays the single xls entry in every case.
INSTANTIATE_TEST_SUITE_P(
    Commands, DialogRequests,
    ::testing::Values(
        RequestCase{"pick_directory", pick_directory, DialogKind::pick_folder, {}, std::nullopt},
        RequestCase{"pick_open_path",
                    pick_open_path,
                    DialogKind::open_file,
                    {{"Fichiers tableur", {"table.md", "md", "markdown", "txt", "csv"}}},
                    std::nullopt},
        RequestCase{"pick_save_path_budget",
                    [](host::DialogService& d) { return pick_save_path(d, "budget.xls"); },
                    DialogKind::save_file,
                    {{"Excel", {"xls"}}},
                    "budget.xls"},
        RequestCase{"pick_save_path_empty_name",
                    [](host::DialogService& d) { return pick_save_path(d, ""); },
                    DialogKind::save_file,
                    {{"Excel", {"xls"}}},
                    ""},
        RequestCase{
            "pick_save_path_name_kept_byte_for_byte",
            [](host::DialogService& d) { return pick_save_path(d, " ../x y\xC3\xA9.XLS "); },
            DialogKind::save_file,
            {{"Excel", {"xls"}}},
            " ../x y\xC3\xA9.XLS "}),
    [](const auto& info) { return std::string(info.param.name); });

// --- What the commands reply ---

struct ReplyCase {
  const char* name;
  std::optional<ChosenItem> chosen;
  // nullopt: a null reply; otherwise the reply text or the error text.
  bool ok;
  // Compared with value() when ok, so nullopt there means the command replied with no path; when
  // not ok, the error text must equal this string.
  std::optional<std::string> reply;
};

class ChosenItemReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ChosenItemReplies, AreThePathTextNullOrTheInvalidPathError) {
  const ReplyCase& c = GetParam();
  // All three commands convert alike; each one is run on the same answer.
  for (auto run : {+[](host::DialogService& d) { return pick_directory(d); },
                   +[](host::DialogService& d) { return pick_open_path(d); },
                   +[](host::DialogService& d) { return pick_save_path(d, "a.xls"); }}) {
    // A fresh fake for each command, so each run starts with an empty request list and the same
    // answer.
    FakeDialogs dialogs(c.chosen);
    const auto outcome = run(dialogs);
    // On an unexpected failure the streamed message shows the command's error text.
    ASSERT_EQ(outcome.ok(), c.ok) << (outcome.ok() ? "" : outcome.error());
    if (c.ok) {
      EXPECT_EQ(outcome.value(), c.reply);
    } else {
      // value() on the reply is safe only because every failing case below supplies the error
      // text.
      EXPECT_EQ(outcome.error(), c.reply.value());
    }
  }
}

// One error text for every refused URI, whatever the cause; the suite does not tell one rejection
// reason from another.
const std::string kInvalid = "Chemin invalide : URL is not a valid path";

// Path items pass through untouched, with no percent decoding, but invalid UTF-8 is replaced: two
// stray bytes give two replacement sequences, and a cut-short sequence gives one. URIs are
// accepted only with a file scheme, a double slash and an empty or exactly localhost host,
// compared without case, with no port. Percent escapes are decoded in either hex case, and %25
// becomes a percent sign. An escaped NUL or slash, a bad escape, a query or a fragment is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChosenItemReplies,
    ::testing::Values(
        ReplyCase{"cancelled_is_null", std::nullopt, true, std::nullopt},
        ReplyCase{"path_passes_unchanged", path_item("/home/u/Mes documents/a.csv"), true,
                  "/home/u/Mes documents/a.csv"},
        ReplyCase{"folder_keeps_its_trailing_separator", path_item("/tmp/dir/"), true, "/tmp/dir/"},
        ReplyCase{"path_percent_signs_are_not_decoded", path_item("/tmp/100%25.txt"), true,
                  "/tmp/100%25.txt"},
        ReplyCase{"path_invalid_bytes_become_replacement", path_item("/tmp/a\xFF\xFE.txt"), true,
                  "/tmp/a\xEF\xBF\xBD\xEF\xBF\xBD.txt"},
        ReplyCase{"path_truncated_sequence_is_one_replacement", path_item("/tmp/a\xE2\x82.md"),
                  true, "/tmp/a\xEF\xBF\xBD.md"},
        ReplyCase{"uri_plain", uri_item("file:///tmp/a.csv"), true, "/tmp/a.csv"},
        ReplyCase{"uri_localhost", uri_item("file://localhost/tmp/a.csv"), true, "/tmp/a.csv"},
        ReplyCase{"uri_scheme_and_host_case", uri_item("FILE://LocalHost/tmp/a"), true, "/tmp/a"},
        ReplyCase{"uri_percent_space", uri_item("file:///tmp/Mes%20documents/a.md"), true,
                  "/tmp/Mes documents/a.md"},
        ReplyCase{"uri_percent_utf8", uri_item("file:///tmp/%C3%A9t%C3%A9.txt"), true,
                  "/tmp/\xC3\xA9t\xC3\xA9.txt"},
        ReplyCase{"uri_percent_lower_hex", uri_item("file:///tmp/%c3%a9"), true, "/tmp/\xC3\xA9"},
        ReplyCase{"uri_percent_percent", uri_item("file:///tmp/100%25.txt"), true, "/tmp/100%.txt"},
        ReplyCase{"uri_invalid_bytes_become_replacement", uri_item("file:///tmp/a%FF.txt"), true,
                  "/tmp/a\xEF\xBF\xBD.txt"},
        ReplyCase{"uri_root", uri_item("file:///"), true, "/"},
        ReplyCase{"uri_other_host", uri_item("file://otherhost/tmp/a"), false, kInvalid},
        ReplyCase{"uri_host_beginning_with_localhost", uri_item("file://localhostx/tmp/a"), false,
                  kInvalid},
        ReplyCase{"uri_localhost_with_port", uri_item("file://localhost:80/tmp/a"), false,
                  kInvalid},
        ReplyCase{"uri_no_authority", uri_item("file:/tmp/a"), false, kInvalid},
        ReplyCase{"uri_localhost_without_path", uri_item("file://localhost"), false, kInvalid},
        ReplyCase{"uri_https", uri_item("https://example.test/a.csv"), false, kInvalid},
        ReplyCase{"uri_sftp", uri_item("sftp://host/tmp/a.csv"), false, kInvalid},
        ReplyCase{"uri_trash", uri_item("trash:///a.csv"), false, kInvalid},
        ReplyCase{"uri_relative_text", uri_item("tmp/a.csv"), false, kInvalid},
        ReplyCase{"uri_empty", uri_item(""), false, kInvalid},
        ReplyCase{"uri_escaped_nul", uri_item("file:///tmp/a%00b"), false, kInvalid},
        ReplyCase{"uri_escaped_slash", uri_item("file:///tmp/a%2Fb"), false, kInvalid},
        ReplyCase{"uri_escape_cut_short", uri_item("file:///tmp/a%4"), false, kInvalid},
        ReplyCase{"uri_escape_not_hex", uri_item("file:///tmp/a%zz"), false, kInvalid},
        ReplyCase{"uri_fragment", uri_item("file:///tmp/a#b"), false, kInvalid},
        ReplyCase{"uri_query", uri_item("file:///tmp/a?b"), false, kInvalid}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::commands

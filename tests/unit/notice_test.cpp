/*
 * Checks notify_message, which turns a Notice into the NotifyMessage sent to the desktop
 * notification server. The cases expect the body to be entity-escaped only when the server reads
 * markup, and the summary never to be escaped. They expect a default action only when a click
 * label is set, and a desktop-entry hint first in every message, followed by a category hint when
 * one is set. Bytes that are not UTF-8 should become U+FFFD, and controls should become spaces,
 * except line breaks in a body. A separate test bounds very long texts.
 */
#include "notifications/notice.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::host {
namespace {

// One row: the notice, whether the server reads markup, and the exact message expected back.
struct NoticeCase {
  const char* name;
  Notice notice;
  bool markup;
  NotifyMessage sent;
};

// gtest prints a failing parameter through this, so a failure names the case instead of dumping
// the notice's bytes.
void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }

class NoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeTest, SaysWhoseItIsInTextsTheServerTakes) {
  // The whole NotifyMessage is compared at once, so summary, body, actions and hints must all
  // match, in order, for a row to pass.
  EXPECT_EQ(notify_message(GetParam().notice, GetParam().markup), GetParam().sent);
}

// Every expected message carries this hint first, before any category hint.
const std::pair<std::string, std::string> kEntry{"desktop-entry", "quorvane-organizer"};

INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeTest,
    ::testing::Values(
        NoticeCase{
            "a_page_s_for_a_server_that_reads_markup",
            {.summary = "Budget & <notes>",
             .body = "Salle 2 — « Budget » & <les notes> 'a' \"b\"",
             .category = "",
             .click_label = "Open"},
            true,
            {.summary = "Budget & <notes>",
             .body = "Salle 2 — « Budget » &amp; &lt;les notes&gt; &#39;a&#39; &quot;b&quot;",
             .actions = {"default", "Open"},
             .hints = {kEntry}}},
        NoticeCase{
            "plain_for_a_server_that_does_not",
            {.summary = "s", .body = "a & <b>", .category = "", .click_label = "Open"},
            false,
            {.summary = "s", .body = "a & <b>", .actions = {"default", "Open"}, .hints = {kEntry}}},
        NoticeCase{"a_download_s_without_a_click",
                   {.summary = "Download of export.csv failed",
                    .body = "The server answered 404 (Not Found).",
                    .category = "transfer.error",
                    .click_label = ""},
                   true,
                   {.summary = "Download of export.csv failed",
                    .body = "The server answered 404 (Not Found).",
                    .actions = {},
                    .hints = {kEntry, {"category", "transfer.error"}}}},
        // A file's name need not be UTF-8; the bus takes nothing else.
        NoticeCase{"bytes_that_are_not_utf8",
                   {.summary = "Downloaded r\xE9sum\xE9.pdf",
                    .body = "In ~/T\xE9l\xE9",
                    .category = "transfer.complete",
                    .click_label = "Show in Folder"},
                   false,
                   {.summary = "Downloaded r\uFFFDsum\uFFFD.pdf",
                    .body = "In ~/T\uFFFDl\uFFFD",
                    .actions = {"default", "Show in Folder"},
                    .hints = {kEntry, {"category", "transfer.complete"}}}},
        // One line; a body keeps its lines, other controls become spaces.
        NoticeCase{
            "line_breaks_and_controls",
            {.summary = "two\nlines\x1b", .body = "a\nb\x01", .category = "", .click_label = ""},
            true,
            {.summary = "two lines ", .body = "a\nb ", .actions = {}, .hints = {kEntry}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both texts are 100000 characters long; the summary is plain and the body is made entirely of
// characters that markup escapes.
TEST(NoticeBoundTest, LongTextsAreCutToWhatANotificationShows) {
  const NotifyMessage sent = notify_message({.summary = std::string(100000, 'x'),
                                             .body = std::string(100000, '&'),
                                             .category = "",
                                             .click_label = ""},
                                            true);
  // Only an upper bound is checked, not the exact point of the cut.
  EXPECT_LT(sent.summary.size(), 1000u);
  EXPECT_TRUE(sent.summary.ends_with("…"));
  // Escaped after the cut: no entity is cut in half.
  EXPECT_LT(sent.body.size(), 16 * 80 * 5 + 10);
  // Every body byte is '&', so the last kept one appears as a whole &amp; before the ellipsis. The
  // bound above is 16 * 80 * 5 + 10 = 6410 bytes, which allows five bytes per escaped character.
  EXPECT_TRUE(sent.body.ends_with("&amp;…"));
}

}  // namespace
}  // namespace quorvane::host

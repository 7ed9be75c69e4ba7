/*
 * Checks download_source_refusal against a table of addresses, each paired with the page that asks
 * for the download and the refusal text expected, empty when the download is allowed. The rows
 * expect http, https and data addresses to pass whatever the case of their scheme. A blob address
 * passes when its origin matches the page's, with the host compared without regard to case. It is
 * refused for another host or port, an empty page or a file page. File, quorvane, quorvane-ipc,
 * ftp and scheme-less addresses are refused with a text naming the scheme.
 */
#include "downloads/download_sources.hpp"

#include <gtest/gtest.h>

namespace quorvane::host {
namespace {

// The page most rows download from; the blob rows compare their origin with it.
constexpr const char* kPage = "https://organizer.example/organizer.php";

// One table row: name becomes the test's suffix, source is the address to download and page the
// address of the page asking for it.
struct SourceCase {
  const char* name;
  const char* source;
  const char* page;
  const char* refusal;  // "" when allowed
};

class DownloadSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(DownloadSources, AreThoseAPageCouldLoad) {
  const SourceCase& c = GetParam();
  EXPECT_EQ(download_source_refusal(c.source, c.page), c.refusal);
}

// The last argument names each generated test after its row, so a failure reads as
// Table/DownloadSources.AreThoseAPageCouldLoad/blob_of_another_port, for instance.
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadSources,
    ::testing::Values(
        SourceCase{"https", "https://files.example/report.pdf", kPage, ""},
        SourceCase{"http", "http://127.0.0.1:8080/export.csv", kPage, ""},
        SourceCase{"data", "data:text/plain,hello", kPage, ""},
        SourceCase{"data_upper_case", "DATA:text/plain,hello", kPage, ""},
        SourceCase{"blob_of_the_page", "blob:https://organizer.example/5e1f-77", kPage, ""},
        SourceCase{"blob_upper_case_host", "blob:https://ORGANIZER.example/5e1f", kPage, ""},
        SourceCase{"blob_of_another_site", "blob:https://evil.example/5e1f", kPage,
                   "A blob: address of another site cannot be downloaded here."},
        SourceCase{"blob_of_another_port", "blob:https://organizer.example:8443/5e1f", kPage,
                   "A blob: address of another site cannot be downloaded here."},
        SourceCase{"blob_without_a_page", "blob:https://organizer.example/5e1f", "",
                   "A blob: address of another site cannot be downloaded here."},
        SourceCase{"blob_of_a_local_file_page", "blob:null/5e1f", "file:///tmp/a.html",
                   "A blob: address of another site cannot be downloaded here."},
        SourceCase{"local_file", "file:///home/user/secret.txt", kPage,
                   "Downloads from file: addresses are refused."},
        SourceCase{"local_file_upper_case", "FILE:///etc/passwd", kPage,
                   "Downloads from file: addresses are refused."},
        SourceCase{"the_start_page", "quorvane://localhost/index.html", kPage,
                   "Downloads from quorvane: addresses are refused."},
        SourceCase{"the_bridge", "quorvane-ipc://localhost/read_text_file", kPage,
                   "Downloads from quorvane-ipc: addresses are refused."},
        SourceCase{"another_program", "ftp://files.example/a", kPage,
                   "Downloads from ftp: addresses are refused."},
        SourceCase{"no_scheme", "report.pdf", kPage,
                   "The address to download is not a web address."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::host

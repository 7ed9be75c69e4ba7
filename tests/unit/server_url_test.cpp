/*
 * Tests how get_server_url picks the server address. A non-empty QUORVANE_SERVER_URL, trimmed,
 * wins first; next comes a strictly parsed config.json under HOME; last comes the built-in
 * default. Each test sets HOME and the variable through ScopedEnv and writes its config into a
 * temporary folder, so the result depends only on what the test put there. The file cases cover
 * strict JSON, odd file types that must not block, a 1 MiB size cap and rereading on every call.
 * unusable_address_note is tested on addresses that are not http or https.
 */
#include "server_address/server_url.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_dir.hpp"

namespace quorvane::shell {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Taken once, as the value that every fallback case below compares against.
const std::string kDefault(default_server_url());

// Only the shape of the default is fixed: its length, its scheme and the end of its path.
TEST(DefaultServerUrl, IsAnHttpsAddressOf34CharactersEndingInOrganizerPhp) {
  EXPECT_EQ(kDefault.size(), 34u);
  EXPECT_TRUE(kDefault.starts_with("https://"));
  EXPECT_TRUE(kDefault.ends_with("/organizer.php"));
}

struct EnvCase {
  const char* name;
  // nullopt unsets the variable, while an empty string sets it to empty, and the two are tested as
  // different cases.
  std::optional<std::string> variable;
  std::string expected;  // "<config>" stands for the config file's address
};

class EnvironmentOverride : public ::testing::TestWithParam<EnvCase> {};

TEST_P(EnvironmentOverride, DecidesBeforeTheConfigFile) {
  TempDir home;
  home.write(".config/quorvane-organizer/config.json", R"({"server_url": "http://config.test/"})");
  ScopedEnv h("HOME", home.str());
  ScopedEnv v("QUORVANE_SERVER_URL", GetParam().variable);
  const std::string expected =
      GetParam().expected == "<config>" ? "http://config.test/" : GetParam().expected;
  // Trimming also removes multi-byte white space at either end, while inner spaces stay. A value
  // that is empty after trimming, or that is not UTF-8, falls back to the file. Nothing checks
  // that the value looks like an address.
  EXPECT_EQ(get_server_url(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvironmentOverride,
    ::testing::Values(EnvCase{"unset", std::nullopt, "<config>"},
                      EnvCase{"plain", "http://env.test/", "http://env.test/"},
                      EnvCase{"surrounding_spaces", "  http://env.test/ \n", "http://env.test/"},
                      EnvCase{"unicode_spaces",
                              "\xC2\xA0\xE2\x80\xA8http://env.test/\xC2\x85\xE3\x80\x80",
                              "http://env.test/"},
                      EnvCase{"inner_space_kept", " a b ", "a b"},
                      EnvCase{"white_space_only", " \t\n\xE2\x80\x83", "<config>"},
                      EnvCase{"empty", "", "<config>"},
                      EnvCase{"not_utf8", "http://\xFF/", "<config>"},
                      EnvCase{"not_an_address", "word", "word"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ConfigCase {
  const char* name;
  std::string content;
  std::string expected;  // "<default>" for the built-in default
};

class ConfigFile : public ::testing::TestWithParam<ConfigCase> {};

// Only a single JSON object with a string member server_url counts. Each of these gives the
// default: a non-string value, comments, a byte order mark, a trailing comma, a second value, a
// form feed, a NUL after the object, invalid UTF-8, or a value that is only spaces. Other members
// are ignored, and a repeated key takes its last value.
TEST_P(ConfigFile, IsReadStrictly) {
  TempDir home;
  home.write(".config/quorvane-organizer/config.json", GetParam().content);
  ScopedEnv h("HOME", home.str());
  ScopedEnv v("QUORVANE_SERVER_URL", std::nullopt);
  const std::string expected = GetParam().expected == "<default>" ? kDefault : GetParam().expected;
  EXPECT_EQ(get_server_url(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFile,
    ::testing::Values(
        ConfigCase{"object", R"({"server_url":"http://a.test/"})", "http://a.test/"},
        ConfigCase{"trimmed", "{\"server_url\":\" http://a.test/\\n\"}", "http://a.test/"},
        ConfigCase{"other_members_ignored", R"({"x":1,"server_url":"u","y":[]})", "u"},
        ConfigCase{"white_around_value", " \t\r\n{\"server_url\":\"u\"}\n\n", "u"},
        ConfigCase{"duplicate_key_later_wins", R"({"server_url":"a","server_url":"b"})", "b"},
        ConfigCase{"spaces_only", R"({"server_url":"   "})", "<default>"},
        ConfigCase{"number", R"({"server_url":5})", "<default>"},
        ConfigCase{"null", R"({"server_url":null})", "<default>"},
        ConfigCase{"nested_object", R"({"server_url":{"u":"v"}})", "<default>"},
        ConfigCase{"array", R"(["http://a.test/"])", "<default>"},
        ConfigCase{"missing_member", R"({"url":"http://a.test/"})", "<default>"},
        ConfigCase{"trailing_comma", R"({"server_url":"u",})", "<default>"},
        ConfigCase{"comment", "{\"server_url\":\"u\" /* c */}", "<default>"},
        ConfigCase{"line_comment", "// c\n{\"server_url\":\"u\"}", "<default>"},
        ConfigCase{"byte_order_mark", "\xEF\xBB\xBF{\"server_url\":\"u\"}", "<default>"},
        ConfigCase{"text_after_value", R"({"server_url":"u"} x)", "<default>"},
        ConfigCase{"second_value", R"({"server_url":"u"}{})", "<default>"},
        ConfigCase{"form_feed_around", "\f{\"server_url\":\"u\"}", "<default>"},
        ConfigCase{"nul_after_value", std::string("{\"server_url\":\"u\"}\0", 19), "<default>"},
        ConfigCase{"text_after_nul", std::string("{\"server_url\":\"u\"}\0 x", 21), "<default>"},
        ConfigCase{"not_utf8", "{\"server_url\":\"\xFF\"}", "<default>"},
        ConfigCase{"empty_file", "", "<default>"}),
    [](const auto& info) { return std::string(info.param.name); });

// With HOME unset, the file written in the temporary folder is never read and the default comes
// back.
TEST(ConfigFileLocation, HomeUnsetGivesTheDefaultEvenWithAFileInTheUsualPlace) {
  TempDir home;
  home.write(".config/quorvane-organizer/config.json", R"({"server_url":"u"})");
  ScopedEnv v("QUORVANE_SERVER_URL", std::nullopt);
  ScopedEnv h("HOME", std::nullopt);
  EXPECT_EQ(get_server_url(), kDefault);
}

// An empty HOME turns the config path into a relative one, resolved under the working directory.
// The old directory is restored straight after the call, so later tests in the process run from
// where they started.
TEST(ConfigFileLocation, EmptyHomeLooksUnderTheWorkingDirectory) {
  TempDir cwd;
  cwd.write(".config/quorvane-organizer/config.json", R"({"server_url":"relative"})");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(cwd.path());
  ScopedEnv v("QUORVANE_SERVER_URL", std::nullopt);
  ScopedEnv h("HOME", "");
  const std::string url = get_server_url();
  std::filesystem::current_path(old);
  EXPECT_EQ(url, "relative");
}

TEST(ConfigFileLocation, HomeWithTrailingSlashAndMissingOrOddFiles) {
  TempDir home;
  ScopedEnv v("QUORVANE_SERVER_URL", std::nullopt);
  // A trailing slash on HOME must still find the file, as the link case further down shows, so the
  // path has to work with a doubled separator.
  ScopedEnv h("HOME", home.str() + "/");
  EXPECT_EQ(get_server_url(), kDefault) << "no file";

  // create_directories makes a folder at the file's own path, which must read as no usable file.
  std::filesystem::create_directories(home.path() / ".config/quorvane-organizer/config.json");
  EXPECT_EQ(get_server_url(), kDefault) << "a folder in the file's place";

  std::filesystem::remove(home.path() / ".config/quorvane-organizer/config.json");
  // A dangling symbolic link reads as no file, while a link to a regular file is followed and
  // read.
  std::filesystem::create_symlink(home.path() / "nowhere",
                                  home.path() / ".config/quorvane-organizer/config.json");
  EXPECT_EQ(get_server_url(), kDefault) << "a broken link";

  home.write("target.json", R"({"server_url":"via-link"})");
  std::filesystem::remove(home.path() / ".config/quorvane-organizer/config.json");
  std::filesystem::create_symlink(home.path() / "target.json",
                                  home.path() / ".config/quorvane-organizer/config.json");
  EXPECT_EQ(get_server_url(), "via-link") << "a link to a file";

  // Neither may hold the caller: a FIFO no one writes to would block an
  // ordinary open, and a link to a device reads for ever.
  std::filesystem::remove(home.path() / ".config/quorvane-organizer/config.json");
  ASSERT_EQ(mkfifo((home.str() + "/.config/quorvane-organizer/config.json").c_str(), 0600), 0);
  EXPECT_EQ(get_server_url(), kDefault) << "a FIFO without a writer";

  std::filesystem::remove(home.path() / ".config/quorvane-organizer/config.json");
  std::filesystem::create_symlink("/dev/zero",
                                  home.path() / ".config/quorvane-organizer/config.json");
  EXPECT_EQ(get_server_url(), kDefault) << "a link to a device";

  // It is read on the window's thread: a file larger than any that names one
  // address is not read into memory.
  std::filesystem::remove(home.path() / ".config/quorvane-organizer/config.json");
  // Trailing spaces are JSON white space, so the padded file stays valid. The cap is inclusive:
  // exactly 1024 × 1024 bytes is parsed, and one byte more gives the default.
  const std::string padded = R"({"server_url":"padded"})";
  home.write(".config/quorvane-organizer/config.json",
             padded + std::string(1024 * 1024 - padded.size(), ' '));
  EXPECT_EQ(get_server_url(), "padded") << "a file of 1 MiB";
  home.write(".config/quorvane-organizer/config.json",
             padded + std::string(1024 * 1024 - padded.size() + 1, ' '));
  EXPECT_EQ(get_server_url(), kDefault) << "a file larger than 1 MiB";
}

// Nothing is cached: a rewrite of the file between two calls is seen by the second call.
TEST(ConfigFileLocation, IsReadAnewAtEveryCall) {
  TempDir home;
  ScopedEnv v("QUORVANE_SERVER_URL", std::nullopt);
  ScopedEnv h("HOME", home.str());
  home.write(".config/quorvane-organizer/config.json", R"({"server_url":"first"})");
  EXPECT_EQ(get_server_url(), "first");
  home.write(".config/quorvane-organizer/config.json", R"({"server_url":"second"})");
  EXPECT_EQ(get_server_url(), "second");
}

}  // namespace
}  // namespace quorvane::shell

namespace quorvane::shell {
namespace {

// http and https addresses, with a host, a port or a path, give no note. Other schemes and a bare
// relative name give one, which quotes the address and names the default that opens instead.
TEST(UnusableAddressNote, NamesTheAddressAndTheDefaultOnlyForAddressesThatAreNotWebPages) {
  EXPECT_FALSE(unusable_address_note("https://organizer.example/organizer.php"));
  EXPECT_FALSE(unusable_address_note("http://127.0.0.1:8080/"));
  const auto note = unusable_address_note("javascript:alert(1)");
  ASSERT_TRUE(note);
  EXPECT_EQ(*note,
            "the server address \"javascript:alert(1)\" is not an http or https address; "
            "opening " +
                std::string(default_server_url()) + " instead");
  EXPECT_TRUE(unusable_address_note("index.html"));
}

}  // namespace
}  // namespace quorvane::shell

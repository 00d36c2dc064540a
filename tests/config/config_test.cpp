/*
 * Tests the client's configuration helpers: where the profile, config, card-key, log and firewall
 * paths lie, how a folder is emptied, how INI files are read and written, how printer text is
 * encoded, how deployment values fall back to defaults, and how switches are split from arguments.
 * One TempUserDataHome exists before any test runs, so the expected paths are built from what GLib
 * reports rather than fixed. Tests that change the program directory, printer code page or locale
 * set them back before they end, because later tests read the same global state.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <random>

#include "config/command_line.h"
#include "config/deployment.h"
#include "config/ini_file.h"
#include "config/paths.h"
#include "config/text_encoding.h"
#include "temp_dir.h"

namespace vorna {
namespace {

// Built during static initialisation, so every test's paths, including the state folder checked
// below, lie under its dir.
const test::TempUserDataHome g_userDataHome;

using UserDataTest = ::testing::Test;

TEST_F(UserDataTest, FoldersLieUnderTheUserDataFolder) {
  // GLib caches the data folder on first use; compare against what it says.
  std::string base = g_get_user_data_dir();
  // The returned folder may lack a trailing slash, and the expected paths are joined as base plus
  // name.
  if (base.back() != '/') base += "/";
  EXPECT_EQ(ProfileFolder(), base + "quellanrazodazevorna/");
  EXPECT_EQ(ConfigFilePath(), base + "quellanrazodazevornaconfig/config.ini");
  // Asking for the config path is expected to leave its folder made.
  EXPECT_TRUE(test::FileExists(base + "quellanrazodazevornaconfig"));
  // Beside config.ini: clearing the profile folder must not take the card keys.
  EXPECT_EQ(CardKeyStorePath(), base + "quellanrazodazevornaconfig/card-keys");
}

// A portable folder keeps what the client writes beside the executable; one
// the user cannot write to (installed, or here one that is not there) sends
// it to the state folder, made with its log/ when first asked for.
TEST_F(UserDataTest, WritesGoBesideTheProgramOrToTheStateFolder) {
  test::TempDir portable;
  // A fresh temporary folder exists and can be written to, so it counts as portable.
  SetProgramDirectory(portable.Path());
  EXPECT_EQ(ProgramWriteDirectory(), portable.Path());
  EXPECT_EQ(FirewallFile(), portable / "vadid.ini");
  EXPECT_EQ(LogFolder(), portable / "log/");

  const std::string state = g_userDataHome.dir / "state/vorna-client/";
  // Not there yet, so the stat below shows that asking for the log folder made it.
  EXPECT_FALSE(test::FileExists(state));
  SetProgramDirectory("/nonexistent/vorna-client/");
  EXPECT_EQ(ProgramWriteDirectory(), state);
  EXPECT_EQ(FirewallFile(), state + "vadid.ini");
  EXPECT_EQ(LogFolder(), state + "log/");
  struct stat info {};
  ASSERT_EQ(stat((state + "log").c_str(), &info), 0);
  // Only the permission bits are compared: owner read, write and search.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(ProgramDirectory(), "/nonexistent/vorna-client/");  // still read from there
  // Cleared so later tests do not inherit this program directory.
  SetProgramDirectory("");
}

TEST(ClearFolder, EmptiesNestedFoldersAndKeepsTheFolder) {
  test::TempDir dir;
  std::string profile = dir / "profile/";
  mkdir(profile.c_str(), 0755);
  mkdir((profile + "a").c_str(), 0755);
  mkdir((profile + "a/b").c_str(), 0755);
  test::WriteFileBytes(profile + "Cookies", "c");
  test::WriteFileBytes(profile + "a/x", "x");
  test::WriteFileBytes(profile + "a/b/y", "y");
  // The link points back at the temporary root; following it would empty that root, "outside"
  // included.
  symlink(dir.Path().c_str(), (profile + "link").c_str());
  test::WriteFileBytes(dir / "outside", "keep");

  ClearFolder(profile);

  EXPECT_TRUE(test::FileExists(profile));
  // An empty listing shows that every entry, the link too, is gone while the folder itself stays.
  GDir* listing = g_dir_open(profile.c_str(), 0, nullptr);
  EXPECT_EQ(g_dir_read_name(listing), nullptr);
  g_dir_close(listing);
  EXPECT_EQ(test::ReadFileBytes(dir / "outside"), "keep");  // a link is removed, not followed
}

TEST(ClearFolder, TruncatesFilesThatCannotBeDeleted) {
  if (geteuid() == 0) GTEST_SKIP() << "root deletes anything";
  test::TempDir dir;
  std::string locked = dir / "locked/";
  mkdir(locked.c_str(), 0755);
  test::WriteFileBytes(locked + "held", "data");
  chmod(locked.c_str(), 0555);  // entries cannot be removed, the file can be written
  ClearFolder(locked);
  // Write permission comes back before the check, so the folder is writable again when the test
  // ends.
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(test::ReadFileBytes(locked + "held"), "");
}

TEST(IniFile, BadFilesGiveDefaultsAndAreNotReplaced) {
  test::TempDir dir;
  std::string malformed = dir / "bad.ini";
  // No section header and stray control bytes make the file unreadable as INI.
  test::WriteFileBytes(malformed, "garbage without section\n\x01\x02");
  EXPECT_EQ(ReadIniInt(malformed, "addFirewall", "isAdd", 0), 0);
  EXPECT_FALSE(WriteIniString(malformed, "addFirewall", "isAdd", "1"));
  // The failed write leaves the bytes exactly as they were.
  EXPECT_EQ(test::ReadFileBytes(malformed), "garbage without section\n\x01\x02");

  // A missing file gives the caller's default, 7 here.
  EXPECT_EQ(ReadIniInt(dir / "missing.ini", "Cache", "clearCache", 7), 7);
  EXPECT_FALSE(WriteIniString(dir / "no/such/folder.ini", "Cache", "clearCache", "1"));

  std::string values = dir / "values.ini";
  test::WriteFileBytes(values, "[Cache]\nclearCache= 12abc\nother=x\n[keep]\nk=v\n");
  // The leading space is skipped and the trailing letters are ignored, so " 12abc" reads 12.
  EXPECT_EQ(ReadIniInt(values, "Cache", "clearCache", 0), 12);
  // "x" has no digits and reads 0; the default 5 is only for a key that is absent.
  EXPECT_EQ(ReadIniInt(values, "Cache", "other", 5), 0);
  EXPECT_TRUE(WriteIniString(values, "Cache", "clearCache", "0"));
  // Rewriting one key keeps the other section's entries.
  EXPECT_EQ(ReadIniString(values, "keep", "k", ""), "v");
}

TEST(PrinterCodePage, ChosenFromTheLocaleCharset) {
  EXPECT_EQ(PrinterCodePageFor("GBK", true), kCodePageAnsi);
  EXPECT_EQ(PrinterCodePageFor("GB18030", true), kCodePageAnsi);
  // Under a UTF-8 locale the second argument decides: true gives the GBK page, false the ANSI
  // page.
  EXPECT_EQ(PrinterCodePageFor("UTF-8", true), kCodePageGbk);
  EXPECT_EQ(PrinterCodePageFor("UTF-8", false), kCodePageAnsi);
}

TEST(TextEncoding, PrinterTextIsGbkWithQuestionMarks) {
  SetPrinterCodePage(kCodePageGbk);
  EXPECT_EQ(WideToPrinterText(u"合计A"),
            "\xBA\xCF\xBC\xC6"
            "A");
  EXPECT_EQ(WideToPrinterText(u"a\u00E9\U0001F600b"), "a\xA8\xA6?b");  // é maps, emoji does not
  SetPrinterCodePage(kCodePageAnsi);
  // A four-byte UTF-8 character survives the round trip through a surrogate pair.
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("中文 \xF0\x9F\x98\x80")), "中文 \xF0\x9F\x98\x80");
  // The invalid byte 0xFF becomes U+FFFD between the valid letters.
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
}

// Printer text is converted a character at a time from a table; a whole
// text converted by iconv in one go must give the same bytes: every unit of
// the Basic Multilingual Plane, and random texts with surrogate pairs, lone
// surrogates, a byte order mark and controls among them.
TEST(TextEncoding, PrinterTextMatchesAWholeTextConversion) {
  std::vector<std::u16string> texts;
  // 1024 blocks of 64 consecutive units cover 0 to 0xFFFF, lone surrogates included.
  for (uint32_t first = 0; first < 0x10000; first += 64) {
    std::u16string block;
    for (uint32_t unit = first; unit < first + 64; ++unit) block += static_cast<char16_t>(unit);
    texts.push_back(block);
  }
  const std::u16string pool[] = {u"A", u" ",      u"\n",     u"\x01",         u"合",     u"计",
                                 u"é", u"€",      u"\uFEFF", u"\uFFFD",       u"\uFFFF", u"\uE000",
                                 u"😀", u"\xD800", u"\xDC00", u"\xDBFF\xDFFF", u"－",     u"ß"};
  // A fixed seed gives the same 2000 texts on every run, each of 0 to 23 pool entries.
  std::mt19937 random(17);
  for (int i = 0; i < 2000; ++i) {
    std::u16string text;
    for (int n = static_cast<int>(random() % 24); n > 0; --n)
      text += pool[random() % std::size(pool)];
    texts.push_back(text);
  }
  // Saved here and restored below, so other tests keep the locale they started with.
  const char* old = setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  const struct {
    int codePage;
    const char* locale;  // for the ANSI code page
    const char* charset;
  } cases[] = {{kCodePageGbk, "C", "GBK"},
               {kCodePageAnsi, "C.UTF-8", "UTF-8"},
               {kCodePageAnsi, "C", nullptr}};
  for (const auto& c : cases) {
    // A locale the system lacks skips its case instead of failing.
    if (!setlocale(LC_ALL, c.locale)) continue;
    SetPrinterCodePage(c.codePage);
    // For the last case the expected charset is whatever AnsiCharset reports under the "C" locale.
    const std::string charset = c.charset ? c.charset : AnsiCharset();
    for (const std::u16string& text : texts)
      ASSERT_EQ(WideToPrinterText(text), WideToCharset(text, charset.c_str()))
          << charset << " " << Utf16ToUtf8(text);
  }
  setlocale(LC_ALL, saved.c_str());
  // Set back to the ANSI page, which earlier tests also end on.
  SetPrinterCodePage(kCodePageAnsi);
}

TEST(TextEncoding, AnsiToWideFollowsTheLocale) {
  const char* old = setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  // Checked only where the C.UTF-8 locale is installed.
  if (setlocale(LC_ALL, "C.UTF-8")) {
    EXPECT_EQ(AnsiToWide("号码 123"), u"号码 123");
  }
  setlocale(LC_ALL, saved.c_str());
}

TEST(Deployment, ValuesAndDefaults) {
  test::TempDir dir;
  // With no file, the built-in defaults are expected.
  Deployment defaults = LoadDeploymentFrom(dir / "none.ini");
  EXPECT_EQ(defaults.serviceOrigin, "https://merchant.vorna.example");
  EXPECT_EQ(defaults.cardReaderLibrary, std::nullopt);
  test::WriteFileBytes(dir / "deployment.ini",
                       "[deployment]\nServiceOrigin=http://127.0.0.1:8080/\nChannelHost=http://c\n"
                       "[devices]\nCardReaderLibrary = libhfrdapi-pcsc.so \n");
  Deployment d = LoadDeploymentFrom(dir / "deployment.ini");
  // Spaces around the value are trimmed.
  EXPECT_EQ(d.cardReaderLibrary, "libhfrdapi-pcsc.so");
  // The trailing slash of ServiceOrigin is dropped.
  EXPECT_EQ(d.serviceOrigin, "http://127.0.0.1:8080");
  EXPECT_EQ(d.channelHost, "http://c");
  // A key the file does not set keeps its default.
  EXPECT_EQ(d.vendorSite, "https://www.vorna.example");
  SetProgramDirectory(dir.Path());
  // The start URL is expected to come from the program directory's deployment.ini: its origin plus
  // "/master/login".
  EXPECT_EQ(StartUrl(), "http://127.0.0.1:8080/master/login");
  SetProgramDirectory("");
  EXPECT_EQ(MainWindowTitle(), "Vorna商户端 (版本2.0.1)");
}

TEST(CommandLine, Switches) {
  // One dash works like two, "--cache-path=" counts as present with an empty value, and everything
  // after "--" is an argument.
  CommandLine cl({"--background-color=#ff0000", "-enable-gpu", "page.html", "--cache-path=", "--",
                  "--not-a-switch"});
  EXPECT_TRUE(cl.HasSwitch("enable-gpu"));
  EXPECT_EQ(cl.GetSwitchValue("background-color"), "#ff0000");
  EXPECT_TRUE(cl.HasSwitch("cache-path"));
  EXPECT_FALSE(cl.HasSwitch("not-a-switch"));
  EXPECT_EQ(cl.Arguments(), (std::vector<std::string>{"page.html", "--not-a-switch"}));
}

}  // namespace
}  // namespace vorna

/*
 * Checks the engine start-up helpers: the switch list ProcessBrowserSwitches builds from a command
 * line, the Chinese-locale test and the settings PopulateEngineSettings fills, the rule for a
 * per-browser cache path, and the log writer that copies warnings and errors into a file. Each
 * test runs a table of inputs through one helper and compares against an exact expected value. The
 * switch cases compare whole ordered lists, so any change to when or where a switch is appended
 * shows up as a failure.
 */
#include "browser/engine_settings.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "temp_dir.h"

namespace vorna {
namespace {

// Keeps only the names, in the order Switches() yields them, so the table checks order as well as
// content; values are checked separately below.
std::vector<std::string> SwitchNames(const CommandLine& line) {
  std::vector<std::string> names;
  for (const auto& [name, value] : line.Switches()) names.push_back(name);
  return names;
}

// The expected lists pin the appending order: with only --off-screen-rendering-enabled,
// disable-gpu and disable-gpu-compositing come before enable-begin-frame-scheduling, while adding
// --enable-gpu moves them after it. Adding --disable-pdf-extension leaves out disable-surfaces. A
// switch already given, such as disable-gpu, appears once, at the place it was given.
TEST(BrowserSwitches, FinalListForEachCase) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> expected;
  } cases[] = {
      {{}, {"disable-gpu", "disable-gpu-compositing", "enable-npapi"}},
      // GPU is off whatever was asked: step two appends it all the same.
      {{"--off-screen-rendering-enabled", "--enable-gpu"},
       {"off-screen-rendering-enabled", "enable-gpu", "disable-surfaces",
        "enable-begin-frame-scheduling", "disable-gpu", "disable-gpu-compositing", "enable-npapi"}},
      {{"--off-screen-rendering-enabled"},
       {"off-screen-rendering-enabled", "disable-surfaces", "disable-gpu",
        "disable-gpu-compositing", "enable-begin-frame-scheduling", "enable-npapi"}},
      {{"--off-screen-rendering-enabled", "--disable-pdf-extension", "--enable-gpu"},
       {"off-screen-rendering-enabled", "disable-pdf-extension", "enable-gpu",
        "enable-begin-frame-scheduling", "disable-gpu", "disable-gpu-compositing", "enable-npapi"}},
      // Switches the client does not know are kept; a repeated one is harmless.
      {{"--disable-gpu", "--background-color=red"},
       {"disable-gpu", "background-color", "disable-gpu-compositing", "enable-npapi"}},
  };
  for (const auto& c : cases) {
    CommandLine final = ProcessBrowserSwitches(CommandLine(c.args));
    // Printing the input arguments tells which table row failed.
    EXPECT_EQ(SwitchNames(final), c.expected) << ::testing::PrintToString(c.args);
  }
  // Values ride along with their names: an unknown switch keeps its value through processing.
  EXPECT_EQ(ProcessBrowserSwitches(CommandLine({"--background-color=red"}))
                .GetSwitchValue("background-color"),
            "red");
}

// Any of the regions CN, TW, HK and SG counts as Chinese, whether written with '_' or '-' and with
// or without an encoding or '@' suffix. A bare "zh", zh_MO, "C" and the empty string do not count.
TEST(EngineSettings, ChineseLanguagesLogFileAndBackground) {
  struct Case {
    const char* locale;
    bool chinese;
  } cases[] = {
      {"zh_CN.UTF-8", true}, {"zh_TW", true}, {"zh_HK.Big5@x", true}, {"zh_SG.GB2312", true},
      {"zh-CN", true},       {"zh", false},   {"zh_MO", false},       {"en_US.UTF-8", false},
      {"C", false},          {"", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsChineseSystemLanguage(c.locale), c.chinese) << c.locale;
    // The colour and folder arguments do not matter here; only the language list is checked.
    EngineSettings s = PopulateEngineSettings(c.locale, 0xFFFFFFFF, "/opt/v/");
    std::vector<std::string> expected;
    // Every Chinese locale gives the same two entries in this order, whatever its region; any
    // other locale gives an empty list.
    if (c.chinese) expected = {"zh-CN", "zh"};
    EXPECT_EQ(s.acceptLanguages, expected) << c.locale;
  }
  // The folder is given with a trailing '/', and "log/errorLog.txt" follows it directly. The
  // colour passes through unchanged, alpha byte included.
  EngineSettings s = PopulateEngineSettings("C", 0xFF102030, "/opt/v/");
  EXPECT_EQ(s.logFile, "/opt/v/log/errorLog.txt");
  EXPECT_EQ(s.backgroundColor, 0xFF102030u);
}

TEST(RequestContexts, PerBrowserCachePathRule) {
  // A fixed time makes the per-browser path predictable: it is glued to the cache path with no
  // separator, so "/tmp/c" becomes "/tmp/c1533000000".
  const int64_t now = 1533000000;
  struct Case {
    std::vector<std::string> args;
    bool perBrowser;
    std::string cache;
  } cases[] = {
      {{}, false, ""},
      {{"--cache-path=/tmp/c"}, false, ""},  // the shared context ignores it
      {{"--request-context-per-browser"}, true, ""},
      {{"--request-context-per-browser", "--cache-path=/tmp/c"}, true, "/tmp/c1533000000"},
      {{"--request-context-per-browser", "--cache-path=/tmp/c", "--request-context-shared-cache"},
       true,
       "/tmp/c"},
      {{"--request-context-per-browser", "--cache-path="}, true, ""},
  };
  for (const auto& c : cases) {
    // A cache path counts only together with --request-context-per-browser.
    // --request-context-shared-cache keeps the path as given, and an empty --cache-path= gives an
    // empty result with no time appended.
    RequestContextRules rules = ReadRequestContextRules(CommandLine(c.args));
    EXPECT_EQ(rules.perBrowser, c.perBrowser) << ::testing::PrintToString(c.args);
    EXPECT_EQ(PerBrowserCachePath(rules, now), c.cache) << ::testing::PrintToString(c.args);
  }
}

TEST(EngineLog, WarningsAndErrorsGoToTheFileOthersDoNot) {
  test::TempDir dir;
  // The file sits in a "log" subfolder that does not exist yet, so the first write finds no
  // folder.
  std::string file = dir / "log/errorLog.txt";
  InstallEngineLogWriter(file);
  // Logging before the folder exists must neither fail nor create the folder.
  g_log_structured("WebKit", G_LOG_LEVEL_WARNING, "MESSAGE", "no folder yet");
  EXPECT_FALSE(test::FileExists(dir / "log")) << "a missing log folder is not made";
  // Once the folder exists, later messages land in the file without installing the writer again.
  g_mkdir((dir / "log").c_str(), 0755);
  g_log_structured("WebKit", G_LOG_LEVEL_WARNING, "MESSAGE", "first %s", "warning");
  // A CRITICAL message is written with the label ERROR.
  g_log_structured("Gtk", G_LOG_LEVEL_CRITICAL, "MESSAGE", "a critical one");
  // INFO is below the threshold and must not appear.
  g_log_structured("Gtk", G_LOG_LEVEL_INFO, "MESSAGE", "only information");
  std::string text = test::ReadFileBytes(file);
  // The printf-style arguments are formatted, and each line ends in ":LEVEL:domain] message" plus
  // a newline.
  EXPECT_NE(text.find(":WARNING:WebKit] first warning\n"), std::string::npos) << text;
  EXPECT_NE(text.find(":ERROR:Gtk] a critical one\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("only information"), std::string::npos);
  // The file starts with '['; what comes before the level is not checked.
  EXPECT_EQ(text[0], '[');
}

}  // namespace
}  // namespace vorna

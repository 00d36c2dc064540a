// vorna-cardkeys import, run from a program directory of its own whose
// deployment.ini names the reader library: the store it writes, where and
// how, and what it refuses.
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

#include "card_columns.h"
#include "key_list.h"

namespace vorna::test {
namespace {

namespace fs = std::filesystem;

class CardKeysToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"vorna-cardkeys", "libhfrdapi-pcsc.so"})
      fs::copy_file(kProgramDir + file, program_ / file);
    fs::create_directory(program_ / "log");
    Deploy("libhfrdapi-pcsc.so");
  }

  void Deploy(const std::string& library) {
    WriteFileBytes(program_ / "deployment.ini", "[devices]\nCardReaderLibrary=" + library + "\n");
  }
  // vorna-cardkeys ARGS as the desk user whose data folder is `data_`.
  LabRun Import(const std::string& args) {
    LabRun run;
    run.out = CommandOutput("XDG_DATA_HOME=" + data_.Path() + " " + program_ / "vorna-cardkeys " +
                            args + " 2>&1; echo \"exit $?\"");
    const size_t at = run.out.rfind("exit ");
    run.status = std::stoi(run.out.substr(at + 5));
    run.out.erase(at);
    return run;
  }
  std::string StorePath() const { return data_ / "quellanrazodazevornaconfig/card-keys"; }

  TempDir program_, data_, input_;
};

TEST_F(CardKeysToolTest, TheStoreIsWrittenAsAReaderHoldsItForTheUserAlone) {
  WriteFileBytes(input_ / "keys.txt", SectorKeyList("FFFFFF"));
  // An old store others could read is replaced, not loosened.
  fs::create_directories(data_ / "quellanrazodazevornaconfig");
  WriteFileBytes(StorePath(), std::string(512, 'x'));
  chmod(StorePath().c_str(), 0644);

  const LabRun run = Import("import " + input_ / "keys.txt");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, StorePath() + "\n");
  struct stat info {};
  ASSERT_EQ(stat(StorePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  const KeyStoreBytes expected = ProvisionedStore("FFFFFF");
  EXPECT_EQ(ReadFileBytes(StorePath()), std::string(expected.begin(), expected.end()));
  // Nothing in the program directory but what was there.
  for (const auto& entry : fs::recursive_directory_iterator(program_.Path()))
    EXPECT_EQ(entry.path().filename().string().find("card-keys"), std::string::npos)
        << entry.path();
}

TEST_F(CardKeysToolTest, ABadListOrCallWritesNothing) {
  const std::string keys = SectorKeyList("FFFFFF");
  const struct {
    std::string input;  // written to keys.txt; "-" leaves no file
    std::string args;
    int status;
    const char* said;
  } cases[] = {
      {SectorKeyList("FFFFFF", 31), "import KEYS", 65, "31 keys; a key store holds 32"},
      {keys + "000000000000\n", "import KEYS", 65, "more than 32 keys"},
      {"0011223344zz\n" + keys, "import KEYS", 65, "line 1: a sector key is 12 hex digits"},
      {"00112233445\n", "import KEYS", 65, "12 hex digits, not \"00112233445\""},
      {std::string(70000, '#'), "import KEYS", 65, "over 64 KiB"},
      {"-", "import KEYS", 66, "cannot read"},
      {keys, "import", 64, "usage: vorna-cardkeys import FILE"},
      {keys, "export KEYS", 64, "usage: vorna-cardkeys import FILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args + " / " + c.said);
    fs::remove(input_ / "keys.txt");
    if (c.input != "-") WriteFileBytes(input_ / "keys.txt", c.input);
    std::string args = c.args;
    if (const size_t at = args.find("KEYS"); at != std::string::npos)
      args.replace(at, 4, input_ / "keys.txt");
    const LabRun run = Import(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    EXPECT_FALSE(FileExists(StorePath()));
  }
}

// The store is encrypted by the reader library deployment.ini names, which
// is only ever a file of the program directory.
TEST_F(CardKeysToolTest, TheLibraryComesFromTheDeploymentAndTheProgramDirectory) {
  WriteFileBytes(input_ / "keys.txt", SectorKeyList("FFFFFF"));
  const struct {
    const char* named;
    int status;
    const char* logged;
  } cases[] = {
      {"libhfrdapi-pcsc.so", 0, nullptr},
      {"libhfrdapi.so", 69, "load libhfrdapi.so failed: "},  // not copied here
      {"../bin/libhfrdapi-pcsc.so", 69, "CardReaderLibrary is not a file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    Deploy(c.named);
    const LabRun run = Import("import " + input_ / "keys.txt");
    EXPECT_EQ(run.status, c.status) << run.out;
    if (c.logged != nullptr) {
      EXPECT_NE(ReadLogText(program_ / "log/", "软件日志").find(c.logged), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vorna::test

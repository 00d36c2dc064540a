#include "platform/device_lab.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "temp_dir.h"

namespace vorna {
namespace {

class DeviceLabTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VORNA_DEVICE_LAB", (dir_ / "lab").c_str(), 1); }
  void TearDown() override { unsetenv("VORNA_DEVICE_LAB"); }
  test::TempDir dir_;
};

// Whether another process could take the lock now.
bool AnotherProcessCouldLock(const std::string& lockFile) {
  pid_t child = fork();
  if (child == 0) {
    int fd = open(lockFile.c_str(), O_RDWR);
    _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(DeviceLabTest, TheLockKeepsOtherProcessesOutUntilItGoes) {
  const std::string lockFile = DeviceLabFolder() + ".lock";
  {
    DeviceLabLock lock;  // also creates the lab folder
    ASSERT_TRUE(lock.Held());
    EXPECT_FALSE(AnotherProcessCouldLock(lockFile));
  }
  EXPECT_TRUE(AnotherProcessCouldLock(lockFile));
}

TEST_F(DeviceLabTest, LabFilesAreReplacedWholeOrNotAtAll) {
  const std::string card = DeviceLabFolder() + "cards/0a1b2c3d";
  ASSERT_TRUE(WriteLabFile(card, "first"));  // the cards folder is created
  ASSERT_TRUE(WriteLabFile(card, "second"));
  EXPECT_EQ(test::ReadFileBytes(card), "second");
  struct stat info;
  ASSERT_EQ(stat(card.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  // A folder where the file should be: nothing is replaced, no sibling stays.
  std::filesystem::create_directories(DeviceLabFolder() + "blocked");
  EXPECT_FALSE(WriteLabFile(DeviceLabFolder() + "blocked", "x"));
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DeviceLabFolder())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2u);  // cards/ and blocked/, no sibling left behind
}

}  // namespace
}  // namespace vorna

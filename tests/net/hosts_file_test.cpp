// The helper's replacement of the hosts file, on files of the test's own.
#include "platform/root_helper/hosts_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/root_helper/host_rules.h"
#include "temp_dir.h"

namespace vorna {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The transform RewriteHostsFile applies to the current text. Because pinning is idempotent, a
// second rewrite produces the same text and must report no change.
std::string AddPin(std::string_view text) {
  return PinHostsText(text, {{"10.1.2.3", "a.example"}});
}

// A failed stat is not reported; the zero-filled struct comes back.
struct stat StatOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info;
}

// Counts the folder's entries so that a temporary sibling left behind by a rewrite shows up.
size_t EntriesIn(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// The rewrite replaces the file with a new one: the inode changes and inPlace is false, yet mode
// 0640, owner and group carry over. chown needs root, so without it the owner comparison just
// checks the test user's own ids.
TEST(HostsFile, ReplacedWithOwnerGroupAndModeKept) {
  TempDir dir;
  const std::string hosts = dir / "hosts";
  WriteFileBytes(hosts, "127.0.0.1 localhost\n");
  chmod(hosts.c_str(), 0640);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(hosts.c_str(), 1234, 5678), 0);
  }
  const struct stat before = StatOf(hosts);

  HostsRewrite result = RewriteHostsFile(hosts, AddPin);
  EXPECT_EQ(result.exitCode, 0) << result.message;
  EXPECT_TRUE(result.changed);
  EXPECT_FALSE(result.inPlace);
  EXPECT_EQ(ReadFileBytes(hosts), "127.0.0.1 localhost\n10.1.2.3 a.example # vorna-pin\n");
  const struct stat after = StatOf(hosts);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  // The new file was renamed into place, so only hosts itself remains in the folder.
  EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "no sibling left";

  // Nothing to change: nothing written.
  result = RewriteHostsFile(hosts, AddPin);
  // Identical text means nothing is written, so the inode stays the same.
  EXPECT_FALSE(result.changed);
  EXPECT_EQ(StatOf(hosts).st_ino, after.st_ino);
}

// Rewriting through a symbolic link replaces the link's target, and the link itself stays a link.
TEST(HostsFile, SymbolicLinkKeepsPointingAtItsReplacedTarget) {
  TempDir dir;
  std::filesystem::create_directory(dir / "real");
  WriteFileBytes(dir / "real/hosts", "127.0.0.1 localhost\n");
  std::filesystem::create_symlink(dir / "real/hosts", dir / "hosts");
  ASSERT_EQ(RewriteHostsFile(dir / "hosts", AddPin).exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "hosts"));
  EXPECT_EQ(ReadFileBytes(dir / "real/hosts"),
            "127.0.0.1 localhost\n10.1.2.3 a.example # vorna-pin\n");
}

TEST(HostsFile, FailuresLeaveTheOldFileAndGiveTheLogText) {
  TempDir dir;
  // Only the message's first line is compared, since further lines may follow it.
  HostsRewrite missing = RewriteHostsFile(dir / "none", AddPin);
  EXPECT_EQ(missing.exitCode, kHostsFileFailed);
  EXPECT_EQ(missing.message.substr(0, missing.message.find('\n')), "open file fail 1");

  const std::string big = dir / "big";
  // One byte over kMaxHostsFileSize is refused while reading, before anything is written.
  WriteFileBytes(big, std::string(kMaxHostsFileSize + 1, '#'));
  HostsRewrite tooBig = RewriteHostsFile(big, AddPin);
  EXPECT_EQ(tooBig.exitCode, kHostsFileFailed);
  EXPECT_EQ(tooBig.message.substr(0, tooBig.message.find('\n')), "read file error 1");

  // A write that fails halfway (file size limit): the old file stays whole
  // and the sibling goes. In a child, so the limit stays there.
  const std::string hosts = dir / "hosts";
  // Over 3000 bytes, so writing the new copy passes the 1024-byte file size limit set in the
  // child.
  const std::string old = "127.0.0.1 localhost\n" + std::string(3000, '#') + "\n";
  WriteFileBytes(hosts, old);
  // The limit and the ignored SIGXFSZ stay in the child process. With the signal ignored, an
  // oversized write returns an error instead of killing the process. The child reports through its
  // exit status, because gtest expectations made there would not reach the parent.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    HostsRewrite failed = RewriteHostsFile(hosts, AddPin);
    _exit(failed.exitCode == kHostsFileFailed && failed.message.rfind("write open fail 1\n", 0) == 0
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFileBytes(hosts), old);
  // The failed write left no sibling, and the missing "none" was never created.
  EXPECT_EQ(EntriesIn(dir.Path()), 2u) << "only big and hosts";
}

}  // namespace
}  // namespace vorna

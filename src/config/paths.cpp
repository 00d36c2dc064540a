/*
 * Resolves the client's folders: the program directory from /proc/self/exe unless an override was
 * set, configuration and profile folders under the user data directory, and a writable folder that
 * falls back to the per-user state directory. Each call recomputes its path, and ConfigFilePath
 * and ProgramWriteDirectory create their folders as a side effect. ClearFolder walks a folder
 * depth-first, deleting what it can.
 */
#include "config/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace vorna {
namespace {

// Guards the override, which SetProgramDirectory may change while another thread reads it through
// ProgramDirectory.
std::mutex g_programDirMutex;
std::string g_programDirOverride;

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

std::string UserDataDir() {
  const char* dir = g_get_user_data_dir();
  return dir ? dir : "";
}

std::string ConfigFolder() {
  const std::string base = UserDataDir();
  return base.empty() ? std::string() : WithSlash(base) + "quellanrazodazevornaconfig/";
}

}  // namespace

std::string ProgramDirectory() {
  {
    std::lock_guard lock(g_programDirMutex);
    if (!g_programDirOverride.empty()) return g_programDirOverride;
  }
  char buffer[4096];
  // readlink writes no terminating zero, so the string is built from the returned length n.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return "./";
  std::string exe(buffer, static_cast<size_t>(n));
  // Keeps everything up to and including the last '/': "/opt/app/client" gives "/opt/app/".
  return exe.substr(0, exe.rfind('/') + 1);
}

void SetProgramDirectory(const std::string& directory) {
  std::lock_guard lock(g_programDirMutex);
  g_programDirOverride = directory.empty() ? std::string() : WithSlash(directory);
}

std::string ConfigFilePath() {
  const std::string folder = ConfigFolder();
  if (folder.empty()) return "config.ini";
  g_mkdir_with_parents(folder.c_str(), 0700);
  return folder + "config.ini";
}

std::string CardKeyStorePath() {
  const std::string folder = ConfigFolder();
  return folder.empty() ? std::string() : folder + "card-keys";
}

std::string ProfileFolder() { return WithSlash(UserDataDir()) + "quellanrazodazevorna/"; }

std::string ProgramWriteDirectory() {
  std::string program = ProgramDirectory();
  // AT_EACCESS checks with the effective user and group, the identity that will actually write the
  // files.
  if (faccessat(AT_FDCWD, program.c_str(), W_OK, AT_EACCESS) == 0) return program;
  // Per user, so each desk account keeps its own logs and firewall record.
  std::string folder = WithSlash(g_get_user_state_dir()) + "vorna-client/";
  std::string log = folder + "log";
  if (access(log.c_str(), F_OK) != 0) g_mkdir_with_parents(log.c_str(), 0700);
  return folder;
}

std::string FirewallFile() { return ProgramWriteDirectory() + "vadid.ini"; }

std::string LogFolder() { return ProgramWriteDirectory() + "log/"; }

namespace {

// Returns false when the walk must stop (an entry could not be examined).
bool EmptyFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return true;
  bool keepGoing = true;
  while (keepGoing) {
    dirent* entry = readdir(dir);
    if (!entry) break;
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + name;
    struct stat info;
    // An entry that cannot be examined stops the walk here, and the false result also stops every
    // enclosing folder's loop.
    if (lstat(path.c_str(), &info) != 0) {
      keepGoing = false;
      break;
    }
    if (S_ISDIR(info.st_mode)) {
      keepGoing = EmptyFolder(path + "/");
      // rmdir removes only an empty folder, so a subfolder that kept some entries stays in place.
      rmdir(path.c_str());
    } else if (unlink(path.c_str()) != 0) {
      // Held or protected: at least drop its contents.
      int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
      if (fd >= 0) close(fd);
    }
  }
  closedir(dir);
  return keepGoing;
}

}  // namespace

void ClearFolder(const std::string& folder) { EmptyFolder(WithSlash(folder)); }

void ClearProfileFolder() { ClearFolder(ProfileFolder()); }

}  // namespace vorna

#pragma once
// Folders and files the client uses. Paths are UTF-8 and folders end in '/'.
#include <string>

namespace vorna {

// Directory of the running executable, with a trailing '/'. A web process is
// not our executable, so the module sets the browser process's value here.
std::string ProgramDirectory();
void SetProgramDirectory(const std::string& directory);

// <user data dir>/quellanrazodazevornaconfig/config.ini; the folder is created.
// "config.ini" (relative) when the user data folder cannot be resolved.
std::string ConfigFilePath();
// <user data dir>/quellanrazodazevorna/
std::string ProfileFolder();
// <user data dir>/quellanrazodazevornaconfig/card-keys: the card key store of
// a reader that has none of its own. Beside config.ini, not in the profile
// folder, which clearing the cache empties. Empty when the user data folder
// cannot be resolved.
std::string CardKeyStorePath();
// Where the client writes beside itself (log/, vadid.ini, receipt images): the
// program directory when this user may write there, as in a portable folder;
// otherwise (an installed, read-only one) $XDG_STATE_HOME/vorna-client/,
// made with its log/ on first use.
std::string ProgramWriteDirectory();
// <program write directory>vadid.ini
std::string FirewallFile();
// <program write directory>log/
std::string LogFolder();

// Empties `folder` (ending in '/') recursively; the folder itself stays.
// Files that cannot be deleted are truncated instead.
void ClearFolder(const std::string& folder);
void ClearProfileFolder();

}  // namespace vorna

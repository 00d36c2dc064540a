#pragma once
// The Save As dialog for a file download: no owner, the user's desktop folder
// to start in, the download's name and filter. Answers without a nested loop.
#include <functional>
#include <optional>
#include <string>

namespace vorna {

inline constexpr const char* kSaveAsWindowClass = "VornaSaveAs";

struct SaveAsChoice {
  std::string path;
  bool overwrite = false;  // the user agreed to replace an existing file
};

// `done` hears the chosen path, or nothing when the user cancelled.
void AskSaveAsPath(const std::string& suggestedName,
                   std::function<void(std::optional<SaveAsChoice>)> done);

}  // namespace vorna

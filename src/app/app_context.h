#pragma once
// The browser process's context: command line, main URL, background colour
// and the window manager. Exactly one exists while the client runs.
#include <memory>
#include <string>

#include "config/command_line.h"

namespace vorna {

class EngineContext;
class WindowManager;

class AppContext {
 public:
  // Keeps the final switch list built from the process command line.
  explicit AppContext(const CommandLine& processCommandLine);
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  void Initialize();  // starts the engine side and creates the window manager
  void Shutdown();    // destroys both, windows first

  const std::string& MainUrl() const { return mainUrl_; }
  WindowManager* GetWindowManager() const { return windowManager_.get(); }

 private:
  CommandLine commandLine_;
  bool initialized_ = false;
  bool shutDown_ = false;
  std::string mainUrl_;
  unsigned backgroundColor_ = 0xFFFFFFFF;  // 0xAARRGGBB
  std::unique_ptr<EngineContext> engine_;
  std::unique_ptr<WindowManager> windowManager_;
};

}  // namespace vorna

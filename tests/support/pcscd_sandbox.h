#pragma once
// A pcscd of the test's own, with the virtual reader of vsmartcard-vpcd: in
// mount and network namespaces of its own (the readers' ports 35963 and 35964
// exist only there, so vorna-lab's cards connect from inside), with no USB
// driver (a reader plugged into the machine stays the system's), and its
// socket in a folder of this test program: pcsc-lite 1.9's daemon knows only
// /run/pcscd, which the namespace's own /run provides. Needs root and the
// packages pcscd and vsmartcard-vpcd; SkipReason() says what is missing.
#include <sys/types.h>

#include <string>

#include "temp_dir.h"

namespace vorna::test {

class PcscdSandbox {
 public:
  // The two virtual readers, as pcscd names them.
  static constexpr const char* kFirstReader = "Virtual PCD 00 00";
  static constexpr const char* kSecondReader = "Virtual PCD 00 01";
  static constexpr int kSecondReaderPort = 35964;

  // Empty when a sandbox can run here.
  static std::string SkipReason();
  // The socket every PC/SC client of this test program talks to. pcsc-lite's
  // client reads PCSCLITE_CSOCK_NAME once, at its first call: this sets it,
  // so call it before anything speaks PC/SC (a static of the test does).
  static const std::string& SocketPath();

  PcscdSandbox() = default;
  ~PcscdSandbox() { Stop(); }
  PcscdSandbox(const PcscdSandbox&) = delete;
  PcscdSandbox& operator=(const PcscdSandbox&) = delete;

  // Starts pcscd with the virtual readers, or with no reader at all; true
  // once it takes clients.
  bool Start(bool virtualReaders = true);
  // Ends pcscd (its virtual cards go with it); the socket goes.
  void Stop();
  bool Running() const { return pid_ > 0; }

  // Runs `command` (sh -c) inside pcscd's network namespace; its exit status.
  int RunInside(const std::string& command) const;
  // Waits until `reader` shows a MIFARE Classic 1K card (or none).
  bool WaitForCard(const std::string& reader, bool present) const;
  // What pcscd said (shown when a test fails).
  std::string Output() const;

 private:
  pid_t pid_ = -1;
  TempDir folder_;
};

}  // namespace vorna::test

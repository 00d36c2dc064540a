#pragma once
// A temporary device lab, vorna-lab run on it, and the card reader through
// the built libhfrdapi.so; the lab's files are read directly to see what a
// card really holds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "devices/cards/card_keys.h"
#include "devices/cards/card_reader.h"
#include "devices/hfrdapi/hfrdapi_library.h"
#include "lab/devices/cards/block_cipher.h"
#include "lab/devices/cards/lab_card.h"
#include "lab/devices/cards/lab_reader.h"
#include "program_dir_test.h"
#include "temp_dir.h"

namespace vorna::test {

inline const std::string kProgramDir = std::string(VORNA_PROGRAM_DIR) + "/";

// The library in the program directory; one per test program, as in a web process.
inline hfrdapi::HfrdapiLibrary& BuiltLibrary() {
  static hfrdapi::HfrdapiLibrary library(kProgramDir + "libhfrdapi.so");
  return library;
}

// How often `part` occurs in `text` (log lines).
inline size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct LabRun {
  int status = -1;
  std::string out;  // standard output and error together
};

// Commands straight to the library, for states the card reader never makes
// on its own (one card halted while another stays idle, ...).
class RawReader {
 public:
  using Ordinals =
      hfrdapi::OrdinalGroup<hfrdapi::kOpenDevice, hfrdapi::kCloseDevice, hfrdapi::kDeviceConnected,
                            hfrdapi::kRfField, hfrdapi::kProtocol, hfrdapi::kRequest,
                            hfrdapi::kSelect, hfrdapi::kHalt>;
  explicit RawReader(int32_t index = 0) {
    if (BuiltLibrary().bind(ordinals))
      ordinals.call<hfrdapi::kOpenDevice>(&handle, index, hfrdapi::kVendorId, hfrdapi::kProductId);
  }
  ~RawReader() {
    if (handle != -1) ordinals.call<hfrdapi::kCloseDevice>(&handle);
  }
  // Powers the field for type A cards and halts the card `uid` (4 bytes).
  bool Halt(const std::vector<uint8_t>& uid) {
    uint32_t type = 0;
    uint8_t sak = 0;
    return ordinals.call<hfrdapi::kProtocol>(handle, uint8_t{0x41}) == 0 &&
           ordinals.call<hfrdapi::kRfField>(handle, uint8_t{1}) == 0 &&
           ordinals.call<hfrdapi::kRequest>(handle, uint8_t{0x52}, &type) == 0 &&
           ordinals.call<hfrdapi::kSelect>(handle, uid.data(), uint8_t{4}, &sak) == 0 &&
           ordinals.call<hfrdapi::kHalt>(handle) == 0;
  }

  Ordinals ordinals;
  int32_t handle = -1;
};

// Also a program directory of its own, for the software log.
class CardLabTest : public ProgramDirTest {
 protected:
  // Set before anything a derived fixture builds looks for the lab.
  CardLabTest() { setenv("VORNA_DEVICE_LAB", lab_.Path().c_str(), 1); }
  ~CardLabTest() override { unsetenv("VORNA_DEVICE_LAB"); }

  // vorna-lab ARGS on this test's lab.
  static LabRun Lab(const std::string& args) {
    LabRun run;
    FILE* pipe = popen((kProgramDir + "vorna-lab " + args + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  // vorna-lab commands that must succeed.
  static void LabOk(const std::vector<std::string>& commands) {
    for (const std::string& command : commands) {
      const LabRun run = Lab(command);
      ASSERT_EQ(run.status, 0) << command << ": " << run.out;
    }
  }

  static lab::LabCard Card(const std::string& uid) {
    std::optional<lab::LabCard> card = lab::LoadLabCard(uid);
    EXPECT_TRUE(card) << uid;
    return card.value_or(lab::LabCard{});
  }
  // A data block as the client wrote it, decrypted with the data key.
  static lab::LabBlock Plain(const lab::LabBlock& stored) {
    lab::LabBlock plain{};
    lab::DecryptBlocks(CardDataKey().data(), stored.data(), plain.data(), plain.size());
    return plain;
  }

  static CardKey Key(const std::u16string& text) { return CardKeyFromText(text); }
  static CardRecord Record(const std::u16string& uid,
                           const std::vector<std::pair<int, std::u16string>>& fields) {
    CardRecord record;
    record.uid = uid;
    for (const auto& [field, text] : fields) record.set(field, text);
    return record;
  }

  TempDir lab_;
};

}  // namespace vorna::test

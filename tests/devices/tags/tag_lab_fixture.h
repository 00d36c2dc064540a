#pragma once
// A temporary device lab, vorna-lab run on it, and the tag reader through the
// built libraries; the lab's files are read directly to see what a tag or a
// reader really holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "devices/hfrdapi/hfrdapi_library.h"
#include "devices/tags/rfidlib_library.h"
#include "devices/tags/tag_reader.h"
#include "lab/devices/tags/lab_tag.h"
#include "lab/devices/tags/lab_tag_reader.h"
#include "lab_tool.h"
#include "program_dir_test.h"
#include "temp_dir.h"

namespace vorna::test {

inline const std::string kProgramDir = std::string(VORNA_PROGRAM_DIR) + "/";

// The libraries in the program directory; one set per test program, as in a
// web process.
inline rfidlib::RfidLibraries& BuiltRfidLibraries() {
  static rfidlib::RfidLibraries libraries(kProgramDir + "librfidlib_reader.so",
                                          kProgramDir + "librfidlib_aip_iso15693.so");
  return libraries;
}
inline hfrdapi::HfrdapiLibrary& BuiltHfrdapi() {
  static hfrdapi::HfrdapiLibrary library(kProgramDir + "libhfrdapi.so");
  return library;
}

// Also a program directory of its own, for the software log.
class TagLabTest : public ProgramDirTest {
 protected:
  // Set before anything a derived fixture builds looks for the lab.
  TagLabTest() { setenv("VORNA_DEVICE_LAB", lab_.Path().c_str(), 1); }
  ~TagLabTest() override { unsetenv("VORNA_DEVICE_LAB"); }

  static LabRun Lab(const std::string& args) { return RunVornaLab(args); }
  static void LabOk(const std::vector<std::string>& commands) { RunVornaLabOk(commands); }

  static lab::LabTag Tag(const std::string& uid) {
    std::optional<lab::LabTag> tag = lab::LoadLabTag(uid);
    EXPECT_TRUE(tag) << uid;
    return tag.value_or(lab::LabTag{});
  }
  static lab::LabTagReader TagReaderFile(const std::string& name) {
    std::optional<lab::LabTagReader> reader = lab::LoadLabTagReader(name);
    EXPECT_TRUE(reader) << name;
    return reader.value_or(lab::LabTagReader{});
  }

  static TagRecord Record(int32_t number, double price, std::u16string name) {
    TagRecord record;
    record.number = number;
    record.price = price;
    record.name = std::move(name);
    return record;
  }

  TempDir lab_;
};

}  // namespace vorna::test

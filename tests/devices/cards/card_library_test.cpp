// The library itself: when it or the reader is missing, readers coming and
// going, its handles and its cipher, and a process that exits with the
// reader open.
#include <sys/stat.h>

#include <filesystem>

#include "card_lab_fixture.h"

namespace vorna::test {
namespace {

namespace hf = hfrdapi;

// One row of the parameterised test below: the lab commands that set the scene, the file the
// client is pointed at as its library, and the text the single load-failure line must contain.
struct NoReaderCase {
  const char* name;
  std::vector<std::string> lab;
  const char* library;  // the file the client loads as libhfrdapi.so; null: the built one
  const char* logged;   // part of the one failure line; null: nothing logged
};

class NoReaderTest : public CardLabTest, public ::testing::WithParamInterface<NoReaderCase> {};

// Each card call runs twice, so the second round shows that a failed load keeps answering
// kCardNoReader. The log check then allows at most one failure line across all ten calls.
TEST_P(NoReaderTest, EveryCardFunctionAnswersNoReader) {
  const NoReaderCase& c = GetParam();
  LabOk(c.lab);
  // By default the built library in the program directory is loaded; only a non-null library
  // redirects the client to dir_.
  std::string path = kProgramDir + "libhfrdapi.so";
  if (c.library != nullptr) {
    path = dir_ / "libhfrdapi.so";
    // An empty name copies nothing, so the client loads a path in dir_ where no file exists.
    if (*c.library) std::filesystem::copy_file(c.library, path);
  }
  hf::HfrdapiLibrary library(path);
  CardReader reader(library);
  const CardKey key = CardKeyFromText(u"FFFFFF");
  for (int round = 0; round < 2; ++round) {
    // Seeded with a non-empty value so the check below proves that hasCard clears the UID when it
    // fails.
    std::u16string uid = u"x";
    EXPECT_EQ(reader.hasCard(kRequestAllCards, uid), kCardNoReader);
    EXPECT_EQ(uid, u"");
    CardRecord record;
    // A well-formed UID, so the answer can only come from the missing reader and not from a bad
    // record.
    record.uid = u"0a1b2c3d";
    EXPECT_EQ(reader.createCard(record, key), kCardNoReader);
    EXPECT_EQ(reader.writeCard(record, key), kCardNoReader);
    EXPECT_EQ(reader.readCard(record, key), kCardNoReader);
    EXPECT_EQ(reader.beep(1), kCardNoReader);
  }
  const std::string log = SoftwareLog();
  // With a usable library nothing is logged even when no card reader is attached. With a broken
  // one the failure is logged once, not once per call.
  if (c.logged == nullptr) {
    EXPECT_EQ(Occurrences(log, "load libhfrdapi.so failed"), 0u) << log;
  } else {
    EXPECT_EQ(Occurrences(log, "load libhfrdapi.so failed: "), 1u) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

// The four cases are an empty lab, a lab whose only reader is a 750D tag reader holding a card, a
// library file that is absent, and a library that lacks the halt export (named in the log).
INSTANTIATE_TEST_SUITE_P(
    Cards, NoReaderTest,
    ::testing::Values(
        NoReaderCase{"NoReader", {}, nullptr, nullptr},
        NoReaderCase{"OnlyATagReader",
                     {"reader add tags --model 750D", "card add 0a1b2c3d", "card place 0a1b2c3d"},
                     nullptr,
                     nullptr},
        NoReaderCase{"LibraryMissing", {"reader add till"}, "", "libhfrdapi.so: cannot open"},
        NoReaderCase{"LibraryWithoutAnExport",
                     {"reader add till"},
                     VORNA_HFRDAPI_WITHOUT_HALT,
                     "hfrd_card_halt"}),
    [](const ::testing::TestParamInfo<NoReaderCase>& info) { return info.param.name; });

using CardLibraryTest = CardLabTest;

// The client loads from dir_, which is empty at first, so the first beep fails. The built library
// is then copied in and the same CardReader picks it up on the next call, so a failed load is not
// remembered. The reader records only the 4; the 3 never reached it.
TEST_F(CardLibraryTest, ALibraryPutInPlaceLaterIsLoadedByTheNextCall) {
  LabOk({"reader add till"});
  hf::HfrdapiLibrary library(dir_ / "libhfrdapi.so");
  CardReader reader(library);
  EXPECT_EQ(reader.beep(3), kCardNoReader);
  std::filesystem::copy_file(kProgramDir + "libhfrdapi.so", dir_ / "libhfrdapi.so");
  EXPECT_EQ(reader.beep(4), kCardOk);
  EXPECT_NE(Lab("reader show till").out.find("beeps: 4\n"), std::string::npos);
}

// No reader exists when the CardReader is made; each later call sees whatever the lab holds at
// that moment.
TEST_F(CardLibraryTest, ReadersAttachedWhileRunningAreUsedByTheNextCall) {
  CardReader reader(BuiltLibrary());
  std::u16string uid;
  EXPECT_EQ(reader.hasCard(kRequestAllCards, uid), kCardNoReader);
  LabOk({"reader add till", "card add 0a1b2c3d", "card place 0a1b2c3d"});
  EXPECT_EQ(reader.hasCard(kRequestAllCards, uid), kCardOk);
  LabOk({"reader remove till"});
  EXPECT_EQ(reader.hasCard(kRequestAllCards, uid), kCardNoReader);
  // The same name again is a new device: the old handle is dead, a new one opens.
  LabOk({"reader add till", "card place 0a1b2c3d"});
  EXPECT_EQ(reader.hasCard(kRequestAllCards, uid), kCardOk);
  // A tag reader attached first is skipped: the card reader after it serves.
  LabOk({"reader remove till", "reader add tags --model 750D", "reader add till",
         "card place 0a1b2c3d till"});
  EXPECT_EQ(reader.hasCard(kRequestAllCards, uid), kCardOk);
  EXPECT_EQ(reader.beep(9), kCardOk);
  EXPECT_NE(Lab("reader show till").out.find("beeps: 9\n"), std::string::npos);
  // The tag reader's list stays empty ("beeps:" with nothing after it), so the beep went only to
  // the card reader.
  EXPECT_NE(Lab("reader show tags").out.find("beeps:\n"), std::string::npos);
}

// Two raw handles on one reader must be positive and distinct. Opening them must not write the
// reader's lab file, and an invalid or closed handle must be refused by every call.
TEST_F(CardLibraryTest, HandlesAreCheckedAndLeaveNoTraceInTheLab) {
  LabOk({"reader add till"});
  const std::string before = ReadFileBytes(lab::LabReaderFolder() + "till");
  RawReader first, second;
  ASSERT_GT(first.handle, 0);
  ASSERT_GT(second.handle, 0);
  EXPECT_NE(first.handle, second.handle);
  EXPECT_EQ(ReadFileBytes(lab::LabReaderFolder() + "till"), before);
  // Saved before closing, because kCloseDevice takes the handle by pointer and sets it to -1.
  int32_t closed = second.handle;
  EXPECT_EQ(second.ordinals.call<hf::kCloseDevice>(&second.handle), 0);
  EXPECT_EQ(second.handle, -1);
  // The cases are -1, 0, a number never handed out, and a handle just closed. DeviceConnected
  // answers 0 for each, and the other three calls answer non-zero.
  for (int32_t handle : {-1, 0, 12345, closed}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(first.ordinals.call<hf::kDeviceConnected>(handle), 0);
    EXPECT_NE(first.ordinals.call<hf::kRfField>(handle, uint8_t{1}), 0);
    EXPECT_NE(first.ordinals.call<hf::kHalt>(handle), 0);
    EXPECT_NE(first.ordinals.call<hf::kCloseDevice>(&handle), 0);
  }
  // The first handle still works after the second was closed and the bad handles were tried.
  EXPECT_EQ(first.ordinals.call<hf::kDeviceConnected>(first.handle), 1);
  // Removed and added again: the same name, a new device.
  LabOk({"reader remove till", "reader add till"});
  // Once the reader is re-added, the old handle reports not connected rather than reaching the new
  // device.
  EXPECT_EQ(first.ordinals.call<hf::kDeviceConnected>(first.handle), 0);
}

TEST_F(CardLibraryTest, TheCipherChecksItsArguments) {
  using Cipher = hf::OrdinalGroup<hf::kEncrypt, hf::kDecrypt>;
  Cipher cipher;
  ASSERT_TRUE(BuiltLibrary().bind(cipher));
  // Turns pairs of hex digits into bytes, so "0102" becomes {1, 2}; a trailing odd digit is
  // dropped by the integer division.
  auto bytes = [](const char* hex) {
    std::vector<uint8_t> out(strlen(hex) / 2);
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    return out;
  };
  // Published XTEA vectors (big-endian words).
  const struct {
    const char* key;
    const char* plain;
    const char* encrypted;
  } vectors[] = {{"00000000000000000000000000000000", "0000000000000000", "dee9d4d8f7131ed9"},
                 {"0123456712345678234567893456789a", "0102030405060708", "8c67155b2ef91ead"}};
  for (const auto& v : vectors) {
    const std::vector<uint8_t> key = bytes(v.key), plain = bytes(v.plain);
    std::vector<uint8_t> out(8);
    ASSERT_EQ(cipher.call<hf::kEncrypt>(out.data(), plain.data(), 8, key.data(), 16), 0);
    EXPECT_EQ(out, bytes(v.encrypted));
    // Output and input are the same buffer here, so decryption must work when the two overlap
    // exactly.
    ASSERT_EQ(cipher.call<hf::kDecrypt>(out.data(), out.data(), 8, key.data(), 16), 0);  // in place
    EXPECT_EQ(out, plain);
  }
  // Seventeen bytes, so the keyLength 17 case reads only memory that belongs to the vector.
  const std::vector<uint8_t> key(17, 7);
  // The output is pre-filled with 0xaa so that any write, even by a refused call, shows up in the
  // check after each case.
  std::vector<uint8_t> in(16, 1), out(16, 0xaa);
  const struct {
    uint8_t* out;
    const uint8_t* in;
    int32_t length;
    const uint8_t* key;
    int32_t keyLength;
    bool ok;
  } cases[] = {
      {out.data(), in.data(), 0, key.data(), 16, true},   // nothing to do
      {out.data(), in.data(), 7, key.data(), 16, false},  // not whole blocks
      {out.data(), in.data(), -8, key.data(), 16, false},
      {out.data(), in.data(), 8, key.data(), 15, false},
      {out.data(), in.data(), 8, key.data(), 17, false},
      {nullptr, in.data(), 8, key.data(), 16, false},
      {out.data(), nullptr, 8, key.data(), 16, false},
      {out.data(), in.data(), 8, nullptr, 16, false},
  };
  // Each case is tried in both directions. The zero-length success must leave the output as
  // untouched as the refusals do. Several cases share length 8, so the trace alone does not tell
  // them apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(cipher.call<hf::kEncrypt>(c.out, c.in, c.length, c.key, c.keyLength) == 0, c.ok);
    EXPECT_EQ(cipher.call<hf::kDecrypt>(c.out, c.in, c.length, c.key, c.keyLength) == 0, c.ok);
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0xaa));  // untouched
  }
}

// The process's reader is closed at exit, after the library's own state is
// gone or not: the stand-in keeps none that exit tears down.
TEST_F(CardLibraryTest, AProcessExitsCleanlyWithTheReaderOpen) {
  // The reader is added before the fork, so the child finds it in the same lab.
  LabOk({"reader add till"});
  // Forked, so the child acts on this test's lab.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The child sets the program directory so that CardReader::instance can load the library, then
  // beeps. std::exit runs the exit-time teardown with the reader still open, and the exit code is
  // 0 only if the beep succeeded.
  EXPECT_EXIT(
      {
        SetProgramDirectory(kProgramDir);
        std::exit(CardReader::instance().beep(5) == kCardOk ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The parent then sees the child's beep recorded in the lab.
  EXPECT_NE(Lab("reader show till").out.find("beeps: 5\n"), std::string::npos);
}

}  // namespace
}  // namespace vorna::test

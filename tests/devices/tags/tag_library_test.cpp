// The libraries themselves: missing or incomplete ones, the M201's connection
// string, and what the simulated tags answer to commands the tag reader never
// sends (a UID in the wrong order, too many blocks, a tag taken away).
#include <filesystem>

#include "devices/cards/card_reader.h"
#include "tag_lab_fixture.h"

namespace vorna::test {
namespace {

namespace hf = hfrdapi;
namespace rf = rfidlib;

// Each case names the library paths to load and the results expected from writeTags, readTags and
// setPower.
struct LibraryCase {
  const char* name;
  const char* reader;  // the files loaded; "" the built one, "-" none there
  const char* protocol;
  const char* hfrdapi;
  int32_t write, read, power;
  const char* logged;  // part of the one failure line
};

class MissingLibraryTest : public TagLabTest, public ::testing::WithParamInterface<LibraryCase> {
 protected:
  // An empty path picks the built library in the program directory; any other text is used as the
  // path itself.
  std::string PathFor(const char* given, const char* file) {
    if (std::string(given) == "-") return dir_ / file;  // nothing there
    return *given ? std::string(given) : kProgramDir + file;
  }
};

// An M201 and a 750D, each with a label on it: what is left of them when a
// library is missing or lacks a function.
TEST_P(MissingLibraryTest, TheReadersThatNeedItAreNotThere) {
  const LibraryCase& c = GetParam();
  // One tag sits on each tag reader, and a card reader is added so that the card check at the end
  // has a device.
  LabOk({"tagreader add shelf", "tagreader add counter --type 750d",
         "tag add e004000000000001 --number 1 --price 2 --name x",
         "tag add e004000000000002 --number 1 --price 2 --name x",
         "tag place e004000000000001 shelf", "tag place e004000000000002 counter",
         "reader add till"});
  // Fresh library objects rather than the shared ones, so that a missing or incomplete file stays
  // within this test.
  rf::RfidLibraries rfid(PathFor(c.reader, "librfidlib_reader.so"),
                         PathFor(c.protocol, "librfidlib_aip_iso15693.so"));
  hf::HfrdapiLibrary hfrdapi(PathFor(c.hfrdapi, "libhfrdapi.so"));
  TagReader reader(rfid, hfrdapi);
  // Two rounds check that the failed load is logged once, not again on each later call.
  for (int round = 0; round < 2; ++round) {
    int32_t count = -1;
    EXPECT_EQ(reader.writeTags(Record(3, 4, u"y"), count), c.write);
    std::vector<TagRecord> read;
    // Clearing before each read starts a new batch in each round.
    reader.clearRecord();
    EXPECT_EQ(reader.readTags(read), c.read);
    EXPECT_EQ(reader.setPower(0.5), c.power);
  }
  const std::string log = SoftwareLog();
  // Exactly one failure line, in spite of six calls.
  EXPECT_EQ(Occurrences(log, " failed: "), 1u) << log;
  EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  // Cards need none of the tag functions.
  if (std::string(c.hfrdapi) != "-") {
    // The card path is checked only when libhfrdapi.so exists; it must work even when a tag
    // ordinal is absent from it.
    EXPECT_EQ(CardReader(hfrdapi).beep(1), kCardOk);
  }
}

// The case name is also the test name, so each must be a valid identifier. In the last case write
// and read still succeed, and the log names the absent ordinal.
INSTANTIATE_TEST_SUITE_P(
    Tags, MissingLibraryTest,
    ::testing::Values(
        // Without the primary's libraries a write goes to the one tag of the 750D.
        LibraryCase{"ReaderLibraryMissing", "-", "", "", kTagOk, kTagOk, kTagNoPrimary,
                    "load librfidlib_reader.so failed: "},
        LibraryCase{"ProtocolModuleMissing", "", "-", "", kTagOk, kTagOk, kTagNoPrimary,
                    "load librfidlib_aip_iso15693.so failed: "},
        LibraryCase{"ProtocolModuleLacksAFunction", "", VORNA_RFIDLIB_WITHOUT_DSFID, "", kTagOk,
                    kTagOk, kTagNoPrimary, "ISO15693_WriteDSFID"},
        // Without the cipher no tag can be written or read; the power still is.
        LibraryCase{"HfrdapiMissing", "", "", "-", kTagNoReader, kTagNoReader, kTagOk,
                    "load libhfrdapi.so failed: "},
        LibraryCase{"HfrdapiLacksATagOrdinal", "", "", VORNA_HFRDAPI_WITHOUT_TAG_READ, kTagOk,
                    kTagOk, kTagOk, "hfrd_tag_read"}),
    [](const ::testing::TestParamInfo<LibraryCase>& info) { return info.param.name; });

using TagLibraryTest = TagLabTest;

// Keys may come in any order, but all four must be present and must appear once, with these exact
// values and letter case. A trailing separator, an extra key or an empty string is refused.
TEST_F(TagLibraryTest, TheM201OpensOnlyWithItsConnectionString) {
  LabOk({"tagreader add counter --type 750d", "tagreader add shelf"});
  rf::ReaderFunctions reader;
  rf::ProtocolFunctions protocol;
  ASSERT_TRUE(BuiltRfidLibraries().bind(reader, protocol));
  reader.call<rf::kLoadReaderDrivers>(nullptr);
  const struct {
    const char* text;
    bool opens;
  } cases[] = {
      {"RDType=M201;CommType=USB;AddrMode=0;SerNum=0", true},
      {"SerNum=0;AddrMode=0;CommType=USB;RDType=M201", true},
      {"RDType=M201;CommType=USB;AddrMode=0", false},
      {"RDType=M201;CommType=USB;AddrMode=0;SerNum=0;", false},
      {"RDType=M201;CommType=USB;AddrMode=0;SerNum=0;SerNum=0", false},
      {"RDType=M201;CommType=COM;AddrMode=0;SerNum=0", false},
      {"RDType=M201;CommType=USB;AddrMode=0;SerNum=0;BaudRate=9600", false},
      {"rdtype=m201;commtype=usb;addrmode=0;sernum=0", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    rf::ReaderHandle handle = nullptr;
    // The result and the handle are checked together, so a failed open must also leave the handle
    // null.
    EXPECT_EQ(reader.call<rf::kOpen>(c.text, &handle) == 0, c.opens);
    EXPECT_EQ(handle != nullptr, c.opens);
    // Only an opened handle is closed, and that close must succeed.
    if (handle != nullptr) {
      EXPECT_EQ(reader.call<rf::kClose>(handle), 0);
    }
  }
}

// Straight to the M201 through both libraries.
TEST_F(TagLibraryTest, M201BlockCommandsStayWithinTheTagAndItsField) {
  const std::string uidText = "e004000000000001";
  // The tag has 8 blocks of 4 bytes: 32 bytes in all.
  LabOk({"tagreader add shelf", "tag add " + uidText + " --blocks 8", "tag place " + uidText});
  rf::ReaderFunctions reader;
  rf::ProtocolFunctions protocol;
  ASSERT_TRUE(BuiltRfidLibraries().bind(reader, protocol));
  reader.call<rf::kLoadReaderDrivers>(nullptr);
  rf::ReaderHandle handle = nullptr;
  ASSERT_EQ(reader.call<rf::kOpen>(rf::kM201Connection, &handle), 0);
  const uint8_t uid[8] = {0xe0, 0x04, 0, 0, 0, 0, 0, 0x01};
  rf::TagHandle tag = nullptr;
  // The UID is given in the lab's byte order for this library.
  ASSERT_EQ(protocol.call<rf::kConnect>(handle, 1u, rf::kAddressedMode, uid, &tag), 0);
  uint8_t bytes[64] = {};
  uint32_t blocks = 0, length = 0;
  // A read fails if it runs past block 7, if the buffer is smaller than count times 4 (12 < 16),
  // or if the count is zero.
  const struct {
    uint32_t first, count, size;
    bool ok;
  } reads[] = {{0, 8, 32, true}, {7, 1, 4, true},   {7, 2, 8, false},
               {8, 1, 4, false}, {0, 4, 12, false}, {0, 0, 16, false}};
  for (const auto& r : reads) {
    SCOPED_TRACE(std::to_string(r.first) + "+" + std::to_string(r.count));
    EXPECT_EQ(protocol.call<rf::kReadMultipleBlocks>(handle, tag, uint8_t{0}, r.first, r.count,
                                                     &blocks, bytes, r.size, &length) == 0,
              r.ok);
  }
  // A write that does not fit writes nothing.
  const uint8_t ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // Blocks 7 and 8 would pass the end of the tag, and 4 bytes cannot fill two blocks.
  EXPECT_NE(protocol.call<rf::kWriteMultipleBlocks>(handle, tag, 7u, 2u, ones, 8u), 0);
  EXPECT_NE(protocol.call<rf::kWriteMultipleBlocks>(handle, tag, 0u, 2u, ones, 4u), 0);
  // Block 7 still holds zeros, which proves the failed writes changed nothing.
  EXPECT_EQ(Tag(uidText).blocks[7], lab::LabTagBlock{});
  // Blocks 6 and 7 fit, so this write succeeds and block 7 now holds the ones.
  EXPECT_EQ(protocol.call<rf::kWriteMultipleBlocks>(handle, tag, 6u, 2u, ones, 8u), 0);
  EXPECT_EQ(Tag(uidText).blocks[7], (lab::LabTagBlock{1, 1, 1, 1}));
  // Taken away, the tag answers no more.
  LabOk({"tag take " + uidText});
  EXPECT_NE(protocol.call<rf::kReadMultipleBlocks>(handle, tag, uint8_t{0}, 0u, 1u, &blocks, bytes,
                                                   4u, &length),
            0);
  // The disconnect succeeds once even after the tag is gone; a second one on the same handle
  // fails.
  EXPECT_EQ(reader.call<rf::kTagDisconnect>(handle, tag), 0);
  EXPECT_NE(reader.call<rf::kTagDisconnect>(handle, tag), 0);
  EXPECT_EQ(reader.call<rf::kClose>(handle), 0);
}

// Straight to a 750D through libhfrdapi.so.
TEST_F(TagLibraryTest, The750DAnswersWithTheFirstTagInTheReadersByteOrder) {
  // The 750D card reader is added first and gets index 0, so the tag reader is index 1.
  LabOk({"reader add till --model 750D", "tagreader add counter --type 750d",
         "tag add e004000000000001 --blocks 20", "tag add e004000000000002",
         "tag place e004000000000001 counter", "tag place e004000000000002 counter"});
  using Ordinals = hf::OrdinalGroup<hf::kOpenDevice, hf::kCloseDevice, hf::kDeviceCount, hf::kModel,
                                    hf::kProtocol, hf::kRfField, hf::kTagInventory, hf::kTagSelect,
                                    hf::kTagRelease, hf::kTagReadBlocks, hf::kTagWriteBlock>;
  Ordinals ordinals;
  ASSERT_TRUE(BuiltHfrdapi().bind(ordinals));
  int32_t count = 0;
  ASSERT_EQ(ordinals.call<hf::kDeviceCount>(hf::kVendorId, hf::kProductId, &count), 0);
  EXPECT_EQ(count, 2);
  int32_t handles[2] = {-1, -1};
  uint8_t answer[9] = {}, length = 0;
  for (int32_t index = 0; index < 2; ++index) {
    int32_t& handle = handles[index];
    ASSERT_EQ(ordinals.call<hf::kOpenDevice>(&handle, index, hf::kVendorId, hf::kProductId), 0);
    uint8_t model[16] = {};
    ASSERT_EQ(ordinals.call<hf::kModel>(handle, model, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(model), 4), "750D");
    // Tags answer in an ISO 15693 field only.
    EXPECT_EQ(ordinals.call<hf::kTagInventory>(handle, answer, &length), hf::kNoTagInRange);
    ASSERT_EQ(ordinals.call<hf::kProtocol>(handle, uint8_t{0x31}), 0);
    ASSERT_EQ(ordinals.call<hf::kRfField>(handle, uint8_t{1}), 0);
  }
  // The card reader of that model, attached first, carries no tags.
  EXPECT_EQ(ordinals.call<hf::kTagInventory>(handles[0], answer, &length), hf::kNoTagInRange);
  const int32_t handle = handles[1];
  // The answer is one leading byte and then the UID, reversed from the lab's order (e0...01
  // becomes 01...e0).
  ASSERT_EQ(ordinals.call<hf::kTagInventory>(handle, answer, &length), 0);
  EXPECT_EQ(length, 9);
  const uint8_t address[8] = {0x01, 0, 0, 0, 0, 0, 0x04, 0xe0};
  EXPECT_EQ(std::vector<uint8_t>(answer + 1, answer + 9),
            std::vector<uint8_t>(address, address + 8));
  const uint8_t labOrder[8] = {0xe0, 0x04, 0, 0, 0, 0, 0, 0x01};
  const uint8_t elsewhere[8] = {0x02, 0, 0, 0, 0, 0, 0x04, 0xe0};
  const uint8_t absent[8] = {0x03, 0, 0, 0, 0, 0, 0x04, 0xe0};
  // Selection takes the reader's order only, and only for a tag that is in the field. A release
  // must name the tag that is currently selected.
  EXPECT_NE(ordinals.call<hf::kTagSelect>(handle, labOrder), 0);
  EXPECT_NE(ordinals.call<hf::kTagSelect>(handle, absent), 0);
  EXPECT_EQ(ordinals.call<hf::kTagSelect>(handle, elsewhere), 0);
  EXPECT_NE(ordinals.call<hf::kTagRelease>(handle, address), 0);  // not the selected one
  EXPECT_EQ(ordinals.call<hf::kTagRelease>(handle, elsewhere), 0);
  uint8_t bytes[64] = {};
  // On a 20-block tag, one read takes at most 15 blocks: 5+15 ends at block 19 and succeeds, while
  // 6+15 and 20+1 pass the end and fail.
  const struct {
    uint8_t first, count;
    bool ok;
  } reads[] = {{0, 15, true}, {5, 15, true},  {6, 15, false}, {0, 16, false},
               {19, 1, true}, {20, 1, false}, {0, 0, false}};
  for (const auto& r : reads) {
    SCOPED_TRACE(std::to_string(r.first) + "+" + std::to_string(r.count));
    length = 0;
    EXPECT_EQ(ordinals.call<hf::kTagReadBlocks>(handle, hf::kAddressed, address, r.first, r.count,
                                                bytes, &length) == 0,
              r.ok);
    if (r.ok) {
      // Each block adds 4 bytes to the length.
      EXPECT_EQ(length, 4 * r.count);
    }
  }
  const uint8_t ones[4] = {1, 1, 1, 1};
  // Block 20 is past the end of the tag; block 19 is the last one.
  EXPECT_NE(ordinals.call<hf::kTagWriteBlock>(handle, hf::kAddressed, address, uint8_t{20}, ones),
            0);
  EXPECT_EQ(ordinals.call<hf::kTagWriteBlock>(handle, hf::kAddressed, address, uint8_t{19}, ones),
            0);
  EXPECT_EQ(Tag("e004000000000001").blocks[19], (lab::LabTagBlock{1, 1, 1, 1}));
  // A garbled answer is too short to carry a UID.
  LabOk({"tag fault e004000000000001 --garbled"});
  // The inventory still succeeds, but its answer is shorter than the 9 bytes that hold a UID.
  ASSERT_EQ(ordinals.call<hf::kTagInventory>(handle, answer, &length), 0);
  EXPECT_LT(length, 9);
  for (int32_t& open : handles) EXPECT_EQ(ordinals.call<hf::kCloseDevice>(&open), 0);
}

}  // namespace
}  // namespace vorna::test

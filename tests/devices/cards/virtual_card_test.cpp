// The virtual PC/SC card without a reader: what it answers to commands, good
// and malformed (they come from outside: the reader driver's socket), and
// which ATRs name a MIFARE Classic 1K card.
#include "card_lab_fixture.h"
#include "lab/devices/cards/lab_text.h"
#include "lab/devices/cards/storage_card.h"
#include "lab/devices/cards/virtual_storage_card.h"

namespace vorna::test {
namespace {

// Turns hex text into an Apdu of half the text's length, two digits to a byte, so "9000" gives 2
// bytes. A parse failure is recorded as a test failure naming the text rather than stopping the
// test, so the step still runs and fails on its own answer.
lab::Apdu Bytes(const std::string& hex) {
  lab::Apdu bytes(hex.size() / 2);
  EXPECT_TRUE(lab::ParseHex(hex, bytes.data(), bytes.size())) << hex;
  return bytes;
}

using VirtualCardTest = CardLabTest;

// All steps share one powered card and run in order, so each answer depends on what the earlier
// steps left behind: a loaded key, an open sector, or the drop after a wrong key.
TEST_F(VirtualCardTest, AnswersEveryCommandWithAStatusWord) {
  LabOk({"card add 0a1b2c3d"});
  // The card is built on the uid the lab has just added, and an accepted write reaches the lab's
  // record for that uid, which the end of the test reads back through Card().
  lab::VirtualStorageCard card("0a1b2c3d");
  card.PowerOn();
  // Twelve 'f' digits, six bytes: the key text the steps load into slot 0.
  const std::string ff6(12, 'f');
  const struct {
    const char* what;
    std::string command;
    std::string answer;
  } steps[] = {
      {"uid", "ffca000000", "0a1b2c3d9000"},
      {"ats: no such thing", "ffca010000", "6a81"},
      {"too short", "ffca00", "6700"},
      {"not the storage class", "00a4040000", "6e00"},
      {"unknown instruction", "ff12000000", "6d00"},
      {"slot not loaded", "ff860000050100036001", "6986"},
      {"key into a slot that is not there", "ff82000206" + ff6, "6b00"},
      {"key of the wrong length", "ff82000005ffffffffff", "6700"},
      {"read before authentication", "ffb0000110", "6300"},
      {"load the transport key", "ff82000006" + ff6, "9000"},
      {"block out of range", "ff860000050100406000", "6b00"},
      {"key B is not ours", "ff860000050100036100", "6300"},
      {"authenticate sector 0", "ff860000050100036000", "9000"},
      {"read with a short Le", "ffb0000108", "6700"},
      {"trailer without its key", "ffb0000310", "000000000000ff078069ffffffffffff9000"},
      {"block 0 never changes", "ffd6000010" + std::string(32, '1'), "6300"},
      {"write block 1", "ffd6000110" + std::string(32, '2'), "9000"},
      {"and read it", "ffb0000110", std::string(32, '2') + "9000"},
      {"another sector is not open", "ffb0000410", "6300"},
      {"a wrong key drops the card", "ff82000006" + std::string(12, '0'), "9000"},
      {"", "ff860000050100076000", "6300"},
      {"until it is reset", "ff82000006" + ff6, "9000"},
      {"", "ff860000050100036000", "6300"},
  };
  // Steps with an empty `what` carry on the step before, so the trace of a failure points to the
  // step whose answer depends on it.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Comparing as hex text makes a failed answer print readably, and the lower-case expectations
    // hold HexText to lower case.
    const lab::Apdu answer = card.Answer(Bytes(step.command));
    EXPECT_EQ(lab::HexText(answer.data(), answer.size()), step.answer);
  }
  // After the last step's refusal, a new power-on followed by loading the key lets the same
  // authentication succeed. Power-on, not another key load, is what ends the drop.
  card.PowerOn();
  card.Answer(Bytes("ff82000006" + ff6));
  EXPECT_EQ(card.Answer(Bytes("ff860000050100036000")), Bytes("9000"));
  // Step "write block 1" must have reached the lab's stored card and not only the virtual card:
  // block 1 holds its 16 bytes.
  const lab::LabBlock written = Card("0a1b2c3d").blocks[1];
  EXPECT_EQ(lab::HexText(written.data(), written.size()), std::string(32, '2'));
}

TEST(StorageCardAtr, OnlyAClassic1kIsOne) {
  const lab::Apdu classic = lab::StorageCardAtr(lab::kClassic1kName);
  EXPECT_EQ(lab::HexText(classic.data(), classic.size()),
            "3b8f8001804f0ca000000306030001000000006a");
  // A copy of the genuine ATR with one byte changed, for the "another registered application"
  // case.
  lab::Apdu otherRid = classic;
  otherRid[8] = 0x01;
  const struct {
    const char* what;
    lab::Apdu atr;
    bool classic1k;
  } cases[] = {
      {"classic 1k", classic, true},
      {"classic 4k", lab::StorageCardAtr(0x0002), false},
      {"cut short", lab::Apdu(classic.begin(), classic.end() - 1), false},
      {"another registered application", otherRid, false},
      {"empty", {}, false},
  };
  // Each case is passed as pointer and size, so "empty" checks size 0 and "cut short" checks one
  // byte fewer than the genuine ATR.
  for (const auto& c : cases)
    EXPECT_EQ(lab::IsClassic1kAtr(c.atr.data(), c.atr.size()), c.classic1k) << c.what;
}

}  // namespace
}  // namespace vorna::test

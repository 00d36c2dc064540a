// vorna-lab reader and card: what they show, what bad input gets, and the lab
// under the client and vorna-lab at once.
#include <atomic>
#include <set>
#include <thread>

#include "card_lab_fixture.h"
#include "lab/devices/cards/lab_text.h"

namespace vorna::test {
namespace {

using LabCommandsTest = CardLabTest;

// Status 2 marks malformed arguments, and status 1 marks well-formed ones that name something
// missing or already there. A snapshot of the lab's files taken before the cases must equal one
// taken after all of them.
TEST_F(LabCommandsTest, BadInputIsRefusedInOneLineAndChangesNothing) {
  // Two readers are set up so that placing a card without naming a reader is ambiguous.
  LabOk({"reader add till", "reader add spare", "card add 0a1b2c3d", "card place 0a1b2c3d till"});
  // 32 hex digits, one block of 16 bytes.
  const std::string zeros(32, '0');
  const struct {
    std::string args;
    int status;
    const char* problem;
  } cases[] = {
      {"card add 0a1b2c3", 2, "8 or 14 hex digits"},
      {"card add 0a1b2c3g", 2, "8 or 14 hex digits"},
      {"card add 0a1b2c3d4e5f6", 2, "8 or 14 hex digits"},
      {"card add 0A1B2C3D", 1, "card 0a1b2c3d already exists"},
      {"card add", 2, "usage: vorna-lab card add UID"},
      {"card place 99999999", 1, "no card 99999999"},
      {"card place 0a1b2c3d nowhere", 1, "no reader nowhere"},
      {"card place 0a1b2c3d", 2, "the lab has 2 readers"},
      {"card place 0a1b2c3d --pcsc --port 0", 2, "a port is 1 to 65535"},
      {"card place 0a1b2c3d --pcsc --port", 2, "--port needs a value"},
      {"card place 0a1b2c3d --pcsc --leave-after x", 2, "--leave-after takes a number"},
      {"card place 0a1b2c3d --pcsc --colour red", 2, "unknown option --colour"},
      {"card place 99999999 --pcsc", 1, "no card 99999999"},
      // Nothing listens there: the card stays where it lay.
      {"card place 0a1b2c3d --pcsc --port 1", 1, "no virtual PC/SC reader on 127.0.0.1:1"},
      {"card place 0a1b2c3d till spare", 2, "usage: vorna-lab card place UID [READER]"},
      {"card take 99999999", 1, "no card 99999999"},
      {"card remove 99999999", 1, "no card 99999999"},
      {"card show 99999999", 1, "no card 99999999"},
      {"card block 0a1b2c3d 64 " + zeros, 2, "block number is 0 to 63"},
      {"card block 0a1b2c3d -1 " + zeros, 2, "block number is 0 to 63"},
      {"card block 0a1b2c3d 1 " + zeros + "0", 2, "32 hex digits"},
      {"card block 0a1b2c3d 1 " + zeros.substr(1) + "x", 2, "32 hex digits"},
      {"card block 99999999 1 " + zeros, 1, "no card 99999999"},
      {"card block 0a1b2c3d 1", 2, "usage: vorna-lab card block UID N HEX32"},
      {"card fly", 2, "card commands are"},
      {"reader add till", 1, "reader till already exists"},
      {"reader add r2 --card-key 12345", 2, "a card key is 6 characters"},
      {"reader add r2 --card-key 1234567", 2, "a card key is 6 characters"},
      {"reader add r2 --model 75", 2, "a model is 4 printable characters"},
      {"reader add r2 --bad-record 32", 2, "0 to 31 or all"},
      {"reader add r2 --bad-record", 2, "--bad-record needs a value"},
      {"reader add r2 --colour red", 2, "unknown option --colour"},
      {"reader add .hidden", 2, "a reader name has no '.'"},
      {"reader add", 2, "reader add needs a NAME"},
      {"reader remove nowhere", 1, "no reader nowhere"},
      {"reader show nowhere", 1, "no reader nowhere"},
      {"reader list extra", 2, "takes no arguments"},
      {"reader", 2, "reader commands are"},
  };
  const auto before = LabFiles(lab_.Path());
  for (const auto& c : cases) ExpectRefused(c.args, c.status, c.problem);
  EXPECT_EQ(LabFiles(lab_.Path()), before);
}

TEST_F(LabCommandsTest, ShowTellsWhereCardsLieAndWhatTheyHold) {
  // The card key is six characters, counted as characters whatever their encoding. The card added
  // in capitals is stored under its lowercase UID.
  LabOk({"reader add till --card-key 卡号密钥ab", "reader add spare", "card add 0A1B2C3D",
         "card add 11111111", "card place 0a1b2c3d till", "card place 11111111 till"});
  CardReader reader(BuiltLibrary());
  const CardKey key = CardKeyFromText(u"卡号密钥ab");
  ASSERT_EQ(reader.createCard(Record(u"0a1b2c3d", {{kCardConsume, u"1"}}), key), kCardOk);
  // Beep lengths 0 and 255 are accepted, and 256 is refused. Only the accepted two appear in the
  // reader's beep list.
  ASSERT_EQ(reader.beep(0), kCardOk);
  ASSERT_EQ(reader.beep(255), kCardOk);
  EXPECT_EQ(reader.beep(256), kCardFailed);

  const std::string till = Lab("reader show till").out;
  for (const char* line : {"model: 750A\n", "card key: 卡号密钥ab\n", "cards: 0a1b2c3d 11111111\n",
                           "beeps: 0 255\n", "field: on\n"})
    EXPECT_NE(till.find(line), std::string::npos) << line << till;
  std::string card = Lab("card show 0a1b2c3d").out;
  // After create the card is halted, and block 0 starts with its UID.
  EXPECT_EQ(card.rfind("reader: till\nstate: halted\nblock 0: 0a1b2c3d00080400", 0), 0u) << card;
  // Trailers show the real key A.
  const SectorKey sector1 = SectorKeyFor(key, slotForSector(1));
  // Block 7 is sector 1's trailer: the derived key A followed by the rest of the trailer.
  EXPECT_NE(card.find("block 7: " + lab::HexText(sector1.data(), 6) + "ff078069ffffffffffff\n"),
            std::string::npos)
      << card;
  EXPECT_NE(Lab("card list").out.find("11111111\ttill\tidle\n"), std::string::npos);

  // A card moves to another reader and enters idle; a removed reader's cards leave.
  LabOk({"card place 0a1b2c3d spare"});
  EXPECT_NE(Lab("reader show till").out.find("cards: 11111111\n"), std::string::npos);
  EXPECT_EQ(Lab("card show 0a1b2c3d").out.rfind("reader: spare\nstate: idle\n", 0), 0u);
  LabOk({"reader remove spare"});
  // Once its reader is removed, the card shows "-" as its reader and stays idle.
  EXPECT_EQ(Lab("card show 0a1b2c3d").out.rfind("reader: -\nstate: idle\n", 0), 0u);
  LabOk({"card remove 11111111"});
  EXPECT_NE(Lab("reader show till").out.find("cards:\n"), std::string::npos);
  // Only 0a1b2c3d is left, lying on no reader.
  EXPECT_EQ(Lab("card list").out, "0a1b2c3d\t-\tidle\n");
}

// The client's card calls and vorna-lab moving cards at once: every file
// stays whole, every answer is a card code, and the card's data survives.
TEST_F(LabCommandsTest, TheLabStaysWholeUnderTheClientAndTheToolAtOnce) {
  LabOk({"reader add till", "card add 0a1b2c3d", "card add 11111111", "card place 0a1b2c3d"});
  const CardKey key = CardKeyFromText(u"FFFFFF");
  const CardRecord issued = Record(u"0a1b2c3d", {{kCardName, u"王五"}, {kCardTotal, u"1"}});
  {
    CardReader reader(BuiltLibrary());
    ASSERT_EQ(reader.createCard(issued, key), kCardOk);
  }
  LabOk({"card place 11111111"});
  std::atomic<bool> done{false};
  std::set<int32_t> answers;
  std::mutex answersLock;
  // Both threads record answers, so the set is guarded by the lock.
  auto note = [&](std::initializer_list<int32_t> codes) {
    std::lock_guard<std::mutex> guard(answersLock);
    answers.insert(codes);
  };
  // Writes the same total again and again, so the final read can tell whether the data survived
  // the churn.
  std::thread cards([&] {
    CardReader reader(BuiltLibrary());
    while (!done) {
      CardRecord read = Record(u"0a1b2c3d", {});
      note({reader.writeCard(Record(u"0a1b2c3d", {{kCardTotal, u"1"}}), key),
            reader.readCard(read, key)});
    }
  });
  std::thread detector([&] {
    CardReader reader(BuiltLibrary());
    std::u16string uid;
    while (!done) note({reader.hasCard(kRequestAllCards, uid), reader.beep(1)});
  });
  // The main thread takes and places each card ten times, 40 lab commands, while both threads keep
  // calling.
  for (int i = 0; i < 10; ++i)
    for (const char* uid : {"0a1b2c3d", "11111111"}) {
      EXPECT_EQ(Lab(std::string("card take ") + uid).status, 0);
      EXPECT_EQ(Lab(std::string("card place ") + uid).status, 0);
    }
  done = true;
  cards.join();
  detector.join();
  // Only kCardOk or kCardFailed may appear, even though cards keep leaving the field and coming
  // back.
  for (int32_t answer : answers) EXPECT_TRUE(answer == kCardOk || answer == kCardFailed) << answer;
  // Both cards and the single reader must still load from the lab files after the churn.
  ASSERT_TRUE(lab::LoadLabCard("0a1b2c3d"));
  ASSERT_TRUE(lab::LoadLabCard("11111111"));
  ASSERT_EQ(lab::LoadLabReaders().size(), 1u);
  // The loop leaves both cards placed. Taking 11111111 away leaves 0a1b2c3d alone in the field for
  // the final read.
  LabOk({"card take 11111111"});
  CardReader reader(BuiltLibrary());
  CardRecord read = Record(u"0a1b2c3d", {});
  EXPECT_EQ(reader.readCard(read, key), kCardOk);
  EXPECT_EQ(read.fields[kCardName], u"王五");
  EXPECT_EQ(read.fields[kCardTotal], u"1");
}

}  // namespace
}  // namespace vorna::test

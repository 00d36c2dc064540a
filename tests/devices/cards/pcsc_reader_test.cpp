// What only a PC/SC reader does: cards pulled away in the middle of an
// operation, no reader or no pcscd at all, the key-store file's permissions,
// a card on whichever reader holds it, and a buzzer PC/SC does not have.
#include <sys/stat.h>

#include "card_columns.h"
#include "reader_buzzer.h"

namespace vorna::test {
namespace {

const CardKey kDemoKey = CardKeyFromText(u"FFFFFF");
constexpr const char* kNoService = "no PC/SC service (pcscd)";

class PcscReaderTest : public CardColumnFixture {
 protected:
  PcscReaderTest() : CardColumnFixture(Column::kPcsc) {}
  void SetUp() override {
    CardColumnFixture::SetUp();
    if (!IsSkipped() && !HasFatalFailure()) reader_ = std::make_unique<CardReader>(Library());
  }

  int32_t ReadState(std::u16string* name = nullptr) {
    CardRecord record;
    record.uid = u"0a1b2c3d";
    const int32_t state = reader_->readCard(record, kDemoKey);
    if (name != nullptr) *name = record.fields[kCardName];
    return state;
  }
  // Every card function gives `code`, twice over.
  void ExpectEveryFunction(int32_t code) {
    for (int round = 0; round < 2; ++round) {
      std::u16string uid = u"x";
      EXPECT_EQ(reader_->hasCard(kRequestAllCards, uid), code);
      EXPECT_EQ(uid, u"");
      const CardRecord record = Record(u"0a1b2c3d", {{kCardConsume, u"1"}});
      EXPECT_EQ(reader_->createCard(record, kDemoKey), code);
      EXPECT_EQ(reader_->writeCard(record, kDemoKey), code);
      EXPECT_EQ(ReadState(), code);
      EXPECT_EQ(reader_->beep(1), code);
    }
  }

  std::unique_ptr<CardReader> reader_;
};

TEST_F(PcscReaderTest, ACardPulledAwayMidOperationFailsAndComesBackWhole) {
  Present("0a1b2c3d");
  ASSERT_EQ(reader_->createCard(Record(u"0a1b2c3d", {{kCardName, u"李四"}}), kDemoKey), kCardOk);
  const struct {
    const char* what;
    int commands;  // the card answers this many, then leaves
    std::function<int32_t()> call;
  } cases[] = {
      {"read", 8, [&] { return ReadState(); }},
      {"write", 20,
       [&] {
         return reader_->writeCard(Record(u"0a1b2c3d", {{kCardTotal, u"9"}}), kDemoKey);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Take("0a1b2c3d");
    Present("0a1b2c3d", "--leave-after " + std::to_string(c.commands));
    EXPECT_EQ(c.call(), kCardFailed);
    ASSERT_TRUE(pcscd_.WaitForCard(PcscdSandbox::kFirstReader, false));
    std::u16string uid;
    EXPECT_EQ(reader_->hasCard(kRequestAllCards, uid), kCardFailed);
    Present("0a1b2c3d");
    std::u16string name;
    EXPECT_EQ(ReadState(&name), kCardOk);
    EXPECT_EQ(name, u"李四");
  }
}

TEST_F(PcscReaderTest, NoPcscdOrNoReaderIsNoReader) {
  pcscd_.Stop();
  ExpectEveryFunction(kCardNoReader);
  EXPECT_EQ(Occurrences(SoftwareLog(), kNoService), 1u) << SoftwareLog();

  // pcscd without any reader: nothing more to say.
  ASSERT_TRUE(pcscd_.Start(false)) << pcscd_.Output();
  ExpectEveryFunction(kCardNoReader);
  EXPECT_EQ(Occurrences(SoftwareLog(), kNoService), 1u) << SoftwareLog();

  // pcscd back: the next call finds it, and the card.
  ASSERT_TRUE(pcscd_.Start()) << pcscd_.Output();
  Present("0a1b2c3d");
  std::u16string uid;
  EXPECT_EQ(reader_->hasCard(kRequestIdleCards, uid), kCardOk);
  EXPECT_EQ(uid, u"0a1b2c3d");
}

// The records open every issued card: a file others may read is refused
// with one log line, until it is mended.
TEST_F(PcscReaderTest, TheKeyStoreFileIsTheUsersAlone) {
  Present("0a1b2c3d");
  ASSERT_EQ(reader_->createCard(Record(u"0a1b2c3d", {{kCardConsume, u"1"}}), kDemoKey), kCardOk);
  const std::string path = CardKeyStorePath();
  const struct {
    mode_t mode;  // 0: no file
    int32_t state;
    const char* logged;
  } cases[] = {
      {0644, kCardFailed, "refused: mode 0644"},
      {0640, kCardFailed, "refused: mode 0640"},
      {0, kCardFailed, "No such file or directory"},
      {0600, kCardOk, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    if (c.mode == 0) {
      ASSERT_EQ(unlink(path.c_str()), 0);
    } else {
      Provision("FFFFFF");
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    }
    for (int round = 0; round < 2; ++round) EXPECT_EQ(ReadState(), c.state);
    if (c.logged != nullptr) {
      EXPECT_EQ(Occurrences(SoftwareLog(), c.logged), 1u) << SoftwareLog();
    }
  }
}

// Reader 0 is the first one holding the card, and a card put on another
// reader than the one in use is found by the next call.
TEST_F(PcscReaderTest, TheCardServesOnWhicheverReaderHoldsIt) {
  std::u16string uid;
  EXPECT_EQ(reader_->hasCard(kRequestAllCards, uid), kCardFailed);  // readers, but no card
  const std::string second = "--port " + std::to_string(PcscdSandbox::kSecondReaderPort);
  Present("0a1b2c3d", second, PcscdSandbox::kSecondReader);
  EXPECT_EQ(reader_->hasCard(kRequestAllCards, uid), kCardOk);
  EXPECT_EQ(uid, u"0a1b2c3d");
  EXPECT_NE(Lab("card list").out.find("0a1b2c3d\tpcsc:35964\t"), std::string::npos);
  // Moves that are refused leave it there.
  for (const char* refused : {"card place 0a1b2c3d --pcsc --port 0", "card place 0a1b2c3d nowhere"})
    EXPECT_NE(Lab(refused).status, 0) << refused;
  EXPECT_NE(Lab("card list").out.find("0a1b2c3d\tpcsc:35964\t"), std::string::npos);
  EXPECT_EQ(reader_->hasCard(kRequestAllCards, uid), kCardOk);

  Take("0a1b2c3d", PcscdSandbox::kSecondReader);
  EXPECT_NE(Lab("card list").out.find("0a1b2c3d\t-\t"), std::string::npos);
  Present("0a1b2c3d");
  EXPECT_EQ(reader_->hasCard(kRequestAllCards, uid), kCardOk);
}

// PC/SC has no buzzer: a reader we know no command of stays silent, said once.
TEST_F(PcscReaderTest, TheBuzzerOfAnUnknownReaderIsSilentAndSaidOnce) {
  for (int32_t pattern : {3, 7}) EXPECT_EQ(reader_->beep(pattern), kCardOk);
  EXPECT_EQ(reader_->beep(256), kCardFailed);  // the number is one byte
  EXPECT_EQ(Occurrences(SoftwareLog(), "no buzzer command known for reader \"Virtual PCD 00 00\""),
            1u)
      << SoftwareLog();
}

// Readers known by the start of their name; the older family counts in
// 100 ms steps, rounded up so that a short beep still sounds.
TEST(ReaderBuzzer, KnownReadersGetTheirEscapeAndOthersNone) {
  using Bytes = std::vector<uint8_t>;
  const struct {
    const char* reader;
    uint8_t tens;
    std::optional<Bytes> command;
  } cases[] = {
      {"ACS ACR122U PICC Interface 00 00", 1, Bytes{0xff, 0x00, 0x40, 0x00, 0x04, 1, 0x00, 1, 1}},
      {"ACS ACR122U PICC Interface 00 00", 25, Bytes{0xff, 0x00, 0x40, 0x00, 0x04, 3, 0x00, 1, 1}},
      {"ACS ACR122U PICC Interface 00 00", 255, Bytes{0xff, 0x00, 0x40, 0x00, 0x04, 26, 0x00, 1, 1}},
      {"ACS ACR1252 Dual Reader [ACR1252 Dual Reader PICC] 00 00", 7,
       Bytes{0xe0, 0x00, 0x00, 0x28, 0x01, 7}},
      {"ACS ACR1281 1S Dual Reader 00 01", 200, Bytes{0xe0, 0x00, 0x00, 0x28, 0x01, 200}},
      {"Virtual PCD 00 00", 5, std::nullopt},
      {"acs acr122u 00 00", 5, std::nullopt},  // names are matched as the driver gives them
      {"", 5, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pcsc::BuzzerCommand(c.reader, c.tens), c.command) << c.reader << " " << int(c.tens);
}

}  // namespace
}  // namespace vorna::test

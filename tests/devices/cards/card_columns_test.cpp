// The card reader's operations, each table run once through the lab's
// library and once through the PC/SC library on a virtual reader, with the
// same expected answers and the same card bytes afterwards.
#include <functional>

#include "card_columns.h"
#include "lab/devices/cards/lab_text.h"
#include "lab/devices/cards/reader_field.h"

namespace vorna::test {

// GLib reads the user data folder once, and pcsc-lite its socket name once:
// both are this program's own before any test asks.
const TempUserDataHome kDataHome;
const std::string kPcscSocket = PcscdSandbox::SocketPath();

namespace {

const CardKey kDemoKey = CardKeyFromText(u"FFFFFF");

class CardOperationsTest : public CardColumnTest {
 protected:
  void SetUp() override {
    CardColumnTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Present("0a1b2c3d");
    reader_ = std::make_unique<CardReader>(Library());
  }

  int32_t Issue(const std::vector<std::pair<int, std::u16string>>& fields) {
    return reader_->createCard(Record(u"0a1b2c3d", fields), kDemoKey);
  }
  std::array<std::u16string, kCardFieldCount> Read(int32_t& state,
                                                   const std::u16string& uid = u"0a1b2c3d",
                                                   const CardKey& key = kDemoKey) {
    CardRecord record;
    record.uid = uid;
    state = reader_->readCard(record, key);
    return record.fields;
  }

  std::unique_ptr<CardReader> reader_;
};

TEST_P(CardOperationsTest, IssueReadWriteAndTheBytesTheyLeave) {
  std::u16string uid;
  EXPECT_EQ(reader_->hasCard(kRequestIdleCards, uid), kCardOk);
  EXPECT_EQ(uid, u"0a1b2c3d");
  ASSERT_EQ(Issue({{kCardNumber, u"8800123"}, {kCardName, u"王小明"}, {kCardConsume, u"10"}}),
            kCardOk);
  int32_t state = -1;
  EXPECT_EQ(Read(state), (std::array<std::u16string, kCardFieldCount>{u"8800123", u"王小明", u"0",
                                                                      u"10", u"0", u"0", u"0"}));
  EXPECT_EQ(state, kCardOk);

  const lab::LabCard issued = Card("0a1b2c3d");
  const lab::LabCard blank = lab::BlankCard(issued.uid);
  EXPECT_EQ(issued.blocks[0], blank.blocks[0]);
  for (int sector = 0; sector < kCardSectors; ++sector) {
    const SectorKey key = SectorKeyFor(kDemoKey, slotForSector(sector));
    EXPECT_TRUE(std::equal(key.begin(), key.end(), issued.blocks[4 * sector + 3].begin()))
        << "sector " << sector;
  }

  const struct {
    const char* what;
    std::function<int32_t()> call;
    int32_t expected;
  } steps[] = {
      {"issued once only",
       [&] {
         return Issue({{kCardConsume, u"1"}});
       },
       kCardFailed},
      {"halted: not idle", [&] { return reader_->hasCard(kRequestIdleCards, uid); }, kCardFailed},
      {"halted: among all", [&] { return reader_->hasCard(kRequestAllCards, uid); }, kCardOk},
      {"write the total",
       [&] {
         return reader_->writeCard(Record(u"0a1b2c3d", {{kCardTotal, u"66.50"}}), kDemoKey);
       },
       kCardOk},
      {"capitals are another card", [&] { return (Read(state, u"0A1B2C3D"), state); }, kCardFailed},
      {"beep", [&] { return reader_->beep(5); }, kCardOk},
  };
  for (const auto& step : steps) EXPECT_EQ(step.call(), step.expected) << step.what;

  const auto fields = Read(state);
  EXPECT_EQ(state, kCardOk);
  EXPECT_EQ(fields[kCardName], u"王小明");
  EXPECT_EQ(fields[kCardTotal], u"66.50");
  const lab::LabCard written = Card("0a1b2c3d");
  for (int block = 4; block < 28; ++block)
    if (!lab::IsTrailer(block)) {
      EXPECT_EQ(written.blocks[block], issued.blocks[block]) << block;
    }
}

// One data block up to 8 characters, two above; value blocks holding a
// length no field has, or whose copies disagree, are read failures; an odd
// length keeps whole characters.
TEST_P(CardOperationsTest, FieldLengthsAndDamagedValueBlocks) {
  ASSERT_EQ(Issue({{kCardName, u"ABCDEFGHIJKLMNOP"}, {kCardNumber, u"ABC"}}), kCardOk);
  const int second = 4 * 2 + 2;  // name: sector 2
  for (const auto& [name, secondWritten] :
       {std::pair{u"12345678", false}, std::pair{u"123456789", true}}) {
    const lab::LabBlock before = Card("0a1b2c3d").blocks[second];
    ASSERT_EQ(reader_->writeCard(Record(u"0a1b2c3d", {{kCardName, name}}), kDemoKey), kCardOk);
    EXPECT_EQ(Card("0a1b2c3d").blocks[second] != before, secondWritten) << Utf16ToUtf8(name);
  }
  const struct {
    uint32_t length;
    bool copiesDisagree;  // the value's inverted copy does not match it
    int32_t state;
    std::u16string number;
  } cases[] = {{33, false, kCardFailed, u""},
               {0xffffffffu, false, kCardFailed, u""},
               {5, false, kCardOk, u"AB"},
               {6, true, kCardFailed, u""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    lab::LabBlock value = lab::ValueBlock(static_cast<int32_t>(c.length), 4);
    if (c.copiesDisagree) value[4] ^= 0x01;
    LabOk({"card block 0a1b2c3d 4 " + lab::HexText(value.data(), value.size())});
    int32_t state = -1;
    EXPECT_EQ(Read(state)[kCardNumber], c.number);
    EXPECT_EQ(state, c.state);
  }
}

TEST_P(CardOperationsTest, TheKeyDecidesBeforeTheCardIsTouched) {
  const struct {
    bool storeSpoiled;  // no record carries the marker
    const char16_t* pageKey;
    int32_t expected;
  } cases[] = {
      {false, u"123456", kCardKeyMismatch},
      {false, u"\0\0\0\0\0\0", kCardKeyMismatch},
      {true, u"FFFFFF", kCardKeyStoreInvalid},
  };
  const lab::LabCard before = Card("0a1b2c3d");
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(std::u16string(c.pageKey, 6)));
    std::vector<int> spoiled;
    for (int r = 0; c.storeSpoiled && r < kKeyStoreRecords; ++r) spoiled.push_back(r);
    Provision("FFFFFF", spoiled);
    const CardKey key = CardKeyFromText(std::u16string(c.pageKey, 6));
    const CardRecord record = Record(u"0a1b2c3d", {{kCardConsume, u"1"}});
    EXPECT_EQ(reader_->createCard(record, key), c.expected);
    EXPECT_EQ(reader_->writeCard(record, key), c.expected);
    int32_t state = -1;
    Read(state, u"0a1b2c3d", key);
    EXPECT_EQ(state, c.expected);
    EXPECT_EQ(Card("0a1b2c3d").blocks, before.blocks);
    // Detecting a card and the buzzer never look at the store.
    std::u16string uid;
    EXPECT_EQ(reader_->hasCard(kRequestAllCards, uid), kCardOk);
    EXPECT_EQ(reader_->beep(1), kCardOk);
  }
}

// Sector keys come from the store: a reader provisioned for another card key
// opens no card of this one, and the failed authentication leaves nothing
// half done for the next call.
TEST_P(CardOperationsTest, ACardIssuedWithAnotherKeyDoesNotOpen) {
  ASSERT_EQ(Issue({{kCardName, u"李四"}}), kCardOk);
  Provision("ABCDEF");
  const CardKey other = CardKeyFromText(u"ABCDEF");
  int32_t state = -1;
  Read(state, u"0a1b2c3d", other);
  EXPECT_EQ(state, kCardFailed);
  EXPECT_EQ(reader_->writeCard(Record(u"0a1b2c3d", {{kCardTotal, u"1"}}), other), kCardFailed);
  Provision("FFFFFF");
  EXPECT_EQ(Read(state)[kCardName], u"李四");
  EXPECT_EQ(state, kCardOk);
}

INSTANTIATE_TEST_SUITE_P(Cards, CardOperationsTest, ::testing::Values(Column::kLab, Column::kPcsc),
                         ColumnName);

}  // namespace
}  // namespace vorna::test

// The card reader through the built libhfrdapi.so and a temporary lab: what
// the page's card functions do to real card bytes.
#include <atomic>
#include <climits>
#include <set>
#include <thread>

#include "card_lab_fixture.h"
#include "lab/devices/cards/lab_text.h"
#include "lab/devices/cards/reader_field.h"

namespace vorna::test {
namespace {

// Matches the key store of a reader added without --card-key; the key-store cases below show that
// other keys are refused.
const CardKey kDemoKey = CardKeyFromText(u"FFFFFF");

class CardReaderTest : public CardLabTest {
 protected:
  // Every test starts with a reader named till holding the blank card 0a1b2c3d in its field.
  void SetUp() override {
    CardLabTest::SetUp();
    LabOk({"reader add till", "card add 0a1b2c3d", "card place 0a1b2c3d"});
  }

  // By default the card is issued with only a consume field of "1"; any other field reads back as
  // "0".
  int32_t Issue(const std::u16string& uid,
                const std::vector<std::pair<int, std::u16string>>& fields = {
                    {kCardConsume, u"1"}}) {
    return reader_.createCard(Record(uid, fields), kDemoKey);
  }
  // The record carries only the UID, so whatever the fields hold afterwards came from the card.
  // The state goes to the caller through the reference.
  std::array<std::u16string, kCardFieldCount> Read(const std::u16string& uid, int32_t& state) {
    CardRecord record;
    record.uid = uid;
    state = reader_.readCard(record, kDemoKey);
    return record.fields;
  }

  CardReader reader_{BuiltLibrary()};
};

TEST_F(CardReaderTest, IssuedFieldsReadBackAndTheCardIsKeyedFromTheStore) {
  struct Case {
    const char* uid;
    std::vector<std::pair<int, std::u16string>> fields;
    std::array<std::u16string, kCardFieldCount> expected;
  };
  // The cases are a full record with 16-character Chinese text, a record holding only consume, and
  // one with an explicit empty number that must stay empty rather than become "0".
  const Case cases[] = {
      {"11111111",
       {{kCardNumber, u"8800123456789012"},
        {kCardName, u"王小明"},
        {kCardPhone, u"13800138000"},
        {kCardConsume, u"1"},
        {kCardPoints, u"12345.5"},
        {kCardDiscount, u"九五折"},
        {kCardTotal, u"一二三四五六七八九十一二三四五六"}},
       {u"8800123456789012", u"王小明", u"13800138000", u"1", u"12345.5", u"九五折",
        u"一二三四五六七八九十一二三四五六"}},
      // Absent fields are written as "0".
      {"22222222", {{kCardConsume, u"0.01"}}, {u"0", u"0", u"0", u"0.01", u"0", u"0", u"0"}},
      {"33333333",
       {{kCardNumber, u""}, {kCardName, u"A"}, {kCardConsume, u"x"}, {kCardTotal, u"12345678"}},
       {u"", u"A", u"0", u"x", u"0", u"0", u"12345678"}},
  };
  // Tracks the card now in the field, so each round can take it away before placing the next one.
  std::string previous = "0a1b2c3d";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uid);
    // Widens the eight ASCII hex digits one by one into UTF-16.
    const std::u16string uid(c.uid, c.uid + 8);
    // Alone in the field: a halted card before it would hide it from the search.
    LabOk({"card take " + previous, std::string("card add ") + c.uid,
           std::string("card place ") + c.uid});
    previous = c.uid;
    ASSERT_EQ(Issue(uid, c.fields), kCardOk);
    int32_t state = -1;
    EXPECT_EQ(Read(uid, state), c.expected);
    EXPECT_EQ(state, kCardOk);

    // Issuing must leave block 0 as it was on the blank card.
    const lab::LabCard card = Card(c.uid);
    const lab::LabCard blank = lab::BlankCard(card.uid);
    EXPECT_EQ(card.blocks[0], blank.blocks[0]);
    // Trailers are block 4*sector+3, so sector 1 uses block 7. Key A (the first 6 bytes) must be
    // the key derived for the sector's slot, and bytes 6 onward must stay as they were on the
    // blank card.
    for (int sector = 0; sector < kCardSectors; ++sector) {
      const lab::LabBlock& trailer = card.blocks[4 * sector + 3];
      const SectorKey key = SectorKeyFor(kDemoKey, slotForSector(sector));
      EXPECT_TRUE(std::equal(key.begin(), key.end(), trailer.begin())) << "sector " << sector;
      EXPECT_TRUE(
          std::equal(trailer.begin() + 6, trailer.end(), blank.blocks[4 * sector + 3].begin() + 6));
    }
    // Issued once: sector 0 no longer opens with the transport key.
    EXPECT_EQ(Issue(uid), kCardFailed);
  }
}

// A block holds 16 bytes, i.e. 8 UTF-16 units. A name of 8 characters fits in one block, while 9
// characters, or 16 Chinese characters (32 bytes), also fill the second block.
TEST_F(CardReaderTest, AFieldTakesOneOrTwoBlocksByItsLength) {
  // Issued with a 16-character name, so the second name block already holds data before each
  // write.
  ASSERT_EQ(Issue(u"0a1b2c3d", {{kCardName, u"ABCDEFGHIJKLMNOP"}}), kCardOk);
  const int second = 4 * 2 + 2;  // name: sector 2
  const struct {
    std::u16string name;
    bool secondBlockWritten;
  } cases[] = {
      {u"12345678", false}, {u"123456789", true}, {u"一二三四五六七八九十一二三四五六", true}};
  for (const auto& c : cases) {
    // Block 10 is the third block of sector 2, the name's second data block.
    const lab::LabBlock before = Card("0a1b2c3d").blocks[second];
    ASSERT_EQ(reader_.writeCard(Record(u"0a1b2c3d", {{kCardName, c.name}}), kDemoKey), kCardOk);
    // The 8-character write leaves the stale tail in that block, yet the read still returns just 8
    // characters. So the stored length, not the block contents, decides what is read.
    EXPECT_EQ(Card("0a1b2c3d").blocks[second] != before, c.secondBlockWritten);
    int32_t state = -1;
    EXPECT_EQ(Read(u"0a1b2c3d", state)[kCardName], c.name);
  }
}

TEST_F(CardReaderTest, WritingOneFieldLeavesTheOthers) {
  ASSERT_EQ(Issue(u"0a1b2c3d", {{kCardNumber, u"N1"}, {kCardName, u"张三"}, {kCardTotal, u"5"}}),
            kCardOk);
  const lab::LabCard before = Card("0a1b2c3d");
  ASSERT_EQ(reader_.writeCard(Record(u"0a1b2c3d", {{kCardTotal, u"100.00"}}), kDemoKey), kCardOk);
  const lab::LabCard after = Card("0a1b2c3d");
  // Blocks 4 to 27, without their trailers, must be byte-for-byte the same. So writing total
  // rewrites nothing in that range, and no other field is touched.
  for (int block = 4; block < 28; ++block)
    if (block % 4 != 3) {
      EXPECT_EQ(after.blocks[block], before.blocks[block]) << "block " << block;
    }
  int32_t state = -1;
  const auto fields = Read(u"0a1b2c3d", state);
  EXPECT_EQ(state, kCardOk);
  EXPECT_EQ(fields[kCardName], u"张三");
  EXPECT_EQ(fields[kCardTotal], u"100.00");
}

// A fresh card answers the idle request. Issuing leaves it halted, after which only the request
// for all cards wakes it.
TEST_F(CardReaderTest, HaltedCardsAnswerOnlyTheRequestForAll) {
  std::u16string uid;
  EXPECT_EQ(reader_.hasCard(kRequestIdleCards, uid), kCardOk);
  EXPECT_EQ(uid, u"0a1b2c3d");
  ASSERT_EQ(Issue(u"0a1b2c3d"), kCardOk);  // ends with the card halted
  EXPECT_EQ(reader_.hasCard(kRequestIdleCards, uid), kCardFailed);
  EXPECT_EQ(uid, u"");
  EXPECT_EQ(reader_.hasCard(kRequestAllCards, uid), kCardOk);
  EXPECT_EQ(uid, u"0a1b2c3d");
  // The card reports its UID in lowercase; capitals are another card.
  int32_t state = -1;
  // The UID is given in capitals, which does not match the card's lowercase UID.
  Read(u"0A1B2C3D", state);
  EXPECT_EQ(state, kCardFailed);
}

// The card asked for is found by halting those placed before it, five at most.
TEST_F(CardReaderTest, TheCardAskedForIsFoundBehindFourOthersNotFive) {
  const struct {
    int placedBefore;
    const char* target;
    int32_t expected;
  } cases[] = {{1, "aa000001", kCardOk}, {4, "aa000004", kCardOk}, {5, "aa000005", kCardFailed}};
  // The fixture's card is taken away, so only the numbered cards and the target lie in the field.
  LabOk({"card take 0a1b2c3d"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.placedBefore);
    // The first round adds 00000001 to 00000005. Every round first takes all five, then places the
    // first placedBefore of them, so the target always lies behind exactly that many.
    for (int i = 1; i <= 5; ++i) {
      const std::string wrong = "0000000" + std::to_string(i);
      if (c.placedBefore == 1) LabOk({"card add " + wrong});
      LabOk({"card take " + wrong});
      if (i <= c.placedBefore) LabOk({"card place " + wrong});
    }
    LabOk({std::string("card add ") + c.target, std::string("card place ") + c.target});
    const std::string target = c.target;
    EXPECT_EQ(Issue(std::u16string(target.begin(), target.end())), c.expected);
    // The target is taken away so the next round starts without it in the field.
    LabOk({"card take " + target});
  }
}

TEST_F(CardReaderTest, AHaltedCardBehindAnIdleOneIsNotFound) {
  // 00000001 is placed first and stays idle, and the target lies behind it.
  LabOk({"card take 0a1b2c3d", "card add 00000001", "card place 00000001", "card place 0a1b2c3d"});
  // The halt goes through the raw library calls, so CardReader itself never saw the card.
  ASSERT_TRUE(RawReader().Halt({0x0a, 0x1b, 0x2c, 0x3d}));
  EXPECT_EQ(Issue(u"0a1b2c3d"), kCardFailed);
}

// A wrong page key or a broken store record must stop create, write and read before the card's
// blocks change, while detection and the buzzer keep working.
TEST_F(CardReaderTest, TheKeyStoreDecidesBeforeAnyCardIsTouched) {
  const struct {
    const char* readerOptions;
    const char16_t* pageKey;
    int32_t create, write, read;  // -1: depends on the record drawn
  } cases[] = {
      {"", u"123456", kCardKeyMismatch, kCardKeyMismatch, kCardKeyMismatch},
      {"", u"\0\0\0\0\0\0", kCardKeyMismatch, kCardKeyMismatch, kCardKeyMismatch},
      {"--bad-record 17", u"FFFFFF", kCardKeyStoreInvalid, -1, -1},
      {"--bad-record all", u"FFFFFF", kCardKeyStoreInvalid, kCardKeyStoreInvalid,
       kCardKeyStoreInvalid},
  };
  // till is removed so each case uses a fresh reader named other, added with that case's options.
  LabOk({"reader remove till"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.readerOptions);
    LabOk({std::string("reader add other ") + c.readerOptions, "card place 0a1b2c3d other"});
    const lab::LabCard before = Card("0a1b2c3d");
    // The length is given explicitly so that the six zero characters of the second case are kept
    // rather than ending the string at the first one.
    const CardKey key = CardKeyFromText(std::u16string(c.pageKey, 6));
    const CardRecord record = Record(u"0a1b2c3d", {{kCardConsume, u"1"}});
    EXPECT_EQ(reader_.createCard(record, key), c.create);
    if (c.write >= 0) {
      EXPECT_EQ(reader_.writeCard(record, key), c.write);
    }
    CardRecord read;
    read.uid = u"0a1b2c3d";
    if (c.read >= 0) {
      EXPECT_EQ(reader_.readCard(read, key), c.read);
    }
    // No case changes any block of the card.
    EXPECT_EQ(Card("0a1b2c3d").blocks, before.blocks);
    // Detecting a card and the buzzer never look at the store.
    std::u16string uid;
    EXPECT_EQ(reader_.hasCard(kRequestAllCards, uid), kCardOk);
    EXPECT_EQ(reader_.beep(1), kCardOk);
    // Removed so the next case can add other again with different options.
    LabOk({"reader remove other"});
  }
}

// The card was issued under FFFFFF. The new reader's store is set up for ABCDEF, so the page key
// passes the store check. The card's sector keys differ, though, and the answer is kCardFailed
// rather than kCardKeyMismatch.
TEST_F(CardReaderTest, ACardIssuedWithAnotherKeyDoesNotOpen) {
  ASSERT_EQ(Issue(u"0a1b2c3d"), kCardOk);
  LabOk({"reader remove till", "reader add other --card-key ABCDEF", "card place 0a1b2c3d"});
  CardRecord record;
  record.uid = u"0a1b2c3d";
  EXPECT_EQ(reader_.readCard(record, CardKeyFromText(u"ABCDEF")), kCardFailed);
  EXPECT_EQ(
      reader_.writeCard(Record(u"0a1b2c3d", {{kCardTotal, u"1"}}), CardKeyFromText(u"ABCDEF")),
      kCardFailed);
}

// A damaged or foreign card: lengths no field has are read failures, never
// bytes beyond the block; an odd length keeps whole characters only.
TEST_F(CardReaderTest, ValueBlockLengthsOutsideAFieldAreReadFailures) {
  // Lengths above 32, the two blocks a field can take, fail, including values with the top bit
  // set. A length of 5 over "ABC" yields 2 whole UTF-16 units, "AB", and 0 yields an empty number.
  const struct {
    uint32_t length;
    int32_t state;
    std::u16string number;
  } cases[] = {
      {33, kCardFailed, u""},          {200, kCardFailed, u""}, {0x80000000u, kCardFailed, u""},
      {0xffffffffu, kCardFailed, u""}, {5, kCardOk, u"AB"},     {0, kCardOk, u""}};
  ASSERT_EQ(Issue(u"0a1b2c3d", {{kCardNumber, u"ABC"}}), kCardOk);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const lab::LabBlock value = lab::ValueBlock(static_cast<int32_t>(c.length), 4);
    // Replaces block 4 with a value block carrying the case's length while the number's data
    // blocks still hold "ABC".
    LabOk({"card block 0a1b2c3d 4 " + lab::HexText(value.data(), value.size())});
    int32_t state = -1;
    const auto fields = Read(u"0a1b2c3d", state);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(fields[kCardNumber], c.number);
  }
}

// The library reports a 7-byte UID whole; it is no card of ours.
TEST_F(CardReaderTest, ASevenByteUidCardIsNoCard) {
  // The card is added in capitals and placed in lowercase. Its 14 hex digits make a 7-byte UID.
  LabOk({"card take 0a1b2c3d", "card add 04A1B2C3D4E5F6", "card place 04a1b2c3d4e5f6"});
  std::u16string uid;
  EXPECT_EQ(reader_.hasCard(kRequestAllCards, uid), kCardFailed);
  EXPECT_EQ(reader_.hasCard(kRequestIdleCards, uid), kCardFailed);
  const CardRecord record = Record(u"04a1b2c3d4e5f6", {{kCardConsume, u"1"}});
  EXPECT_EQ(reader_.createCard(record, kDemoKey), kCardFailed);
  EXPECT_EQ(reader_.writeCard(record, kDemoKey), kCardFailed);
  int32_t state = -1;
  Read(u"04a1b2c3d4e5f6", state);
  EXPECT_EQ(state, kCardFailed);
}

// The tag reader finds its own reader by opening the others and closing them
// again; that must not disturb a card in between two card calls.
TEST_F(CardReaderTest, ATagReaderLookingForItsReaderChangesNoCardAnswer) {
  ASSERT_EQ(Issue(u"0a1b2c3d", {{kCardName, u"李四"}}), kCardOk);
  int32_t first = -1;
  const auto fields = Read(u"0a1b2c3d", first);
  // In the first round there is no tag reader, so open fails; in the second, a 750D tag reader is
  // present and open succeeds.
  for (const char* tagReader : {"", "reader add tags --model 750D"}) {
    SCOPED_TRACE(tagReader);
    if (*tagReader) LabOk({tagReader});
    hfrdapi::HfDevice tags("750D", 0x31);
    ASSERT_TRUE(BuiltLibrary().bind(tags.ordinals()));
    EXPECT_EQ(tags.open(), *tagReader != '\0');
    tags.close();
    int32_t state = -1;
    // The read must give the same fields and state as before the tag reader's search.
    EXPECT_EQ(Read(u"0a1b2c3d", state), fields);
    EXPECT_EQ(state, first);
    // Still halted by the issue: nobody switched the field off and on.
    std::u16string uid;
    EXPECT_EQ(reader_.hasCard(kRequestIdleCards, uid), kCardFailed);
  }
}

}  // namespace
}  // namespace vorna::test

// TagReader through the built libraries and temporary labs: writing every tag
// on the primary reader, reading each tag once per batch from both readers,
// what damaged, foreign and failing tags do to a read, and the RF power.
#include <sys/stat.h>

#include "devices/cards/card_keys.h"
#include "devices/tags/tag_layout.h"
#include "lab/devices/cards/block_cipher.h"
#include "lab/devices/tags/goods_label.h"
#include "tag_lab_fixture.h"

namespace vorna::test {
namespace {

using TagReaderTest = TagLabTest;

const std::u16string k48 =
    u"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六"
    u"七八";

std::vector<std::u16string> Uids(const std::vector<TagRecord>& tags) {
  std::vector<std::u16string> uids;
  for (const TagRecord& tag : tags) uids.push_back(tag.uidText());
  return uids;
}

// The header as stored on a tag, decrypted.
TagHeader StoredHeader(const lab::LabTag& tag) {
  TagHeaderBytes bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = tag.blocks[i / 4][i % 4];
  lab::DecryptBlocks(TagKey().data(), bytes.data(), bytes.data(), bytes.size());
  return DecodeTagHeader(bytes);
}

TEST_F(TagReaderTest, EveryTagOnThePrimaryIsWrittenAndReadOncePerBatch) {
  const std::string first = "e004000000000001", second = "e004000000000002";
  LabOk({"tagreader add shelf", "tag add " + first, "tag add " + second, "tag place " + first,
         "tag place " + second});
  TagReader reader(BuiltRfidLibraries(), BuiltHfrdapi());
  int32_t count = -1;
  ASSERT_EQ(reader.writeTags(Record(8800123, 12.5, u"苹果"), count), kTagOk);
  EXPECT_EQ(count, 2);

  std::vector<TagRecord> read;
  ASSERT_EQ(reader.readTags(read), kTagOk);
  ASSERT_EQ(Uids(read), (std::vector<std::u16string>{u"e004000000000001", u"e004000000000002"}));
  for (const TagRecord& tag : read) {
    EXPECT_EQ(tag.number, 8800123);
    EXPECT_EQ(tag.price, 12.5);
    EXPECT_EQ(tag.name, u"苹果");
  }
  EXPECT_EQ(reader.readTags(read), kTagOk);
  EXPECT_TRUE(read.empty());
  reader.clearRecord();
  EXPECT_EQ(reader.readTags(read), kTagOk);
  EXPECT_EQ(read.size(), 2u);
  EXPECT_TRUE(reader.isReadCompletion());

  LabOk({"tag take " + first, "tag take " + second});
  reader.clearRecord();
  count = -1;
  EXPECT_EQ(reader.writeTags(Record(1, 1, u"x"), count), kTagOk);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(reader.readTags(read), kTagOk);
  EXPECT_TRUE(read.empty());
}

// Header, name blocks and DSFID, and nothing past them.
TEST_F(TagReaderTest, ANameTakesTheBlocksItsLengthSays) {
  const struct {
    std::u16string name;
    uint32_t length;
  } cases[] = {{u"", 0}, {u"橙子香蕉", 8}, {u"abcde", 16}, {k48, 96}};
  LabOk({"tagreader add shelf"});
  TagReader reader(BuiltRfidLibraries(), BuiltHfrdapi());
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    lab::LabTag tag = lab::BlankTag(*lab::ParseTagUid("e00400000000010" + std::to_string(n++)), 40);
    for (lab::LabTagBlock& block : tag.blocks) block = {0xab, 0xab, 0xab, 0xab};
    ASSERT_TRUE(lab::SaveLabTag(tag, LabWrite::kDurable));
    const std::string uid = lab::TagUidText(tag.uid);
    LabOk({"tag place " + uid});
    int32_t count = 0;
    ASSERT_EQ(reader.writeTags(Record(-7, 0.1, c.name), count), kTagOk);
    EXPECT_EQ(count, 1);
    const lab::LabTag written = Tag(uid);
    EXPECT_EQ(written.dsfid, 0x88);
    EXPECT_EQ(StoredHeader(written).length, c.length);
    const size_t end = 4 + c.length / 4;
    for (size_t block = 0; block < end; ++block)
      EXPECT_NE(written.blocks[block], tag.blocks[block]);
    EXPECT_EQ(written.blocks[end], tag.blocks[end]);
    const std::optional<lab::GoodsLabel> label = lab::ReadGoodsLabel(written);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->name, c.name);
    EXPECT_EQ(label->number, -7);
    LabOk({"tag take " + uid});
  }
}

TEST_F(TagReaderTest, ATagTooSmallForTheNameEndsTheWriteWithTheCountSoFar) {
  const std::string roomy = "e004000000000001", small = "e004000000000002";
  LabOk({"tagreader add shelf", "tag add " + roomy, "tag add " + small + " --blocks 10",
         "tag place " + roomy, "tag place " + small});
  TagReader reader(BuiltRfidLibraries(), BuiltHfrdapi());
  int32_t count = 0;
  EXPECT_EQ(reader.writeTags(Record(1, 2, k48), count), kTagFailed);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Tag(roomy).dsfid, 0x88);
  // The name's blocks do not fit: none of them is written, nor the DSFID.
  const lab::LabTag failed = Tag(small);
  EXPECT_EQ(failed.dsfid, 0);
  for (size_t block = 4; block < failed.blocks.size(); ++block)
    EXPECT_EQ(failed.blocks[block], lab::LabTagBlock{}) << block;
}

TEST_F(TagReaderTest, ATagThatFailsIsReturnedByALaterRead) {
  LabOk({"tagreader add shelf"});
  for (const char* uid : {"e004000000000001", "e004000000000002", "e004000000000003"})
    LabOk({std::string("tag add ") + uid + " --number 5 --price 9.9 --name 梨",
           std::string("tag place ") + uid});
  LabOk({"tag fault e004000000000002 --fail-reads 1"});
  TagReader reader(BuiltRfidLibraries(), BuiltHfrdapi());
  std::vector<TagRecord> read;
  ASSERT_EQ(reader.readTags(read), kTagOk);
  EXPECT_EQ(Uids(read), (std::vector<std::u16string>{u"e004000000000001", u"e004000000000003"}));
  EXPECT_FALSE(reader.isReadCompletion());
  ASSERT_EQ(reader.readTags(read), kTagOk);
  EXPECT_EQ(Uids(read), (std::vector<std::u16string>{u"e004000000000002"}));
  EXPECT_EQ(read[0].name, u"梨");
  EXPECT_TRUE(reader.isReadCompletion());

  // A report that cannot be parsed names no tag: the batch stays incomplete
  // until it starts over, and the others are still read.
  LabOk({"tag add e004000000000004", "tag place e004000000000004",
         "tag fault e004000000000004 --garbled"});
  reader.clearRecord();
  ASSERT_EQ(reader.readTags(read), kTagOk);
  EXPECT_EQ(read.size(), 3u);
  EXPECT_FALSE(reader.isReadCompletion());
  ASSERT_EQ(reader.readTags(read), kTagOk);
  EXPECT_FALSE(reader.isReadCompletion());
  reader.clearRecord();
  EXPECT_TRUE(reader.isReadCompletion());
}

// A foreign tag fails the read; the tags read before it are not lost.
TEST_F(TagReaderTest, TagsReadBeforeAForeignTagComeBackOnceItIsGone) {
  LabOk({"tagreader add shelf", "tag add e004000000000001 --number 1 --price 1 --name a",
         "tag add e004000000000002 --number 2 --price 2 --name b", "tag add e0040000000000ff",
         "tag place e004000000000001", "tag place e004000000000002", "tag place e0040000000000ff"});
  TagReader reader(BuiltRfidLibraries(), BuiltHfrdapi());
  std::vector<TagRecord> read;
  EXPECT_EQ(reader.readTags(read), kTagFailed);
  EXPECT_TRUE(read.empty());
  LabOk({"tag take e0040000000000ff"});
  ASSERT_EQ(reader.readTags(read), kTagOk);
  EXPECT_EQ(Uids(read), (std::vector<std::u16string>{u"e004000000000001", u"e004000000000002"}));
}

TEST_F(TagReaderTest, WithoutThePrimaryTheSecondaryWritesOneTagAndReadsItWhole) {
  const std::string near = "e0040000000000a1", far = "e0040000000000a2";
  LabOk({"tagreader add counter --type 750d", "tag add " + near, "tag add " + far,
         "tag place " + near, "tag place " + far});
  TagReader reader(BuiltRfidLibraries(), BuiltHfrdapi());
  int32_t count = 0;
  ASSERT_EQ(reader.writeTags(Record(42, 3.25, k48), count), kTagOk);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Tag(near).dsfid, 0x88);
  EXPECT_EQ(Tag(far).dsfid, 0);

  // The name's 24 blocks take two reads of at most 15.
  LabOk({"tag remove " + far});
  std::vector<TagRecord> read;
  ASSERT_EQ(reader.readTags(read), kTagOk);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].uidText(), u"e0040000000000a1");
  EXPECT_EQ(read[0].name, k48);
  EXPECT_EQ(read[0].number, 42);
  EXPECT_EQ(read[0].price, 3.25);
  EXPECT_NE(Lab("tagreader show counter").out.find("selected: -\n"), std::string::npos);

  // The same tag on the primary: the same UID text; read there, it is not
  // returned again by the secondary.
  LabOk({"tagreader add shelf", "tag place " + near + " shelf"});
  reader.clearRecord();
  ASSERT_EQ(reader.readTags(read), kTagOk);
  EXPECT_EQ(Uids(read), (std::vector<std::u16string>{u"e0040000000000a1"}));
  LabOk({"tag place " + near + " counter"});
  EXPECT_EQ(reader.readTags(read), kTagOk);
  EXPECT_TRUE(read.empty());
}

// An inventory answer too short to hold a UID names no tag: the 750D's read
// pass ends with nothing read, and its write fails without writing.
TEST_F(TagReaderTest, AShortAnswerOfTheSecondaryNamesNoTag) {
  const std::string uid = "e0040000000000a1";
  LabOk({"tagreader add counter --type 750d", "tag add " + uid, "tag place " + uid,
         "tag fault " + uid + " --garbled"});
  TagReader reader(BuiltRfidLibraries(), BuiltHfrdapi());
  std::vector<TagRecord> read;
  EXPECT_EQ(reader.readTags(read), kTagOk);
  EXPECT_TRUE(read.empty());
  int32_t count = 0;
  EXPECT_EQ(reader.writeTags(Record(1, 1, u"a"), count), kTagFailed);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Tag(uid).dsfid, 0);
}

TEST_F(TagReaderTest, PowerLevelsAndTheConfigurationAnOpenLeaves) {
  {
    TagReader none(BuiltRfidLibraries(), BuiltHfrdapi());
    EXPECT_EQ(none.setPower(1.0), kTagNoPrimary);
  }
  LabOk({"tagreader add shelf"});
  TagReader reader(BuiltRfidLibraries(), BuiltHfrdapi());
  auto config = [](int block) { return TagReaderFile("shelf").config[block]; };
  auto expectOpened = [&](uint8_t power) {
    const lab::ConfigBlock opened[] = {
        {power, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, {8, 0, 0x14, 0, 0, 0, 0, 0}, {}};
    for (int block = 1; block <= 4; ++block) {
      SCOPED_TRACE(block);
      EXPECT_EQ(config(block).working, opened[block - 1]);
      EXPECT_EQ(config(block).saved, opened[block - 1]);
    }
  };
  expectOpened(4);

  const struct {
    double value;
    int32_t result;
    uint8_t level;
  } cases[] = {{0.6, kTagRejected, 4},  {0.5, kTagOk, 2},
               {0.25, kTagOk, 1},       {0.75, kTagOk, 3},
               {1.25, kTagOk, 5},       {1.5, kTagOk, 6},
               {1.0, kTagOk, 4},        {0.0, kTagRejected, 4},
               {-1.0, kTagRejected, 4}, {1.5000001, kTagRejected, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(reader.setPower(c.value), c.result);
    EXPECT_EQ(config(1).saved[0], c.level);
  }
  // The level already set: nothing is written.
  struct stat before {
  }, after{};
  ASSERT_EQ(stat((lab::LabTagReaderFolder() + "shelf").c_str(), &before), 0);
  EXPECT_EQ(reader.setPower(1.0), kTagOk);
  ASSERT_EQ(stat((lab::LabTagReaderFolder() + "shelf").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  // Removed and attached again, it is a new reader: reopened and set up anew.
  LabOk({"tagreader remove shelf", "tagreader add shelf"});
  EXPECT_EQ(config(4).saved[0], 1);
  EXPECT_EQ(reader.setPower(0.75), kTagOk);
  expectOpened(3);
}

// A header's length is taken as at most 96; one that is not whole cipher
// blocks cannot be decrypted and fails that tag.
TEST_F(TagReaderTest, HeaderLengthsFromADamagedTag) {
  const struct {
    uint32_t length;
    bool read;
  } cases[] = {{97, true}, {0xfffffff8u, true}, {12, false}, {90, false}, {96, true}};
  LabOk({"tagreader add shelf"});
  std::vector<std::u16string> expected;
  for (size_t i = 0; i < std::size(cases); ++i) {
    lab::LabTag tag = lab::BlankTag(*lab::ParseTagUid("e00400000000020" + std::to_string(i)));
    ASSERT_TRUE(lab::WriteGoodsLabel(tag, {7, 1.5, k48}));
    TagHeaderBytes header = EncodeTagHeader({cases[i].length, 7, 1.5});
    lab::EncryptBlocks(TagKey().data(), header.data(), header.data(), header.size());
    for (size_t at = 0; at < header.size(); ++at) tag.blocks[at / 4][at % 4] = header[at];
    ASSERT_TRUE(lab::SaveLabTag(tag, LabWrite::kDurable));
    LabOk({"tag place " + lab::TagUidText(tag.uid)});
    if (cases[i].read) expected.push_back(UidText(tag.uid.data(), tag.uid.size()));
  }
  TagReader reader(BuiltRfidLibraries(), BuiltHfrdapi());
  std::vector<TagRecord> read;
  ASSERT_EQ(reader.readTags(read), kTagOk);
  EXPECT_EQ(Uids(read), expected);
  for (const TagRecord& tag : read) EXPECT_EQ(tag.name, k48);
  EXPECT_FALSE(reader.isReadCompletion());
}

// Parameter lists, tag connections and selections are given back on every
// path: a leak would use up the libraries' tables long before these loops end.
TEST_F(TagReaderTest, EveryPathGivesBackWhatItTook) {
  LabOk({"tagreader add shelf", "tagreader add counter --type 750d",
         "tag add e004000000000001 --number 1 --price 1 --name a", "tag add e0040000000000ff",
         "tag place e004000000000001 shelf", "tag place e0040000000000ff shelf"});
  TagReader reader(BuiltRfidLibraries(), BuiltHfrdapi());
  std::vector<TagRecord> read;
  for (int i = 0; i < 40; ++i) ASSERT_EQ(reader.readTags(read), kTagFailed) << i;
  LabOk({"tag take e0040000000000ff", "tag fault e004000000000001 --fail-reads 80"});
  for (int i = 0; i < 80; ++i) {
    ASSERT_EQ(reader.readTags(read), kTagOk) << i;
    ASSERT_TRUE(read.empty()) << i;
  }
  ASSERT_EQ(reader.readTags(read), kTagOk);
  EXPECT_EQ(read.size(), 1u);

  LabOk({"tag place e004000000000001 counter", "tag fault e004000000000001 --fail-reads 1"});
  reader.clearRecord();
  ASSERT_EQ(reader.readTags(read), kTagOk);
  EXPECT_TRUE(read.empty());
  EXPECT_NE(Lab("tagreader show counter").out.find("selected: -\n"), std::string::npos);
  ASSERT_EQ(reader.readTags(read), kTagOk);
  EXPECT_EQ(read.size(), 1u);
}

// Both readers open at exit, after the libraries' own state is gone or not.
TEST_F(TagReaderTest, AProcessExitsCleanlyWithBothReadersOpen) {
  LabOk({"tagreader add shelf", "tagreader add counter --type 750d"});
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        SetProgramDirectory(kProgramDir);
        std::vector<TagRecord> read;
        std::exit(TagReader::instance().readTags(read) == kTagOk ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorna::test

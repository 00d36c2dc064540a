// vorna-lab tagreader and tag: what they show, what bad input gets, and the
// lab under the tag reader and vorna-lab at once.
#include <atomic>
#include <set>
#include <thread>

#include "tag_lab_fixture.h"

namespace vorna::test {
namespace {

using TagLabCommandsTest = TagLabTest;

// Missing or already existing devices and tags get status 1; malformed commands get status 2.
TEST_F(TagLabCommandsTest, BadInputIsRefusedInOneLineAndChangesNothing) {
  // Two readers and one placed tag give the duplicate and ambiguity cases something to collide
  // with.
  LabOk({"tagreader add shelf", "tagreader add counter --type 750d", "tag add e004000000000001",
         "tag place e004000000000001 shelf"});
  // One character more than the 48 a name may have.
  const std::string name49(49, 'n');
  const struct {
    std::string args;
    int status;
    const char* problem;
  } cases[] = {
      {"tag add e00400000000001", 2, "16 hex digits"},
      {"tag add e00400000000000g", 2, "16 hex digits"},
      {"tag add e0040000000000011", 2, "16 hex digits"},
      {"tag add E004000000000001", 1, "tag e004000000000001 already exists"},
      {"tag add e004000000000009 --blocks 0", 2, "1 to 256 blocks"},
      {"tag add e004000000000009 --blocks 257", 2, "1 to 256 blocks"},
      {"tag add e004000000000009 --blocks x", 2, "1 to 256 blocks"},
      {"tag add e004000000000009 --blocks", 2, "--blocks needs a value"},
      {"tag add e004000000000009 --number 1 --price 2", 2, "go together"},
      {"tag add e004000000000009 --number 1.5 --price 2 --name a", 2, "32-bit whole number"},
      {"tag add e004000000000009 --number 2147483648 --price 2 --name a", 2, "32-bit whole"},
      {"tag add e004000000000009 --number 1 --price 2,5 --name a", 2, "a price is"},
      {"tag add e004000000000009 --number 1 --price inf --name a", 2, "a price is"},
      {"tag add e004000000000009 --number 1 --price 2 --name " + name49, 2, "at most 48"},
      {"tag add e004000000000009 --blocks 5 --number 1 --price 2 --name abcde", 2,
       "needs 8 blocks"},
      {"tag add e004000000000009 --colour red", 2, "unknown option --colour"},
      {"tag place e004000000000009", 1, "no tag e004000000000009"},
      {"tag place e004000000000001", 2, "the lab has 2 tag readers"},
      {"tag place e004000000000001 nowhere", 1, "no tag reader nowhere"},
      {"tag take e004000000000009", 1, "no tag e004000000000009"},
      {"tag remove e004000000000009", 1, "no tag e004000000000009"},
      {"tag show e004000000000009", 1, "no tag e004000000000009"},
      {"tag fault e004000000000009 --garbled", 1, "no tag e004000000000009"},
      {"tag fault e004000000000001 --fail-reads -1", 2, "0 to 1000000"},
      {"tag fault e004000000000001 --fail-reads", 2, "0 to 1000000"},
      {"tag fault e004000000000001 --broken", 2, "--fail-reads N | --garbled"},
      {"tag list extra", 2, "usage: vorna-lab tag list"},
      {"tag fly", 2, "tag commands are"},
      {"tagreader add shelf", 1, "tag reader shelf already exists"},
      {"tagreader add r2 --type m202", 2, "m201 or 750d"},
      {"tagreader add r2 --type", 2, "usage: vorna-lab tagreader add"},
      {"tagreader add r2 --model 750D", 2, "unknown option --model"},
      {"tagreader add .hidden", 2, "a tag reader name has no '.'"},
      {"tagreader add", 2, "tagreader add needs a NAME"},
      {"tagreader remove nowhere", 1, "no tag reader nowhere"},
      {"tagreader show nowhere", 1, "no tag reader nowhere"},
      {"tagreader list extra", 2, "takes no arguments"},
      {"tagreader", 2, "tagreader commands are"},
  };
  // A snapshot of every lab file, to prove that no refusal wrote anything.
  const auto before = LabFiles(lab_.Path());
  for (const auto& c : cases) ExpectRefused(c.args, c.status, c.problem);
  EXPECT_EQ(LabFiles(lab_.Path()), before);
}

TEST_F(TagLabCommandsTest, ShowTellsWhereTagsLieAndWhatTheyHold) {
  // The uppercase ID is accepted here and listed in lowercase below. This is also why adding E004…
  // in the refusal test counts as a duplicate.
  LabOk({"tagreader add shelf", "tagreader add counter --type 750d",
         "tag add E004000000000001 --blocks 12 --number -42 --price 19.9 --name 有机苹果",
         "tag add e004000000000002 --blocks 1", "tag place e004000000000001 shelf",
         "tag place e004000000000002 shelf"});
  const std::string shelf = Lab("tagreader show shelf").out;
  // A reader added without --type is an m201, and its configuration shows each entry next to its
  // saved copy.
  for (const char* line : {"type: m201\n", "tags: e004000000000001 e004000000000002\n",
                           "config 0: 0000000000000000 saved 0000000000000000\n",
                           "config 1: 0400000100000000 saved 0400000100000000\n",
                           "config 4: 0100000000000000 saved 0100000000000000\n"})
    EXPECT_NE(shelf.find(line), std::string::npos) << line << shelf;
  EXPECT_NE(Lab("tagreader show counter").out.find("type: 750d\n"), std::string::npos);

  const std::string label = Lab("tag show e004000000000001").out;
  // The label lists its reader, DSFID, number, price and name before its blocks; with --blocks 12
  // the last block is 11.
  EXPECT_EQ(label.rfind("reader: shelf\ndsfid: 88\nnumber: -42\nprice: 19.9\nname: 有机苹果\n"
                        "block 0: ",
                        0),
            0u)
      << label;
  EXPECT_NE(label.find("block 11: 00000000\n"), std::string::npos) << label;
  // A tag added with only --blocks 1 shows the DSFID 00 and a single empty block.
  EXPECT_EQ(Lab("tag show e004000000000002").out, "reader: shelf\ndsfid: 00\nblock 0: 00000000\n");
  // The label reads back through the client's reader.
  TagReader reader(BuiltRfidLibraries(), BuiltHfrdapi());
  std::vector<TagRecord> read;
  // The blank tag lies on the same reader as the label, so the whole read fails.
  EXPECT_EQ(reader.readTags(read), kTagFailed);  // the blank one is no label
  LabOk({"tag fault e004000000000002 --fail-reads 2", "tag place e004000000000002 counter"});
  EXPECT_NE(Lab("tag show e004000000000002").out.find("fault: next 2 reads fail\n"),
            std::string::npos);
  // Moving the faulty blank tag to the counter still fails the read, because it is still in the
  // field.
  ASSERT_EQ(reader.readTags(read), kTagFailed);  // still the blank one, now on the 750D
  LabOk({"tag take e004000000000002"});
  // With the blank tag taken out of the field, only the label remains and it reads back intact.
  ASSERT_EQ(reader.readTags(read), kTagOk);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, u"有机苹果");
  EXPECT_EQ(read[0].number, -42);
  EXPECT_EQ(read[0].price, 19.9);

  // A tag out of every field is listed with "-" as its reader.
  EXPECT_EQ(Lab("tag list").out, "e004000000000001\tshelf\ne004000000000002\t-\n");
  EXPECT_EQ(Lab("tagreader list").out,
            "shelf\tm201\tattach 1\t1 tags\ncounter\t750d\tattach 2\t0 tags\n");
  // A removed reader's tags leave the field; a reader added again is a new device.
  LabOk({"tagreader remove shelf", "tagreader add shelf"});
  EXPECT_EQ(Lab("tag show e004000000000001").out.rfind("reader: -\n", 0), 0u);
  EXPECT_NE(Lab("tagreader list").out.find("shelf\tm201\tattach 3\t0 tags\n"), std::string::npos);
  LabOk({"tag remove e004000000000001"});
  EXPECT_EQ(Lab("tag list").out, "e004000000000002\t-\n");
}

// The tag reader's calls and vorna-lab moving tags at once: every file stays
// whole, every answer is a tag code, and the labels survive.
TEST_F(TagLabCommandsTest, TheLabStaysWholeUnderTheReaderAndTheToolAtOnce) {
  LabOk({"tagreader add shelf", "tagreader add counter --type 750d"});
  const std::vector<std::string> uids = {"e004000000000001", "e004000000000002",
                                         "e004000000000003"};
  for (const std::string& uid : uids)
    LabOk({"tag add " + uid + " --number 7 --price 1.5 --name 梨", "tag place " + uid + " shelf"});
  // Tells the client thread when to stop; answers collects every return code it sees, under
  // answersLock.
  std::atomic<bool> done{false};
  std::set<int32_t> answers;
  std::mutex answersLock;
  std::thread client([&] {
    TagReader reader(BuiltRfidLibraries(), BuiltHfrdapi());
    std::vector<TagRecord> read;
    while (!done) {
      int32_t count = 0;
      // Each round tries a read, a write of the same record the tags hold, and a power change,
      // whatever the lab is doing to the files at that moment.
      const int32_t codes[] = {reader.readTags(read),
                               reader.writeTags(Record(7, 1.5, u"梨"), count),
                               reader.setPower(1.0)};
      reader.clearRecord();
      std::lock_guard<std::mutex> guard(answersLock);
      answers.insert(std::begin(codes), std::end(codes));
    }
  });
  // Six rounds of taking each tag and placing it again, on the shelf in even rounds and the
  // counter in odd ones.
  for (int i = 0; i < 6; ++i)
    for (const std::string& uid : uids) {
      EXPECT_EQ(Lab("tag take " + uid).status, 0);
      EXPECT_EQ(Lab("tag place " + uid + (i % 2 ? " counter" : " shelf")).status, 0);
    }
  done = true;
  client.join();
  // Racing the tool may make a call fail, but it must never produce any other code.
  for (int32_t answer : answers) EXPECT_TRUE(answer == kTagOk || answer == kTagFailed) << answer;
  // Both reader files and all three tag files must still load after the race.
  ASSERT_EQ(lab::LoadLabTagReaders().size(), 2u);
  for (const std::string& uid : uids) {
    ASSERT_TRUE(lab::LoadLabTag(uid)) << uid;
    LabOk({"tag place " + uid + " shelf"});
  }
  TagReader reader(BuiltRfidLibraries(), BuiltHfrdapi());
  std::vector<TagRecord> read;
  // The writes inside the loop used the same record, so all three labels still read back as 梨.
  ASSERT_EQ(reader.readTags(read), kTagOk);
  ASSERT_EQ(read.size(), 3u);
  for (const TagRecord& tag : read) EXPECT_EQ(tag.name, u"梨");
}

}  // namespace
}  // namespace vorna::test

/*
 * Checks the print request record that PackPrintRequest builds and ParsePrintRequest reads back.
 * As the offsets here show, it starts with paper width and copies as little-endian 32-bit values,
 * then holds a 64-unit UTF-16 order field from byte 8. The zero-terminated template begins at byte
 * 136 and is followed by a zeroed tail, for a total of 270 + 2 × template units. The tests pin
 * that layout, the truncation of the order number, a round trip and the refusal of malformed
 * records.
 */
#include "printing/print_request.h"

#include <gtest/gtest.h>

namespace vorna {
namespace {

std::u16string Units(size_t count, char16_t unit) { return std::u16string(count, unit); }

// Reads the UTF-16 unit at offset, low byte first.
uint16_t UnitAt(const std::vector<uint8_t>& record, size_t offset) {
  return static_cast<uint16_t>(record[offset] | (record[offset + 1] << 8));
}

TEST(PrintRequestRecord, LayoutOfAPackedRecord) {
  std::vector<uint8_t> record = PackPrintRequest(80, -2, u"A1", u"<!--br--></table-->");
  // 19 template units add 38 bytes, so the record is 308 bytes long.
  ASSERT_EQ(record.size(), 270u + 2 * 19);
  EXPECT_EQ((std::vector<uint8_t>(record.begin(), record.begin() + 8)),
            (std::vector<uint8_t>{80, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(UnitAt(record, 8), u'A');
  EXPECT_EQ(UnitAt(record, 10), u'1');
  // Bytes 12 to 135 are the order field's zero padding after "A1".
  for (size_t offset = 12; offset < 136; offset += 2)
    EXPECT_EQ(UnitAt(record, offset), 0) << offset;
  EXPECT_EQ(UnitAt(record, 136), u'<');
  EXPECT_EQ(UnitAt(record, 136 + 2 * 18), u'>');
  // Everything after the 19 template units, from byte 174 to the end, is zero.
  for (size_t offset = 136 + 2 * 19; offset < record.size(); ++offset) EXPECT_EQ(record[offset], 0);
}

TEST(PrintRequestRecord, OrderNumberKeepsAtMost64Units) {
  struct Case {
    std::u16string sent;
    std::u16string received;
  } cases[] = {
      {u"", u""},
      {u"单号-7", u"单号-7"},
      {Units(63, u'x'), Units(63, u'x')},
      {Units(64, u'y'), Units(64, u'y')},  // fills the field, no terminator
      {Units(64, u'z') + u"tail", Units(64, u'z')},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> record = PackPrintRequest(58, 1, c.sent, u"T");
    std::optional<PrintJob> job = ParsePrintRequest(record.data(), record.size());
    ASSERT_TRUE(job);
    EXPECT_EQ(job->orderNumber, c.received) << c.sent.size();
    EXPECT_EQ(job->templateText, u"T");  // a full order field does not run into the template
  }
}

TEST(PrintRequestRecord, RoundTripCarriesAllFourValues) {
  const std::u16string templateText = u"<!--td w50>商品</table-->\r\n" + Units(5000, u'字');
  std::vector<uint8_t> record = PackPrintRequest(76, 3, u"A1", templateText);
  std::optional<PrintJob> job = ParsePrintRequest(record.data(), record.size());
  ASSERT_TRUE(job);
  EXPECT_EQ(job->type, kPrintJobReceipt);
  EXPECT_EQ(job->paperWidth, 76);
  EXPECT_EQ(job->copies, 3);
  EXPECT_EQ(job->orderNumber, u"A1");
  EXPECT_EQ(job->templateText, templateText);
}

TEST(PrintRequestRecord, MalformedRecordsAreRefused) {
  std::vector<uint8_t> good = PackPrintRequest(58, 1, u"A1", u"abc");
  std::vector<uint8_t> unterminated = good;
  // Byte 142 is the unit after "abc", which holds the terminator.
  unterminated[136 + 6] = 'x';  // the terminator overwritten
  std::vector<uint8_t> cut = good;
  cut.resize(good.size() - 1);  // the terminator now falls into the tail
  std::vector<uint8_t> allText(good.size(), 'q');
  struct Case {
    const char* name;
    const uint8_t* data;
    size_t size;
  } cases[] = {
      {"null", nullptr, 300},
      {"empty", good.data(), 0},
      {"header only", good.data(), 136},
      {"one short of the minimum", good.data(), 269},
      {"no terminator", unterminated.data(), unterminated.size()},
      {"cut", cut.data(), cut.size()},
      {"no zero unit anywhere", allText.data(), allText.size()},
  };
  for (const Case& c : cases) EXPECT_FALSE(ParsePrintRequest(c.data, c.size)) << c.name;
  EXPECT_TRUE(ParsePrintRequest(good.data(), good.size()));
}

}  // namespace
}  // namespace vorna

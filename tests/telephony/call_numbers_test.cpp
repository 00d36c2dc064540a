// Numbers out of datagrams and caller-ID events, and the rings they go to.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "telephony/call_numbers.h"
#include "telephony/caller_rings.h"

namespace vorna {
namespace {

// Adapts a string, which may hold NUL bytes, to the pointer-and-length parser.
std::optional<std::string> FromDatagram(const std::string& bytes) {
  return NumberFromDatagram(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(CallNumbers, Datagrams) {
  struct Case {
    std::string datagram;
    std::optional<std::string> number;
  };
  // By these cases only a lowercase "tel:" at byte 0 counts, and a "+86" right after it is
  // dropped. The number stops at a NUL and keeps at most 63 characters of the first 68 bytes. So
  // "tel:+86" plus 70 twos leaves 68 - 7 = 61 twos.
  const Case cases[] = {
      {"tel:13912345678", "13912345678"},
      {"tel:+8613912345678", "13912345678"},
      {"tel:+86", ""},
      {"tel:" + std::string(70, '1'), std::string(63, '1')},
      {"tel:+86" + std::string(70, '2'), std::string(61, '2')},  // only 68 bytes are read
      {std::string("tel:12\0 34", 10), "12"},
      {"tel:+8", "+8"},
      {"tel:", ""},
      {"hello", std::nullopt},
      {"TEL:1", std::nullopt},
      {"tel", std::nullopt},
      {"", std::nullopt},
      {std::string("\0tel:1", 6), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FromDatagram(c.datagram), c.number) << c.datagram;
  // A null pointer gives no number even with a non-zero length.
  EXPECT_EQ(NumberFromDatagram(nullptr, 5), std::nullopt);
}

TEST(CallNumbers, LandlineTexts) {
  struct Case {
    std::string text;
    std::string number;
  };
  // Spaces and dashes go, a leading "+86" goes, and a 12-digit result starting "01" loses its
  // first 0. "+86 0139 1234 5678" is 15 characters at the length check, so its 0 stays once "+86"
  // is gone.
  const Case cases[] = {
      {"0139-1234-5678", "13912345678"},
      {"+8613912345678", "13912345678"},
      {"+86 139 1234 5678", "13912345678"},
      {"010-88886666", "01088886666"},         // 11 digits: kept
      {"0571-88886666", "057188886666"},       // 12 digits, but not "01"
      {"+86 0139 1234 5678", "013912345678"},  // the 12-character rule comes before "+86" goes
      {"", ""},
      {std::string(50, '7'), std::string(35, '7')},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanLandlineNumber(c.text.c_str()), c.number) << c.text;
  EXPECT_EQ(CleanLandlineNumber(nullptr), "");

  // 600 bytes and no terminator: nothing past them is read (the sanitizers
  // watch the exact-size buffer), and the number keeps 35.
  std::vector<char> unterminated(kLandlineEventBytes, '8');
  EXPECT_EQ(CleanLandlineNumber(unterminated.data()), std::string(35, '8'));
}

TEST(CallerRing, RoundRobinSlotsCutToTheirSize) {
  CallerRing landline(36);
  // Store hands out slots 0 to 7 in turn and wraps to 0 on the ninth. Read(8) is past the ring and
  // gives an empty string.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(landline.Store(std::to_string(i)), i);
  EXPECT_EQ(landline.Store("again"), 0u);
  EXPECT_EQ(landline.Read(0), "again");
  EXPECT_EQ(landline.Read(7), "7");
  EXPECT_EQ(landline.Read(8), "");
  // A 36-byte slot keeps 35 characters and a 64-byte one keeps 63. A NUL inside the stored string
  // ends it.
  landline.Store(std::string(50, '1'));
  EXPECT_EQ(landline.Read(1), std::string(35, '1'));
  CallerRing mobile(64);
  mobile.Store(std::string(70, '2'));
  EXPECT_EQ(mobile.Read(0), std::string(63, '2'));
  mobile.Store(
      std::string("12\0"
                  "34",
                  5));
  EXPECT_EQ(mobile.Read(1), "12");
}

}  // namespace
}  // namespace vorna

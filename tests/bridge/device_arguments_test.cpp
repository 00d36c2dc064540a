/*
 * Table tests for the functions that turn page arguments into device requests: a scale port name,
 * card write and read requests and a price-tag write. Each case builds argument lists or objects
 * with the S and N helpers, then checks whether a request comes back and, where one does, which
 * fields it carries.
 */
#include <gtest/gtest.h>

#include "bridge/page/device_arguments.h"
#include "config/text_encoding.h"

namespace vorna::test {
namespace {

// S wraps UTF-8 text as a UTF-16 string argument and N wraps a number, which keeps the case tables
// short.
ArgValue S(const char* utf8) { return ArgValue::String(Utf8ToUtf16(utf8)); }
ArgValue N(double v) { return ArgValue::Number(v); }

TEST(ScalePortName, ComPrefixInAnyCaseAndLongerThanThree) {
  struct Case {
    ArgList args;
    std::u16string port;
  };
  // Only a single string argument that starts with COM in any case and is longer than three
  // characters passes; a device path, a bare COM, a non-string, another prefix or a second
  // argument all yield an empty port.
  const std::vector<Case> cases = {
      {{S("com3")}, u"com3"},
      {{S("COM12")}, u"COM12"},
      {{S("cOm1")}, u"cOm1"},
      {{S("\\\\.\\COM3")}, u""},
      {{S("COM")}, u""},
      {{ArgValue::Undefined()}, u""},
      {{N(3)}, u""},
      {{S("LPT1")}, u""},
      {{S("COM3"), S("COM4")}, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(ScalePortNameFrom(c.args), c.port);
}

TEST(CardWriteRequest, AcceptedAndRejectedObjects) {
  struct Case {
    std::vector<ArgProperty> properties;
    bool accepted;
  };
  // Sixteen and seventeen characters bracket the longest name that is accepted.
  std::u16string sixteen(16, u'1');
  std::u16string seventeen(17, u'1');
  const std::vector<Case> cases = {
      {{{u"uid", S("04A1")}}, true},
      {{}, false},                // uid missing
      {{{u"uid", N(1)}}, false},  // uid not a string
      {{{u"uid", S("1")}, {u"key", S("ABCDEF")}}, true},
      {{{u"uid", S("1")}, {u"key", S("ABCDE")}}, false},    // key of 5
      {{{u"uid", S("1")}, {u"key", S("ABCDEFG")}}, false},  // key of 7
      {{{u"uid", S("1")}, {u"key", N(123456)}}, true},      // non-string key: zero key
      {{{u"uid", S("1")}, {u"name", ArgValue::String(sixteen)}}, true},
      {{{u"uid", S("1")}, {u"name", ArgValue::String(seventeen)}}, false},
      {{{u"uid", S("1")}, {u"total", N(12)}}, true},     // non-string fields ignored
      {{{u"uid", S("1")}, {u"consume", S("")}}, false},  // consume needs 1 to 16
      {{{u"uid", S("1")}, {u"phone", S("")}}, true},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(CardWriteRequestFrom(ArgValue::Object(cases[i].properties)).has_value(),
              cases[i].accepted)
        << "case " << i;

  // A non-string key and non-string points are dropped rather than rejected, so both come back
  // empty while uid and name are kept.
  std::optional<CardWriteRequest> card = CardWriteRequestFrom(ArgValue::Object(
      {{u"uid", S("04A1")}, {u"key", N(1)}, {u"name", S("王")}, {u"points", N(5)}}));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->uid, u"04A1");
  EXPECT_FALSE(card->key);
  EXPECT_EQ(card->name, u"王");
  EXPECT_FALSE(card->points);
  // A string that only looks like an object is not one, so nothing comes back.
  EXPECT_FALSE(CardWriteRequestFrom(S("{}")));
}

TEST(CardReadRequest, NeedsASixCharacterKey) {
  EXPECT_TRUE(CardReadRequestFrom(ArgValue::Object({{u"key", S("123456")}})));
  EXPECT_FALSE(CardReadRequestFrom(ArgValue::Object({{u"uid", S("1")}})));
  EXPECT_FALSE(CardReadRequestFrom(ArgValue::Object({{u"key", S("1234567")}})));
  // A non-string uid leaves uid empty instead of failing the request; only the six-character key
  // is required.
  std::optional<CardReadRequest> r =
      CardReadRequestFrom(ArgValue::Object({{u"uid", N(7)}, {u"key", S("123456")}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->uid, u"");
}

TEST(TagWriteRequest, IntegerNumberAnyPriceStringName) {
  auto tag = [](ArgValue number, ArgValue price, ArgValue name) {
    return TagWriteRequestFrom(
        ArgValue::Object({{u"number", number}, {u"price", price}, {u"name", name}}));
  };
  std::optional<TagWriteRequest> ok = tag(N(7), N(2.5), S("苹果"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->number, 7);
  EXPECT_EQ(ok->price, 2.5);
  EXPECT_EQ(ok->name, u"苹果");
  // The number must be whole, the price a number and the name a string: 7.5, a string number, a
  // string price or a numeric name each yield nothing.
  EXPECT_FALSE(tag(N(7.5), N(2.5), S("a")));
  EXPECT_FALSE(tag(S("7"), N(2.5), S("a")));
  EXPECT_FALSE(tag(N(7), S("2.5"), S("a")));
  EXPECT_FALSE(tag(N(7), N(2.5), N(1)));
}

}  // namespace
}  // namespace vorna::test

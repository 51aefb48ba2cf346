// Text forms of stored values: what reads as a date-time, a number or a
// fixed-point decimal, and how they are written back.
#include "data/ValueText.h"

#include <gtest/gtest.h>

#include <limits>

namespace gateway {
namespace {

TEST(ValueText, DateTimesReadInTheFormsDatabasesWrite) {
  struct Case {
    const char* text;
    DateTime value;
  };
  const Case valid[] = {
      {"2024-01-05 09:30:15", {2024, 1, 5, 9, 30, 15, 0}},
      {"2024-01-05 09:30:15.123", {2024, 1, 5, 9, 30, 15, 123}},
      {"2024-01-05 09:30:15.1234567", {2024, 1, 5, 9, 30, 15, 123}},  // datetime2: cut
      {"2024-01-05T09:30", {2024, 1, 5, 9, 30, 0, 0}},
      {" 2024/1/5 ", {2024, 1, 5}},
      {"2024-02-29", {2024, 2, 29}},
      {"09:30:15", {1899, 12, 30, 9, 30, 15, 0}},  // a time alone lies on the zero date
      {"9:05", {1899, 12, 30, 9, 5, 0, 0}},
  };
  for (const Case& c : valid) {
    DateTime parsed;
    // ParseIsoDateTime reports acceptance through its return value and fills `parsed`. Streaming
    // the text names the failing case in the test output.
    EXPECT_TRUE(ParseIsoDateTime(c.text, parsed)) << c.text;
    EXPECT_EQ(parsed, c.value) << c.text;
  }
  // Each text is refused for its own reason. 2023 is no leap year, unlike the accepted 2024-02-29.
  // Month 13 and hour 25 are out of range. Other texts have trailing text, mix '-' and '/' in one
  // date, are bare digits, or have a point with no fraction digits after it.
  for (const char* text : {"", "garbage", "2023-02-29", "2024-13-01", "2024-01-05 25:00",
                           "2024-01-05x", "2024-01/05", "12345", "2024-01-05 09:30:15."}) {
    DateTime parsed;
    EXPECT_FALSE(ParseIsoDateTime(text, parsed)) << text;
  }
}

TEST(ValueText, DateTimesAreWrittenForTheirKind) {
  const DateTime value{2024, 1, 5, 9, 30, 15, 7};
  EXPECT_EQ(FormatIsoDateTime(value), "2024-01-05 09:30:15.007");
  EXPECT_EQ(FormatIsoDateTime(value, ftDate), "2024-01-05");
  EXPECT_EQ(FormatIsoDateTime(value, ftTime), "09:30:15.007");
  EXPECT_EQ(FormatIsoDateTime(DateTime{2024, 1, 5}), "2024-01-05 00:00:00");
}

TEST(ValueText, NumbersReadOnlyWhenTheWholeTextIsANumber) {
  int64_t integer = 0;
  // Spaces around the number are trimmed and a leading sign is taken. In the refused list, a space
  // between sign and digits fails, as do a point, trailing letters and twenty digits, which
  // overflow int64_t.
  EXPECT_TRUE(ParseInteger(" -42 ", integer));
  EXPECT_EQ(integer, -42);
  EXPECT_TRUE(ParseInteger("+7", integer));
  EXPECT_EQ(integer, 7);
  for (const char* text : {"", "12abc", "1.5", "99999999999999999999", "- 1"}) {
    EXPECT_FALSE(ParseInteger(text, integer)) << text;
  }
  double number = 0;
  // The exponent form is a float, while "1.5x" shows that trailing text fails here as it does for
  // integers.
  EXPECT_TRUE(ParseFloat("1e3", number));
  EXPECT_EQ(number, 1000.0);
  EXPECT_FALSE(ParseFloat("1.5x", number));
  bool flag = false;
  // The && checks both that the text was accepted and the value it set. "TRUE" and "0" are
  // accepted, while "yes" is not a boolean form.
  EXPECT_TRUE(ParseBoolean("TRUE", flag) && flag);
  EXPECT_TRUE(ParseBoolean("0", flag) && !flag);
  EXPECT_FALSE(ParseBoolean("yes", flag));
}

// One written form of a float whatever the driver handed over (the double,
// or its text with 15 or 17 digits): 15 significant digits, plain from
// 0.00001 up to 15 digits before the point, otherwise with an exponent.
TEST(ValueText, FloatsAreWrittenWithFifteenSignificantDigits) {
  struct Case {
    double value;
    const char* written;
  };
  // With 15 significant digits, 0.1 + 0.2 prints as 0.3 because its 17-digit tail is rounded away.
  // Negative zero loses its sign. 0.00001 is the smallest magnitude written plainly, so
  // 0.000001234 takes an exponent. The exponent is written with an uppercase E, no plus sign and
  // no leading zeros. Infinities and NaN get the fixed words INF, -INF and NAN.
  const Case cases[] = {
      {0.1, "0.1"},
      {-2.0, "-2"},
      {0.1 + 0.2, "0.3"},  // 0.30000000000000004
      {1.0 / 3, "0.333333333333333"},
      {0.0, "0"},
      {-0.0, "0"},
      {0.00001, "0.00001"},
      {0.000001234, "1.234E-6"},
      {-1.5e-7, "-1.5E-7"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.9, "1E15"},  // 15 digits round up to 16 before the point
      {1e15, "1E15"},
      {1e20, "1E20"},
      {123456789012345678.0, "1.23456789012346E17"},
      {12345678901234.5678, "12345678901234.6"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloat(c.value), c.written) << c.written;
    double back = 0;
    // Every written form, INF and NAN included, must read back through ParseFloat.
    EXPECT_TRUE(ParseFloat(c.written, back)) << c.written;
  }
}

// One written form of an exact decimal: every digit the database gave, no
// exponent, no sign or zeros that say nothing.
TEST(ValueText, DecimalsKeepEveryDigitInOneWrittenForm) {
  struct Case {
    const char* text;
    const char* written;
  };
  // An exponent is worked into plain digits. For example 1.23456789012346e+19 moves the point 19
  // places, giving 20 digits that end in five zeros, and -1.5e-7 becomes -0.00000015. A leading
  // '+', leading zeros and trailing fraction zeros are dropped. A lone point is dropped too, and
  // negative zero is written as "0".
  const Case cases[] = {
      {"12345678901234567890.0123456789", "12345678901234567890.0123456789"},
      {"-1234567890123456789012345678.0123456789", "-1234567890123456789012345678.0123456789"},
      {"12.5000", "12.5"},
      {"+012.50", "12.5"},
      {"3.", "3"},
      {".5", "0.5"},
      {"-0.000", "0"},
      {"0.0001000", "0.0001"},
      {"1.2E3", "1200"},
      {"1.23456789012346e+19", "12345678901234600000"},
      {"-1.5e-7", "-0.00000015"},
      {" 42 ", "42"},
  };
  for (const Case& c : cases) {
    // Seeding `written` shows that success replaces it, while the failing texts below must leave
    // it as it was.
    std::string written = "unchanged";
    EXPECT_TRUE(NormalizeDecimalText(c.text, written)) << c.text;
    EXPECT_EQ(written, c.written) << c.text;
  }
  // "1e" has an exponent without digits, "1e99999" has one too large to expand, and "--1" has two
  // signs.
  for (const char* text : {"", "abc", "1.2.3", "1e", "1e99999", "--1"}) {
    std::string written = "unchanged";
    EXPECT_FALSE(NormalizeDecimalText(text, written)) << text;
    EXPECT_EQ(written, "unchanged") << text;
  }
  // A double into a decimal: its 15 significant digits, plain.
  std::string written;
  // The double keeps only about 17 of the literal's digits. Rounded to 15 significant digits it is
  // 123456789012346 followed by five zeros, written out with no exponent.
  EXPECT_TRUE(DecimalTextFromFloat(12345678901234567890.0123456789, written));
  EXPECT_EQ(written, "12345678901234600000");
  EXPECT_TRUE(DecimalTextFromFloat(0.1 + 0.2, written));
  EXPECT_EQ(written, "0.3");
  EXPECT_TRUE(DecimalTextFromFloat(-1.5e-7, written));
  EXPECT_EQ(written, "-0.00000015");
  // Infinity has no decimal form, so it is refused.
  EXPECT_FALSE(DecimalTextFromFloat(std::numeric_limits<double>::infinity(), written));
  int64_t scaled = 0;
  // The scaled form carries four implied decimals, so 0.3 becomes 3000.
  EXPECT_TRUE(ScaledFromDouble(0.1 + 0.2, scaled));
  EXPECT_EQ(scaled, 3000);
}

TEST(ValueText, GuidsAreWrittenInBracesInUpperCase) {
  std::string written;
  // A GUID is accepted with or without braces and in either case, and is written in braces in
  // upper case.
  for (const char* text : {"6F9619FF-8B86-D011-B42D-00C04FC964FF",
                           "{6f9619ff-8b86-d011-b42d-00c04fc964ff}"}) {
    EXPECT_TRUE(NormalizeGuidText(text, written)) << text;
    EXPECT_EQ(written, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
  }
  // Text without hyphens is refused. So is text holding a non-hex letter, text with a closing
  // brace but no opening one, and empty text. Each failure leaves `written` untouched.
  for (const char* text : {"6F9619FF8B86D011B42D00C04FC964FF", "{6F9619FF-8B86-D011-B42D-00C04FC964FG}",
                           "6F9619FF-8B86-D011-B42D-00C04FC964FF}", ""}) {
    written = "unchanged";
    EXPECT_FALSE(NormalizeGuidText(text, written)) << text;
    EXPECT_EQ(written, "unchanged");
  }
}

TEST(ValueText, FixedPointKeepsFourDecimalsExactly) {
  struct Case {
    const char* text;
    int64_t scaled;
    const char* written;
  };
  // `scaled` is the value times 10000 as an integer. "1.23456" gives 12345.6, which rounds to
  // 12346. "-0.00005" gives -0.5, which rounds away from zero to -1. "922337203685477.5807" is
  // exactly INT64_MAX. The exponent case gives 1234567890.12345678, which rounds to 1234567890,
  // and it is written back as "123456.789" with its trailing zeros dropped.
  const Case cases[] = {
      {"0.1", 1000, "0.1"},           {"-12.5", -125000, "-12.5"},
      {"3", 30000, "3"},              {"1.23456", 12346, "1.2346"},  // rounded at the fifth decimal
      {"-0.00005", -1, "-0.0001"},    {"1e2", 1000000, "100"},
      {"922337203685477.5807", INT64_MAX, "922337203685477.5807"},
      {"1.23456789012345678E5", 1234567890, "123456.789"},  // the exponent worked in exactly
  };
  for (const Case& c : cases) {
    int64_t scaled = 0;
    ASSERT_TRUE(ParseScaled(c.text, scaled)) << c.text;
    EXPECT_EQ(scaled, c.scaled) << c.text;
    EXPECT_EQ(FormatScaled(scaled), c.written) << c.text;
  }
  int64_t scaled = 0;
  // 922337203685478 times 10000 is more than INT64_MAX, which is 9223372036854775807.
  EXPECT_FALSE(ParseScaled("922337203685478", scaled));  // too large
  EXPECT_FALSE(ParseScaled("1.2.3", scaled));
  EXPECT_FALSE(ParseScaled("abc", scaled));
  // INT64_MIN has one more unit than INT64_MAX, so its written form ends in 5808.
  EXPECT_EQ(FormatScaled(INT64_MIN), "-922337203685477.5808");
}

}  // namespace
}  // namespace gateway

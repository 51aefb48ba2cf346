// Bytes as hexadecimal text and back: the written form of binary values.
#include "text/HexText.h"

#include <gtest/gtest.h>

#include <string>

namespace gateway {
namespace {

TEST(HexText, BytesRoundTripThroughUpperCaseDigits) {
  const std::string bytes("\x00\xFF\x1A" "a", 4);
  EXPECT_EQ(HexText(bytes), "00FF1A61");
  EXPECT_EQ(HexText(""), "");
  std::string back;
  EXPECT_TRUE(ParseHexText("00ff1A61", back));
  EXPECT_EQ(back, bytes);
  EXPECT_TRUE(ParseHexText("", back));
  EXPECT_EQ(back, "");
  for (const char* text : {"0", "0G", "0x00", " 00"}) {
    back = "unchanged";
    EXPECT_FALSE(ParseHexText(text, back)) << text;
    EXPECT_EQ(back, "unchanged") << text;
  }
}

}  // namespace
}  // namespace gateway

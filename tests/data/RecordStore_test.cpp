// Column storage: conversions into a column's type and what a large result costs.
#include "data/RecordStore.h"

#include <gtest/gtest.h>

#include <string>

#include "config/Errors.h"

namespace gateway {
namespace {

// Each case writes its text into a one-row column of the given type. A text the type cannot hold
// is kept raw and reads back unchanged: "4e2" as an integer, "40000" as a smallint, "-1" as a
// word. A text that converts reads back in the column's own form: "1e-3" as "0.001", a currency
// rounded to four decimals ("12.34567" to "12.3457"), and a time given seconds.
TEST(RecordStore, ValuesConvertToTheColumnTypeOrStayRaw) {
  struct Case {
    FieldType type;
    const char* text;
    bool raw;
    const char* read_back;
  };
  const Case cases[] = {
      {ftInteger, "42", false, "42"},           {ftInteger, "4e2", true, "4e2"},
      {ftSmallint, "40000", true, "40000"},     {ftWord, "-1", true, "-1"},
      {ftLargeint, "9000000000", false, "9000000000"},
      {ftBoolean, "true", false, "True"},       {ftBoolean, "0", false, "False"},
      {ftFloat, "1e-3", false, "0.001"},        {ftCurrency, "12.34567", false, "12.3457"},
      {ftBCD, "-0.5", false, "-0.5"},           {ftFMTBcd, "123456789012345678901.25", false,
                                                 "123456789012345678901.25"},
      {ftFMTBcd, "n/a", true, "n/a"},           {ftDate, "2024-01-05", false, "2024-01-05"},
      {ftTime, "09:30", false, "09:30:00"},     {ftDateTime, "05/01/2024", true, "05/01/2024"},
      {ftString, "any text", false, "any text"},
  };
  for (const Case& c : cases) {
    Column column("C", c.type);
    column.AddRow();
    column.SetText(0, c.text);
    // Both messages name the type and the text, so a failing case can be found among the table's
    // rows.
    EXPECT_EQ(column.IsRaw(0), c.raw) << FieldTypeName(c.type) << " " << c.text;
    EXPECT_EQ(column.Text(0), c.read_back) << FieldTypeName(c.type) << " " << c.text;
    // A raw value is still a value, never a null.
    EXPECT_FALSE(column.IsNull(0));
  }
}

TEST(RecordStore, AColumnWithoutTypeTakesItsFirstValuesType) {
  ResultBuilder builder;
  builder.DefineColumns({{"A"}, {"B"}, {"C", ftString}});
  // The first row gets no values, so each of its columns stays null.
  builder.BeginRow();
  builder.BeginRow();
  builder.PutFloat(0, 1.5);
  builder.PutText(1, "abc");
  builder.PutText(2, "a much longer text");
  builder.BeginRow();
  builder.PutInteger(0, 2);
  builder.PutText(1, "abcdef");
  const auto store = builder.Finish();
  // A's type comes from its first value, a float, so the integer 2 put later is stored and read as
  // 2.0.
  EXPECT_EQ(store->Defs()[0].DataType, ftFloat);
  EXPECT_EQ(store->ColumnAt(0).Float(2), 2.0);
  EXPECT_TRUE(store->ColumnAt(0).IsNull(0));
  EXPECT_EQ(store->Defs()[1].DataType, ftString);
  // A string column's size is the length of its longest text: "abcdef" gives 6. C was typed but
  // given no size, and gets 18 from "a much longer text".
  EXPECT_EQ(store->Defs()[1].Size, 6);
  EXPECT_EQ(store->Defs()[2].Size, 18);
}

TEST(RecordStore, NullsSortFirstThenRawTextsThenValues) {
  Column column("C", ftInteger);
  // Row 2 is never set and stays null, and row 1 holds "x", which an integer column keeps raw.
  for (int i = 0; i < 4; ++i) column.AddRow();
  column.SetInteger(0, 5);
  column.SetText(1, "x");
  column.SetInteger(3, -1);
  EXPECT_LT(column.Compare(2, 1), 0);  // null before raw
  EXPECT_LT(column.Compare(1, 3), 0);  // raw before a value
  // Values compare as numbers: 5 is after -1.
  EXPECT_GT(column.Compare(0, 3), 0);
  EXPECT_EQ(column.Compare(2, 2), 0);
}

TEST(RecordStore, AnUnreadableValueFailsEveryReadUntilItIsReplaced) {
  Column column("T", ftString);
  for (int i = 0; i < 3; ++i) column.AddRow();
  column.SetText(0, "ok");
  // The bytes are stored with the reason, which every later read reports.
  column.SetUnreadable(1, "A\xFF", "bytes that are not text in its code page CP936 (FF at byte 2)");
  EXPECT_EQ(column.UnreadableReason(0), "");
  EXPECT_EQ(column.UnreadableReason(1),
            "bytes that are not text in its code page CP936 (FF at byte 2)");
  EXPECT_FALSE(column.IsNull(1));
  try {
    column.Text(1);
    ADD_FAILURE() << "the value was read";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Field 'T' holds bytes that are not text in its code page CP936 (FF at byte 2)");
  }
  // A typed read fails the same way as a text read.
  EXPECT_THROW(column.LargeInt(1), EDatabaseError);
  // A copy (a clone, a sorted view) stays unreadable.
  column.CopyValue(2, column, 1);
  EXPECT_EQ(column.UnreadableReason(2), column.UnreadableReason(1));
  // Written again, it reads as what was written.
  column.SetText(1, "fixed");
  EXPECT_EQ(column.Text(1), "fixed");
  // Setting a null also clears the unreadable mark.
  column.SetNull(2);
  EXPECT_EQ(column.UnreadableReason(2), "");
}

// The store holds 50000 rows of 20 columns. The text total adds up each value's length as text,
// "value-0" being 7, and the held bytes must stay under twice that total.
TEST(RecordStore, ALargeResultCostsLittleMoreThanItsText) {
  ResultBuilder builder;
  std::vector<FieldDef> defs;
  for (int i = 0; i < 10; ++i) defs.push_back({"S" + std::to_string(i), ftString, 20});
  for (int i = 0; i < 5; ++i) defs.push_back({"I" + std::to_string(i), ftInteger});
  for (int i = 0; i < 5; ++i) defs.push_back({"F" + std::to_string(i), ftFloat});
  builder.DefineColumns(defs);
  constexpr int kRows = 50000;
  for (int row = 0; row < kRows; ++row) {
    builder.BeginRow();
    for (size_t c = 0; c < 10; ++c) builder.PutText(c, "value-" + std::to_string(row * 13 + c));
    for (size_t c = 10; c < 15; ++c) builder.PutInteger(c, row * 7 + static_cast<int>(c));
    for (size_t c = 15; c < 20; ++c) builder.PutFloat(c, row * 0.25);
  }
  const auto store = builder.Finish();
  size_t text = 0;
  for (size_t c = 0; c < store->ColumnCount(); ++c) {
    for (uint32_t row = 0; row < store->RowCount(); ++row) text += store->ColumnAt(c).Text(row).size();
  }
  EXPECT_LT(store->HeldBytes(), 2 * text) << "held " << store->HeldBytes() << " for text " << text;
}

}  // namespace
}  // namespace gateway

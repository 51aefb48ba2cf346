// SQL Server text read in its column's code page once the server has named it:
// the question asked, the code pages' converter names, and each waiting value
// settled into the result as text or as an unreadable value.
#include "data/odbc/ServerText.h"

#include <gtest/gtest.h>

#include <string>

#include "config/Errors.h"
#include "data/RecordStore.h"

namespace gateway {
namespace {

TEST(ServerText, TheQuestionHoldsTheStatementAsAUnicodeLiteral) {
  EXPECT_EQ(ColumnCodePagesQuery("select 'O''1', N'螺丝' from T"),
            "SELECT column_ordinal, CONVERT(int, COLLATIONPROPERTY(collation_name, 'CodePage')) "
            "AS code_page, error_message FROM sys.dm_exec_describe_first_result_set(N'select "
            "''O''''1'', N''螺丝'' from T', NULL, 0)");
  EXPECT_EQ(CharsetOfCodePage(936), "CP936");
  EXPECT_EQ(CharsetOfCodePage(1252), "CP1252");
  EXPECT_EQ(CharsetOfCodePage(65001), "UTF-8");
  EXPECT_TRUE(IsAsciiText("M3*8 ?"));
  EXPECT_FALSE(IsAsciiText("caf\xE9"));
}

// A result of one text column, three rows, the values of the first two
// waiting for the code page of column 2 of the statement.
class ServerTextSettleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    result_.DefineColumns({FieldDef{"T", ftString}});
    result_.BeginRow();
    pending_.Hold(result_.CurrentRow(), 0, 2, "\xC2\xDD");  // 螺 in CP936
    result_.BeginRow();
    pending_.Hold(result_.CurrentRow(), 0, 2, std::string("A\xFF", 2));
    result_.BeginRow();
    result_.PutText(0, "ascii");
  }

  ResultBuilder result_;
  PendingServerText pending_;
};

TEST_F(ServerTextSettleTest, EachValueBecomesItsTextOrUnreadable) {
  pending_.Settle({{2, 936}}, "select T", result_);
  EXPECT_TRUE(pending_.Empty());
  const auto store = result_.Finish();
  const Column& column = store->ColumnAt(0);
  EXPECT_EQ(column.Text(0), "螺");
  EXPECT_EQ(column.UnreadableReason(1),
            "bytes that are not text in its code page CP936 (FF at byte 2)");
  // The rows after stay as they were written.
  EXPECT_EQ(column.Text(2), "ascii");
}

TEST_F(ServerTextSettleTest, AColumnWithoutACodePageOrWithOneNotConvertibleFailsTheResult) {
  try {
    pending_.Settle({{1, 936}}, "select T", result_);
    ADD_FAILURE() << "settled without a code page";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(std::string(error.what()),
              "The server named no code page for column 2 of the result, whose text is read by it "
              "[statement: select T]");
  }
  EXPECT_THROW(pending_.Settle({{2, 1}}, "select T", result_), EDatabaseError);
}

}  // namespace
}  // namespace gateway

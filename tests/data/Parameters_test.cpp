// Named parameter markers and the parameter collection.
#include "data/Parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/Errors.h"

namespace gateway {
namespace {

// Each case gives the source SQL, the text expected with markers replaced, and the names in order;
// the syntax is SQL Server unless the case names another.
TEST(ParameterMarkers, BecomeQuestionMarksInOrderOfAppearance) {
  struct Case {
    const char* sql;
    const char* text;
    std::vector<std::string> names;
    SqlSyntax syntax = SqlSyntax::kSqlServer;
  };
  const Case cases[] = {
      {"select * from T where A = :A and B = :B", "select * from T where A = ? and B = ?", {"A", "B"}},
      {"values(:X,:Y);", "values(?,?);", {"X", "Y"}},
      {"where A = :X or B = :X", "where A = ? or B = ?", {"X", "X"}},  // twice: two parameters
      {"where A = ':X' and B = :Y", "where A = ':X' and B = ?", {"Y"}},
      {"where A = 'it''s :X' and B = :Y", "where A = 'it''s :X' and B = ?", {"Y"}},
      {"select '::' as a, b::text", "select '::' as a, b:text", {}},
      {"select 1 as [a : b]", "select 1 as [a : b]", {}},  // a colon with no name stays
      {"where A = :A\r\nand B = :B\tand C = :C)", "where A = ?\r\nand B = ?\tand C = ?)", {"A", "B", "C"}},
      {"where A = :A+1", "where A = ?", {"A+1"}},  // only the listed characters end a name
      {":Only", "?", {"Only"}},
      // Quoted names and comments are text too; a name ends where one begins.
      {"select 1 as [a:b], ' ]) ' where A = :A", "select 1 as [a:b], ' ]) ' where A = ?", {"A"}},
      {"select \"x:y\", `u:v` -- :c\n/* :d */ from T where A = :A",
       "select \"x:y\", `u:v` -- :c\n/* :d */ from T where A = ?", {"A"}, SqlSyntax::kSqlite},
      {"where A = :A'x'", "where A = ?'x'", {"A"}},
      // Each engine's quotes: ]] inside SQL Server's brackets, none on
      // PostgreSQL (the apostrophe opens a literal there), its E'' and $q$.
      {"select 1 as [a]]:b] where A = :A", "select 1 as [a]]:b] where A = ?", {"A"}},
      {"select ARRAY[':X'] where A = :A", "select ARRAY[':X'] where A = ?", {"A"},
       SqlSyntax::kPostgres},
      {"select E'\\' :X', $q$ :Y $q$ where A = :A", "select E'\\' :X', $q$ :Y $q$ where A = ?",
       {"A"}, SqlSyntax::kPostgres},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(ParseParameterMarkers(c.sql, &names, c.syntax), c.text) << c.sql;
    EXPECT_EQ(names, c.names) << c.sql;
  }
}

TEST(Parameters, ParseCreatesOneItemPerMarkerAndAssignCopies) {
  Parameters params;
  // Passing true makes one item per marker, so the repeated :a gives a third item, also named "a".
  EXPECT_EQ(params.ParseSQL("insert into T values(:a, :b, :a)", true, SqlSyntax::kSqlite), "insert into T values(?, ?, ?)");
  ASSERT_EQ(params.Count(), 3);
  EXPECT_EQ(params[2].Name(), "a");
  params[1].SetDataType(ftInteger);
  params[1].SetSize(4);
  params[1].SetValue(5);
  EXPECT_EQ(&params.ParamByName("B"), &params[1]);  // names match without regard to case
  // A missing name gives null from FindParam, while ParamByName raises; an index equal to Count
  // raises too.
  EXPECT_EQ(params.FindParam("c"), nullptr);
  EXPECT_THROW(params.ParamByName("c"), EDatabaseError);
  EXPECT_THROW(params[3], EDatabaseError);
  EXPECT_EQ(params[0].Collection(), &params);

  Parameters copy;
  // Assign copies each item's type, size and value, and the copies point back to the new
  // collection, not to params.
  copy.Assign(params);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy[1].DataType(), ftInteger);
  EXPECT_EQ(copy[1].Size(), 4);
  EXPECT_EQ(copy[1].Value(), DataValue(5));
  EXPECT_EQ(copy[1].Collection(), &copy);
}

TEST(DataValue, ConvertsBetweenKindsOrSaysWhy) {
  EXPECT_EQ(DataValue("12").AsInteger(), 12);
  EXPECT_EQ(DataValue(2.5).AsString(), "2.5");
  // A true Boolean becomes the text "True".
  EXPECT_EQ(DataValue(true).AsString(), "True");
  // A date with no time part is written with 00:00:00.
  EXPECT_EQ(DataValue(DateTime{2024, 1, 5}).AsString(), "2024-01-05 00:00:00");
  EXPECT_EQ(DataValue("2024-01-05").AsDateTime(), (DateTime{2024, 1, 5}));
  // An empty value reads as the empty string and as 0.
  EXPECT_EQ(DataValue().AsString(), "");
  EXPECT_EQ(DataValue().AsInteger(), 0);
  EXPECT_THROW(DataValue("abc").AsInteger(), EDatabaseError);
  EXPECT_THROW(DataValue("abc").AsDateTime(), EDatabaseError);
  // Equality takes the kind into account: the text "1" is not the integer 1, and bytes are not the
  // same text.
  EXPECT_NE(DataValue("1"), DataValue(1));
  EXPECT_NE(DataValue::Bytes("a"), DataValue("a"));
}

}  // namespace
}  // namespace gateway

// The query wrapper: parameter items and their value rules, the command
// timeout policy, parameters rebuilt from the SQL text, field fix-ups, find
// criteria and LocateKeys, on real database files through both drivers.
#include "data/KvAdoQuery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/Errors.h"
#include "data/DataTestSupport.h"
#include "data/KvAdoConnection.h"

namespace gateway {
namespace {

using testing_data::ConnectionStringFor;
using testing_data::DriverKind;
using testing_data::RunSqlite;
using testing_data::TempFolder;

// --- TParam ------------------------------------------------------------------

TEST(TParam, WritingAValueFixesSizesAndReachesEveryParameterOfThatName) {
  // Four parameters in list order 0 to 3: two string ones both named "X", an integer one named "x"
  // that differs only by case, and "U" whose type is never set, so its type stays unknown.
  TParams params;
  TParam& x = static_cast<TParam&>(params.Add("X"));
  x.SetDataType(ftString);
  x.SetSize(3);
  Parameter& twin = params.Add("X");
  twin.SetDataType(ftString);
  Parameter& other_case = params.Add("x");
  other_case.SetDataType(ftInteger);
  Parameter& untyped = params.Add("U");

  // The text "twelve chars" has 12 characters, so the written parameter's size grows from 3 to 12.
  // The same value is copied to every other parameter named exactly "X".
  x.SetValue("twelve chars");
  EXPECT_EQ(x.Size(), 12);  // a string grows to its value
  EXPECT_EQ(twin.Value(), DataValue("twelve chars"));
  EXPECT_EQ(twin.Size(), 1);                 // the others only lose a zero size
  EXPECT_TRUE(other_case.Value().IsNull());  // names compare exactly
  EXPECT_EQ(other_case.Size(), 0);

  // Items(2) is the integer "x". Writing it directly follows the same rule the twin showed: a zero
  // size becomes 1.
  params.Items(2).SetValue(7);
  EXPECT_EQ(other_case.Size(), 1);
  // Items(3) is "U". With no known type, its size stays 0 after a write.
  params.Items(3).SetValue(7);
  EXPECT_EQ(untyped.Size(), 0);  // an unknown type keeps its size

  // The size only grows to fit a longer value. A 2-character value leaves a size of 20 as it is.
  x.SetSize(20);
  x.SetValue("ab");
  EXPECT_EQ(x.Size(), 20);  // never shrinks
}

// --- command timeouts --------------------------------------------------------

TEST(KvAdoQueryTimeout, EffectiveTimeoutForEachType) {
  // One row per check: the timeout type, the query's own timeout, and the effective timeout
  // expected against a connection set to 60.
  struct Case {
    TCommandTimeoutType type;
    int own;
    int expected;
  };
  // Traced against the connection's 60. The connection type gives 60 and the self type gives the
  // query's own 30. Max of 30 and 60 is 60, min is 30. With an own value of 90, max gives 90 and
  // min gives 60.
  const Case cases[] = {
      {ctConnectionCommandTime, 30, 60}, {ctSelfCommandTime, 30, 30}, {ctMaxCommandTime, 30, 60},
      {ctMinCommandTime, 30, 30},        {ctMaxCommandTime, 90, 90},  {ctMinCommandTime, 90, 60},
  };
  TKvADOConnection connection;
  connection.SetCommandTimeout(60);
  for (const Case& c : cases) {
    // Each case uses a fresh query, so a type or timeout set by an earlier case cannot carry over.
    TKvADOQuery query;
    query.SetConnection(&connection);
    query.SetCommandTimeoutType(c.type);
    query.SetCommandTimeout(c.own);
    EXPECT_EQ(query.GetEffectiveCommandTimeout(), c.expected) << int(c.type) << " " << c.own;
  }
}

// With no connection object, the query starts at 30 seconds on the connection type. The connection
// side is read from a "Command Timeout" key in its own connection string. A value that does not
// parse as a number, such as "4x", falls back to 30.
TEST(KvAdoQueryTimeout, ConnectionSideWithoutAConnectionObject) {
  TKvADOQuery query;
  EXPECT_EQ(query.CommandTimeout(), 30);
  EXPECT_EQ(query.CommandTimeoutType(), ctConnectionCommandTime);
  EXPECT_EQ(query.GetConnectionCommandTimeout(), 30);  // no connection string either

  query.SetConnectionString("Provider=SQLite;Data Source=/nowhere.db;Command Timeout=45");
  EXPECT_EQ(query.GetConnectionCommandTimeout(), 45);
  query.SetConnectionString("Provider=SQLite;Data Source=/nowhere.db;Command Timeout=4x");
  EXPECT_EQ(query.GetConnectionCommandTimeout(), 30);
  // A Jet provider string makes the effective timeout throw EDatabaseError rather than fall back
  // to a default.
  query.SetConnectionString("Provider=Jet;Data Source=/nowhere.db");
  EXPECT_THROW(query.GetEffectiveCommandTimeout(), EDatabaseError);
}

// Switching cached updates on gives ltBatchOptimistic, and switching off from there gives
// ltOptimistic. Switching off while the lock type is ltReadOnly leaves ltReadOnly in place.
TEST(KvAdoQuery, CachedUpdatesFollowsTheLockType) {
  TKvADOQuery query;
  EXPECT_FALSE(query.CachedUpdates());
  query.SetCachedUpdates(true);
  EXPECT_EQ(query.GetLockType(), ltBatchOptimistic);
  query.SetCachedUpdates(false);
  EXPECT_EQ(query.GetLockType(), ltOptimistic);
  query.SetLockType(ltReadOnly);
  query.SetCachedUpdates(false);
  EXPECT_EQ(query.GetLockType(), ltReadOnly);
}

// SetSQL rebuilds the list in text order even with no connection. "b" comes first as a new
// parameter, and "a" keeps the value 1 it had, carried over by name.
TEST(KvAdoQuery, ParametersFollowTheTextAlsoWithoutAConnection) {
  TKvADOQuery query;
  query.SetSQL("select :a");
  query.Params().Items(0).SetValue(1);
  query.SetSQL("select :b, :a");
  ASSERT_EQ(query.Params().Count(), 2);
  EXPECT_EQ(query.Params().Items(0).Name(), "b");
  EXPECT_EQ(query.Params().Items(1).Value(), DataValue(1));
}

// BCD starts off. While it is off, a parameter typed ftBCD comes out of the next SetSQL as
// ftFloat.
TEST(KvAdoQuery, BcdParametersBecomeFloatsWhileBcdIsOff) {
  TKvADOQuery query;
  EXPECT_FALSE(query.EnableBCD());
  query.SetSQL("select :amount");
  query.Params().Items(0).SetDataType(ftBCD);
  // With the check off, the list is not rebuilt from the new text, but the BCD setting is still
  // applied to the parameters that are already there.
  query.SetParamCheck(false);  // the list stays; the setting is applied to it
  query.SetSQL("select :amount as a");
  EXPECT_EQ(query.Params().Items(0).DataType(), ftFloat);

  query.SetEnableBCD(true);
  query.Params().Items(0).SetDataType(ftBCD);
  query.SetSQL("select :amount as b");
  EXPECT_EQ(query.Params().Items(0).DataType(), ftBCD);
}

// --- find criteria -----------------------------------------------------------

class FindCriterionTest : public ::testing::Test {
 protected:
  // The field types cover each quoting rule BuildFindCriterion has: narrow, fixed and wide text, a
  // name containing a blank, a date-time and two numbers.
  void SetUp() override {
    dataset_.CreateDataSet({{"code", ftString, 10},
                            {"fixed", ftFixedChar, 4},
                            {"wide", ftWideString, 10},
                            {"Unit Price", ftInteger},
                            {"at", ftDateTime},
                            {"price", ftFloat}});
  }
  const Field& F(const char* name) { return dataset_.FieldByName(name); }
  DataSet dataset_;
};

TEST_F(FindCriterionTest, QuotesAndOperatorsByType) {
  struct Case {
    const char* field;
    DataValue value;
    bool partial;
    const char* expected;
  };
  // Text goes in single quotes, and a partial match becomes "like" with a trailing "*". A text
  // holding a single quote is wrapped in "#" instead. Null gives "=Null" even when partial. A name
  // with a blank is bracketed. A number is written bare and ignores the partial flag. A date-time
  // is written as "#yyyy-mm-dd hh:mm:ss#".
  const Case cases[] = {
      {"code", "abc", false, "(code='abc')"},
      {"code", "abc", true, "(code like 'abc*')"},
      {"fixed", "ab", true, "(fixed like 'ab*')"},
      {"wide", "ab", false, "(wide='ab')"},
      {"code", "O'Brien", false, "(code=#O'Brien#)"},
      {"code", "O'B", true, "(code like #O'B*#)"},
      {"code", DataValue(), false, "(code=Null)"},
      {"code", DataValue(), true, "(code=Null)"},
      // An empty text is a value, not Null.
      {"code", "", false, "(code='')"},
      {"code", "", true, "(code='')"},
      {"Unit Price", 5, true, "([Unit Price]=5)"},
      {"price", 1.5, false, "(price=1.5)"},
      {"at", DateTime{2024, 1, 5, 9, 30, 15}, false, "(at=#2024-01-05 09:30:15#)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildFindCriterion(F(c.field), c.value, c.partial), c.expected) << c.expected;
  }
}

// --- on database files, through both drivers ----------------------------------

class KvAdoQueryDbTest : public ::testing::TestWithParam<DriverKind> {
 protected:
  // The file is written through SQLite before either driver reads it. The K rows hold codes that
  // differ only by case ("ABC" and "abc"), a quote, a null and an empty text, and n fixes their
  // order from 1 to 6. The F row holds trailing blanks in a varchar and in a text column.
  void SetUp() override {
    file_ = folder_.File("erp.db");
    RunSqlite(file_,
              "create table K(code varchar(10), name varchar(20), n integer, d datetime);"
              "insert into K values('ABC', 'upper', 1, '2024-01-05 09:30:15');"
              "insert into K values('abc', 'lower', 2, '2024-02-01 00:00:00');"
              "insert into K values('abd', 'other', 3, null);"
              "insert into K values('O''Brien', 'quote', 4, null);"
              "insert into K values(null, 'nothing', 5, null);"
              "insert into K values('', 'empty', 6, null);"
              "create table F(c char(10), v varchar(20), t text, u varchar, a decimal(10,2), "
              "i integer);"
              "insert into F values('ab', 'x  ', 'memo  ', 'u', 12.5, 1);");
    connection_.SetConnectionString(ConnectionStringFor(GetParam(), file_));
  }

  // The query is owned by the caller and already attached to the fixture's connection.
  std::unique_ptr<TKvADOQuery> NewQuery(std::string_view sql) {
    auto query = std::make_unique<TKvADOQuery>();
    query->SetConnection(&connection_);
    query->SetSQL(sql);
    return query;
  }

  TempFolder folder_;
  std::string file_;
  TKvADOConnection connection_;
};

// Markers become "?" in text order. Inside single-quoted literals nothing changes, including ":x"
// and "::". Elsewhere, even inside a double-quoted name, "::" becomes a single colon. The command
// text ends with a line break.
TEST_P(KvAdoQueryDbTest, MarkersBecomeQuestionMarksOutsideLiterals) {
  auto query = NewQuery("select :A as a, :B as b, 'it''s :x' as lit, '1::2' as q, 3 as \"c::d\"");
  EXPECT_EQ(query->CommandText(),
            "select ? as a, ? as b, 'it''s :x' as lit, '1::2' as q, 3 as \"c:d\"\n");
  ASSERT_EQ(query->Params().Count(), 2);
  EXPECT_EQ(query->Params().Items(0).Name(), "A");
  EXPECT_EQ(query->Params().Items(1).Name(), "B");
  query->Params().Items(0).SetValue(5);
  query->Params().Items(1).SetValue("x");
  query->Open();
  EXPECT_EQ(query->FieldByName("a").AsInteger(), 5);
  EXPECT_EQ(query->FieldByName("b").AsString(), "x");
  EXPECT_EQ(query->FieldByName("lit").AsString(), "it's :x");
  EXPECT_EQ(query->FieldByName("q").AsString(), "1::2");  // inside a literal nothing changes
}

// Each use of a name is its own parameter, and writing either one writes both. With N = 2, the
// rows where n is 2 or 3 match, so the count is 2.
TEST_P(KvAdoQueryDbTest, ANameUsedTwiceGivesTwoParametersThatTakeOneValue) {
  auto query = NewQuery("select count(*) as n from K where n = :N or n = :N + 1");
  ASSERT_EQ(query->Params().Count(), 2);
  query->Params().Items(1).SetValue(2);
  EXPECT_EQ(query->Params().Items(0).Value(), DataValue(2));
  query->Open();
  EXPECT_EQ(query->Fields(0).AsInteger(), 2);
}

// Values carry over only by exact name. "B" keeps "x", "C" is new and null, and ":a" does not take
// the 5 that "A" held.
TEST_P(KvAdoQueryDbTest, ValuesSurviveATextChangeByExactName) {
  auto query = NewQuery("select :A as a, :B as b");
  query->Params().Items(0).SetValue(5);
  query->Params().Items(1).SetValue("x");
  query->SetSQL("select :B as b, :C as c, :a as lower_a");
  ASSERT_EQ(query->Params().Count(), 3);
  EXPECT_EQ(query->Params().Items(0).Value(), DataValue("x"));
  EXPECT_TRUE(query->Params().Items(1).Value().IsNull());
  EXPECT_TRUE(query->Params().Items(2).Value().IsNull());
  query->Open();
  EXPECT_EQ(query->FieldByName("b").AsString(), "x");
  EXPECT_TRUE(query->FieldByName("c").IsNull());
}

// A text with no markers empties the list, so the statement runs with no parameters. The 1
// returned is the number of rows the statement changed.
TEST_P(KvAdoQueryDbTest, ATextWithoutMarkersRunsWithoutTheOldParameters) {
  auto query = NewQuery("insert into K(code, n) values(:code, :n)");
  query->Params().Items(0).SetValue("new");
  query->Params().Items(1).SetValue(7);
  EXPECT_EQ(query->ExecuteStatement(), 1);
  query->SetSQL("update K set name = 'changed' where n = 7");
  EXPECT_EQ(query->Params().Count(), 0);
  EXPECT_EQ(query->ExecuteStatement(), 1);
}

// The effective timeout is written into the base Query's timeout at each Open and each
// ExecuteStatement. The min of 20 and 60 gives 20, the max gives 60, and after the connection
// moves to 90 the max gives 90.
TEST_P(KvAdoQueryDbTest, TheEffectiveTimeoutIsAppliedAtEveryOpenAndRun) {
  connection_.SetCommandTimeout(60);
  auto query = NewQuery("select 1");
  query->SetCommandTimeout(20);
  query->SetCommandTimeoutType(ctMinCommandTime);
  query->Open();
  EXPECT_EQ(query->Query::CommandTimeout(), 20);
  query->Close();
  query->SetCommandTimeoutType(ctMaxCommandTime);
  query->Open();
  EXPECT_EQ(query->Query::CommandTimeout(), 60);
  query->Close();
  connection_.SetCommandTimeout(90);
  query->SetSQL("update K set n = n");
  query->ExecuteStatement();
  EXPECT_EQ(query->Query::CommandTimeout(), 90);
}

// The char column is typed ftFixedChar. Trailing blanks are dropped from char and varchar values,
// both through AsString and through Value, while the text column keeps them. A varchar declared
// without a length still gets a nonzero size, but an integer keeps size 0.
TEST_P(KvAdoQueryDbTest, FieldFixUps) {
  auto query = NewQuery("select c, v, t, u, a, i, i + 1 as e from F");
  query->Open();
  EXPECT_EQ(query->FieldByName("c").DataType(), ftFixedChar);
  EXPECT_EQ(query->FieldByName("c").AsString(), "ab");
  EXPECT_EQ(query->FieldByName("v").AsString(), "x");
  EXPECT_EQ(query->FieldByName("v").Value(), DataValue("x"));
  EXPECT_EQ(query->FieldByName("t").AsString(), "memo  ");  // a memo keeps its blanks
  EXPECT_GT(query->FieldByName("u").Size(), 0);             // no zero sizes (ODBC reports 255)
  if (GetParam() == DriverKind::kSqlite) {
    EXPECT_EQ(query->FieldByName("u").Size(), 1);
  }
  EXPECT_EQ(query->FieldByName("i").Size(), 0);  // but where a size means nothing
  // A decimal stays a decimal while BCD is off: read through a double, one
  // of 18 or 38 digits would lose its last ones.
  EXPECT_EQ(query->FieldByName("a").DataType(), ftBCD);
  EXPECT_EQ(query->FieldByName("a").AsFloat(), 12.5);
  EXPECT_EQ(query->FieldByName("a").AsString(), "12.5");
  EXPECT_FALSE(query->FieldByName("e").ReadOnly());

  // A plain Query reports ftBCD for the decimal column too, so that type does not depend on the
  // wrapper.
  Query plain;
  plain.SetConnection(&connection_);
  plain.SetSQL("select a from F");
  plain.Open();
  EXPECT_EQ(plain.Fields(0).DataType(), ftBCD);
}

// Only the string, fixed-char and GUID fields trim trailing blanks, and only spaces count: "a \t "
// keeps its tab. The wide string and the memo keep the whole value.
TEST(KvAdoQueryFields, OnlyNarrowCharacterFieldsLoseTrailingBlanks) {
  TKvADOQuery query;
  query.CreateDataSet({{"s", ftString, 10},
                       {"f", ftFixedChar, 10},
                       {"g", ftGuid, 38},
                       {"w", ftWideString, 10},
                       {"m", ftMemo}});
  query.Append();
  for (int i = 0; i < query.FieldCount(); ++i) query.Fields(i).SetAsString("a \t ");
  query.Post();
  EXPECT_EQ(query.FieldByName("s").AsString(), "a \t");  // only the blank counts
  EXPECT_EQ(query.FieldByName("f").AsString(), "a \t");
  EXPECT_EQ(query.FieldByName("g").AsString(), "a \t");
  EXPECT_EQ(query.FieldByName("w").AsString(), "a \t ");
  EXPECT_EQ(query.FieldByName("m").AsString(), "a \t ");
}

// --- LocateKeys --------------------------------------------------------------

struct LocateCase {
  // The field names are separated by semicolons, with one value per named field.
  const char* fields;
  std::vector<DataValue> values;
  LocateOptions options;
  const char* expected_name;  // null: not found
};

// Case-sensitive "abc" finds "lower" while case-insensitive finds "upper", the earlier row in n
// order. Rows before the cursor are found too. An unknown field, too few values or an empty
// partial key finds nothing.
TEST_P(KvAdoQueryDbTest, LocateKeysConfirmsTextCaseSensitively) {
  const LocateCase cases[] = {
      {"code", {"abc"}, 0, "lower"},
      {"code", {"abc"}, loCaseInsensitive, "upper"},
      {"code", {"ab"}, loPartialKey, "lower"},
      {"code", {"ab"}, loPartialKey | loCaseInsensitive, "upper"},
      {"code", {"ABD"}, 0, nullptr},
      {"code", {"ABD"}, loCaseInsensitive, "other"},
      {"code", {"O'Brien"}, 0, "quote"},
      {"code", {DataValue()}, 0, "nothing"},
      {"code", {""}, 0, "empty"},
      {"code", {""}, loPartialKey, nullptr},  // an empty partial key matches nothing
      {"code;n", {"abc", 2}, 0, "lower"},
      {"code;n", {"abc", 1}, 0, nullptr},
      {"n;code", {1, "AB"}, loPartialKey, "upper"},
      {"n;code", {2, "AB"}, loPartialKey, nullptr},
      {"n", {3}, 0, "other"},
      {"d", {DateTime{2024, 2, 1}}, 0, "lower"},
      {"nope", {"x"}, 0, nullptr},
      {"code;n", {"abc"}, 0, nullptr},  // too few values
  };
  auto query = NewQuery("select * from K order by n");
  query->Open();
  for (const LocateCase& c : cases) {
    // The cursor is put back on record 4 before each case so that a miss can be checked as leaving
    // it there.
    query->SetRecNo(4);
    const bool found = query->LocateKeys(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.expected_name != nullptr) << c.fields << " " << int(c.options);
    if (found && c.expected_name != nullptr) {
      EXPECT_EQ(query->FieldByName("name").AsString(), c.expected_name) << c.fields;
    } else {
      EXPECT_EQ(query->RecNo(), 4) << c.fields;  // the cursor stays where it was
    }
  }
}

// BeforeScroll runs once for each LocateKeys call, whether or not it finds a row. AfterScroll runs
// only when a row is found.
TEST_P(KvAdoQueryDbTest, LocateKeysRunsTheScrollHooksOnce) {
  auto query = NewQuery("select * from K order by n");
  query->Open();
  int before = 0, after = 0;
  query->BeforeScroll = [&](DataSet&) { ++before; };
  query->AfterScroll = [&](DataSet&) { ++after; };
  ASSERT_TRUE(query->LocateKeys("code", {"abd"}, 0));
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  ASSERT_FALSE(query->LocateKeys("code", {"zzz"}, 0));
  EXPECT_EQ(before, 2);
  EXPECT_EQ(after, 1);
}

// The filter hides the rows with n of 1 and 2, so "abc" is not found even though the row exists.
// "abd" at n = 3 stays reachable.
TEST_P(KvAdoQueryDbTest, LocateKeysDoesNotLandOnARowTheFilterHides) {
  auto query = NewQuery("select * from K order by n");
  query->Open();
  query->SetFilter("n > 2");
  EXPECT_FALSE(query->LocateKeys("code", {"abc"}, 0));
  EXPECT_TRUE(query->LocateKeys("code", {"abd"}, 0));
}

// One call to CloseDataSets closes both open queries that are attached to the connection.
TEST_P(KvAdoQueryDbTest, CloseDataSetsClosesEveryAttachedQuery) {
  auto first = NewQuery("select * from K");
  auto second = NewQuery("select * from F");
  first->Open();
  second->Open();
  CloseDataSets(connection_);
  EXPECT_FALSE(first->Active());
  EXPECT_FALSE(second->Active());
}

// Each database test runs once with the SQLite driver and once with ODBC, named through
// DriverName.
INSTANTIATE_TEST_SUITE_P(Drivers, KvAdoQueryDbTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kOdbc),
                         [](const ::testing::TestParamInfo<DriverKind>& param) {
                           return testing_data::DriverName(param.param);
                         });

}  // namespace
}  // namespace gateway

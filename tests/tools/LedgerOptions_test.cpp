// gatewayledger's command line: each command with its arguments, and the
// command lines it refuses before anything runs.
#include "gatewayledger/LedgerOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gateway::ledger {
namespace {

// Prepends the library option so each case states only the command and its arguments. The vector
// is taken by value, so the caller's list is left unchanged.
LedgerCommand Parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"--library", "root/Bin/PurchaseOrder.so"});
  return ParseLedgerCommand(arguments);
}

TEST(LedgerOptions, EachCommandTakesItsArguments) {
  // Options may be given as two words or joined with =, as --until shows.
  const LedgerCommand list = Parse({"list", "--since", "2024-03-01", "--until=2024-04-01",
                                    "--partner", "A", "--factory", "F01", "--limit", "5"});
  EXPECT_EQ(list.kind, LedgerCommandKind::kList);
  EXPECT_EQ(list.library, "root/Bin/PurchaseOrder.so");
  EXPECT_EQ(list.filter.Since, "2024-03-01");
  EXPECT_EQ(list.filter.Until, "2024-04-01");
  EXPECT_EQ(list.filter.Partner, "A");
  EXPECT_EQ(list.filter.Factory, "F01");
  EXPECT_EQ(list.filter.Limit, 5);
  // With no --limit, list takes 50 entries.
  EXPECT_EQ(Parse({"list"}).filter.Limit, 50);

  // An order is given either as two words or as one word joined by a dash; both forms split into
  // tc001 3301 and tc002 20230103005.
  for (const auto& words : {std::vector<std::string>{"find", "3301", "20230103005"},
                            std::vector<std::string>{"find", "3301-20230103005"}}) {
    const LedgerCommand find = Parse(words);
    EXPECT_EQ(find.kind, LedgerCommandKind::kFind);
    EXPECT_EQ(find.tc001, "3301");
    EXPECT_EQ(find.tc002, "20230103005");
  }
  // An order number that holds a dash is given as two words.
  EXPECT_EQ(Parse({"find", "33-01", "2023-01"}).tc002, "2023-01");

  // --encoding maps the name GB2312 onto the host's ResponseEncoding value.
  const LedgerCommand reissue = Parse({"reissue", "12", "--output", "r.xml", "--encoding", "GB2312"});
  EXPECT_EQ(reissue.id, 12);
  EXPECT_EQ(reissue.output, "r.xml");
  EXPECT_EQ(reissue.encoding, host::ResponseEncoding::kGb2312);

  // return keeps both the reason and who returned the hand-over, beside its id.
  const LedgerCommand returned = Parse({"return", "7", "--reason", "lost", "--by", "ops"});
  EXPECT_EQ(returned.kind, LedgerCommandKind::kReturn);
  EXPECT_EQ(returned.id, 7);
  EXPECT_EQ(returned.reason, "lost");
  EXPECT_EQ(returned.by, "ops");
  // --older-than takes a whole number of days.
  EXPECT_EQ(Parse({"prune", "--older-than", "90"}).older_than_days, 90);
  // --help is accepted with no library and no command, unlike the first refused case below, where
  // a bare list is refused for lacking --library.
  EXPECT_TRUE(ParseLedgerCommand({"--help"}).help);
}

TEST(LedgerOptions, CommandLinesThatCannotRunAreRefused) {
  struct Case {
    std::vector<std::string> arguments;
    const char* says;
  };
  // Each case must throw host::UsageError whose message holds the quoted words. An exception of
  // any other type escapes the catch, and gtest reports the test as failed.
  const Case cases[] = {
      {{"list"}, "--library names the module"},
      {{"--library", "m.so"}, "no command given"},
      {{"--library", "m.so", "export"}, "unknown command 'export'"},
      {{"--library", "m.so", "show"}, "show takes the id of one hand-over"},
      {{"--library", "m.so", "show", "0"}, "must be a positive whole number"},
      {{"--library", "m.so", "show", "12x"}, "must be a positive whole number"},
      {{"--library", "m.so", "find", "3301"}, "find takes an order"},
      {{"--library", "m.so", "find", "-3301"}, "find takes an order"},
      {{"--library", "m.so", "return", "3"}, "return needs --reason"},
      {{"--library", "m.so", "prune"}, "prune needs --older-than"},
      {{"--library", "m.so", "prune", "--older-than", "-1"}, "positive whole number"},
      {{"--library", "m.so", "reissue", "3", "--encoding", "latin1"}, "--encoding is UTF-8 or GB2312"},
      {{"--library", "m.so", "list", "--reason", "x"}, "'--reason' does not go with list"},
      {{"--library", "m.so", "list", "--limit"}, "needs a value"},
      {{"--library", "m.so", "list", "--limit", "1", "--limit", "2"}, "given twice"},
      {{"--library", "m.so", "list", "--colour"}, "unknown option '--colour'"},
  };
  // ADD_FAILURE records an accepted command line without leaving the loop, so every case is tried.
  for (const Case& c : cases) {
    try {
      // A leading dash on find's order number, as in -3301, is refused like a missing number
      // rather than split into two parts.
      ParseLedgerCommand(c.arguments);
      ADD_FAILURE() << c.says << ": accepted";
    } catch (const host::UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace gateway::ledger

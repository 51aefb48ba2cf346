// The gatewayhost command line: what runs, and what is refused with a reason.
#include "gatewayhost/HostOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gateway::host {
namespace {

using Arguments = std::vector<std::string>;

// Builds the expected options with every field at its default except the library and the request
// list, so each case below sets only what its arguments change.
HostOptions Options(const std::string& library, std::vector<std::string> requests) {
  HostOptions options;
  options.library = library;
  options.requests = std::move(requests);
  return options;
}

TEST(GatewayHostOptions, AcceptsGoodCommandLines) {
  struct Case {
    Arguments arguments;
    HostOptions expected;
  };
  // A vector rather than an array because several blocks push a case, change the same expected
  // options and push again, so a later case keeps every field an earlier one set.
  std::vector<Case> cases;
  cases.push_back({{"--library", "R/Bin/P.so", "req.xml"}, Options("R/Bin/P.so", {"req.xml"})});
  // Options may follow the requests, and a value may come after '=' as well as in the next
  // argument.
  cases.push_back({{"req.xml", "--library=P.so"}, Options("P.so", {"req.xml"})});
  cases.push_back({{"--library", "P.so", "-"}, Options("P.so", {"-"})});
  {
    HostOptions o = Options("P.so", {"a.xml"});
    o.operater.name = "help";
    o.init_text = "<P><Factory>01</Factory></P>";
    cases.push_back({{"--library", "P.so", "--operator", "help", "--init",
                      "<P><Factory>01</Factory></P>", "a.xml"},
                     o});
  }
  {
    // An empty --init text is accepted and differs from giving no --init, whose init_text the
    // defaults test finds unset.
    HostOptions o = Options("P.so", {"a.xml"});
    o.init_text = "";
    cases.push_back({{"--library", "P.so", "--init", "", "a.xml"}, o});
  }
  {
    HostOptions o = Options("P.so", {"a.xml"});
    o.hand_over_key = "nightly 2024-03-01";
    o.partner = "ACME";
    cases.push_back({{"--library", "P.so", "--hand-over-key", "nightly 2024-03-01",
                      "--partner=ACME", "a.xml"},
                     o});
  }
  {
    HostOptions o = Options("P.so", {"a.xml"});
    o.output_dir = "out";
    // "--pieces all" sets pieces with no count; the next case keeps pieces true and adds
    // piece_count 12 from "--pieces=12".
    o.pieces = true;
    cases.push_back({{"--library", "P.so", "--output-dir", "out", "--pieces", "all", "a.xml"}, o});
    o.piece_count = 12;
    cases.push_back({{"--library", "P.so", "--output-dir", "out", "--pieces=12", "a.xml"}, o});
  }
  {
    HostOptions o = Options("P.so", {"a.xml", "b.xml", "-"});
    // A value made only of digits becomes the index (1) with an empty name, replacing the GetData
    // default.
    o.operater = OperaterChoice{"", 1};
    o.output_dir = "out";
    o.init_file = "params.xml";
    // The encoding name is matched without regard to letter case: "gb2312" here, "UTF-8" below.
    o.encoding = ResponseEncoding::kGb2312;
    cases.push_back({{"--library", "P.so", "--operator=1", "--output-dir", "out", "--init-file",
                      "params.xml", "--encoding", "gb2312", "a.xml", "b.xml", "-"},
                     o});
  }
  {
    HostOptions o = Options("P.so", {"a.xml"});
    o.output = "resp.xml";
    o.encoding = ResponseEncoding::kUtf8;
    cases.push_back(
        {{"--library", "P.so", "--output", "resp.xml", "--encoding=UTF-8", "a.xml"}, o});
  }
  {
    // "--" makes the following arguments requests, even when they look like options.
    HostOptions o = Options("P.so", {"--odd.xml"});
    cases.push_back({{"--library", "P.so", "--", "--odd.xml"}, o});
  }
  {
    // A name that only starts with digits is a name.
    HostOptions o = Options("P.so", {"a.xml"});
    o.operater.name = "1st";
    cases.push_back({{"--library", "P.so", "--operator", "1st", "a.xml"}, o});
  }
  {
    // One request may still go to an output folder (response-1.xml).
    HostOptions o = Options("P.so", {"a.xml"});
    o.output_dir = "out";
    cases.push_back({{"--library", "P.so", "--output-dir", "out", "a.xml"}, o});
  }

  {
    // The view needs the XML to go to a file.
    HostOptions o = Options("P.so", {"a.xml"});
    o.output = "resp.xml";
    o.view = true;
    cases.push_back({{"--library", "P.so", "--view", "--output", "resp.xml", "a.xml"}, o});
    // "--view-rows" implies the view, since o keeps view true, and 0 rows is accepted, unlike -1
    // in the refusals; options may also come before --library.
    o.view_rows = 10;
    cases.push_back({{"--library", "P.so", "--view-rows=10", "--output", "resp.xml", "a.xml"}, o});
    o.view_rows = 0;
    cases.push_back(
        {{"--view", "--view-rows", "0", "--library", "P.so", "--output", "resp.xml", "a.xml"}, o});
  }
  {
    // A dry run writes wherever a run writes, standard output included.
    HostOptions o = Options("P.so", {"a.xml"});
    o.dry_run = true;
    cases.push_back({{"--dry-run", "--library", "P.so", "a.xml"}, o});
    o.requests = {"a.xml", "b.xml"};
    // With --output-dir the responses go to files, so --view is accepted without --output.
    o.output_dir = "out";
    o.view = true;
    cases.push_back(
        {{"--library", "P.so", "--output-dir", "out", "--view", "--dry-run", "a.xml", "b.xml"}, o});
  }
  {
    // Handing over into a stream is asked for by name; with a dry run it changes nothing.
    HostOptions o = Options("P.so", {"a.xml"});
    o.hand_over_to_stream = true;
    cases.push_back({{"--library", "P.so", "--hand-over-to-stream", "a.xml"}, o});
    // The two flags are kept whichever comes first, and the dry run does not clear
    // hand_over_to_stream.
    o.dry_run = true;
    cases.push_back({{"--library", "P.so", "--dry-run", "--hand-over-to-stream", "a.xml"}, o});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // Every good line must leave help false and match the expected options field for field, so any
    // new HostOptions field needs a default that these cases agree on.
    const CommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_FALSE(parsed.help);
    EXPECT_EQ(parsed.options, c.expected);
  }
}

// With only a library and a request, the operator is GetData with no index, the encoding is UTF-8,
// neither --init form is set, there is no output file or folder, and it is not a dry run.
TEST(GatewayHostOptions, DefaultsToGetDataUtf8AndNoParameters) {
  const HostOptions options = ParseCommandLine({"--library", "P.so", "a.xml"}).options;
  EXPECT_EQ(options.operater.name, "GetData");
  EXPECT_FALSE(options.operater.index);
  EXPECT_EQ(options.encoding, ResponseEncoding::kUtf8);
  EXPECT_FALSE(options.init_text);
  EXPECT_FALSE(options.init_file);
  EXPECT_TRUE(options.output.empty());
  EXPECT_TRUE(options.output_dir.empty());
  EXPECT_FALSE(options.dry_run);
}

// The version flag is set with no library or with one; a line that runs a request leaves it false.
TEST(GatewayHostOptions, VersionTakesAtMostTheLibrary) {
  const CommandLine alone = ParseCommandLine({"--version"});
  EXPECT_TRUE(alone.version);
  EXPECT_EQ(alone.options.library, "");
  const CommandLine with_module = ParseCommandLine({"--library", "R/Bin/P.so", "--version"});
  EXPECT_TRUE(with_module.version);
  EXPECT_EQ(with_module.options.library, "R/Bin/P.so");
  EXPECT_FALSE(ParseCommandLine({"--library", "P.so", "a.xml"}).version);
}

// Help is reported even when the library or request is missing, which would otherwise be refused.
TEST(GatewayHostOptions, HelpWinsOverAnIncompleteCommandLine) {
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);
  EXPECT_TRUE(ParseCommandLine({"-h"}).help);
  EXPECT_TRUE(ParseCommandLine({"--library", "P.so", "--help"}).help);
}

// Only a UsageError is caught, so any other exception type fails the test. Among the rules shown:
// standard input may be named only once, whether as a request or as the init file. --pieces needs
// --output-dir and exactly one request, with no dry run or hand-over key, and a count above 0.
// --version allows no option but --library.
TEST(GatewayHostOptions, RefusesBadCommandLinesWithTheReason) {
  struct Case {
    Arguments arguments;
    std::string reason;
  };
  const Case cases[] = {
      {{}, "--library is required"},
      {{"a.xml"}, "--library is required"},
      {{"--library", "P.so"}, "no REQUEST"},
      {{"--library"}, "--library needs a value"},
      {{"--library", "P.so", "a.xml", "--operator"}, "--operator needs a value"},
      {{"--library", "", "a.xml"}, "non-empty"},
      {{"--library=", "a.xml"}, "non-empty"},
      {{"--library", "P.so", "--operator", "", "a.xml"}, "non-empty"},
      {{"--library", "P.so", "--library", "Q.so", "a.xml"}, "more than once"},
      {{"--library", "P.so", "--frobnicate", "a.xml"}, "unknown option --frobnicate"},
      {{"--library", "P.so", "-x", "a.xml"}, "unknown option -x"},
      {{"--library", "P.so", "--init", "x", "--init-file", "f", "a.xml"}, "exclude each other"},
      {{"--library", "P.so", "--output", "o", "--output-dir", "d", "a.xml"}, "exclude each other"},
      {{"--library", "P.so", "a.xml", "b.xml"}, "several requests need --output-dir"},
      {{"--library", "P.so", "--hand-over-key", "k", "--output-dir", "d", "a.xml", "b.xml"},
       "--hand-over-key names the hand-over of one REQUEST"},
      {{"--library", "P.so", "--hand-over-key", "", "a.xml"}, "non-empty"},
      {{"--library", "P.so", "--output", "o", "a.xml", "b.xml"}, "several requests"},
      {{"--library", "P.so", "--output-dir", "d", "-", "-"}, "standard input"},
      {{"--library", "P.so", "--init-file", "-", "-"}, "standard input"},
      {{"--library", "P.so", "--encoding", "latin1", "a.xml"}, "unknown encoding 'latin1'"},
      {{"--library", "P.so", "--operator", "99999999999", "a.xml"}, "too large"},
      {{"--library", "P.so", "--view", "a.xml"}, "--view prints on standard output"},
      {{"--library", "P.so", "--view-rows", "5", "a.xml"}, "--view prints on standard output"},
      {{"--library", "P.so", "--output", "o", "--view-rows", "-1", "a.xml"},
       "whole number of rows, not '-1'"},
      {{"--library", "P.so", "--output", "o", "--view-rows", "ten", "a.xml"}, "not 'ten'"},
      {{"--library", "P.so", "--output", "o", "--view-rows", "99999999999999999999999", "a.xml"},
       "whole number"},
      {{"--library", "P.so", "--pieces", "all", "a.xml"}, "--pieces runs one REQUEST"},
      {{"--library", "P.so", "--output-dir", "d", "--pieces", "all", "a.xml", "b.xml"},
       "--pieces runs one REQUEST"},
      {{"--library", "P.so", "--output-dir", "d", "--pieces", "2", "--dry-run", "a.xml"},
       "--pieces runs one REQUEST"},
      {{"--library", "P.so", "--output-dir", "d", "--pieces", "2", "--hand-over-key", "k",
        "a.xml"},
       "--pieces runs one REQUEST"},
      {{"--library", "P.so", "--output-dir", "d", "--pieces", "0", "a.xml"}, "not '0'"},
      {{"--library", "P.so", "--output-dir", "d", "--pieces", "many", "a.xml"}, "not 'many'"},
      {{"--version", "a.xml"}, "--version takes no option but --library"},
      {{"--version", "--operator", "Help"}, "--version takes no option but --library"},
      {{"--version", "--dry-run"}, "--version takes no option but --library"},
  };
  // Each reason is matched as a fragment of the message, which is printed in full when the
  // fragment is missing.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    try {
      ParseCommandLine(c.arguments);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace gateway::host

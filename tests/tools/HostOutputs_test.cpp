// Where gatewayhost may put a response that hands orders over, end to end on
// demo gateway roots: a pipe, a terminal or a device is no delivery unless
// asked for, and no run replaces a response another run wrote while it holds
// handed-over orders, also with runs at once. The factory databases are read
// afterwards with SQLite itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/ConfigTestSupport.h"
#include "gatewayhost/HostDryRun.h"
#include "tools/DemoRoot.h"
#include "tools/HandOverCheck.h"
#include "tools/HostProgram.h"

namespace gateway::host {
namespace {

namespace fs = std::filesystem;
using gateway::testing::AsSet;
using gateway::testing::DemoRoot;
using gateway::testing::OrdersOf;
using gateway::testing::ReadFile;
using gateway::testing::WriteFile;

// A factory's orders not handed over yet: order type, number and line.
std::string Request(const std::string& factory) {
  return "<Request><Seperator>;</Seperator><Factory>" + factory +
         "</Factory><PropertyList>TC001;TC002;TD003</PropertyList>"
         "<Condition Type=\"and\"><Property Name=\"TC035\" Type=\"=\" Value=\"N\"/></Condition>"
         "<OrderList>TC001;TC002;TD003</OrderList></Request>";
}

// A fresh root of 40 orders of 5 lines for one case, its request of factory
// F01's orders in request.xml, and the orders marked before the case.
class CaseRoot : public DemoRoot {
 public:
  CaseRoot() : DemoRoot(40, 5) {
    WriteFile(Path("request.xml"), Request("F01"));
    marked_before = Marked();
  }
  std::set<std::string> marked_before;
};

// Reads the pipe until its writer ends it, keeping at most `keep` bytes and
// closing it then, as "| head -c 100" does.
std::string ReadPipe(HostProcess& host, size_t keep) {
  std::string kept;
  char buffer[65536];
  while (kept.size() < keep) {
    const ssize_t count = ::read(host.Pipe(), buffer, sizeof buffer);
    if (count <= 0) break;
    kept.append(buffer, std::min(static_cast<size_t>(count), keep - kept.size()));
  }
  host.ClosePipe();
  return kept;
}

// Everything below `folder` whose name starts with `prefix`.
std::set<std::string> NamesIn(const std::string& folder, const std::string& prefix = "") {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.insert(name);
  }
  return names;
}

TEST(GatewayHostOutputs, APipeOrADeviceTakesNoOrdersUnlessAskedTo) {
  enum class Output { kPipe, kDevNull, kNamedPipe, kFile };
  struct Case {
    const char* name;
    Output output;
    std::vector<std::string> options;
    size_t keep;  // what a reader of the pipe keeps
    int status;
    const char* message;  // on standard error
    bool marks;
  };
  const size_t kAll = static_cast<size_t>(-1);
  const Case cases[] = {
      {"a pipe whose reader keeps 100 bytes", Output::kPipe, {}, 100, 1,
       "gatewayhost: standard output is a pipe, which cannot tell whether its reader kept the "
       "response, so the operator GetData was not run",
       false},
      {"the null device", Output::kDevNull, {}, 0, 1, "'/dev/null' is a device", false},
      {"a named pipe", Output::kNamedPipe, {}, 0, 1, "is a pipe, which cannot tell", false},
      {"a pipe, handing over when asked to", Output::kPipe, {"--hand-over-to-stream"}, kAll, 0, "",
       true},
      {"a pipe, a dry run", Output::kPipe, {"--dry-run"}, kAll, 0, "dry run", false},
      {"a pipe, Help, which hands nothing over", Output::kPipe, {"--operator", "Help"}, kAll, 0, "",
       false},
      {"standard output a file, flushed before the hand-over", Output::kFile, {}, 0, 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CaseRoot root;
    ASSERT_TRUE(root.Made());

    std::vector<std::string> arguments{"--library", root.Library()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    if (c.output == Output::kDevNull) arguments.insert(arguments.end(), {"--output", "/dev/null"});
    // A reader holds the named pipe open, so that a host writing into it
    // never waits for one.
    int fifo_reader = -1;
    if (c.output == Output::kNamedPipe) {
      ASSERT_EQ(::mkfifo(root.Path("fifo").c_str(), 0600), 0);
      fifo_reader = ::open(root.Path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(fifo_reader, 0);
      arguments.insert(arguments.end(), {"--output", root.Path("fifo")});
    }
    arguments.push_back(root.Path("request.xml"));
    HostProcess host(arguments,
                     HostProcess::Output{c.output == Output::kFile ? root.Path("stdout") : "",
                                         c.output == Output::kPipe},
                     root.Path("stderr"));
    const std::string received = c.output == Output::kPipe ? ReadPipe(host, c.keep) : "";
    EXPECT_EQ(host.Wait(), c.status);
    if (fifo_reader >= 0) ::close(fifo_reader);
    const std::string response = c.output == Output::kFile ? ReadFile(root.Path("stdout")) : received;
    EXPECT_NE(ReadFile(root.Path("stderr")).find(c.message), std::string::npos)
        << ReadFile(root.Path("stderr"));

    if (c.status != 0) {
      EXPECT_EQ(received, "") << "a refused run writes nothing";
    }
    std::set<std::string> expected = root.marked_before;
    if (c.marks) {
      const std::vector<std::string> delivered = OrdersOf(response);
      EXPECT_FALSE(delivered.empty()) << response;
      expected.insert(delivered.begin(), delivered.end());
    }
    EXPECT_EQ(root.Marked(), expected);
  }
}

TEST(GatewayHostOutputs, RunsAtOnceIntoOneFolderKeepEveryMarkedOrderInExactlyOneFile) {
  // Each run asks for factory F01's orders, then F02's, into the same
  // folder: response-1.xml and response-2.xml. Whichever claims them first
  // writes both; the others stop before they run anything.
  const DemoRoot root(600, 5);
  ASSERT_TRUE(root.Made());
  WriteFile(root.Path("f01.xml"), Request("F01"));
  WriteFile(root.Path("f02.xml"), Request("F02"));
  const std::set<std::string> f01_before = root.Marked("ERP_F01.db");
  const std::set<std::string> f02_before = root.Marked("ERP_F02.db");

  constexpr int kRuns = 4;
  std::vector<std::unique_ptr<HostProcess>> runs;
  for (int i = 0; i < kRuns; ++i) {
    runs.push_back(std::make_unique<HostProcess>(
        std::vector<std::string>{"--library", root.Library(), "--output-dir", root.Path("out"),
                                 root.Path("f01.xml"), root.Path("f02.xml")},
        HostProcess::Output{root.Path("stdout" + std::to_string(i))},
        root.Path("stderr" + std::to_string(i))));
  }
  int delivered = 0;
  for (int i = 0; i < kRuns; ++i) {
    const int status = runs[static_cast<size_t>(i)]->Wait();
    const std::string error = ReadFile(root.Path("stderr" + std::to_string(i)));
    if (status == 0) {
      ++delivered;
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(status, 1) << error;
      EXPECT_TRUE(error.find("is being written by another run") != std::string::npos ||
                  error.find("holds orders an earlier run handed over") != std::string::npos)
          << error;
    }
  }
  EXPECT_EQ(delivered, 1);

  // The responses kept, and nothing beside them: no temporary file, no claim.
  EXPECT_EQ(NamesIn(root.Path("out")),
            (std::set<std::string>{"response-1.xml", "response-2.xml"}));
  const std::vector<std::string> f01 = OrdersOf(ReadFile(root.Path("out/response-1.xml")));
  const std::vector<std::string> f02 = OrdersOf(ReadFile(root.Path("out/response-2.xml")));
  ASSERT_FALSE(f01.empty());
  ASSERT_FALSE(f02.empty());
  // Every order marked by the runs is in the one kept file of its factory.
  std::set<std::string> expected = f01_before;
  expected.insert(f01.begin(), f01.end());
  EXPECT_EQ(root.Marked("ERP_F01.db"), expected);
  expected = f02_before;
  expected.insert(f02.begin(), f02.end());
  EXPECT_EQ(root.Marked("ERP_F02.db"), expected);
}

TEST(GatewayHostOutputs, AResponseFileIsReplacedOnlyWhenItHandsNothingOver) {
  const std::string delivered =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Service><Data><DataSet "
      "Field=\"TC001;TC002;TD003\"><Row Data=\"3301;20230103002;0001\"/></DataSet></Data>"
      "<Status>0</Status></Service>\n";
  struct Case {
    const char* name;
    std::string earlier;      // what out.xml holds before the run
    bool earlier_lock;        // a lock file left by a run that was killed
    const char* operater;
    bool replaced;
  };
  const Case cases[] = {
      {"a response with rows", delivered, false, "GetData", false},
      {"a response with rows, run with Help", delivered, false, "Help", false},
      {"a dry run's response", delivered + std::string(kDryRunMark) + "\n", false, "GetData",
       true},
      {"a failed response",
       "<Service><Error>Cannot begin the hand-over</Error><Status>-1</Status></Service>", false,
       "GetData", true},
      {"an empty file", "", false, "GetData", true},
      {"a lock file a killed run left", "", true, "GetData", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CaseRoot root;
    ASSERT_TRUE(root.Made());
    const std::string output = root.Path("out/out.xml");
    WriteFile(output, c.earlier);
    if (c.earlier_lock) WriteFile(output + ".lock", "999999999\n");

    const Outcome outcome = RunHostProgram(
        gateway::testing::TempFolder(),
        {"--library", root.Library(), "--operator", c.operater, "--output", output,
         root.Path("request.xml")});
    std::set<std::string> expected = root.marked_before;
    if (c.replaced) {
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      const std::string response = ReadFile(output);
      EXPECT_NE(response, c.earlier);
      const std::vector<std::string> orders = OrdersOf(response);
      expected.insert(orders.begin(), orders.end());
    } else {
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.err, "gatewayhost: '" + output +
                                 "' holds orders an earlier run handed over, so this run did not "
                                 "run any request: a response is never replaced while it holds "
                                 "them. Move it away once its orders are taken, or write the "
                                 "response elsewhere\n");
      EXPECT_EQ(ReadFile(output), c.earlier);
    }
    EXPECT_EQ(root.Marked(), expected);
    EXPECT_EQ(NamesIn(root.Path("out")), std::set<std::string>{"out.xml"});
  }
}

}  // namespace
}  // namespace gateway::host

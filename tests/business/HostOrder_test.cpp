// A host may drive the module in any order of calls: these are the orders
// that once broke the promise that every order handed over reaches the host
// and nothing outside the request is marked. Each drives the built module
// through the public interfaces and checks the databases afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "business/ModuleHost.h"
#include "data/DataTestSupport.h"

namespace gateway::testing {
namespace {

using Orders = std::set<std::string>;

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The unmarked orders among the order numbers `numbers` (joined by ";").
std::string SubsetRequest(const std::string& numbers, const std::string& more = "") {
  return "<Service><Seperator>;</Seperator><PropertyList>TC001;TC002;TD003</PropertyList>"
         "<Condition><Group Type=\"and\"><Property Name=\"TC035\" Type=\"NOTEQUAL\" Value=\"Y\"/>"
         "<Property Name=\"TC002\" Type=\"IN\" Value=\"" +
         numbers + "\"/></Group></Condition>" + more + "</Service>";
}

class HostOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    business_ = module_.NewBusiness();
    ASSERT_NE(business_, nullptr);
    business_->Initialize("<Params/>");
    get_data_ = business_->GetOperaterList()->FindOperater("GetData");
    help_ = business_->GetOperaterList()->FindOperater("Help");
  }
  void TearDown() override {
    if (business_ != nullptr) module_.FreeBusiness(business_);
  }

  std::string Run(IOperater& operater, const std::string& request) {
    operater.GetInputPool()->SetXML(request);
    operater.Execute();
    return operater.GetOutputPool()->GetXML();
  }

  // The SELECT statements of GetData as the statement log holds them.
  std::vector<std::string> LoggedSelects() const {
    std::vector<std::string> selects;
    const std::string marker = " Query.SQL.Text :select ";
    for (const auto& entry : std::filesystem::directory_iterator(root_.Path("Log"))) {
      const std::string log = ReadFile(entry.path().string());
      for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
        std::string statement = log.substr(at, log.find("\n[", at) - at);
        while (!statement.empty() && (statement.back() == '\n' || statement.back() == '\r')) {
          statement.pop_back();
        }
        if (statement.find("from KVTMB") == std::string::npos) selects.push_back(statement);
      }
    }
    return selects;
  }

  ModuleRoot root_;
  LoadedModule module_{root_.Module()};
  IBusiness* business_ = nullptr;
  IOperater* get_data_ = nullptr;
  IOperater* help_ = nullptr;
};

TEST_F(HostOrderTest, TheOutputIsThatOfTheLatestExecute) {
  // Two executions before the host reads: it reads the second one's rows,
  // and only what it read is handed over; with the confirm step held too.
  struct Case {
    const char* name;
    std::string first;  // executed, never read
  };
  const Case cases[] = {
      {"a first request with rows", SubsetRequest("P01;P02")},
      // Nothing to hand over, so nothing waits for the host either.
      {"a first request without rows", SubsetRequest("P05")},
  };
  for (const Case& c : cases) {
    for (const bool confirm_step : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (confirm_step ? ", with the confirm step" : ""));
      root_.Unmark();
      IHandOver* step = confirm_step ? AskHandOver(*get_data_) : nullptr;
      get_data_->GetInputPool()->SetXML(c.first);
      get_data_->Execute();
      get_data_->GetInputPool()->SetXML(SubsetRequest("P03;P04"));
      get_data_->Execute();
      const ResponseSummary read = Summarize(get_data_->GetOutputPool()->GetXML(), ";");
      EXPECT_EQ(read.status, "0");
      EXPECT_EQ(read.orders, (Orders{"3301-P03", "3301-P04"}));
      if (step != nullptr) {
        step->Confirm();
        step->Release();
      }
      EXPECT_EQ(root_.Marked(), (Orders{"3301-P03", "3301-P04"}));
    }
  }
}

TEST_F(HostOrderTest, OnlyAResponseTheHostReadIsHandedOver) {
  IHandOver* step = AskHandOver(*get_data_);
  ASSERT_NE(step, nullptr);
  get_data_->GetInputPool()->SetXML(SubsetRequest("P01;P02"));
  get_data_->Execute();
  // Confirmed before it was read: refused, and the hand-over stays open.
  EXPECT_THROW(step->Confirm(), Exception);
  EXPECT_TRUE(step->Pending());
  EXPECT_EQ(root_.Marked(), Orders{});
  EXPECT_EQ(Summarize(get_data_->GetOutputPool()->GetXML(), ";").orders,
            (Orders{"3301-P01", "3301-P02"}));
  step->Confirm();
  EXPECT_EQ(root_.Marked(), (Orders{"3301-P01", "3301-P02"}));
  step->Release();

  // Without the confirm step the read hands over: executed, never read,
  // then the business object ends, and nothing is marked.
  get_data_->GetInputPool()->SetXML(SubsetRequest("P03"));
  get_data_->Execute();
  module_.FreeBusiness(business_);
  business_ = nullptr;
  EXPECT_EQ(root_.Marked(), (Orders{"3301-P01", "3301-P02"}));
}

TEST_F(HostOrderTest, ARequestRunsWithItsOwnSettingsWhateverWasReadSince) {
  // The GetData request names no factory and ";" as its separator; Help's
  // request, read in between, names factory F01 and "|"; so does Initialize.
  get_data_->GetInputPool()->SetXML(SubsetRequest("P01"));
  Run(*help_, "<Service><Seperator>|</Seperator><Factory>F01</Factory></Service>");
  business_->Initialize("<Params><Factory>F01</Factory></Params>");
  get_data_->Execute();
  const std::string response = get_data_->GetOutputPool()->GetXML();
  EXPECT_NE(response.find("<Row Data=\"3301;P01;0001\"/>"), std::string::npos) << response;
  EXPECT_EQ(root_.Marked(), Orders{"3301-P01"});
  // Read again after another request's settings: the same text.
  Run(*help_, "<Service><Seperator>|</Seperator></Service>");
  EXPECT_EQ(get_data_->GetOutputPool()->GetXML(), response);
}

TEST_F(HostOrderTest, ExecutingAgainRunsTheSameRequestAgain) {
  // Before the second Execute: a success (a host that polls with one
  // request), or a failure after the query (a host that retries).
  struct Case {
    const char* name;
    std::function<void()> arrange;  // before the first Execute
    std::function<void()> between;  // before the second
    Orders first_read;
  };
  const std::string db = root_.MainDatabase();
  const Case cases[] = {
      {"a poll loop", [] {}, [] {}, {"3301-P01", "3301-P02"}},
      {"a retry after the marking failed",
       [&db] {
         testing_data::RunSqlite(
             db, "create table Refuse (n integer); insert into Refuse values (1);"
                 "create trigger RefuseMarking before update of TC035 on PURTC"
                 " when (select count(*) from Refuse) > 0"
                 " begin select raise(abort, 'the marking is refused'); end;");
       },
       [&db] { testing_data::RunSqlite(db, "drop trigger RefuseMarking; drop table Refuse"); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_.Unmark();
    c.arrange();
    const std::string request = SubsetRequest("P01;P02");
    const ResponseSummary first = Summarize(Run(*get_data_, request), ";");
    EXPECT_EQ(first.orders, c.first_read);
    c.between();
    get_data_->Execute();
    const ResponseSummary second = Summarize(get_data_->GetOutputPool()->GetXML(), ";");
    EXPECT_EQ(second.status, "0");
    // What the first run delivered is not delivered again, and nothing
    // outside the request is touched.
    Orders both = first.orders;
    both.insert(second.orders.begin(), second.orders.end());
    EXPECT_EQ(both, (Orders{"3301-P01", "3301-P02"}));
    EXPECT_EQ(root_.Marked(), (Orders{"3301-P01", "3301-P02"}));
    // The very same statement ran both times.
    const std::vector<std::string> selects = LoggedSelects();
    ASSERT_GE(selects.size(), 2u);
    EXPECT_EQ(selects[selects.size() - 1], selects[selects.size() - 2]);
  }
}

TEST_F(HostOrderTest, ARequestThatIsNotThereRunsNothing) {
  // Read as a request without elements, each of these would hand over every
  // order of the main company.
  struct Case {
    const char* name;
    const char* text;  // nullptr: no request is given at all
    const char* error;
  };
  const Case cases[] = {
      {"no request", nullptr, "The operator was given no request"},
      {"an empty text", "", "The request is not well-formed XML (line 1: "},
      {"blanks", " \n\t", "The request is not well-formed XML (line 2: "},
      {"plain text", "orders please", "The request is not well-formed XML (line 1: "},
      {"a truncated request", "<Service><Seperator>;</Seperator><Condition>",
       "The request is not well-formed XML (line 1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A business object of its own: "no request" means none since it was made.
    module_.FreeBusiness(business_);
    business_ = module_.NewBusiness();
    IOperater& get_data = *business_->GetOperaterList()->GetItem(0);
    if (c.text != nullptr) get_data.GetInputPool()->SetXML(c.text);
    get_data.Execute();
    const std::string response = get_data.GetOutputPool()->GetXML();
    EXPECT_NE(response.find(std::string("<Error>") + c.error), std::string::npos) << response;
    EXPECT_EQ(ElementText(response, "Status"), "-1");
    EXPECT_EQ(response.find("<Row"), std::string::npos) << response;
    EXPECT_EQ(root_.Marked(), Orders{});
  }
}

TEST_F(HostOrderTest, EachResponseHoldsThePoolsOfItsOwnExecutionOnly) {
  struct Case {
    const char* name;
    IOperater* operater;
    std::string request;
    const char* element;  // appears once in every response
  };
  const Case cases[] = {
      {"GetData with an agent restriction", get_data_,
       UnmarkedOrdersRequest("<AgentOption>TC004='S1'</AgentOption>"), "<Key>"},
      {"Help", help_, "<Service/>", "<Object "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int run = 1; run <= 3; ++run) {
      const std::string response = Run(*c.operater, c.request);
      EXPECT_EQ(CountOf(response, c.element), 1u) << "run " << run << "\n" << response;
      EXPECT_EQ(CountOf(response, "<Status>"), 1u) << response;
    }
  }
  // A failure after a success: the response holds the failure alone.
  const std::string failed = Run(*get_data_, "<Service><PropertyList>NOPE</PropertyList></Service>");
  EXPECT_EQ(CountOf(failed, "<Key>"), 0u) << failed;
  EXPECT_EQ(CountOf(failed, "<Error>"), 1u) << failed;
  EXPECT_EQ(CountOf(failed, "<Row"), 0u) << failed;
}

}  // namespace

// Initialize names a factory the company table lacks: the object warns and
// stays of use.
TEST(HostOrderInitializeTest, AFactoryTheCompanyTableLacksIsAWarning) {
  ModuleRoot root(/*keep_log=*/true);
  LoadedModule module(root.Module());
  static std::vector<std::string> warnings;
  warnings.clear();
  module.SetWarningHandler([](const char* text) { warnings.emplace_back(text); });
  IBusiness* business = module.NewBusiness();
  ASSERT_NE(business, nullptr);
  EXPECT_EQ(business->Initialize("<Params><Factory>F99</Factory></Params>"), 0);
  module.SetWarningHandler(nullptr);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("The factory [F99] is not in the company table KVTMB"),
            std::string::npos)
      << warnings[0];
  const std::string trace = ReadFile(root.Path("Bin/Log/PurchaseOrder.Log"));
  EXPECT_NE(trace.find(warnings[0]), std::string::npos) << trace;

  IOperaterList& operaters = *business->GetOperaterList();
  auto run = [](IOperater& operater, const char* request) {
    if (request != nullptr) operater.GetInputPool()->SetXML(request);
    operater.Execute();
    return operater.GetOutputPool()->GetXML();
  };
  // Help describes the object from its metadata.
  const std::string help = run(*operaters.FindOperater("Help"), "<Service/>");
  EXPECT_NE(help.find("<Memo>取采购单</Memo>"), std::string::npos) << help;
  EXPECT_NE(help.find("<Status>0</Status>"), std::string::npos) << help;

  IOperater& get_data = *operaters.FindOperater("GetData");
  // Nothing runs under the missing factory: neither without a request of
  // its own nor with a request that names it.
  const std::string none = run(get_data, nullptr);
  EXPECT_NE(none.find("<Error>The operator was given no request"), std::string::npos) << none;
  const std::string missing = run(get_data, UnmarkedOrdersRequest("<Factory>F99</Factory>").c_str());
  EXPECT_NE(missing.find("<Error>The factory [F99] is not in the company table KVTMB"),
            std::string::npos)
      << missing;
  EXPECT_EQ(root.Marked(), Orders{});
  // A request that names a factory the table holds runs there.
  const ResponseSummary f01 =
      Summarize(run(get_data, UnmarkedOrdersRequest("<Factory>F01</Factory>").c_str()), ";");
  EXPECT_EQ(f01.status, "0");
  EXPECT_EQ(f01.orders, (Orders{"3401-F01", "3401-F02", "3401-F03", "3401-F04", "3401-F06"}));
  EXPECT_EQ(root.Marked(), f01.orders);
  module.FreeBusiness(business);
}

}  // namespace gateway::testing

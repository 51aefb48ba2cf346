// What a module's response says of itself, and the HTTP status it is sent with.
#include "gatewayd/ResponseOutcome.h"

#include <gtest/gtest.h>

#include "gateway/Exception.h"

namespace gateway::daemon {
namespace {

// Put before every well-formed case, so the outcome is read past an XML declaration and a document
// type that declares an entity.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE SC [\n<!ENTITY stdd \"&amp;stdd;\">\n]>\n";

TEST(GatewaydResponseOutcome, ReadsStatusAndErrorAndMapsThem) {
  struct Case {
    std::string xml;
    std::optional<long> status;
    std::string error;
    int http;
  };
  // The rows carry a Status of their own inside DataSet; the case without a root-level Status
  // shows that this inner one is not taken.
  const std::string rows = "<Data><DataSet Field=\"TC001;TC002\"><Row Data=\"3301;A\"/><Row Data=\"3301;B\"/>"
                           "<Status>7</Status></DataSet></Data>";
  // Status 0 maps to 200. Both -1 and the key-reuse code map to 422, while the same -1 with a
  // message that the hand-over could not begin on a locked database maps to 503. A missing status,
  // a non-numeric one, an empty body or an empty root all give 500. The error text comes back with
  // its entities decoded, so &lt; becomes <.
  const Case cases[] = {
      {kHead + "<Service>" + rows + "<Status>0</Status></Service>", 0, "", 200},
      {kHead + "<Service><Error>The factory [F9] is not in &lt;KVTMB&gt;</Error><Status>-1</Status></Service>",
       -1, "The factory [F9] is not in <KVTMB>", 422},
      {kHead + "<Service><Error>reused</Error><Status>" + std::to_string(kHandOverKeyReused) +
           "</Status></Service>",
       kHandOverKeyReused, "reused", 422},
      {kHead + "<Service><Error>Cannot begin the hand-over: database is locked</Error><Status>-1</Status></Service>",
       -1, "Cannot begin the hand-over: database is locked", 503},
      {kHead + "<Service>" + rows + "</Service>", std::nullopt, "", 500},  // a Status inside the rows is not it
      {kHead + "<Service><Status>x</Status></Service>", std::nullopt, "", 500},
      {"", std::nullopt, "", 500},
      {"<Service/>", std::nullopt, "", 500},
  };
  for (const Case& c : cases) {
    const ResponseOutcome outcome = ReadResponseOutcome(c.xml);
    EXPECT_EQ(outcome.status, c.status) << c.xml;
    EXPECT_EQ(outcome.error, c.error) << c.xml;
    EXPECT_EQ(HttpStatusFor(outcome), c.http) << c.xml;
  }
}

}  // namespace
}  // namespace gateway::daemon

// A request is read as it is written or not at all: elements in an XML
// namespace and a known element given twice are refused, and a refused
// request leaves no setting and no pool behind.
#include "business/RequestElements.h"

#include <gtest/gtest.h>

#include <string>

#include "business/PlainOperater.h"
#include "pools/GlobleParams.h"
#include "pools/PoolTestSupport.h"
#include "text/XmlText.h"

namespace gateway {
namespace {

std::string RefusalFor(const std::string& request) {
  return RequestShapeRefusal(LoadNormalizedXml(request).DocumentElement());
}

TEST(RequestElements, RefusesWhatSomeReadersWouldReadAndOthersNot) {
  struct Case {
    std::string request;
    std::string refusal;  // its beginning; empty: read as written
  };
  const Case cases[] = {
      {"<Request><Seperator>;</Seperator><Condition><Group><Property Name=\"A\"/><Property "
       "Name=\"B\"/></Group></Condition><Remark/><Remark/></Request>",
       ""},
      // The root's name is not read; a namespace declared but not used is harmless.
      {"<p:Request xmlns:p=\"urn:x\" xmlns:q=\"urn:y\"><Factory>F01</Factory></p:Request>", ""},
      {"<Request xmlns=\"urn:x\"><Factory>F01</Factory></Request>",
       "The request's element <Factory> is in the XML namespace \"urn:x\": a request is read by "
       "the plain names of its elements and attributes, in no namespace, so it was not run"},
      {"<Request><Factory xmlns=\"urn:x\">F01</Factory></Request>",
       "The request's element <Factory> is in the XML namespace \"urn:x\""},
      // Deep inside a condition, and an element nobody reads as well.
      {"<Request xmlns:p=\"urn:x\"><Condition><Group><Group><p:Property/></Group></Group>"
       "</Condition></Request>",
       "The request's element <p:Property> is in the XML namespace \"urn:x\""},
      {"<Request xmlns:p=\"urn:x\"><p:Remark/></Request>",
       "The request's element <p:Remark> is in the XML namespace \"urn:x\""},
      {"<Request xmlns:p=\"urn:x\"><Condition p:Type=\"or\"/></Request>",
       "The request's attribute p:Type of <Condition> has a namespace prefix"},
      // Not read, so not looked at: the root's attributes, the XML namespace's
      // own attributes, what ExtendedProperties holds.
      {"<Request xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "xsi:noNamespaceSchemaLocation=\"request.xsd\"><Condition xml:space=\"preserve\"/>"
       "<ExtendedProperties xmlns:e=\"urn:e\"><e:Hint e:Level=\"1\"/></ExtendedProperties>"
       "</Request>",
       ""},
      {"<Request><p:ExtendedProperties xmlns:p=\"urn:x\"/></Request>",
       "The request's element <p:ExtendedProperties> is in the XML namespace \"urn:x\""},
      {"<Request><Condition/><PropertyList/><Condition/></Request>",
       "The request holds the element <Condition> twice but only one is read: give it once, so "
       "that nothing the request says is dropped; the request was not run"},
      {"<Request><Seperator>;</Seperator><Seperator>,</Seperator></Request>",
       "The request holds the element <Seperator> twice"},
      {"<Request><HandOverKey>a</HandOverKey><handoverkey>b</handoverkey></Request>",
       "The request holds <HandOverKey> and <handoverkey>, which are read as the same element "
       "<HandOverKey>, but only one is read"},
      // Names differing in letter case are different elements, but for the
      // two found in any case.
      {"<Request><Condition/><condition/></Request>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const std::string refusal = RefusalFor(c.request);
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
    }
  }
}

TEST(RequestElements, DeeplyNestedConditionsAreWalkedWithoutRecursion) {
  std::string request = "<Request><Condition>";
  constexpr int kDepth = 5000;
  for (int i = 0; i < kDepth; ++i) request += "<Group>";
  request += "<Property Name=\"A\"/>";
  for (int i = 0; i < kDepth; ++i) request += "</Group>";
  request += "</Condition></Request>";
  EXPECT_EQ(RefusalFor(request), "");
}

class RequestElementsPoolTest : public testing::PoolLibraryTest {};

using testing::PlainOperater;

TEST_F(RequestElementsPoolTest, ARefusedRequestStatesNothing) {
  PlainOperater operater;
  TInputPool& input = *operater.GetInputPool();
  for (const char* request :
       {"<Request xmlns=\"urn:x\"><Seperator>;</Seperator><Factory>F01</Factory>"
        "<PropertyList>TC001;TC002</PropertyList></Request>",
        "<Request><Seperator>;</Seperator><PropertyList>TC001;TC002</PropertyList>"
        "<PropertyList>TC003</PropertyList></Request>"}) {
    SCOPED_TRACE(request);
    input.SetXML("<Request><Seperator>|</Seperator><OrderList>TC001</OrderList></Request>");
    ASSERT_EQ(input.Refusal(), "");
    input.SetXML(request);
    EXPECT_NE(input.Refusal(), "");
    EXPECT_EQ(GlobleParams().Seperator, "");
    EXPECT_EQ(input.Pools().Find("PropertyList"), nullptr);
    EXPECT_EQ(input.Pools().Find("OrderList"), nullptr);
  }
}

}  // namespace
}  // namespace gateway

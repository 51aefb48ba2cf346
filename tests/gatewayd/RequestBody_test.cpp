// The request body at the door: the factory read as the module reads it, the
// hand-over key put into the request root, and every body that cannot be a
// request refused before anything runs.
#include "gatewayd/RequestBody.h"

#include <gtest/gtest.h>

namespace gateway::daemon {
namespace {

std::optional<std::string> FactoryOf(const std::string& body) {
  return PrepareRequest(body, std::nullopt).factory;
}

TEST(GatewaydRequestBody, ReadsTheFactoryAsTheModuleDoes) {
  struct Case {
    std::string body;
    std::optional<std::string> factory;
  };
  const Case cases[] = {
      {"<R><Factory>F01</Factory></R>", "F01"},
      {"<?xml version=\"1.0\"?><R><Seperator>;</Seperator><Factory>F02</Factory></R>", "F02"},
      {"<R><Factory>F01</Factory><Factory>F02</Factory></R>", "F01"},  // the first, as XPath selects
      {"<R><Factory><![CDATA[F03]]></Factory></R>", "F03"},
      {"<R><Factory> F01</Factory></R>", " F01"},  // compared exactly, as the company table does
      {"<R><Factory></Factory></R>", std::nullopt},
      {"<R><Factory>  \n</Factory></R>", std::nullopt},  // blank: the connection's own database
      {"<R><Seperator>;</Seperator></R>", std::nullopt},
      {"<R><Group><Factory>F01</Factory></Group></R>", std::nullopt},  // not a child of the root
      // A namespaced element is not the one the module's XPath step selects.
      {"<R xmlns=\"urn:x\"><Factory>F01</Factory></R>", std::nullopt},
      {"<R xmlns:x=\"urn:x\"><x:Factory>F01</x:Factory><Factory>F02</Factory></R>", "F02"},
      // "&stdd;" reads without a document type, as the module declares it.
      {"<R><Factory>F01</Factory><PropertyList>A&stdd;B;TC001</PropertyList></R>", "F01"},
  };
  for (const Case& c : cases) EXPECT_EQ(FactoryOf(c.body), c.factory) << c.body;
}

TEST(GatewaydRequestBody, RefusesWhatCannotBeARequest) {
  struct Case {
    std::string body;
    std::string says;
  };
  const Case cases[] = {
      {"", "the body is empty"},
      {"select * from PURTC", "not well-formed XML"},
      {"<R><Factory>F01</Factory>", "not well-formed XML"},
      {"<R>\xFF</R>", "cannot be read: not valid UTF-8"},
      {"<?xml version=\"1.0\" encoding=\"GB2312\"?><R>\x81</R>", "cannot be read"},
      // Another parser could expand these otherwise than the daemon reads them.
      {"<!DOCTYPE R [<!ENTITY f \"F01\">]><R><Factory>&f;</Factory></R>", "Factory must be plain text"},
      {"<R><Factory>F<b/>01</Factory></R>", "Factory must be plain text"},
      {"<R><Undeclared>&nope;</Undeclared></R>", "not well-formed XML"},
  };
  for (const Case& c : cases) {
    try {
      PrepareRequest(c.body, std::nullopt);
      ADD_FAILURE() << "accepted: " << c.body;
    } catch (const BodyRefused& refused) {
      EXPECT_EQ(refused.Status(), 400);
      EXPECT_NE(std::string(refused.what()).find(c.says), std::string::npos)
          << refused.what() << " for " << c.body;
    }
  }
}

TEST(GatewaydRequestBody, PutsTheHandOverKeyIntoTheRequestRoot) {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Request AutoTrunc=\"N\"><Factory>F01</Factory>"
      "<PropertyList>TC001;TC002</PropertyList><Condition Type=\"and\"><Property Name=\"TD005\" "
      "Type=\"LIKE\" Value=\"%\xC2\xDD%\"/></Condition></Request>";
  const std::string text = PrepareRequest(body, std::string("acme/k-1")).text;
  EXPECT_NE(text.find("<HandOverKey>acme/k-1</HandOverKey></Request>"), std::string::npos) << text;
  EXPECT_NE(text.find("Value=\"%\xE8\x9E\xBA%\""), std::string::npos) << "GB2312 read as such: " << text;
  EXPECT_NE(text.find("<Request AutoTrunc=\"N\">"), std::string::npos) << text;
  EXPECT_NE(text.find("encoding=\"UTF-8\""), std::string::npos) << "the text is UTF-8 now: " << text;
  // The same body gives the same text: a retry's request is the stored one.
  EXPECT_EQ(PrepareRequest(body, std::string("acme/k-1")).text, text);

  // An empty root, and a key already there with the same value, give one key.
  EXPECT_NE(PrepareRequest("<R/>", std::string("a/b")).text.find("<R><HandOverKey>a/b</HandOverKey></R>"),
            std::string::npos);
  const std::string again = PrepareRequest("<R><HandOverKey>a/b</HandOverKey></R>", std::string("a/b")).text;
  EXPECT_EQ(again.find("<HandOverKey>"), again.rfind("<HandOverKey>")) << again;
  try {
    PrepareRequest("<R><HandOverKey>a/c</HandOverKey></R>", std::string("a/b"));
    ADD_FAILURE() << "a body with another key was taken";
  } catch (const BodyRefused& refused) {
    EXPECT_NE(std::string(refused.what()).find("differs from its Idempotency-Key"), std::string::npos);
  }

  // Without a key the module gets the decoded text unchanged.
  const std::string plain = "<R>\n  <Seperator>|</Seperator>\n</R>";
  EXPECT_EQ(PrepareRequest(plain, std::nullopt).text, plain);
}

TEST(GatewaydRequestBody, ReadsTheIdempotencyKey) {
  struct Case {
    std::string header;
    std::optional<std::string> key;  // nullopt: refused
  };
  const Case cases[] = {
      {"\"8e03978e-40d5-43e8-bc93-6894a57f9324\"", "8e03978e-40d5-43e8-bc93-6894a57f9324"},
      {"order-pull-2024-05-01", "order-pull-2024-05-01"},
      {std::string(128, 'k'), std::string(128, 'k')},
      {std::string(129, 'k'), std::nullopt},
      {"", std::nullopt},
      {"\"\"", std::nullopt},
      {"two words", std::nullopt},
      {"\"quo\"te\"", std::nullopt},
      {"back\\slash", std::nullopt},
      {"\xE9\x94\xAE", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.key) {
      EXPECT_EQ(ReadIdempotencyKey(c.header), *c.key);
    } else {
      EXPECT_THROW(ReadIdempotencyKey(c.header), BodyRefused) << c.header;
    }
  }
}

}  // namespace
}  // namespace gateway::daemon

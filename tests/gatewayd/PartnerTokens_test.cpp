// Who is calling and what a partner may ask: tokens kept as digests, the
// Authorization header read strictly, grants of operators and factories.
#include "gatewayd/PartnerTokens.h"

#include <gtest/gtest.h>

#include <set>

namespace gateway::daemon {
namespace {

// Builds a partner that keeps only the digest of its token, so the cases below must send the plain
// token in the header and still find the partner.
Partner MakePartner(const std::string& name, const std::string& token,
                    std::vector<std::string> operators, std::vector<std::string> factories) {
  Partner partner;
  partner.name = name;
  partner.token_digest = DigestOf(token);
  partner.operators = std::move(operators);
  partner.factories = std::move(factories);
  return partner;
}

TEST(GatewaydTokens, DigestsAndNewTokens) {
  // FIPS 180-2's example.
  EXPECT_EQ(DigestHex(DigestOf("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Uppercase hex reads back to the same digest that DigestHex writes in lowercase, so
  // ParseDigestHex accepts either case.
  TokenDigest read{};
  EXPECT_TRUE(ParseDigestHex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", read));
  EXPECT_EQ(read, DigestOf("abc"));
  // Each bad string is refused: empty, too short at 4 or 63 characters, or the full 64 characters
  // with a letter outside hex.
  for (const std::string& bad : std::vector<std::string>{"", "ba78", std::string(63, 'a'), std::string(64, 'g')})
    EXPECT_FALSE(ParseDigestHex(bad, read)) << bad;

  // Forty-three characters of the URL-safe base64 alphabet is the unpadded length of 32 bytes: 256
  // bits at 6 bits per character rounds up to 43.
  std::set<std::string> tokens;
  for (int i = 0; i < 20; ++i) {
    const std::string token = NewToken();
    EXPECT_EQ(token.size(), 43u);
    EXPECT_EQ(token.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    tokens.insert(token);
  }
  // The set reaches 20 only if no two of the twenty tokens were equal.
  EXPECT_EQ(tokens.size(), 20u);
}

TEST(GatewaydTokens, AuthenticatesOnlyABearerTokenOfAPartner) {
  // Both partners grant everything, so these cases test only how the header is read and matched.
  const std::vector<Partner> partners{MakePartner("a", "token-a", {"*"}, {"*"}),
                                      MakePartner("b", "token-b", {"*"}, {"*"})};
  struct Case {
    const char* header;
    const char* partner;  // nullptr: refused
  };
  // The scheme word matches in any case and extra blanks around the token are skipped, but the
  // token itself is compared exactly: "TOKEN-A", the longer "token-a2", a bare token and the Basic
  // scheme are all refused.
  const Case cases[] = {
      {"Bearer token-a", "a"},  {"bearer token-b", "b"},      {"BEARER   token-a  ", "a"},
      {"", nullptr},            {"Bearer", nullptr},          {"Bearer ", nullptr},
      {"Basic token-a", nullptr}, {"Bearer token-c", nullptr}, {"Bearer token-a2", nullptr},
      {"token-a", nullptr},     {"Bearer TOKEN-A", nullptr},
  };
  for (const Case& c : cases) {
    const Partner* found = Authenticate(partners, c.header);
    // A null partner in the table means a refusal is expected; ASSERT_NE stops the case before
    // found is dereferenced.
    if (c.partner == nullptr) {
      EXPECT_EQ(found, nullptr) << c.header;
    } else {
      ASSERT_NE(found, nullptr) << c.header;
      EXPECT_EQ(found->name, c.partner) << c.header;
    }
  }
}

TEST(GatewaydTokens, GrantsOperatorsAndFactories) {
  const Partner partner = MakePartner("p", "t", {"Help", "PurchaseOrder/GetData"}, {"F01", "(none)"});
  const Partner everything = MakePartner("q", "u", {"*"}, {"*"});
  struct OperatorCase {
    const char* object;
    const char* operater;
    bool granted;
  };
  // A bare operator name such as "Help" grants it on any object, an "Object/Operator" entry grants
  // it on that object only, case is ignored, and a prefix such as "Get" grants nothing.
  const OperatorCase operators[] = {
      {"PurchaseOrder", "Help", true},   {"Other", "help", true},
      {"PurchaseOrder", "GetData", true}, {"purchaseorder", "GETDATA", true},
      {"Other", "GetData", false},       {"PurchaseOrder", "Get", false},
  };
  for (const OperatorCase& c : operators) {
    EXPECT_EQ(MayRun(partner, c.object, c.operater), c.granted) << c.object << "/" << c.operater;
    // The "*" partner is granted every operator case, even those refused to the partner above.
    EXPECT_TRUE(MayRun(everything, c.object, c.operater));
  }
  struct FactoryCase {
    std::optional<std::string> factory;
    bool granted;
  };
  // Factory names compare exactly, case and trailing blank included, and a requested "*" is no
  // wildcard. A request without a factory passes here but is refused to the "F01"-only partner at
  // the end, so it rests on the "(none)" entry.
  const FactoryCase factories[] = {
      {"F01", true}, {std::nullopt, true}, {"F02", false}, {"f01", false}, {"F01 ", false}, {"*", false},
  };
  for (const FactoryCase& c : factories) {
    EXPECT_EQ(MayUseFactory(partner, c.factory), c.granted) << c.factory.value_or("(none)");
    EXPECT_TRUE(MayUseFactory(everything, c.factory));
  }
  EXPECT_FALSE(MayUseFactory(MakePartner("r", "v", {"*"}, {"F01"}), std::nullopt))
      << "a request without a Factory runs in the main company: it needs its own grant";
}

}  // namespace
}  // namespace gateway::daemon

// gatewayhost's --hand-over-key: the key goes into the request's root as its
// first child, every other byte of the request stays where it was.
#include "gatewayhost/HostHandOverKey.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace gateway::host {
namespace {

// The expected strings show that only the key element is inserted, just after the end of the
// root's start tag. The prolog must not be mistaken for that end: the comment naming <Request>,
// the DOCTYPE with its entity, and the quoted '>' and '/>' inside attributes. A self-closing root
// is opened and closed around the key and keeps its space. The key's <, > and & are escaped, and a
// key equal to one already present leaves the request as it was.
TEST(HostHandOverKey, TheKeyBecomesTheRootsFirstChild) {
  struct Case {
    const char* name;
    std::string request;
    std::string key;
    std::string expected;
  };
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n";
  const Case cases[] = {
      {"a plain request", "<Request><Factory>F01</Factory></Request>", "k1",
       "<Request><HandOverKey>k1</HandOverKey><Factory>F01</Factory></Request>"},
      {"a prolog with a comment, a DOCTYPE and attributes holding '>'",
       declaration + "<!-- a <Request> -->\n<!DOCTYPE SC [\n<!ENTITY stdd \"&amp;stdd;\">\n]>\n"
                     "<Request a=\"x>y\" b='/>'>\n  <Factory>F01</Factory>\n</Request>\n",
       "nightly 2024-03-01",
       declaration + "<!-- a <Request> -->\n<!DOCTYPE SC [\n<!ENTITY stdd \"&amp;stdd;\">\n]>\n"
                     "<Request a=\"x>y\" b='/>'><HandOverKey>nightly 2024-03-01</HandOverKey>\n"
                     "  <Factory>F01</Factory>\n</Request>\n"},
      {"an empty root", "<Request />", "k", "<Request ><HandOverKey>k</HandOverKey></Request>"},
      {"a key with markup and Chinese text", "<R/>", "a<b>&c 键",
       "<R><HandOverKey>a&lt;b&gt;&amp;c 键</HandOverKey></R>"},
      {"the same key named already", "<R><HandOverKey>k</HandOverKey></R>", "k",
       "<R><HandOverKey>k</HandOverKey></R>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithHandOverKey(c.request, c.key), c.expected);
  }
}

// A case passes when the message contains its fragment. The refused inputs are text that is not
// XML, a request already naming a different key, and a key holding a line break.
TEST(HostHandOverKey, WhatCannotCarryAKeyIsRefused) {
  struct Case {
    std::string request;
    std::string key;
    const char* says;
  };
  const Case cases[] = {
      {"not xml", "k", "the request is not XML"},
      {"<R><HandOverKey>other</HandOverKey></R>", "k", "names another HandOverKey ('other')"},
      {"<R/>", "line\nbreak", "control character"},
  };
  for (const Case& c : cases) {
    try {
      WithHandOverKey(c.request, c.key);
      // ADD_FAILURE rather than FAIL, so a request that is wrongly accepted does not stop the
      // remaining cases from running.
      ADD_FAILURE() << c.says << ": accepted";
    } catch (const std::runtime_error& error) {
      // Only a fragment is matched, so the rest of the wording may change; the whole message is
      // printed when it is missing.
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace gateway::host

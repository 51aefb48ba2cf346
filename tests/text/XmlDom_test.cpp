/*
 * Tests for the XML document wrapper: parsing that never loads external resources and keeps entity
 * expansion small, failed parses that leave an empty document, blank text between elements being
 * dropped, node handles that keep their document alive, tree edits that refuse impossible shapes
 * or invalid names and text, and XPath errors that name the expression. LoadSpy swaps libxml2's
 * global external-entity loader for one that records and refuses each request, and TempDir
 * provides a real file whose marker text must never appear in any output. LaughsDtd builds chains
 * of nested entities, both for expansion bombs and for one modest expansion.
 */
#include "text/XmlDom.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gateway/Exception.h"
#include "text/XmlText.h"

namespace gateway {
namespace {

// Records every attempt libxml2 makes to load an external resource (file or
// network) and refuses it. Installed only while a test runs, so the test can
// prove that parsing never even tries.
class LoadSpy {
 public:
  // The previous loader is saved so the destructor can put it back. The static list is cleared so
  // each spy starts counting from zero; it is static because libxml2's loader is a plain function
  // pointer with no user-data argument.
  LoadSpy() : previous_(xmlGetExternalEntityLoader()) {
    attempts_.clear();
    xmlSetExternalEntityLoader(Record);
  }
  ~LoadSpy() { xmlSetExternalEntityLoader(previous_); }
  // Copying is deleted so only one destructor restores the saved loader.
  LoadSpy(const LoadSpy&) = delete;
  LoadSpy& operator=(const LoadSpy&) = delete;
  static const std::vector<std::string>& Attempts() { return attempts_; }

 private:
  // Returning nullptr gives libxml2 no input, so the load fails. A null URL is stored as "(null)"
  // so the failure message always has printable text.
  static xmlParserInputPtr Record(const char* url, const char*, xmlParserCtxtPtr) {
    attempts_.push_back(url != nullptr ? url : "(null)");
    return nullptr;
  }
  // All spies share this one list, so two live spies would record into the same vector.
  static inline std::vector<std::string> attempts_;
  xmlExternalEntityLoader previous_;
};

// mkdtemp rewrites the XXXXXX in place, which is why it is handed the writable buffer from
// pattern.data(). The destructor removes the whole tree, including any file a test wrote there.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "xmldom-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Entity 0 is "lol", and each level i holds ten references to level i-1, so level n expands to
// 3·10^n characters: 30 for n=1 and 3×10^10 for n=10. With the mark "% ", references are written
// as the character reference &#37;, because XML forbids parameter-entity references inside
// declarations in the internal subset. The &#37; becomes % when the value is stored.
std::string LaughsDtd(const char* name, const char* mark, int levels) {
  std::string dtd = std::string("<!ENTITY ") + mark + name + "0 \"lol\">";
  for (int i = 1; i <= levels; ++i) {
    dtd += std::string("<!ENTITY ") + mark + name + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) {
      dtd += std::string(*mark == '%' ? "&#37;" : "&") + name + std::to_string(i - 1) + ";";
    }
    dtd += "\">";
  }
  return dtd;
}

// --- Hardened parsing ---------------------------------------------------------

TEST(XmlDomHardening, ExternalEntitiesAreNeverLoaded) {
  // The file carries a marker string; every check below looks for that marker, never for an error.
  TempDir dir;
  const std::filesystem::path secret = dir.Path() / "secret.txt";
  std::ofstream(secret) << "TOP-SECRET-CONTENT";
  const std::string file_url = "file://" + secret.string();
  const std::string texts[] = {
      "<!DOCTYPE r [<!ENTITY ext SYSTEM \"" + file_url + "\">]><r>&ext;<a>&ext;</a></r>",
      "<!DOCTYPE r [<!ENTITY ext SYSTEM \"" + secret.string() + "\">]><r a=\"&ext;\">x</r>",
      "<!DOCTYPE r [<!ENTITY ext SYSTEM \"http://127.0.0.1:9/secret\">]><r>&ext;</r>",
      // Hidden behind an internal entity that refers to it.
      "<!DOCTYPE r [<!ENTITY ext SYSTEM \"" + file_url +
          "\"><!ENTITY in \"[&ext;]\">]>"
          "<r>&in;</r>",
      // External parameter entities, expanded in the internal subset.
      "<!DOCTYPE r [<!ENTITY % pe SYSTEM \"" + file_url + "\"> %pe;]><r>x</r>",
      "<!DOCTYPE r [<!ENTITY % pe SYSTEM \"http://127.0.0.1:9/dtd\"> %pe;]><r>&leak;</r>",
      // An external DTD subset.
      "<!DOCTYPE r SYSTEM \"" + file_url + "\"><r>x</r>",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // A fresh spy for each text restarts the count and restores the loader after each case.
    LoadSpy spy;
    XmlDocument document;
    document.LoadXml(text);
    XmlNode root = document.DocumentElement();
    // Whether the parse succeeds is not asserted. Only the absence of the secret and of any load
    // attempt matters.
    if (!root.IsNull()) {
      EXPECT_EQ(root.Text().find("TOP-SECRET"), std::string::npos);
      EXPECT_EQ(document.Xml().find("TOP-SECRET"), std::string::npos);
      EXPECT_EQ(root.Xml().find("TOP-SECRET"), std::string::npos);
    }
    // gtest evaluates the streamed message only when the check fails, so front() runs only on a
    // non-empty list.
    EXPECT_TRUE(LoadSpy::Attempts().empty()) << LoadSpy::Attempts().front();
  }
}

TEST(XmlDomHardening, EntityExpansionBombsStayBounded) {
  // One 50,000-character entity referenced 50,000 times would expand to 2.5×10^9 characters, even
  // though no entity is nested.
  const std::string quadratic_entity(50000, 'x');
  std::string quadratic_refs;
  for (int i = 0; i < 50000; ++i) quadratic_refs += "&a;";
  const std::string texts[] = {
      "<!DOCTYPE r [" + LaughsDtd("l", "", 10) + "]><r>&l10;</r>",
      "<!DOCTYPE r [" + LaughsDtd("l", "", 10) + "]><r a=\"&l10;\"/>",
      "<!DOCTYPE r [" + LaughsDtd("p", "% ", 10) + "<!ENTITY e \"%p10;\">]><r>&e;</r>",
      "<!DOCTYPE r [<!ENTITY a \"" + quadratic_entity + "\">]><r>" + quadratic_refs + "</r>",
  };
  // Each bomb either fails to parse or yields text under 1u << 20, which is 1,048,576 bytes.
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    XmlDocument document;
    document.LoadXml(text);
    XmlNode root = document.DocumentElement();
    if (!root.IsNull()) {
      EXPECT_LT(root.Text().size(), 1u << 20);
      EXPECT_LT(document.Xml().size(), 1u << 20);
    }
  }
}

// The limits still allow ordinary entities. l1 expands to 30 characters, so the two <a> children
// give the root 60 characters of text and the attribute gets 30.
TEST(XmlDomHardening, ModestInternalEntitiesStillExpand) {
  XmlDocument document;
  ASSERT_TRUE(document.LoadXml("<!DOCTYPE r [" + LaughsDtd("l", "", 1) +
                               "]><r a=\"&l1;\"><a>&l1;</a><a>&l1;</a></r>"));
  XmlNode root = document.DocumentElement();
  EXPECT_EQ(root.Text().size(), 60u);
  EXPECT_EQ(root.Attribute("a")->size(), 30u);
}

// The texts fail in different ways: empty input, an unclosed element, no markup at all, bytes that
// are not UTF-8, a UTF-8 lead byte with no continuation byte, and an undeclared entity.
TEST(XmlDomParse, TextThatDoesNotParseLeavesAnEmptyDocument) {
  const std::string texts[] = {
      "", "<r>", "not xml", "<r>\xff\xfe</r>", "<r a=\"\xc3\"/>", "<r>&undeclared;</r>"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    XmlDocument document;
    EXPECT_FALSE(document.LoadXml(text));
    EXPECT_TRUE(document.DocumentElement().IsNull());
    EXPECT_EQ(document.Xml(), "");
  }
}

// The bytes are UTF-8 despite the GB2312 declaration. They are read as UTF-8, and the element's
// own Xml() carries no declaration.
TEST(XmlDomParse, TextIsUtf8WhateverTheDeclarationSays) {
  XmlDocument document;
  ASSERT_TRUE(document.LoadXml("<?xml version=\"1.0\" encoding=\"GB2312\"?><r a=\"值\">中文</r>"));
  XmlNode root = document.DocumentElement();
  EXPECT_EQ(root.Text(), "中文");
  EXPECT_EQ(root.Attribute("a"), "值");
  EXPECT_EQ(root.Xml(), "<r a=\"值\">中文</r>");
}

// Blank-only text between elements is dropped, so the pretty and compact forms serialise alike and
// the root has three children. Under xml:space="preserve" the two blanks stay, giving " ", <a/>, "
// ".
TEST(XmlDomParse, WhitespaceBetweenElementsIsNotKept) {
  XmlDocument pretty;
  ASSERT_TRUE(pretty.LoadXml("<r>\n  <a>1</a>\r\n\t<b> </b>\n  <c>  x  </c>\n</r>\n"));
  XmlDocument compact;
  ASSERT_TRUE(compact.LoadXml("<r><a>1</a><b> </b><c>  x  </c></r>"));
  EXPECT_EQ(pretty.DocumentElement().Xml(), compact.DocumentElement().Xml());
  EXPECT_EQ(pretty.DocumentElement().ChildCount(), 3u);
  // A blank that is an element's whole content is a value (a separator, say).
  EXPECT_EQ(pretty.DocumentElement().Child(1).Text(), " ");

  XmlDocument preserved;
  ASSERT_TRUE(preserved.LoadXml("<r xml:space=\"preserve\"> <a/> </r>"));
  EXPECT_EQ(preserved.DocumentElement().ChildCount(), 3u);
}

// --- Node handles and document lifetime ---------------------------------------

TEST(XmlDomLifetime, NodeOutlivesItsDocumentVariable) {
  // The XmlDocument is a temporary destroyed at the end of this statement, so the node handles
  // alone keep the tree alive. Handles compare equal when they refer to the same node.
  XmlNode root = LoadNormalizedXml("<r><a>1</a></r>").DocumentElement();
  XmlNode child = root.SelectSingleNode("a");
  EXPECT_EQ(child.Text(), "1");
  EXPECT_EQ(child.ParentNode(), root);
  EXPECT_EQ(child.OwnerDocument().DocumentElement(), root);
}

// These handles outlive the XmlDocument declared in the block below and are still read after the
// block closes.
TEST(XmlDomLifetime, DetachedNodesStayUsableUntilTheDocumentDies) {
  XmlNode kept_child;
  XmlNode created;
  XmlNode removed_text;
  {
    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<r><a>old</a>tail</r>"));
    XmlNode root = document.DocumentElement();
    kept_child = root.Child(0);
    created = document.CreateElement("never_appended");
    created.SetText("made");
    // SetText replaces every child of the element.
    root.SetText("replaced");  // unlinks <a> and "tail" while handles point at them
    EXPECT_EQ(root.Xml(), "<r>replaced</r>");
    removed_text = root.RemoveChild(root.Child(0));
    EXPECT_FALSE(root.HasChildNodes());
    // A removed text appended next to another text stays its own node.
    root.AppendChild(document.CreateElement("x"));
    root.Child(0).SetText("y");
    // Two children afterwards show that the appended text was not merged into the neighbouring
    // "y".
    XmlNode moved = root.Child(0).AppendChild(removed_text);
    EXPECT_EQ(root.Xml(), "<r><x>yreplaced</x></r>");
    EXPECT_EQ(moved, removed_text);
    EXPECT_EQ(root.Child(0).ChildCount(), 2u);
    root.Child(0).RemoveChild(moved);
    // Loading again points this handle at a new tree, while the earlier handles keep the old one.
    EXPECT_TRUE(document.LoadXml("<other/>"));  // the handle moves on; nodes keep theirs
  }
  EXPECT_EQ(kept_child.Xml(), "<a>old</a>");
  EXPECT_TRUE(kept_child.ParentNode().IsNull());
  EXPECT_EQ(created.Text(), "made");
  EXPECT_EQ(removed_text.Text(), "replaced");
}

// Copying an XmlDocument copies the handle, so an edit through either copy is seen through both.
TEST(XmlDomLifetime, DocumentHandlesShareOneDocument) {
  XmlDocument first;
  XmlDocument second = first;
  second.DocumentNode().AppendChild(second.CreateElement("r"));
  EXPECT_EQ(first.DocumentElement().NodeName(), "r");
}

// --- Tree operations ------------------------------------------------------------

TEST(XmlDomTree, BuildsAndSerialisesADocument) {
  XmlDocument document;
  // A document with no root serialises to an empty string.
  EXPECT_EQ(document.Xml(), "");
  XmlNode root = document.DocumentNode().AppendChild(document.CreateElement("Service"));
  XmlNode data = root.AppendChild(document.CreateElement("Data"));
  data.SetAttribute("Field", "a,b");
  // The second SetAttribute replaces the first value. Its &, < and " are escaped on output and
  // read back verbatim further down.
  data.SetAttribute("Field", "a&stdd;b<\"中\">");
  data.SetText("x < y & 中文");
  XmlNode attribute = document.CreateAttribute("Extra");
  attribute.SetText("1");
  // A null node comes back here because Extra did not exist yet.
  EXPECT_TRUE(data.SetAttributeNode(attribute).IsNull());
  EXPECT_EQ(data.Attributes(), (std::vector<std::pair<std::string, std::string>>{
                                   {"Field", "a&stdd;b<\"中\">"}, {"Extra", "1"}}));
  EXPECT_EQ(data.Attribute("Missing"), std::nullopt);
  EXPECT_EQ(attribute.Xml(), "Extra=\"1\"");

  const std::string xml = document.Xml();
  // rfind at position 0 is a starts-with check for the declaration.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << xml;
  XmlDocument again;
  ASSERT_TRUE(again.LoadXml(xml));
  XmlNode reread = again.DocumentElement().SelectSingleNode("Data");
  EXPECT_EQ(reread.Text(), "x < y & 中文");
  EXPECT_EQ(reread.Attribute("Field"), "a&stdd;b<\"中\">");
}

TEST(XmlDomTree, ChildrenAndNames) {
  XmlDocument document;
  // The element's Text() joins only the text and CDATA children, giving "td"; the comment and the
  // processing instruction add nothing. An index one past the end yields a null node.
  ASSERT_TRUE(document.LoadXml("<r><!--c--><a/>t<![CDATA[d]]><?pi x?></r>"));
  XmlNode root = document.DocumentElement();
  const std::vector<std::string> names = {"#comment", "a", "#text", "#cdata-section", "pi"};
  ASSERT_EQ(root.ChildCount(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(root.Child(i).NodeName(), names[i]);
  EXPECT_TRUE(root.Child(names.size()).IsNull());
  EXPECT_EQ(root.ParentNode().NodeName(), "#document");
  EXPECT_EQ(root.Text(), "td");
  EXPECT_TRUE(root.SelectSingleNode("@none").IsNull());
}

// These cases are refused in turn: a cycle through a descendant, appending a node to itself,
// removing a grandchild rather than a child, a second root, and reading through a null handle. The
// last check shows the tree is unchanged after all of them.
TEST(XmlDomTree, RefusesTreesThatCannotBe) {
  XmlDocument document;
  ASSERT_TRUE(document.LoadXml("<r><a><b/></a></r>"));
  XmlNode root = document.DocumentElement();
  XmlNode a = root.Child(0);
  XmlNode b = a.Child(0);
  EXPECT_THROW(b.AppendChild(a), Exception);
  EXPECT_THROW(a.AppendChild(a), Exception);
  EXPECT_THROW(root.RemoveChild(b), Exception);
  EXPECT_THROW(document.DocumentNode().AppendChild(document.CreateElement("second")), Exception);
  EXPECT_THROW(XmlNode().Text(), Exception);
  EXPECT_EQ(root.Xml(), "<r><a><b/></a></r>");
}

// A node from another document is copied in. The returned handle differs from the source node, and
// the source tree keeps its item.
TEST(XmlDomTree, NodesOfAnotherDocumentAreCopiedIn) {
  XmlDocument source;
  ASSERT_TRUE(source.LoadXml("<s><item k=\"v\">1</item></s>"));
  XmlDocument target;
  ASSERT_TRUE(target.LoadXml("<t/>"));
  XmlNode item = source.DocumentElement().Child(0);
  XmlNode copy = target.DocumentElement().AppendChild(item);
  EXPECT_FALSE(copy == item);
  EXPECT_EQ(target.DocumentElement().Xml(), "<t><item k=\"v\">1</item></t>");
  EXPECT_EQ(source.DocumentElement().Xml(), "<s><item k=\"v\">1</item></s>");
}

TEST(XmlDomTree, InvalidNamesAndTextsAreRefused) {
  XmlDocument document;
  ASSERT_TRUE(document.LoadXml("<r/>"));
  // The name is given an explicit length of 3 so the embedded NUL stays part of the string.
  const std::vector<std::string> names = {"", "1a", "a b", "<a>", "a/b", std::string("a\0b", 3)};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_THROW(document.CreateElement(name), Exception);
    EXPECT_THROW(document.CreateAttribute(name), Exception);
    EXPECT_THROW(document.DocumentElement().SetAttribute(name, "v"), Exception);
  }
  XmlNode root = document.DocumentElement();
  root.SetText("kept");
  // The texts are refused for a byte that is not UTF-8, a control character that XML 1.0 does not
  // allow, and a truncated UTF-8 sequence. Each failed call leaves "kept" in place.
  for (const char* text : {"a\xff", "a\x01", "\xc3"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(root.SetText(text), Exception);
    EXPECT_THROW(root.SetAttribute("a", text), Exception);
  }
  EXPECT_EQ(root.Xml(), "<r>kept</r>");
  // Tabs and line breaks are allowed text and are kept as they are.
  root.SetText("tab\tline\r\nbreak");
  EXPECT_EQ(root.Text(), "tab\tline\r\nbreak");
  // The carriage return is written as &#13; because XML parsers turn a literal CR LF into LF, so
  // this form survives a reparse.
  EXPECT_EQ(root.Xml(), "<r>tab\tline&#13;\nbreak</r>");
  try {
    document.CreateElement("a b");
    FAIL();
  } catch (const Exception& error) {
    EXPECT_NE(error.Message().find("[a b]"), std::string::npos) << error.Message();
  }
}

// Relative paths start at the node the call is made on, while /r/b starts at the document root
// from any node. Selecting @n yields the attribute, whose Text() is its value.
TEST(XmlDomXPath, SelectsRelativeToTheNode) {
  XmlDocument document;
  ASSERT_TRUE(document.LoadXml("<r><a n=\"1\"><b>x</b></a><a n=\"2\"/><b>y</b></r>"));
  XmlNode root = document.DocumentElement();
  EXPECT_EQ(root.SelectNodes("a").size(), 2u);
  EXPECT_EQ(root.SelectSingleNode("b").Text(), "y");
  EXPECT_EQ(root.SelectSingleNode("a[@n='2']/@n").Text(), "2");
  EXPECT_EQ(root.Child(0).SelectSingleNode("b").Text(), "x");
  EXPECT_EQ(root.Child(0).SelectSingleNode("/r/b").Text(), "y");
  EXPECT_TRUE(root.SelectSingleNode("c").IsNull());
}

TEST(XmlDomXPath, BadExpressionsRaiseNamingTheExpression) {
  XmlDocument document;
  ASSERT_TRUE(document.LoadXml("<r/>"));
  // The expressions are an unclosed predicate, an invalid path, an empty string, count(a), which
  // returns a number rather than nodes, and an unbound prefix. The message must quote each one in
  // brackets.
  for (const char* expression : {"a[", "///", "", "count(a)", "p:a"}) {
    SCOPED_TRACE(expression);
    try {
      document.DocumentElement().SelectNodes(expression);
      FAIL();
    } catch (const Exception& error) {
      EXPECT_NE(error.Message().find(std::string("[") + expression + "]"), std::string::npos)
          << error.Message();
    }
  }
}

}  // namespace
}  // namespace gateway

// Reading a response in one pass, as the host does after writing it: the
// values read are the ones a document of the response holds, rows beyond
// those kept are counted, reading stops when asked, and the view written in
// pieces is the view of the whole content.
#include "gatewayhost/ResponseReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gatewayhost/HostResponse.h"
#include "gatewayhost/HostXml.h"
#include "gatewayhost/ResponseView.h"

namespace gateway::host {
namespace {

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE SC [\n<!ENTITY stdd \"&amp;stdd;\">\n]>\n";

// `count` rows of three values, each about 100 bytes: the separator written
// as the marker's text and as a reference to the declared entity, escaped
// and Chinese text among them.
std::string Rows(int count) {
  std::string rows;
  for (int i = 0; i < count; ++i) {
    rows += "<Row Data=\"" + std::to_string(i) + ";永固紧固件 &amp; Söhne M5&amp;stdd;12 &lt;" +
            std::string(static_cast<size_t>(i % 40), 'x') + "&gt;;&#38;&#10;end&stdd;r\"/>";
  }
  return rows;
}

std::string Response(const std::string& body) { return kHead + "<Service>" + body + "</Service>"; }

// Every Row's Data attribute as the host's document reading gives it.
std::vector<std::string> RowsByDocument(const std::string& xml) {
  std::vector<std::string> rows;
  const XmlText document(xml, /*recover=*/false);
  for (const XmlElement& data : document.Root().Children()) {
    for (const XmlElement& data_set : data.Children()) {
      for (const XmlElement& row : data_set.Children()) rows.push_back(row.Attribute("Data"));
    }
  }
  return rows;
}

// Gathers the Data of every row, optionally asking to stop after some.
class RowList : public ResponseParts {
 public:
  explicit RowList(size_t stop_after = static_cast<size_t>(-1)) : stop_after_(stop_after) {}
  void DataSet(std::vector<std::string>) override {}
  bool Row(std::string_view data) override {
    rows.emplace_back(data);
    return rows.size() < stop_after_;
  }
  void Object(ObjectDescription) override { ++others; }
  void Text(std::string, std::string) override { ++others; }

  std::vector<std::string> rows;
  int others = 0;

 private:
  size_t stop_after_;
};

TEST(GatewayHostResponseReader, ReadsEveryValueAsTheDocumentDoes) {
  // Large enough that rows straddle the pieces the parser is given.
  const std::string xml = Response("<Data><DataSet Field=\"A;B;C\">" + Rows(6000) +
                                   "</DataSet></Data><Status>0</Status>");
  ASSERT_GT(xml.size(), 2u << 18);
  RowList list;
  EXPECT_EQ(ReadResponseParts(xml, ";", list), ReadOutcome::kRead);
  EXPECT_EQ(list.rows, RowsByDocument(xml));
  EXPECT_EQ(list.rows[1], "1;永固紧固件 & Söhne M5&stdd;12 <x>;&\nend&stdd;r");
}

TEST(GatewayHostResponseReader, StopsWhenAskedAndSaysWhatItRead) {
  const std::string xml = Response("<Data><DataSet Field=\"A\">" + Rows(50) +
                                   "</DataSet></Data><Key>K</Key><Status>0</Status>");
  RowList stopped(3);
  EXPECT_EQ(ReadResponseParts(xml, ";", stopped), ReadOutcome::kStopped);
  EXPECT_EQ(stopped.rows.size(), 3u);
  EXPECT_EQ(stopped.others, 0) << "nothing after the row it stopped at";

  RowList broken;
  EXPECT_EQ(ReadResponseParts(xml.substr(0, xml.size() - 3), ";", broken), ReadOutcome::kNotXml);
  RowList empty;
  EXPECT_EQ(ReadResponseParts("", ";", empty), ReadOutcome::kNotXml);
}

TEST(GatewayHostResponseReader, KeepsTheFirstRowsAndCountsTheRest) {
  const std::string xml = Response("<Data><DataSet Field=\"A\">" + Rows(7) +
                                   "</DataSet><DataSet Field=\"B\">" + Rows(2) +
                                   "</DataSet></Data><Status>0</Status>");
  struct Case {
    std::optional<size_t> kept;
    size_t first_kept, first_more, second_kept, second_more;
  };
  for (const Case& c : {Case{std::nullopt, 7, 0, 2, 0}, Case{0, 0, 7, 0, 2}, Case{3, 3, 4, 2, 0}}) {
    SCOPED_TRACE(c.kept ? std::to_string(*c.kept) : "all");
    const ResponseContent content = ReadResponse(xml, ";", c.kept);
    ASSERT_EQ(content.parts.size(), 2u);
    EXPECT_EQ(content.parts[0].table.rows.size(), c.first_kept);
    EXPECT_EQ(content.parts[0].table.more_rows, c.first_more);
    EXPECT_EQ(content.parts[0].table.RowCount(), 7u);
    EXPECT_EQ(content.parts[1].table.rows.size(), c.second_kept);
    EXPECT_EQ(content.parts[1].table.more_rows, c.second_more);
    EXPECT_TRUE(content.Succeeded());
  }
}

TEST(GatewayHostResponseReader, TheViewInPiecesIsTheViewOfTheWholeContent) {
  const std::string help =
      "<Object ID=\"PO\" Name=\"采购单\" Desc=\"\"><MemoList><Memo>一</Memo></MemoList>"
      "<MethodList><GetData>Y</GetData></MethodList><PropertyDesc>属性标识|名称</PropertyDesc>"
      "<Property>TC001|单别</Property><Property>TC002|单号</Property></Object>";
  const std::string responses[] = {
      Response("<Data><DataSet Field=\"A;名称;C\">" + Rows(40) +
               "</DataSet></Data><Status>0</Status>"),
      // Parts between and after the tables; a table without rows; rows with
      // more values than names; Error and Status at the end.
      Response("<Key>TC001</Key><Data><DataSet Field=\"A\"/><DataSet Field=\"A;B\">" + Rows(5) +
               "</DataSet></Data><Note>between</Note><Data><DataSet Field=\"X\">" + Rows(3) +
               "</DataSet></Data>" + help + "<Error>partly</Error><Status>-1</Status>"),
      Response(help + "<Status>0</Status>"),
      Response("<Data><DataSet Field=\"A\"/></Data><Status>0</Status>"),
      Response(""),
      "<Service><Status>0</Status>",
      "",
  };
  for (const std::string& xml : responses) {
    for (const std::optional<size_t> max_rows :
         {std::optional<size_t>(), std::optional<size_t>(0), std::optional<size_t>(1),
          std::optional<size_t>(4), std::optional<size_t>(1000)}) {
      SCOPED_TRACE(xml.substr(0, 200) + " at " +
                   (max_rows ? std::to_string(*max_rows) : std::string("all")));
      std::string view;
      const ResponseContent read =
          WriteResponseView(xml, ";", max_rows, [&](std::string_view piece) { view += piece; });
      const ResponseContent whole = ReadResponse(xml, ";");
      EXPECT_EQ(view, RenderResponse(whole, max_rows));
      EXPECT_EQ(read.status, whole.status);
      EXPECT_EQ(read.error, whole.error);
      EXPECT_EQ(read.is_xml, whole.is_xml);
    }
  }
}

}  // namespace
}  // namespace gateway::host

/*
 * Tests that ReadXmlFileText turns a file's bytes into text by the configured file encoding,
 * GB2312 until a test switches it. A missing path or a directory raises EInOutError whose message
 * holds the path and whose error code is nonzero.
 */
#include "config/XmlFileText.h"

#include <gtest/gtest.h>

#include <string>

#include "config/ConfigTestSupport.h"
#include "config/Errors.h"

namespace gateway {
namespace {

// "采购单" in CP936 (GB2312) bytes.
const std::string kGbOrder = "\xB2\xC9\xB9\xBA\xB5\xA5";

TEST(ReadXmlFileText, AFileThatDeclaresNoEncodingIsInTheConfiguredOne) {
  testing::TempFolder folder;
  const std::string path = folder.Path("Obj/PurchaseOrder.xml");
  // The declared GB2312 matches the configured encoding, so the bytes come back converted and the
  // prolog text is kept as it was.
  testing::WriteFile(path,
                     "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<a>" + kGbOrder + "</a>\r\n");
  EXPECT_EQ(ReadXmlFileText(path),
            "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<a>采购单</a>\r\n");

  const std::string plain = folder.Path("Obj/Plain.xml");
  testing::WriteFile(plain, "<a>" + kGbOrder + "</a>");
  EXPECT_EQ(ReadXmlFileText(plain), "<a>采购单</a>");  // GB2312 until configured otherwise
  {
    // Under UTF-8 the same GB2312 bytes are refused with EInOutError; once the file is rewritten
    // as UTF-8 text it reads back unchanged.
    testing::ScopedFileEncoding utf8("UTF-8");
    EXPECT_THROW(ReadXmlFileText(plain), EInOutError);
    testing::WriteFile(plain, "<a>采购单</a>");
    EXPECT_EQ(ReadXmlFileText(plain), "<a>采购单</a>");
  }
}

TEST(ReadXmlFileText, AMissingFileOrADirectoryIsAnInOutError) {
  testing::TempFolder folder;
  // A path that does not exist and the folder itself must fail the same way.
  for (const std::string& path : {folder.Path("missing.xml"), folder.Path()}) {
    SCOPED_TRACE(path);
    try {
      ReadXmlFileText(path);
      FAIL() << "no exception";
    } catch (const EInOutError& e) {
      EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
      EXPECT_NE(e.ErrorCode(), 0);
    }
  }
}

}  // namespace
}  // namespace gateway

// A large response written in GB2312 piece by piece: the bytes are those of
// converting the whole text at once, whichever characters a piece's edge
// falls between, and no piece holds the whole response.
#include <iconv.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostkit/HostEncoding.h"

namespace gateway::host {
namespace {

// The whole text converted in one call, for comparison.
std::string ConvertWhole(const std::string& utf8) {
  iconv_t cd = iconv_open("GB2312", "UTF-8");
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* to = out.data();
  size_t to_left = out.size();
  EXPECT_NE(iconv(cd, &in, &in_left, &to, &to_left), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - to_left);
  return out;
}

TEST(GatewayHostEncodingPieces, APieceByPieceResponseIsTheWholeConversion) {
  const size_t kPiece = 1 << 20;  // how much of the text a piece takes
  const std::string traditional = "\xE8\xA3\xBD";  // U+88FD, not in GB2312
  // Chinese text (three bytes a character) with the traditional character
  // at every offset around the edges of the first pieces and of the head
  // that holds the declaration.
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>";
  const std::vector<size_t> edges{1100, kPiece + 1100, 2 * kPiece + 1100};
  std::string body;
  while (body.size() < 3 * kPiece + 5000) {
    const size_t at = head.size() + body.size();
    bool near_edge = false;
    for (const size_t edge : edges) near_edge |= at + 12 >= edge && at <= edge + 12;
    body += near_edge ? traditional : "采购单号 ";
  }
  const std::string text = head + body + "</a>";

  std::string expected_utf8 = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<a>";
  for (size_t at = 0; at < body.size();) {
    if (body.compare(at, traditional.size(), traditional) == 0) {
      expected_utf8 += "&#x88FD;";
      at += traditional.size();
    } else {
      expected_utf8 += body[at++];
    }
  }
  expected_utf8 += "</a>";

  std::vector<size_t> pieces;
  std::string written;
  EncodeResponse(text, ResponseEncoding::kGb2312, [&](std::string_view piece) {
    pieces.push_back(piece.size());
    written += piece;
  });
  EXPECT_EQ(written, ConvertWhole(expected_utf8));
  EXPECT_GE(pieces.size(), 2u);
  for (const size_t size : pieces) EXPECT_LE(size, 2 * kPiece);
}

}  // namespace
}  // namespace gateway::host

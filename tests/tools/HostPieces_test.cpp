// The piece loop's reading of a response and its decision to go on.
#include "gatewayhost/HostPieces.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "config/ConfigTestSupport.h"

namespace gateway::host {
namespace {

// A piece's response whose one row is `row`, saying `remaining` under
// `element` (nothing when empty).
std::string Piece(const std::string& remaining, const std::string& element = "Remaining",
                  const std::string& row = "&lt;Remaining&gt;7;&lt;OrdersRemain&gt;Yes") {
  // The default row holds escaped text naming both elements, so the checks that Piece("") reads as
  // nothing show that only a real element is read, never text inside a row.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Service><Data><DataSet Field=\"TC001\">"
         "<Row Data=\"" +
         row + "\"/></DataSet></Data>" +
         (remaining.empty() ? "" : "<" + element + ">" + remaining + "</" + element + ">") +
         "<Status>0</Status></Service>\n";
}

TEST(HostPieces, ReadsWhatRemainsFromTheResponse) {
  // Zero and a seven-digit count both parse. With no element at all the result is empty rather
  // than zero, and the loop below stops on such a response.
  EXPECT_EQ(RemainingAfter(Piece("0")), 0);
  EXPECT_EQ(RemainingAfter(Piece("1234567")), 1234567);
  EXPECT_EQ(RemainingAfter(Piece("")), std::nullopt) << "a response of every order";
  // A sign, letters, trailing junk and a leading blank all throw rather than giving a partial
  // number, so 12x never becomes 12.
  for (const char* wrong : {"-1", "x", "12x", " 3"}) {
    EXPECT_THROW(RemainingAfter(Piece(wrong)), std::runtime_error) << wrong;
  }
  // Text that ends inside the element throws instead of yielding the digits read so far.
  EXPECT_THROW(RemainingAfter("<Service><Remaining>12"), std::runtime_error) << "cut short";

  // Only the exact words Yes and No are read, and each reader ignores the other's element, as the
  // check after these shows.
  EXPECT_EQ(OrdersRemainAfter(Piece("Yes", "OrdersRemain")), true);
  EXPECT_EQ(OrdersRemainAfter(Piece("No", "OrdersRemain")), false);
  EXPECT_EQ(OrdersRemainAfter(Piece("")), std::nullopt);
  EXPECT_EQ(RemainingAfter(Piece("Yes", "OrdersRemain")), std::nullopt);
  // Lower case, empty and numeric values throw, so the flag is case sensitive and an empty element
  // differs from a missing one.
  for (const char* wrong : {"yes", "", "1"}) {
    EXPECT_THROW(OrdersRemainAfter("<Service><OrdersRemain>" + std::string(wrong) +
                                   "</OrdersRemain></Service>"),
                 std::runtime_error)
        << wrong;
  }
}

TEST(HostPieces, GoesOnWhileOrdersRemainAndTheBacklogShrinks) {
  // With no count the loop allows any number of pieces and goes on while the remaining figure
  // falls: 20, then 10, then 0, which stops it.
  PieceLoop all(std::nullopt);
  EXPECT_TRUE(all.Allows(1000000));
  EXPECT_TRUE(all.After(Piece("20")));
  EXPECT_TRUE(all.After(Piece("10")));
  EXPECT_FALSE(all.After(Piece("0")));
  EXPECT_FALSE(PieceLoop(std::nullopt).After(Piece(""))) << "a response of every order";

  // A count of 3 bounds Allows: 3 passes and 4 does not.
  PieceLoop counted(3);
  EXPECT_TRUE(counted.Allows(3));
  EXPECT_FALSE(counted.Allows(4));

  // A request that hands the same orders over again never shrinks the backlog.
  PieceLoop stuck(std::nullopt);
  // The first piece only sets the figure to compare with; a second piece reporting 10 again throws
  // instead of looping without end.
  EXPECT_TRUE(stuck.After(Piece("10")));
  try {
    stuck.After(Piece("10"));
    ADD_FAILURE() << "went on";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("the backlog did not shrink"), std::string::npos)
        << error.what();
  }
}

TEST(HostPieces, NotCountedGoesOnWhileOrdersRemainAndThePiecesDiffer) {
  PieceLoop all(std::nullopt);
  // With only OrdersRemain in the responses, progress is judged by comparing rows: A1 and then A2
  // differ so the loop goes on, and No ends it.
  EXPECT_TRUE(all.After(Piece("Yes", "OrdersRemain", "3301;A1")));
  EXPECT_TRUE(all.After(Piece("Yes", "OrdersRemain", "3301;A2")));
  EXPECT_FALSE(all.After(Piece("No", "OrdersRemain", "3301;A3")));

  // The same orders again: the request does not leave out those handed over.
  PieceLoop stuck(std::nullopt);
  // Identical rows in two pieces mean the same orders came back, so the second After throws.
  EXPECT_TRUE(stuck.After(Piece("Yes", "OrdersRemain", "3301;A1")));
  try {
    stuck.After(Piece("Yes", "OrdersRemain", "3301;A1"));
    ADD_FAILURE() << "went on";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("the same orders as the one before"),
              std::string::npos)
        << error.what();
  }
}

// A missing folder and a folder holding unrelated files both pass; a single file named like a
// numbered response makes the check throw.
TEST(HostPieces, RefusesAFolderThatHoldsResponsesAlready) {
  const testing::TempFolder folder;
  EXPECT_NO_THROW(CheckPieceFolder(folder.Path("missing")));
  testing::WriteFile(folder.Path("notes.txt"), "x");
  EXPECT_NO_THROW(CheckPieceFolder(folder.Path()));
  testing::WriteFile(folder.Path("response-3.xml"), "x");
  EXPECT_THROW(CheckPieceFolder(folder.Path()), std::runtime_error);
}

}  // namespace
}  // namespace gateway::host

// The helpers the drivers share.
#include "data/Driver.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace gateway {
namespace {

TEST(UniqueFieldName, RepeatedNamesAreNumberedAndAMissingNameStaysMissing) {
  std::set<std::string> taken;
  EXPECT_EQ(UniqueFieldName("x", taken), "x");
  EXPECT_EQ(UniqueFieldName("X", taken), "X_1");
  EXPECT_EQ(UniqueFieldName("x", taken), "x_2");
  // Columns the database gives no name (an expression without an alias on
  // SQL Server): a made-up "_1" would read as a name.
  EXPECT_EQ(UniqueFieldName("", taken), "");
  EXPECT_EQ(UniqueFieldName("", taken), "");
}

}  // namespace
}  // namespace gateway

/*
 * Checks that luTfThrowError throws a LuTfError catchable by const reference, whose copy keeps the
 * given code, library and message id, with both texts empty.
 */
#include "hcytfutl/error.h"

#include <gtest/gtest.h>

namespace {

TEST(LuTfErrorTest, ThrownByValueWithItsFields) {
  try {
    luTfThrowError(7477, u"hcytfmsg.dll", 477);
    FAIL() << "not thrown";
  } catch (const LuTfError& e) {
    const LuTfError copy = e;
    EXPECT_EQ(2u, copy.MessageClass());
    EXPECT_EQ(7477u, copy.Code());
    EXPECT_EQ(u"hcytfmsg.dll", copy.Library());
    EXPECT_EQ(477u, copy.MessageId());
    EXPECT_TRUE(copy.Text1().empty());
    EXPECT_TRUE(copy.Text2().empty());
  }
}

}  // namespace

#include "numtext.h"
#include <gtest/gtest.h>
TEST(NumText, TrimsBlanks) { EXPECT_EQ(velmora::trimmed("  a \t"), "a"); }

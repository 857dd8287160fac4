// The set of area tags read so far.
#include "input/tag_set.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TagSetTest, LetterCaseIgnoredOtherBytesExact) {
  TagSet set;
  EXPECT_TRUE(AddTag(set, "fido.ger"));
  EXPECT_FALSE(AddTag(set, "FIDO.GER"));
  EXPECT_FALSE(AddTag(set, "Fido.Ger"));
  EXPECT_TRUE(AddTag(set, "fido.ge"));
  EXPECT_TRUE(AddTag(set, "fido.gerx"));
  EXPECT_TRUE(AddTag(set, "\xe4rea"));  // only ASCII letters fold
  EXPECT_TRUE(AddTag(set, "\xc4rea"));
  EXPECT_TRUE(AddTag(set, ""));
  EXPECT_FALSE(AddTag(set, ""));
}

TEST(TagSetTest, ManyTagsAcrossGrowth) {
  // Far more than the first table holds: every tag is found again after
  // the table has grown several times.
  TagSet set;
  for (int i = 0; i < 20000; ++i) {
    ASSERT_TRUE(AddTag(set, "area." + std::to_string(i))) << i;
  }
  for (int i = 0; i < 20000; ++i) {
    ASSERT_FALSE(AddTag(set, "AREA." + std::to_string(i))) << i;
  }
  EXPECT_TRUE(AddTag(set, "area.20000"));
}

}  // namespace

// Message formatting: counts past 32 bits, and texts too long for printf.
#include "run/report.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <string>

namespace {

TEST(FormatTextTest, SameTextPrintfOrPieceByPiece) {
  // A text longer than |longest| is made without printf, as one of 2 GB or
  // more is: the text must not change.
  const std::string quoted(300, 'q');  // longer than printf's first try
  for (size_t longest : {size_t{INT_MAX}, size_t{10}, size_t{0}}) {
    SCOPED_TRACE(longest);
    EXPECT_EQ(FormatTextWithin(longest,
                               "Missing group in line %lli of %s!\n%s\nLine "
                               "is beeing ignored!\n",
                               2147483653LL, "FIDO.CFG", quoted.c_str()),
              "Missing group in line 2147483653 of FIDO.CFG!\n" + quoted +
                  "\nLine is beeing ignored!\n");
    EXPECT_EQ(FormatTextWithin(longest,
                               "Added %lli Areas in %lli different divisions.",
                               4294967301LL, 1LL),
              "Added 4294967301 Areas in 1 different divisions.");
    EXPECT_EQ(FormatTextWithin(longest, "%i%% %d %li %lli|%c|%s", -7, INT_MIN,
                               -1234567890L, LLONG_MIN, ';', ""),
              "-7% -2147483648 -1234567890 -9223372036854775808|;|");
    EXPECT_EQ(FormatTextWithin(longest, "no conversion"), "no conversion");
  }
}

TEST(FormatTextTest, UnknownConversionPieceByPieceGivesNoText) {
  EXPECT_EQ(FormatTextWithin(INT_MAX, "[%5s]", "ab"), "[   ab]");
  EXPECT_EQ(FormatTextWithin(0, "[%5s]", "ab"), "");
}

}  // namespace

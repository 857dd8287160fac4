// Taking VELKORN.CFG lines apart and naming their keywords.
#include "input/config_file.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(ConfigFileTest, IgnoredLines) {
  const std::string_view ignored[] = {
      "% comment\n",     "; comment\n", " SquishCFG x\n",
      "\tSquishCFG x\n", "\n",          "",  // a NUL first: the text is empty
  };
  for (std::string_view line : ignored) {
    EXPECT_TRUE(ClassifyConfigLine(line).Ignored) << line;
  }
}

struct LineCase {
  std::string_view line;
  std::string_view text;
  std::string_view keyword;
  std::string_view value;
};

TEST(ConfigFileTest, KeywordAndValue) {
  const LineCase cases[] = {
      {"SquishCFG     C:\\Squish\\Squish.Cfg\n",
       "SquishCFG     C:\\Squish\\Squish.Cfg", "SquishCFG",
       "C:\\Squish\\Squish.Cfg"},
      // Only one line feed goes; trailing blanks stay in the value.
      {"EchoAreaFile x.ctl  \n", "EchoAreaFile x.ctl  ", "EchoAreaFile",
       "x.ctl  "},
      {"GroupStyle Pub Echo\n\n", "GroupStyle Pub Echo\n", "GroupStyle",
       "Pub Echo\n"},
      // No line feed at the end of the file.
      {"SortAreas", "SortAreas", "SortAreas", ""},
      {"SortAreas\n", "SortAreas", "SortAreas", ""},
      // Any white space ends the keyword; values split at blanks only.
      {"SortAreas\r\n", "SortAreas\r", "SortAreas", ""},
      {"GroupName\vA\n", "GroupName\vA", "GroupName", ""},
      // Leading CR, VT or FF do not make a line ignored.
      {"\rSquishCFG a b\n", "\rSquishCFG a b", "SquishCFG", "a b"},
      {"\v\fNoDots\n", "\v\fNoDots", "NoDots", ""},
  };
  for (const LineCase& c : cases) {
    ConfigLine line = ClassifyConfigLine(c.line);
    EXPECT_FALSE(line.Ignored) << c.line;
    EXPECT_EQ(line.Text, c.text) << c.line;
    EXPECT_EQ(line.Keyword, c.keyword) << c.line;
    EXPECT_EQ(line.Value, c.value) << c.line;
  }
}

TEST(ConfigFileTest, KeywordsIgnoreCase) {
  const struct {
    std::string_view word;
    ConfigKeyword key;
  } cases[] = {
      {"SquishCFG", KeySquishCfg},
      {"squishcfg", KeySquishCfg},
      {"ECHOAREAFILE", KeyEchoAreaFile},
      {"IncludePassThrough", KeyIncludePassThrough},
      {"sortareas", KeySortAreas},
      {"NoDots", KeyNoDots},
      {"defaultGROUP", KeyDefaultGroup},
      {"groupname", KeyGroupName},
      {"GroupStyle", KeyGroupStyle},
      {"GROUPDIVISION", KeyGroupDivision},
      {"GroupOrigin", KeyGroupOrigin},
      {"SquishCFG2", KeyUnknown},
      {"Squish", KeyUnknown},
      {"", KeyUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindConfigKeyword(c.word), c.key) << c.word;
  }
}

}  // namespace

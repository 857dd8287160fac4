// Word scanning: blanks are space and tab only, the end of the text ends the
// last word, and missing words give empty texts.
#include "input/words.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct WordCase {
  std::string_view text;
  int n;
  std::string_view word;
  std::string_view rest;
};

TEST(WordsTest, WordAtAndRestFrom) {
  const WordCase cases[] = {
      // A tab ends a word like a blank does.
      {"EchoArea  fido.test\tD:\\Msg\\Fido -$gA", 2, "fido.test",
       "fido.test\tD:\\Msg\\Fido -$gA"},
      {"EchoArea  fido.test\tD:\\Msg\\Fido -$gA", 3, "D:\\Msg\\Fido",
       "D:\\Msg\\Fido -$gA"},
      // The value keeps its trailing blanks.
      {"SquishCFG C:\\Squish\\Squish.Cfg  ", 2, "C:\\Squish\\Squish.Cfg",
       "C:\\Squish\\Squish.Cfg  "},
      {"MsgDivisionBegin fido Transient", 3, "Transient", "Transient"},
      // A line feed is an ordinary character of the last word.
      {"EchoArea TAG PATH\n", 3, "PATH\n", "PATH\n"},
      {"  \tlead blanks", 1, "lead", "lead blanks"},
      {"one", 1, "one", "one"},
      // Fewer words than asked for: empty, never past the end.
      {"SortAreas", 2, "", ""},
      {"SortAreas   ", 2, "", ""},
      {"GroupDivision a b", 4, "", ""},
      {"", 1, "", ""},
      {"\t \t", 1, "", ""},
      // Other white space is no blank.
      {"a\vb c", 2, "c", "c"},
      {"a\rb\fc d", 1, "a\rb\fc", "a\rb\fc d"},
  };
  for (const WordCase& c : cases) {
    EXPECT_EQ(WordAt(c.text, c.n), c.word) << c.text << " #" << c.n;
    EXPECT_EQ(RestFrom(c.text, c.n), c.rest) << c.text << " #" << c.n;
  }
}

TEST(WordsTest, EqualIgnoringCaseFoldsAsciiOnly) {
  EXPECT_TRUE(EqualIgnoringCase("squishcfg", "SquishCFG"));
  EXPECT_TRUE(EqualIgnoringCase("NOLOG", "NoLog"));
  EXPECT_FALSE(EqualIgnoringCase("NoLo", "NoLog"));
  EXPECT_FALSE(EqualIgnoringCase("NoLog ", "NoLog"));
  // 0xE4 and 0xC4 are a and A with diaeresis in Latin-1: not folded.
  EXPECT_FALSE(EqualIgnoringCase("\xe4", "\xc4"));
  // '@' and '`' differ from a letter only in the case bit.
  EXPECT_FALSE(EqualIgnoringCase("@", "`"));
}

}  // namespace

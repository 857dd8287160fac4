// The change report's pure parts: the tag of a CTL line, the tag set and
// its lines, and the comparison of new text with an old file's bytes.
#include "output/change_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_mode.h"

namespace {

// The keyword matches in any case but only as the whole first word, so "Tagline" and "% Tag" give
// nothing. The tag is the next word, its case kept, and blanks, CR or LF end it: "\t tAG\t\tdev
// more words\r\n" gives "dev".
TEST(ChangeReportTest, TagOfCtlLine) {
  const struct {
    std::string line;
    const char* tag;  // null: the line gives none
  } cases[] = {
      {"        Tag     FIDO.TEST\n", "FIDO.TEST"},
      {"Tag chat", "chat"},
      {"\t tAG\t\tdev  more words\r\n", "dev"},
      {"TAG x\r", "x"},
      {"Tag\n", nullptr},
      {"Tag   \t\n", nullptr},
      {"Tagline foo\n", nullptr},
      {"Ta foo\n", nullptr},
      {"% Tag foo\n", nullptr},
      {"MsgArea Tag\n", nullptr},
      {"", nullptr},
      {"  ", nullptr},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> tag = TagOfCtlLine(c.line);
    if (c.tag == nullptr) {
      EXPECT_FALSE(tag.has_value()) << c.line;
    } else {
      // Stops the test here when there is no tag, since the next line dereferences the optional.
      ASSERT_TRUE(tag.has_value()) << c.line;
      EXPECT_EQ(*tag, c.tag) << c.line;
    }
  }
}

// Runs a whole comparison: old tags first, then new ones, then the lines. The temporary passed for
// an old tag is gone after its statement, while the new tags stay alive in the caller's list until
// the lines are made.
std::vector<std::string> Report(const std::vector<std::string>& old_tags,
                                const std::vector<std::string>& new_tags) {
  ChangeTagSet set;
  for (const std::string& tag : old_tags) {
    AddOldTag(set, std::string(tag));  // the set keeps its own copy
  }
  for (const std::string& tag : new_tags) {
    AddNewTag(set, tag);
  }
  return ChangeReportLines(set);
}

TEST(ChangeReportTest, LinesInOrderEachTagOnce) {
  // "same" and "MIXED" match old tags despite their case, and "new.1" repeats "NEW.1", so two are
  // new and two gone. Each is listed where it first appeared, in its first spelling.
  EXPECT_EQ(Report({"b.old", "SAME", "a.old", "b.old", "Mixed"},
                   {"NEW.2", "same", "MIXED", "NEW.1", "NEW.2", "new.1"}),
            (std::vector<std::string>{
                "New area NEW.2", "New area NEW.1", "Area b.old is gone",
                "Area a.old is gone", "2 areas new, 2 gone"}));
  // The summary line comes even when there is nothing to list.
  EXPECT_EQ(Report({}, {}), std::vector<std::string>{"0 areas new, 0 gone"});
  // Only ASCII letters fold: bytes above 127 are compared as they are.
  EXPECT_EQ(
      Report({"\xe4rger"}, {"\xc4RGER"}),
      (std::vector<std::string>{"New area \xc4RGER", "Area \xe4rger is gone",
                                "1 areas new, 1 gone"}));
}

TEST(ChangeReportTest, ManyTagsGrowTheTable) {
  ChangeTagSet set;
  std::vector<std::string> old_tags;
  // Old tags are 0 to 4999 and new ones 2500 to 7499, so 2500 are shared, 2500 new and 2500 gone:
  // 5000 lines and the summary.
  for (int i = 0; i < 5000; ++i) {
    old_tags.push_back("area." + std::to_string(i));
    AddOldTag(set, old_tags.back());
  }
  // Filled completely before any tag is added, so that no growth of the vector moves a string the
  // set has already been given.
  std::vector<std::string> new_tags;
  for (int i = 2500; i < 7500; ++i) {
    new_tags.push_back("AREA." + std::to_string(i));
  }
  for (const std::string& tag : new_tags) {
    AddNewTag(set, tag);
  }
  std::vector<std::string> lines = ChangeReportLines(set);
  ASSERT_EQ(lines.size(), 5001u);
  EXPECT_EQ(lines.front(), "New area AREA.5000");
  // Indices 0 to 2499 hold the new areas, so the first one gone is at 2500.
  EXPECT_EQ(lines[2500], "Area area.0 is gone");
  EXPECT_EQ(lines.back(), "2500 areas new, 2500 gone");
}

TEST(ChangeReportTest, MatchEncodedText) {
  const struct {
    std::string text;
    std::string raw;
    // When true, a '\n' of the text must stand as CR LF in the raw bytes.
    bool crlf;
    // How far both sides agree before either runs out. With raw "ab\r" both counts are 2: the CR
    // is left unused until its LF can be seen too.
    size_t text_used;
    size_t raw_used;
    bool same;
  } cases[] = {
      {"ab\ncd\n", "ab\ncd\n", false, 6, 6, true},
      {"ab\ncd\n", "ab\ncd\nmore", false, 6, 6, true},
      {"ab\ncd\n", "ab\nc", false, 4, 4, true},
      {"ab\ncd\n", "ab\r\ncd\n", false, 0, 0, false},
      {"ab\ncd\n", "ab\r\ncd\r\n", true, 6, 8, true},
      {"ab\ncd\n", "ab\r\ncd\r\nmore", true, 6, 8, true},
      // The raw bytes end between CR and LF, or before the CR.
      {"ab\ncd\n", "ab\r", true, 2, 2, true},
      {"ab\ncd\n", "ab", true, 2, 2, true},
      {"ab\ncd\n", "ab\ncd\n", true, 0, 0, false},
      {"ab\ncd\n", "ab\rx", true, 0, 0, false},
      {"ab\ncd\n", "ab\r\ncx", true, 0, 0, false},
      {"a\rb\n", "a\rb\r\n", true, 4, 5, true},
  };
  for (const auto& c : cases) {
    EncodedMatch match = MatchEncodedText(c.text, c.raw, c.crlf);
    EXPECT_EQ(match.Same, c.same) << c.raw;
    // The counts matter only for a match; the zeros in the differing rows are not compared.
    if (c.same) {
      EXPECT_EQ(match.TextUsed, c.text_used) << c.raw;
      EXPECT_EQ(match.RawUsed, c.raw_used) << c.raw;
    }
  }
}

}  // namespace

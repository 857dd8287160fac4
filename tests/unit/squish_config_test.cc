// Deciding what a Squish line is and taking an area's fields from it.
#include "input/squish_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "output/ctl_writer.h"

namespace {

TEST(SquishConfigTest, LineKinds) {
  const struct {
    std::string_view line;
    bool include_pass_through;
    AreaLineKind kind;
  } cases[] = {
      {"EchoArea A P -$gA\n", false, AcceptedLine},
      {"echoarea A P -$gA\n", false, AcceptedLine},
      {"ECHOAREA A P -$gA\n", false, AcceptedLine},
      // Only the first eight characters decide.
      {"EchoAreaX A P -$gA\n", false, AcceptedLine},
      {"EchoAre A P -$gA\n", false, NotAreaLine},
      {" EchoArea A P -$gA\n", false, NotAreaLine},
      {";EchoArea A P -$gA\n", false, NotAreaLine},
      {"NetArea NETMAIL P -$gA\n", false, NotAreaLine},
      {"EchoArea A P\n", false, NoGroupLine},
      {"EchoArea A P -$\n", false, NoGroupLine},
      // "-0" is pass-through only as a whole word, also the last one.
      {"EchoArea A P -$gA -0\n", false, PassThroughLine},
      {"EchoArea A P -0 -$gA\n", false, PassThroughLine},
      {"EchoArea A P -$gA\t-0", false, PassThroughLine},
      {"EchoArea A P -$gA -0\n", true, AcceptedLine},
      {"EchoArea A D:\\Msg\\Net-01 -$gA\n", false, AcceptedLine},
      {"EchoArea A P -$gA -$n\"Region-0 chat\"\n", false, AcceptedLine},
      {"EchoArea A P -$gA 2:240/1-0\n", false, AcceptedLine},
      {"EchoArea A P -$gA -00\n", false, AcceptedLine},
      // Pass-through is decided before the group mark is missed.
      {"EchoArea A P -0\n", false, PassThroughLine},
      {"EchoArea A P -0\n", true, NoGroupLine},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseAreaLine(c.line, c.include_pass_through).Kind, c.kind)
        << c.line;
  }
}

struct FieldCase {
  std::string_view line;
  char group;
  std::string_view tag;
  std::string_view path;
  std::optional<std::string_view> description;
  bool squish;
};

TEST(SquishConfigTest, Fields) {
  using std::nullopt;
  const FieldCase cases[] = {
      {"EchoArea  fido.test\tD:\\Msg\\Fido -$gA\n", 'A', "fido.test",
       "D:\\Msg\\Fido", nullopt, true},
      // The first group mark wins; the letter may be any byte.
      {"EchoArea T P -$gB -$gC\n", 'B', "T", "P", nullopt, true},
      {"EchoArea T P -$gb\n", 'b', "T", "P", nullopt, true},
      {"EchoArea T P -$g\xe9\n", '\xe9', "T", "P", nullopt, true},
      // A mark before the line feed takes it as letter; one at the very end
      // of the text takes the end.
      {"EchoArea T P -$g\n", '\n', "T", "P", nullopt, true},
      {"EchoArea T P -$g", '\0', "T", "P", nullopt, true},
      // The mark need not be a word of its own; inside the path it is no
      // storage flag, so these areas are *.MSG.
      {"EchoArea T P-$gX\n", 'X', "T", "P-$gX\n", nullopt, false},
      // The path keeps the line feed when it is the last word.
      {"EchoArea T -$gA\n", 'A', "T", "-$gA\n", nullopt, false},
      {"EchoArea -$gA\n", 'A', "-$gA\n", "", nullopt, false},
      // The description is the first quoted text of the line, only with
      // "-$n" somewhere on it.
      {"EchoArea T P -$gA -$n\"Test area\"\n", 'A', "T", "P", "Test area",
       true},
      {"EchoArea T P \"first\" -$gA -$n\"second\"\n", 'A', "T", "P", "first",
       true},
      {"EchoArea T P -$gA \"quoted\"\n", 'A', "T", "P", nullopt, true},
      {"EchoArea T P -$gA -$n\"\"\n", 'A', "T", "P", "", true},
      {"EchoArea T P -$gA -$n\"open\n", 'A', "T", "P", nullopt, true},
      {"EchoArea T P -$gA -$n\n", 'A', "T", "P", nullopt, true},
      // Storage format: the last "-$..." or "-f..." word after the path.
      {"EchoArea T P -$gA -f\n", 'A', "T", "P", nullopt, false},
      {"EchoArea T P -f -$gA\n", 'A', "T", "P", nullopt, true},
      {"EchoArea T P -$gA -fx -$\n", 'A', "T", "P", nullopt, true},
      {"EchoArea T P -$gA -$m200 -f 2:240/1\n", 'A', "T", "P", nullopt, false},
      // A "-f" in the tag or path is no flag.
      {"EchoArea -f -f -$gA\n", 'A', "-f", "-f", nullopt, true},
  };
  for (const FieldCase& c : cases) {
    AreaLine line = ParseAreaLine(c.line, false);
    ASSERT_EQ(line.Kind, AcceptedLine) << c.line;
    EXPECT_EQ(line.Group, c.group) << c.line;
    EXPECT_EQ(line.Tag, c.tag) << c.line;
    EXPECT_EQ(line.Path, c.path) << c.line;
    EXPECT_EQ(line.Description, c.description) << c.line;
    EXPECT_EQ(line.Squish, c.squish) << c.line;
  }
}

TEST(SquishConfigTest, FileLines) {
  const struct {
    std::string_view line;
    SquishFileKeyword keyword;
    std::string_view name;
  } cases[] = {
      {"Include areas.cfg\n", IncludeKeyword, "areas.cfg"},
      {"INCLUDE\tetc/a b\n", IncludeKeyword, "etc/a"},
      {"include  C:\\Max\\a.cfg", IncludeKeyword, "C:\\Max\\a.cfg"},
      {"Include a;b ; c\n", IncludeKeyword, "a;b"},
      {"Include\n", IncludeKeyword, ""},
      {"Include   \n", IncludeKeyword, ""},
      {"AreasBBS /var/max/etc/areas.bbs\n", AreasBbsKeyword,
       "/var/max/etc/areas.bbs"},
      {"areasbbs\n", AreasBbsKeyword, ""},
      {"AREASBBS", AreasBbsKeyword, ""},
      // Nothing before the keyword, and the whole first word.
      {" Include a\n", NoFileKeyword, ""},
      {"\tAreasBBS a\n", NoFileKeyword, ""},
      {";Include a\n", NoFileKeyword, ""},
      {"Includes a\n", NoFileKeyword, ""},
      {"AreasBB a\n", NoFileKeyword, ""},
      {"Include;x a\n", NoFileKeyword, ""},
      {"", NoFileKeyword, ""},
  };
  for (const auto& c : cases) {
    SquishFileLine line = ParseSquishFileLine(c.line);
    EXPECT_EQ(line.Keyword, c.keyword) << c.line;
    EXPECT_EQ(line.Name, c.name) << c.line;
  }
}

TEST(SquishConfigTest, AreaDefUpperCasesTag) {
  TextStore texts;
  AreaLine line =
      ParseAreaLine("EchoArea fido.Ger.test_1 /msg/t -$gA -$n\"x\"\n", false);
  AreaDef area = MakeAreaDef(line, 3, texts);
  EXPECT_EQ(AreaTag(area, texts), "FIDO.GER.TEST_1");
  EXPECT_EQ(AreaPath(area, texts), "/msg/t");
  EXPECT_EQ(AreaDescription(area, texts), std::optional<std::string_view>("x"));
  EXPECT_EQ(area.Group, 3u);
  EXPECT_EQ(area.Flags, kAreaSquish | kAreaHasDescription);
  std::string name;
  AppendAreaName(name, AreaTag(area, texts));
  EXPECT_EQ(name, "FIDO_GER_TEST_1");

  // Only ASCII letters change case; an empty description is one still.
  line =
      ParseAreaLine("EchoArea r\xe4tsel.\xe9t\xe9 P -$gA -$n\"\" -f\n", false);
  area = MakeAreaDef(line, kNoGroup, texts);
  EXPECT_EQ(AreaTag(area, texts), "R\xe4TSEL.\xe9T\xe9");
  EXPECT_EQ(AreaDescription(area, texts), std::optional<std::string_view>(""));
  EXPECT_EQ(area.Flags, kAreaHasDescription);
  name.clear();
  AppendAreaName(name, AreaTag(area, texts));
  EXPECT_EQ(name, "R\xe4TSEL_\xe9T\xe9");
}

TEST(SquishConfigTest, AreaTextsOutliveTheLine) {
  TextStore texts;
  std::string line = "EchoArea tag path -$gA -$n\"desc\"\n";
  AreaDef area = MakeAreaDef(ParseAreaLine(line, false), 0, texts);
  line.assign(line.size(), '#');
  EXPECT_EQ(AreaTag(area, texts), "TAG");
  EXPECT_EQ(AreaPath(area, texts), "path");
  EXPECT_EQ(AreaDescription(area, texts),
            std::optional<std::string_view>("desc"));
}

}  // namespace

// Taking apart the lines of an areas file.
#include "input/areas_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

TEST(AreasFileTest, LineKinds) {
  const struct {
    std::string_view line;
    bool may_be_origin;
    bool include_pass_through;
    AreaLineKind kind;
  } cases[] = {
      {"p T -$gA\n", false, false, AcceptedLine},
      {"p T -$gA", false, false, AcceptedLine},
      // Comments, empty lines and lines of blanks.
      {"\n", false, false, NotAreaLine},
      {"", false, false, NotAreaLine},
      {"; p T -$gA\n", false, false, NotAreaLine},
      {"   \t\n", false, false, NotAreaLine},
      {"   ; p T -$gA\n", false, false, NotAreaLine},
      // The first line with text is the origin line when it holds a '!'.
      {"My BBS ! Joe Sysop\n", true, false, NotAreaLine},
      {"p T -$gA -$n\"Hi!\"\n", true, false, NotAreaLine},
      {"p T -$gA -$n\"Hi!\"\n", false, false, AcceptedLine},
      {"p T -$gA ; hi!\n", true, false, AcceptedLine},
      {"My BBS ! Joe Sysop\n", false, false, NoGroupLine},
      // No tag after the path: passed over without a word.
      {"p\n", false, false, NotAreaLine},
      {"$p   \t\n", false, false, NotAreaLine},
      {"#$ p;T -$gA\n", false, false, NotAreaLine},
      {"# $\n", false, false, NotAreaLine},
      // The group mark counts after the tag only, and before a ';'.
      {"p T\n", false, false, NoGroupLine},
      {"p-$gA T\n", false, false, NoGroupLine},
      {"p T ;-$gA\n", false, false, NoGroupLine},
      {"p T x-$gA\n", false, false, AcceptedLine},
      // Pass-through: the '#' mark or a "-0" word, decided before the group.
      {"#p T -$gA\n", false, false, PassThroughLine},
      {"$#p T -$gA\n", false, false, PassThroughLine},
      {"# $p T -$gA\n", false, false, PassThroughLine},
      {"p T -$gA -0\n", false, false, PassThroughLine},
      {"p T -0\tx -$gA\n", false, false, PassThroughLine},
      {"#p T\n", false, false, PassThroughLine},
      {"#p T\n", false, true, NoGroupLine},
      {"#p T -$gA\n", false, true, AcceptedLine},
      {"p T -$gA -00 1:2/3-0\n", false, false, AcceptedLine},
      {"p T -$gA ;-0\n", false, false, AcceptedLine},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        ParseAreasFileLine(c.line, c.may_be_origin, c.include_pass_through)
            .Kind,
        c.kind)
        << c.line;
  }
}

TEST(AreasFileTest, Fields) {
  using std::nullopt;
  const struct {
    std::string_view line;
    std::string_view path;
    std::string_view tag;
    char group;
    std::optional<std::string_view> description;
    bool squish;
  } cases[] = {
      {"/msg/a\tFido.Test 1:2/3 -$gA\n", "/msg/a", "Fido.Test", 'A', nullopt,
       true},
      // The marks in every order and spelling.
      {"$/msg/a T -$gA -f\n", "/msg/a", "T", 'A', nullopt, false},
      {"$/msg/a T 1:2/3 -gA -$gB\n", "/msg/a", "T", 'B', nullopt, true},
      {"  $ /msg/a T x-$gA\n", "/msg/a", "T", 'A', nullopt, true},
      {"#$/msg/a T -0 x-$gA\n", "/msg/a", "T", 'A', nullopt, true},
      {"$#/msg/a T x-$gA\n", "/msg/a", "T", 'A', nullopt, true},
      {"#$ /msg/a T x-$gA\n", "/msg/a", "T", 'A', nullopt, true},
      {"# $/msg/a T x-$gA\n", "/msg/a", "T", 'A', nullopt, true},
      {"#/msg/a T x-$gA\n", "/msg/a", "T", 'A', nullopt, false},
      // Without the mark a "-$..." word makes it Squish; the last of
      // "-$..." and "-f..." decides.
      {"p T x-$gA\n", "p", "T", 'A', nullopt, false},
      {"p T -$gA\n", "p", "T", 'A', nullopt, true},
      {"p T -$gA -f 1:2/3\n", "p", "T", 'A', nullopt, false},
      {"p T -f -$m200 x-$gA\n", "p", "T", 'A', nullopt, true},
      {"$p T x-$gA -fx -$\n", "p", "T", 'A', nullopt, true},
      // Flags as on an EchoArea line: a '/' or upper case is no flag.
      {"p T x-$gA /$ -F\n", "p", "T", 'A', nullopt, false},
      {"$p T x-$gA /f -F\n", "p", "T", 'A', nullopt, true},
      // The first group mark; at the end of the text it takes the end.
      {"p T -$gB -$gC\n", "p", "T", 'B', nullopt, true},
      {"p T -$g\n", "p", "T", '\0', nullopt, true},
      {"p T -$g;A\n", "p", "T", '\0', nullopt, true},
      // The description: the first quoted text after the tag, with "-$n".
      {"p T -$gA -$n\"Test area\"\n", "p", "T", 'A', "Test area", true},
      {"p T \"one\" -$gA -$n\"two\"\n", "p", "T", 'A', "one", true},
      {"p T -$gA \"quoted\"\n", "p", "T", 'A', nullopt, true},
      {"p T -$gA -$n\"\"\n", "p", "T", 'A', "", true},
      {"p T -$gA -$n\"cut; here\"\n", "p", "T", 'A', nullopt, true},
      {"p T -$gA -$n\"open\n", "p", "T", 'A', nullopt, true},
      // A comment ends the text, even inside a word.
      {"p T -$gA;-f\n", "p", "T", 'A', nullopt, true},
  };
  for (const auto& c : cases) {
    AreaLine line = ParseAreasFileLine(c.line, false, true);
    ASSERT_EQ(line.Kind, AcceptedLine) << c.line;
    EXPECT_EQ(line.Path, c.path) << c.line;
    EXPECT_EQ(line.Tag, c.tag) << c.line;
    EXPECT_EQ(line.Group, c.group) << c.line;
    EXPECT_EQ(line.Description, c.description) << c.line;
    EXPECT_EQ(line.Squish, c.squish) << c.line;
  }
}

TEST(AreasFileTest, LineHasText) {
  const struct {
    std::string_view line;
    bool has_text;
  } cases[] = {
      {"", false},      {"\n", false}, {";x\n", false},          {" \n", true},
      {"\t;x\n", true}, {"x", true},   {"My BBS ! Joe\n", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AreasFileLineHasText(c.line), c.has_text) << c.line;
  }
}

}  // namespace

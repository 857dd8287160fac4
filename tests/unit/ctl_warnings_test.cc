// Where the BBS compiler would misread the CTL text the writer composes.
#include "output/ctl_warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "input/words.h"
#include "output/ctl_writer.h"

namespace {

struct Area {
  std::string tag;
  std::string path = "/msg/area";
  std::optional<std::string> desc = "An area";  // none: the tag is shown
  bool squish = true;
};

struct Group {
  std::string style = "Pub Echo";
  std::string division = "MsgDivisionBegin fido Transient . Fido areas";
  std::string origin = ". . Somewhere in the net";
  std::string name = "fido";
};

struct Division {
  Group group;
  std::vector<Area> areas;
};

// The warnings, as reported, for a CTL text of |divisions|, composed by the
// writer's pieces and checked as the writer checks it: in one piece, or
// piece by piece, each piece ending after a block, when |each_block|.
std::vector<std::string> Warnings(const std::vector<Division>& divisions,
                                  bool each_block) {
  std::deque<GroupDef> groups;
  std::deque<AreaDef> records;
  CtlCheck check;
  std::string text;
  AppendCtlHeader(text);
  for (const Division& division : divisions) {
    GroupDef& group = groups.emplace_back();
    group.Letter = division.group.name[0];
    group.Name = division.group.name;
    group.Style = division.group.style;
    group.Division = division.group.division;
    group.Acs = std::string(WordAt(division.group.division, 3));
    group.Origin = division.group.origin;
    NoteGroupStart(check, group, text.size());
    if (&group != &groups.front()) {
      AppendDivisionEnd(text);
    }
    AppendDivisionHeader(text, group);
    for (const Area& given : division.areas) {
      // The warnings name the area by its tag, read from the run's texts.
      AreaDef& area = records.emplace_back(MakeAreaRecord(
          given.tag, given.path,
          given.desc ? std::optional<std::string_view>(*given.desc)
                     : std::nullopt,
          given.squish ? kAreaSquish : 0, 0, Settings.Texts));
      NoteAreaBlock(check, area, text.size());
      AppendAreaBlock(text, group, area);
      if (each_block) {
        CheckCtlText(check, text);
        text.clear();
      }
    }
  }
  AppendDivisionEnd(text);
  CheckCtlText(check, text);
  std::vector<std::string> out;
  for (const CtlWarning& warning : check.Warnings) {
    out.push_back(CtlWarningText(warning));
  }
  return out;
}

void ExpectWarnings(const std::vector<Division>& divisions,
                    const std::vector<std::string>& expected,
                    const char* what) {
  EXPECT_EQ(Warnings(divisions, false), expected) << what;
  EXPECT_EQ(Warnings(divisions, true), expected) << what << ", in pieces";
}

std::string Cut(const std::string& who, const char* keyword) {
  return who + ": the BBS compiler cuts its " + keyword +
         " line after 119 characters!";
}

std::string Ends(const std::string& who, const char* keyword, char mark) {
  return who + ": the BBS compiler ends its " + keyword + " line at '" + mark +
         "'!";
}

// A value that makes its line, indented and keyed in 16 characters,
// |length| characters long.
std::string Filling(size_t length) {
  return std::string(length - 16, 'x');
}

TEST(CtlWarningsTest, AreaLines) {
  const std::string tag119(103, 'T');  // a Tag line of 119
  const std::string tag120(104, 'T');
  const std::string name119(111, 'N');  // a MsgArea line of 119
  const std::string name120(112, 'N');
  // Who the warnings name: the area by its tag.
  const std::string area_t120 = std::string("Area ").append(tag120);
  const std::string area_n119 = std::string("Area ").append(name119);
  const std::string area_n120 = std::string("Area ").append(name120);
  const std::string d119 = Filling(119), d120 = Filling(120);
  const struct {
    const char* what;
    Area area;
    std::vector<std::string> expected;
  } cases[] = {
      {"ordinary", {"FIDO.TEST"}, {}},
      {"Desc of 119", {"A", "/msg/a", d119}, {}},
      {"Desc of 120", {"A", "/msg/a", d120}, {Cut("Area A", "Desc")}},
      {"Path of 119", {"A", Filling(119)}, {}},
      {"Path of 120", {"A", Filling(120)}, {Cut("Area A", "Path")}},
      // The line feed the path kept from its Squish line is no character.
      {"Path of 119 and its line feed", {"A", Filling(119) + "\n"}, {}},
      {"Tag of 119", {tag119}, {}},
      {"Tag of 120", {tag120}, {Cut(area_t120, "Tag")}},
      {"Tag of 120 shown as Desc",
       {tag120, "/msg/a", std::nullopt},
       {Cut(area_t120, "Desc"), Cut(area_t120, "Tag")}},
      {"MsgArea of 119", {name119}, {Cut(area_n119, "Tag")}},
      {"MsgArea of 120",
       {name120},
       {Cut(area_n120, "MsgArea"), Cut(area_n120, "Tag")}},
      {"'%' and ';' in Desc",
       {"A", "/msg/a", "Linux; Unix and 100% pure"},
       {Ends("Area A", "Desc", ';')}},
      {"'%' first",
       {"A", "/msg/a", "100% pure; Linux"},
       {Ends("Area A", "Desc", '%')}},
      {"'%' in Path", {"A", "/msg/100%"}, {Ends("Area A", "Path", '%')}},
      {"';' in the tag",
       {"A;B", "/msg/a", std::nullopt},
       {Ends("Area A;B", "MsgArea", ';'), Ends("Area A;B", "Desc", ';'),
        Ends("Area A;B", "Tag", ';')}},
      // A cut line is reported as cut, whatever it holds.
      {"cut before '%'", {"A", "/msg/a", d120 + "%"}, {Cut("Area A", "Desc")}},
  };
  for (const auto& c : cases) {
    ExpectWarnings({{Group{}, {c.area}}}, c.expected, c.what);
  }
}

TEST(CtlWarningsTest, GroupLinesOncePerGroup) {
  const std::string group = "Group fido";
  const auto division = [](const std::string& acs) {
    return "MsgDivisionBegin fido " + acs + " . Fido areas";
  };
  const std::vector<Area> two = {{"A"}, {"B"}};
  const struct {
    const char* what;
    Group group;
    std::vector<Area> areas;
    std::vector<std::string> expected;
  } cases[] = {
      {"ACS of 119", {.division = division(Filling(119))}, two, {}},
      {"ACS of 120",
       {.division = division(Filling(120))},
       two,
       {Cut(group, "ACS")}},
      {"'%' in ACS",
       {.division = division("Sysop%")},
       two,
       {Ends(group, "ACS", '%')}},
      {"Origin of 119", {.origin = Filling(119)}, two, {}},
      {"Origin of 120", {.origin = Filling(120)}, two, {Cut(group, "Origin")}},
      {"';' and '%' in Origin",
       {.origin = "1:17/242 . The Lighthouse BBS; 50% off"},
       two,
       {Ends(group, "Origin", ';')}},
      {"Style of 119", {.style = Filling(119)}, two, {}},
      {"Style of 120", {.style = Filling(120)}, two, {Cut(group, "Style")}},
      {"';' in Style",
       {.style = "Pub Echo;"},
       two,
       {Ends(group, "Style", ';')}},
      // " *.MSG" makes the Style line of a *.MSG area 6 characters longer.
      {"*.MSG Style of 119",
       {.style = Filling(113)},
       {{"A", "/msg/a", "An area", false}},
       {}},
      {"*.MSG Style of 120",
       {.style = Filling(114)},
       {{"A"},
        {"B", "/msg/b", "An area", false},
        {"C", "/msg/c", "An area", false}},
       {Cut(group, "Style")}},
      // In the order of the file: the group's lines where they first show.
      {"between the areas' own",
       {.origin = "Fido; net"},
       {{"A", "/msg/a", "One; two"}, {"B", "/msg/b", "Three; four"}},
       {Ends("Area A", "Desc", ';'), Ends(group, "Origin", ';'),
        Ends("Area B", "Desc", ';')}},
      {"each line kind once",
       {.style = "Pub%", .division = division(Filling(120)), .origin = "a;b"},
       two,
       {Cut(group, "ACS"), Ends(group, "Origin", ';'),
        Ends(group, "Style", '%')}},
  };
  for (const auto& c : cases) {
    ExpectWarnings({{c.group, c.areas}}, c.expected, c.what);
  }
}

TEST(CtlWarningsTest, EachGroupOnItsOwn) {
  // The same origin in two groups is warned of in each, by each one's name;
  // a group without a fault between them is not.
  Group fido{.origin = "Fido; net"};
  Group clean{.name = "local"};
  Group fsx{.origin = "Fido; net", .name = "fsx"};
  ExpectWarnings(
      {{fido, {{"A"}, {"B"}}}, {clean, {{"C"}}}, {fsx, {{"D"}}}},
      {Ends("Group fido", "Origin", ';'), Ends("Group fsx", "Origin", ';')},
      "three groups");
}

TEST(CtlWarningsTest, DivisionLine) {
  // Outside the blocks the compiler reads 254 characters and keeps '%'
  // and ';'.
  const std::string start = "MsgDivisionBegin fido Transient . ";
  const std::string d254 = start + std::string(254 - start.size(), 'x');
  const struct {
    const char* what;
    std::string division;
    std::vector<std::string> expected;
  } cases[] = {
      {"254", d254, {}},
      {"255",
       d254 + "x",
       {"Group fido: the BBS compiler cuts its MsgDivisionBegin line after 254 "
        "characters!"}},
      {"'%' and ';'", start + "50% off; today", {}},
  };
  for (const auto& c : cases) {
    ExpectWarnings({{{.division = c.division}, {{"A"}}}}, c.expected, c.what);
  }
}

}  // namespace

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

std::string FullName(const std::string& area) {
  return area +
         ": the BBS compiler overflows on its full name over 119 "
         "characters!";
}

// A value that makes its line, indented and keyed in 16 characters,
// |length| characters long.
std::string Filling(size_t length) {
  return std::string(length - 16, 'x');
}

TEST(CtlWarningsTest, AreaLines) {
  const std::string tag119(103, 'T');  // a Tag line of 119
  const std::string tag120(104, 'T');
  const std::string name120(112, 'N');  // a MsgArea line of 120
  const std::string name254(246, 'N');
  const std::string name255(247, 'N');
  // Who the warnings name: the area by its tag.
  const std::string area_t120 = std::string("Area ").append(tag120);
  const std::string area_n120 = std::string("Area ").append(name120);
  const std::string area_n254 = std::string("Area ").append(name254);
  const std::string area_n255 = std::string("Area ").append(name255);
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
      // The MsgArea line is read as the lines outside the blocks.
      {"MsgArea of 120", {name120}, {Cut(area_n120, "Tag")}},
      {"MsgArea of 254",
       {name254},
       {FullName(area_n254), Cut(area_n254, "Tag")}},
      {"MsgArea of 255",
       {name255},
       {area_n255 + ": the BBS compiler cuts its MsgArea line after 254 "
                    "characters!",
        FullName(area_n255), Cut(area_n255, "Tag")}},
      {"'%' and ';' in Desc",
       {"A", "/msg/a", "Linux; Unix and 100% pure"},
       {Ends("Area A", "Desc", ';')}},
      {"'%' first",
       {"A", "/msg/a", "100% pure; Linux"},
       {Ends("Area A", "Desc", '%')}},
      {"'%' in Path", {"A", "/msg/100%"}, {Ends("Area A", "Path", '%')}},
      {"';' and '%' in the tag, kept on the MsgArea line",
       {"A;B%", "/msg/a", std::nullopt},
       {Ends("Area A;B%", "Desc", ';'), Ends("Area A;B%", "Tag", ';')}},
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
  // and ';'; it copies the division name and the next two words into
  // buffers of 120 bytes, the name with a '.' added.
  const std::string start = "MsgDivisionBegin fido Transient . ";
  const std::string d254 = start + std::string(254 - start.size(), 'x');
  const std::string group = "Group fido";
  const std::string cut = group +
                          ": the BBS compiler cuts its MsgDivisionBegin line "
                          "after 254 characters!";
  const auto dot = [&](const std::string& name) {
    return group + ": the BBS compiler refuses the '.' in division name " +
           name + "!";
  };
  const std::string long_name =
      group +
      ": the BBS compiler overflows on a division name over 118 characters!";
  const auto long_word = [&](const char* word) {
    return group + ": the BBS compiler overflows on its division " + word +
           " word over 119 characters!";
  };
  const std::string n118(118, 'n'), n119(119, 'n');
  const std::string w119(119, 'w'), w120(120, 'w');
  const struct {
    const char* what;
    std::string division;
    std::vector<std::string> expected;
  } cases[] = {
      {"254", d254, {}},
      {"255", d254 + "x", {cut}},
      {"'%' and ';'", start + "50% off; today", {}},
      {"'.' in the name",
       "MsgDivisionBegin fido.net Transient . x",
       {dot("fido.net")}},
      // Every area's full name overflows with a name this long.
      {"name of 118",
       "MsgDivisionBegin " + n118 + " Transient",
       {FullName("Area A")}},
      {"name of 119",
       "MsgDivisionBegin " + n119 + " Transient",
       {long_name, FullName("Area A")}},
      // An ACS line this long is cut in each block, as any other.
      {"ACS word of 119", "MsgDivisionBegin fido " + w119, {Cut(group, "ACS")}},
      {"ACS word of 120",
       "MsgDivisionBegin fido " + w120,
       {long_word("ACS"), Cut(group, "ACS")}},
      {"display-file word of 119", "MsgDivisionBegin fido T " + w119, {}},
      {"display-file word of 120",
       "MsgDivisionBegin fido T " + w120 + " Fido areas",
       {long_word("display file")}},
      {"keyword in any case", "msgdivisionBEGIN fido.net T", {dot("fido.net")}},
      // Not a division the compiler opens: none of its words is checked.
      {"another line", "Begin " + n119 + ".x " + w120, {Cut(group, "ACS")}},
      {"all in their order",
       "MsgDivisionBegin " + n119 + ". " + w120 + " " + w120,
       {cut, dot(n119 + "."), long_name, long_word("ACS"),
        long_word("display file"), FullName("Area A"), Cut(group, "ACS")}},
  };
  for (const auto& c : cases) {
    ExpectWarnings({{{.division = c.division}, {{"A"}}}}, c.expected, c.what);
  }
}

TEST(CtlWarningsTest, FullName) {
  // The division name, a '.' and the MsgArea name; the name alone where the
  // division line opens no division.
  const std::string d100 = "MsgDivisionBegin " + std::string(100, 'd') + " T";
  const std::string t18(18, 'A'), t19(19, 'A');
  const std::string t119(119, 'A'), t120(120, 'A');
  const struct {
    const char* what;
    std::vector<Division> divisions;
    std::vector<std::string> expected;
  } cases[] = {
      {"119", {{{.division = d100}, {{t18}}}}, {}},
      {"120", {{{.division = d100}, {{t19}}}}, {FullName("Area " + t19)}},
      {"120 with a '.' in the tag",
       {{{.division = d100}, {{"A.B" + std::string(16, 'C')}}}},
       {FullName("Area A.B" + std::string(16, 'C'))}},
      {"no division, 119",
       {{{.division = "Begin fido Transient"}, {{t119}}}},
       {Cut("Area " + t119, "Tag")}},
      {"no division, 120",
       {{{.division = "Begin fido Transient"}, {{t120}}}},
       {FullName("Area " + t120), Cut("Area " + t120, "Tag")}},
      // Each group's own prefix, whatever a '.' before it did.
      {"after a '.'",
       {{{.division = "MsgDivisionBegin a.b T"}, {{t18}}},
        {{.division = d100, .name = "later"}, {{t18}, {t19}}}},
       {"Group fido: the BBS compiler refuses the '.' in division name a.b!",
        FullName("Area " + t19)}},
      {"once per area",
       {{{.division = d100}, {{t19}, {t19}}}},
       {FullName("Area " + t19), FullName("Area " + t19)}},
  };
  for (const auto& c : cases) {
    ExpectWarnings(c.divisions, c.expected, c.what);
  }
}

}  // namespace

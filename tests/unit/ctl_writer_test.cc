// The CTL text pieces and the grouping of areas by letter.
#include "output/ctl_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "input/group_names.h"

namespace {

std::string Letters(std::span<const AreaDef* const> areas) {
  std::string out;
  for (const AreaDef* area : areas) {
    out += std::string(area->Tag) + " ";
  }
  return out;
}

TEST(CtlWriterTest, GroupAreasByLetterKeepsListOrder) {
  std::deque<AreaDef> store;
  std::vector<AreaDef*> list;
  const struct {
    char group;
    std::string_view tag;
  } areas[] = {{'B', "B1"},   {'A', "A1"}, {'B', "B2"}, {'\xff', "FF"},
               {'\0', "NUL"}, {'A', "A2"}, {'a', "a1"}};
  for (const auto& a : areas) {
    AreaDef area;
    area.Group = a.group;
    area.Tag = a.tag;
    store.push_back(area);
    list.push_back(&store.back());
  }
  LetterIndex index = GroupAreasByLetter(list);
  EXPECT_EQ(Letters(AreasOfLetter(index, 'A')), "A1 A2 ");
  EXPECT_EQ(Letters(AreasOfLetter(index, 'B')), "B1 B2 ");
  EXPECT_EQ(Letters(AreasOfLetter(index, 'a')), "a1 ");
  EXPECT_EQ(Letters(AreasOfLetter(index, '\xff')), "FF ");
  EXPECT_EQ(Letters(AreasOfLetter(index, '\0')), "NUL ");
  EXPECT_EQ(Letters(AreasOfLetter(index, 'C')), "");
}

TEST(CtlWriterTest, GroupAreasByIndexKeepsListOrder) {
  std::deque<AreaDef> store;
  std::vector<AreaDef*> list;
  const struct {
    std::uint32_t group;
    std::string_view tag;
  } areas[] = {{1, "B1"}, {0, "A1"}, {kNoGroup, "none"},
               {1, "B2"}, {0, "A2"}, {7, "far"}};
  for (const auto& a : areas) {
    AreaDef area;
    area.GroupIndex = a.group;
    area.Tag = a.tag;
    store.push_back(area);
    list.push_back(&store.back());
  }
  GroupIndexAreas index = GroupAreasByIndex(list, 3);
  EXPECT_EQ(Letters(AreasOfIndex(index, 0)), "A1 A2 ");
  EXPECT_EQ(Letters(AreasOfIndex(index, 1)), "B1 B2 ");
  EXPECT_EQ(Letters(AreasOfIndex(index, 2)), "");
}

// Groups by the first word of GroupName: the first group of a name counts,
// one-letter names and longer ones alike, and case matters.
TEST(CtlWriterTest, GroupNames) {
  std::vector<GroupDef> groups(5);
  const char* names[] = {"Fido", "F", "fido", "F", "Fido"};
  for (size_t i = 0; i < groups.size(); ++i) {
    groups[i].Name = names[i];
  }
  GroupNameIndex index = IndexGroupNames(groups);
  const struct {
    std::string_view name;
    std::uint32_t group;
  } cases[] = {{"Fido", 0},           {"F", 1},
               {"fido", 2},           {"f", kNoGroup},
               {"Fidonet", kNoGroup}, {"", kNoGroup}};
  for (const auto& c : cases) {
    EXPECT_EQ(FindGroupName(index, c.name), c.group) << c.name;
  }
}

TEST(CtlWriterTest, Pieces) {
  GroupDef group;
  group.Letter = 'A';
  group.Style = "Pub Echo";
  group.Division = "MsgDivisionBegin fido Transient . Fido areas";
  group.Acs = "Transient";
  group.Origin = ". . Somewhere in the net";
  AreaDef area;
  area.Tag = "FIDO.TEST";
  area.Name = "FIDO_TEST";
  area.Path = "/msg/test";
  area.Description = "Test area";
  area.Squish = true;

  std::string out;
  AppendCtlHeader(out);
  EXPECT_EQ(out, std::string("% File created by VELKORN ") + kVersionText +
                     " -- Squish echo areas to Maximus message areas\n\n\n");

  const std::string dashes = "% " + std::string(73, '-') + "\n";
  out.clear();
  AppendDivisionHeader(out, group);
  AppendDivisionEnd(out);
  EXPECT_EQ(out, dashes + "MsgDivisionBegin fido Transient . Fido areas\n\n" +
                     "MsgDivisionEnd\n" + dashes + "\n");

  out.clear();
  AppendAreaBlock(out, group, area);
  EXPECT_EQ(out,
            "MsgArea FIDO_TEST\n"
            "        ACS     Transient\n"
            "        Desc    Test area\n"
            "        Path    /msg/test\n"
            "        Origin  . . Somewhere in the net\n"
            "        Tag     FIDO.TEST\n"
            "        Style   Pub Echo\n"
            "End MsgArea\n\n");

  // No description: the tag; *.MSG: a mark on the style; absent group
  // values read "(null)".
  area.Description.reset();
  area.Squish = false;
  area.Path = "/msg/last\n";
  GroupDef cut_short;
  cut_short.Style = "Pub Echo";
  out.clear();
  AppendAreaBlock(out, cut_short, area);
  AppendDivisionHeader(out, cut_short);
  EXPECT_EQ(out,
            "MsgArea FIDO_TEST\n"
            "        ACS     (null)\n"
            "        Desc    FIDO.TEST\n"
            "        Path    /msg/last\n\n"
            "        Origin  (null)\n"
            "        Tag     FIDO.TEST\n"
            "        Style   Pub Echo *.MSG\n"
            "End MsgArea\n\n" +
                dashes + "(null)\n\n");
}

}  // namespace

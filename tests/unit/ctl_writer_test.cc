// The CTL text pieces and the grouping of areas by group.
#include "output/ctl_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "input/group_names.h"

namespace {

// The tags of |areas|, indices into |list|.
std::string Tags(std::span<const std::uint32_t> areas,
                 const std::vector<AreaDef>& list, const TextStore& texts) {
  std::string out;
  for (std::uint32_t area : areas) {
    out += std::string(AreaTag(list[area], texts)) + " ";
  }
  return out;
}

TEST(CtlWriterTest, GroupAreasByIndexKeepsTheOrder) {
  TextStore texts;
  std::vector<AreaDef> list;
  const struct {
    std::uint32_t group;
    std::string_view tag;
  } areas[] = {{1, "B1"}, {0, "A1"}, {kNoGroup, "none"},
               {1, "B2"}, {0, "A2"}, {7, "far"}};
  for (const auto& a : areas) {
    list.push_back(MakeAreaRecord(a.tag, "", std::nullopt, 0, a.group, texts));
  }
  GroupAreas index = GroupAreasByIndex(list, {}, 3);
  EXPECT_EQ(Tags(AreasOfGroup(index, 0), list, texts), "A1 A2 ");
  EXPECT_EQ(Tags(AreasOfGroup(index, 1), list, texts), "B1 B2 ");
  EXPECT_EQ(Tags(AreasOfGroup(index, 2), list, texts), "");
  EXPECT_EQ(Tags(AreasOfGroup(index, kNoGroup), list, texts), "");

  // After a sort, each group's areas come in the sort's order.
  index = GroupAreasByIndex(list, {5, 4, 3, 2, 1, 0}, 3);
  EXPECT_EQ(Tags(AreasOfGroup(index, 0), list, texts), "A2 A1 ");
  EXPECT_EQ(Tags(AreasOfGroup(index, 1), list, texts), "B2 B1 ");
}

// A Squish area's letter stands for the first group of that letter, the
// byte as it is: case matters, and any byte can be a letter.
TEST(CtlWriterTest, AreaIndicesOf32Bits) {
  // The grouping, as the sort, keeps an area as a 32-bit index: a longer
  // list ends the run as memory running out does.
  EXPECT_NO_THROW(CheckAreaIndices(UINT32_MAX));
  EXPECT_THROW(CheckAreaIndices(size_t{UINT32_MAX} + 1), std::bad_alloc);
}

TEST(CtlWriterTest, GroupLetters) {
  std::vector<GroupDef> groups(5);
  const char letters[] = {'B', 'A', 'B', '\xff', 'a'};
  for (size_t i = 0; i < groups.size(); ++i) {
    groups[i].Letter = letters[i];
  }
  std::array<std::uint32_t, 256> index = IndexGroupLetters(groups);
  const struct {
    char letter;
    std::uint32_t group;
  } cases[] = {{'B', 0}, {'A', 1},        {'\xff', 3},
               {'a', 4}, {'b', kNoGroup}, {'\0', kNoGroup}};
  for (const auto& c : cases) {
    EXPECT_EQ(index[static_cast<unsigned char>(c.letter)], c.group) << c.letter;
  }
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
  TextStore texts;
  AreaDef area = MakeAreaRecord("FIDO.TEST", "/msg/test", "Test area",
                                kAreaSquish, 0, texts);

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
  AppendAreaBlock(out, group, area, texts);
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
  area = MakeAreaRecord("FIDO.TEST", "/msg/last\n", std::nullopt, 0, 0, texts);
  GroupDef cut_short;
  cut_short.Style = "Pub Echo";
  out.clear();
  AppendAreaBlock(out, cut_short, area, texts);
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

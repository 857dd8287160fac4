// Tag order: unsigned bytes, a prefix first, equal tags in their old order.
#include "output/sort_areas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Records of |tags|, each with its file position as its group, and with a
// path and a description of its own, to show that the whole record moves.
std::vector<AreaDef> MakeList(TextStore& texts,
                              const std::vector<std::string_view>& tags) {
  std::vector<AreaDef> list;
  for (std::string_view tag : tags) {
    std::string at = std::to_string(list.size());
    list.push_back(MakeAreaRecord(tag, "p" + at, "d" + at, kAreaSquish,
                                  static_cast<std::uint32_t>(list.size()),
                                  texts));
  }
  return list;
}

// The records of |list| in |order|, or in list order when it is empty.
std::vector<std::string> Describe(
    const std::vector<AreaDef>& list, const TextStore& texts,
    const std::vector<std::uint32_t>& order = {}) {
  std::vector<std::string> out;
  EXPECT_TRUE(order.empty() || order.size() == list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const AreaDef& area = list[order.empty() ? i : order[i]];
    std::string at = std::to_string(area.Group);
    EXPECT_EQ(AreaPath(area, texts), "p" + at);
    EXPECT_EQ(AreaDescription(area, texts), "d" + at);
    out.push_back(std::string(AreaTag(area, texts)) + "#" + at);
  }
  return out;
}

TEST(SortAreasTest, Order) {
  TextStore texts;
  std::vector<AreaDef> list = MakeList(
      texts,
      {"FIDO_X", "\xe4RGER", "FIDO.X", "B", "FIDO", "A", "B", "ZZZ", "FIDO.X"});
  EXPECT_EQ(Describe(list, texts, SortByTag(list, texts)),
            (std::vector<std::string>{"A#5", "B#3", "B#6", "FIDO#4", "FIDO.X#2",
                                      "FIDO.X#8", "FIDO_X#0", "ZZZ#7",
                                      "\xe4RGER#1"}));
}

TEST(SortAreasTest, SingleAndEmpty) {
  TextStore texts;
  std::vector<AreaDef> list;
  EXPECT_TRUE(SortByTag(list, texts).empty());
  list = MakeList(texts, {"ONLY"});
  EXPECT_EQ(SortByTag(list, texts), std::vector<std::uint32_t>{0});
}

// Many equal and prefix-sharing tags, short and long, against a plain
// insertion sort.
TEST(SortAreasTest, StableOnManyTags) {
  std::mt19937 random(7);
  const char alphabet[] = {'A', 'B', '.', '\xf0', '\0'};
  std::vector<std::string> tags;
  for (int i = 0; i < 3000; ++i) {
    // Mostly long shared prefixes, so that ties reach deep into the tags.
    std::string tag(random() % 2 ? std::string(random() % 24, 'F') : "");
    int size = random() % 5 == 0 ? random() % 40 : random() % 4;
    for (int j = 0; j < size; ++j) {
      tag += alphabet[random() % 5];
    }
    tags.push_back(tag);
  }
  TextStore texts;
  std::vector<AreaDef> list =
      MakeList(texts, std::vector<std::string_view>(tags.begin(), tags.end()));
  std::vector<std::string> expected = Describe(list, texts);
  for (size_t i = 1; i < expected.size(); ++i) {
    for (size_t j = i; j > 0 && TagLess(tags[j], tags[j - 1]); --j) {
      std::swap(expected[j], expected[j - 1]);
      std::swap(tags[j], tags[j - 1]);
    }
  }
  EXPECT_EQ(Describe(list, texts, SortByTag(list, texts)), expected);
}

TEST(SortAreasTest, TagLessComparesUnsignedBytes) {
  const struct {
    std::string_view left, right;
    bool less;
  } cases[] = {
      {"FIDO.X", "FIDO_X", true}, {"FIDO", "FIDO.X", true},
      {"FIDO.X", "FIDO", false},  {"Z", "\x80", true},
      {"\x80", "\xff", true},     {"SAME", "SAME", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TagLess(c.left, c.right), c.less) << c.left << " < " << c.right;
  }
}

}  // namespace

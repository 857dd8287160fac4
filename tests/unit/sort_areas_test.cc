// Tag order: unsigned bytes, a prefix first, equal tags in their old order.
#include "output/sort_areas.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<AreaDef*> MakeList(std::deque<AreaDef>& store,
                               const std::vector<std::string_view>& tags) {
  std::vector<AreaDef*> list;
  for (std::string_view tag : tags) {
    AreaDef area;
    area.Tag = tag;
    area.Group = static_cast<char>(store.size());  // the file position
    store.push_back(area);
    list.push_back(&store.back());
  }
  return list;
}

std::vector<std::string> Describe(const std::vector<AreaDef*>& list) {
  std::vector<std::string> out;
  for (const AreaDef* area : list) {
    out.push_back(std::string(area->Tag) + "#" + std::to_string(area->Group));
  }
  return out;
}

TEST(SortAreasTest, Order) {
  std::deque<AreaDef> store;
  std::vector<AreaDef*> list = MakeList(
      store,
      {"FIDO_X", "\xe4RGER", "FIDO.X", "B", "FIDO", "A", "B", "ZZZ", "FIDO.X"});
  SortByTag(list);
  EXPECT_EQ(Describe(list),
            (std::vector<std::string>{"A#5", "B#3", "B#6", "FIDO#4", "FIDO.X#2",
                                      "FIDO.X#8", "FIDO_X#0", "ZZZ#7",
                                      "\xe4RGER#1"}));
}

TEST(SortAreasTest, SingleAndEmpty) {
  std::deque<AreaDef> store;
  std::vector<AreaDef*> list;
  SortByTag(list);
  EXPECT_TRUE(list.empty());
  list = MakeList(store, {"ONLY"});
  SortByTag(list);
  EXPECT_EQ(Describe(list), std::vector<std::string>{"ONLY#0"});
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
  std::deque<AreaDef> store;
  std::vector<AreaDef*> list =
      MakeList(store, std::vector<std::string_view>(tags.begin(), tags.end()));
  std::vector<AreaDef*> expected = list;
  for (size_t i = 1; i < expected.size(); ++i) {
    for (size_t j = i; j > 0 && TagLess(expected[j], expected[j - 1]); --j) {
      std::swap(expected[j], expected[j - 1]);
    }
  }
  SortByTag(list);
  EXPECT_EQ(list, expected);
}

TEST(SortAreasTest, TagLessComparesUnsignedBytes) {
  AreaDef a, b;
  const struct {
    std::string_view left, right;
    bool less;
  } cases[] = {
      {"FIDO.X", "FIDO_X", true}, {"FIDO", "FIDO.X", true},
      {"FIDO.X", "FIDO", false},  {"Z", "\x80", true},
      {"\x80", "\xff", true},     {"SAME", "SAME", false},
  };
  for (const auto& c : cases) {
    a.Tag = c.left;
    b.Tag = c.right;
    EXPECT_EQ(TagLess(&a, &b), c.less) << c.left << " < " << c.right;
  }
}

}  // namespace

// Groups found by the first word of their GroupName value.
#include "input/group_names.h"

#include <algorithm>

GroupNameIndex IndexGroupNames(const std::vector<GroupDef>& groups) {
  GroupNameIndex index;
  index.OneLetter.fill(kNoGroup);
  index.Names.reserve(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    const std::string& name = groups[i].Name;
    auto group = static_cast<std::uint32_t>(i);
    // emplace leaves an existing entry alone, so the first of several groups with one name wins.
    index.Names.emplace(name, group);
    if (name.size() == 1) {
      std::uint32_t& first =
          index.OneLetter[static_cast<unsigned char>(name[0])];
      // Relies on kNoGroup being larger than any index.
      first = std::min(first, group);
    }
  }
  return index;
}

std::array<std::uint32_t, 256> IndexGroupLetters(
    const std::vector<GroupDef>& groups) {
  std::array<std::uint32_t, 256> first;
  first.fill(kNoGroup);
  // Walks backwards so the earliest group is written last: with letter A at 0 and 2, 0 replaces 2.
  for (size_t i = groups.size(); i-- > 0;) {
    first[static_cast<unsigned char>(groups[i].Letter)] =
        static_cast<std::uint32_t>(i);
  }
  return first;
}

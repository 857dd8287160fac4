// Groups found by the first word of their GroupName value.
#include "input/group_names.h"

GroupNameIndex IndexGroupNames(const std::vector<GroupDef>& groups) {
  GroupNameIndex index;
  index.reserve(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    index.emplace(groups[i].Name, static_cast<std::uint32_t>(i));
  }
  return index;
}

// Groups found by the first word of their GroupName value, as fidoconfig
// areas name them.
#ifndef VELKORN_INPUT_GROUP_NAMES_H_
#define VELKORN_INPUT_GROUP_NAMES_H_

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "run/run_settings.h"

// Each group name with the index of the first group of that name. The
// names view |groups|, which must not change while the index is used.
struct GroupNameIndex {
  std::unordered_map<std::string_view, std::uint32_t> Names;
  // Names of one character, most systems' groups, by that character:
  // found without hashing. kNoGroup where no group has the name.
  std::array<std::uint32_t, 256> OneLetter;
};

// For each letter, the index of the first group of that letter, or
// kNoGroup: the group a Squish area's -$g letter stands for.
std::array<std::uint32_t, 256> IndexGroupLetters(
    const std::vector<GroupDef>& groups);

GroupNameIndex IndexGroupNames(const std::vector<GroupDef>& groups);

// The index of the first group named |name|, or kNoGroup.
inline std::uint32_t FindGroupName(const GroupNameIndex& index,
                                   std::string_view name) {
  if (name.size() == 1) {
    return index.OneLetter[static_cast<unsigned char>(name.front())];
  }
  auto found = index.Names.find(name);
  return found != index.Names.end() ? found->second : kNoGroup;
}

#endif  // VELKORN_INPUT_GROUP_NAMES_H_

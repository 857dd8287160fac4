// Groups found by the first word of their GroupName value, as fidoconfig
// areas name them.
#ifndef VELKORN_INPUT_GROUP_NAMES_H_
#define VELKORN_INPUT_GROUP_NAMES_H_

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "run/run_settings.h"

// Each group name with the index of the first group of that name. The
// names view |groups|, which must not change while the index is used.
using GroupNameIndex = std::unordered_map<std::string_view, std::uint32_t>;

GroupNameIndex IndexGroupNames(const std::vector<GroupDef>& groups);

#endif  // VELKORN_INPUT_GROUP_NAMES_H_

// Putting the area list into tag order.
#ifndef VELKORN_OUTPUT_SORT_AREAS_H_
#define VELKORN_OUTPUT_SORT_AREAS_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "run/run_settings.h"

// True when tag |a| sorts before tag |b|: byte by byte as unsigned values,
// a prefix before the longer tag.
bool TagLess(std::string_view a, std::string_view b);

// The order of the records of |areas|, their texts in |texts|, by tag:
// the index of each record in turn, equal tags in list order.
std::vector<std::uint32_t> SortByTag(const std::vector<AreaDef>& areas,
                                     const TextStore& texts);

// Announces the sort and sets Settings.AreaOrder to the tag order.
void SortAreaList();

#endif  // VELKORN_OUTPUT_SORT_AREAS_H_

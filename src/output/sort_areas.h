// Putting the area list into tag order.
#ifndef VELKORN_OUTPUT_SORT_AREAS_H_
#define VELKORN_OUTPUT_SORT_AREAS_H_

#include <string_view>
#include <vector>

#include "run/run_settings.h"

// True when tag |a| sorts before tag |b|: byte by byte as unsigned values,
// a prefix before the longer tag.
bool TagLess(std::string_view a, std::string_view b);

// Orders the records of |areas|, their texts in |texts|, by tag, keeping
// equal tags in their present order.
void SortByTag(std::vector<AreaDef>& areas, const TextStore& texts);

// Announces the sort and puts Settings.AreaList into tag order.
void SortAreaList();

#endif  // VELKORN_OUTPUT_SORT_AREAS_H_

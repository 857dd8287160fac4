// Putting the area list into tag order.
#ifndef VELKORN_OUTPUT_SORT_AREAS_H_
#define VELKORN_OUTPUT_SORT_AREAS_H_

#include <vector>

#include "run/run_settings.h"

// True when |a|'s tag sorts before |b|'s: byte by byte as unsigned values,
// a prefix before the longer tag.
bool TagLess(const AreaDef* a, const AreaDef* b);

// Orders |areas| by tag, keeping equal tags in their present order.
void SortByTag(std::vector<AreaDef*>& areas);

// Announces the sort and puts Settings.AreaList into tag order.
void SortAreaList();

#endif  // VELKORN_OUTPUT_SORT_AREAS_H_

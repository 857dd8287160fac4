// Putting the area list into tag order.
#include "output/sort_areas.h"

#include <algorithm>

#include "run/report.h"

bool TagLess(const AreaDef* a, const AreaDef* b) {
  // char_traits<char> compares as unsigned char, as the order needs.
  return a->Tag < b->Tag;
}

void SortByTag(std::vector<AreaDef*>& areas) {
  std::stable_sort(areas.begin(), areas.end(), TagLess);
}

void SortAreaList() {
  PrintConsole("\xfe Sorting the areas now\n");
  SortByTag(Settings.AreaList);
}

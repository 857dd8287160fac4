// Names of the temporary files in which a new CTL file is written.
#include "platform/stand_in.h"

bool IsStandInName(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + kStandInMark.size() + kStandInRandomPart ||
      !name.starts_with(base) ||
      name.substr(base.size(), kStandInMark.size()) != kStandInMark) {
    return false;
  }
  for (char c : name.substr(name.size() - kStandInRandomPart)) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                 (c >= 'A' && c <= 'Z');
    if (!alnum) {
      return false;
    }
  }
  return true;
}

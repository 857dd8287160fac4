// The one instance of the run state, and the making of area records.
#include "run/run_settings.h"

#include <cstring>
#include <new>

RunSettings Settings;

namespace {

std::uint32_t TextSize(size_t size) {
  if (size > UINT32_MAX) {
    throw std::bad_alloc();
  }
  return static_cast<std::uint32_t>(size);
}

void CopyInto(char* room, std::string_view text) {
  if (!text.empty()) {
    std::memcpy(room, text.data(), text.size());
  }
}

}  // namespace

AreaDef MakeAreaRecord(size_t tag_size, std::string_view path,
                       std::optional<std::string_view> description,
                       std::uint8_t flags, std::uint32_t group,
                       TextStore& texts, char** tag) {
  AreaDef area;
  area.TagSize = TextSize(tag_size);
  area.PathSize = TextSize(path.size());
  area.DescriptionSize = TextSize(description ? description->size() : 0);
  area.Flags =
      description ? flags | kAreaHasDescription : flags & ~kAreaHasDescription;
  area.Group = group;
  // The three texts in one room, read together when the block is written.
  if (texts.Starts.empty()) {
    StartTextBlock(texts, 0);  // a place for texts that are all empty
  }
  char* room = ReserveText(
      texts, size_t{area.TagSize} + area.PathSize + area.DescriptionSize);
  area.Texts = RefOfText(texts, room);
  CopyInto(room + area.TagSize, path);
  if (description) {
    CopyInto(room + area.TagSize + area.PathSize, *description);
  }
  *tag = room;
  return area;
}

AreaDef MakeAreaRecord(std::string_view tag, std::string_view path,
                       std::optional<std::string_view> description,
                       std::uint8_t flags, std::uint32_t group,
                       TextStore& texts) {
  char* room = nullptr;
  AreaDef area =
      MakeAreaRecord(tag.size(), path, description, flags, group, texts, &room);
  CopyInto(room, tag);
  return area;
}

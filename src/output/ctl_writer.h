// The writer of the Maximus message-area control file (CTL).
#ifndef VELKORN_OUTPUT_CTL_WRITER_H_
#define VELKORN_OUTPUT_CTL_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_settings.h"

// The areas arranged by their group, as indices into the area list; areas
// of no group are left out.
struct GroupAreas {
  std::vector<size_t> Start;  // areas of group g: [Start[g], Start[g+1])
  std::vector<std::uint32_t> Areas;
};

// Gathers the areas of every group in one pass over |areas|, each group's
// in the order of |order| (indices into |areas|), or in list order when
// |order| is empty.
GroupAreas GroupAreasByIndex(const std::vector<AreaDef>& areas,
                             const std::vector<std::uint32_t>& order,
                             size_t group_count);

// The areas of group |group|; none for kNoGroup.
std::span<const std::uint32_t> AreasOfGroup(const GroupAreas& index,
                                            size_t group);

// Appends the MsgArea name of an area of tag |tag|: every '.' made '_'.
void AppendAreaName(std::string& out, std::string_view tag);

// The pieces of the CTL text, appended to |out| with bare line feeds.
void AppendCtlHeader(std::string& out);
void AppendDivisionHeader(std::string& out, const GroupDef& group);
void AppendDivisionEnd(std::string& out);
void AppendAreaBlock(std::string& out, const GroupDef& group,
                     const AreaDef& area,
                     const TextStore& texts = Settings.Texts);

// Writes the CTL file named by EchoAreaFile: a division per group that has
// areas, a block per area. Sets the Opened flag of each group written and
// reports the counts. Ends the run when the file cannot be created (3).
void WriteCtlFile();

#endif  // VELKORN_OUTPUT_CTL_WRITER_H_

// The writer of the Maximus message-area control file (CTL).
#ifndef VELKORN_OUTPUT_CTL_WRITER_H_
#define VELKORN_OUTPUT_CTL_WRITER_H_

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "run/run_settings.h"

// The areas arranged by group letter, each letter's areas in list order.
struct LetterIndex {
  std::array<size_t, 257> Start{};  // areas of letter c: [Start[c], Start[c+1])
  std::vector<const AreaDef*> Areas;
};

// Gathers the areas of every letter in one pass over |areas|.
LetterIndex GroupAreasByLetter(const std::vector<AreaDef*>& areas);

// The areas of |letter|, in list order.
std::span<const AreaDef* const> AreasOfLetter(const LetterIndex& index,
                                              char letter);

// With fidoconfig: the areas arranged by the index of their first group of
// the same name; areas of no group are left out.
struct GroupIndexAreas {
  std::vector<size_t> Start;  // areas of group g: [Start[g], Start[g+1])
  std::vector<const AreaDef*> Areas;
};

GroupIndexAreas GroupAreasByIndex(const std::vector<AreaDef*>& areas,
                                  size_t group_count);

// The areas of group |group|, in list order.
std::span<const AreaDef* const> AreasOfIndex(const GroupIndexAreas& index,
                                             size_t group);

// The pieces of the CTL text, appended to |out| with bare line feeds.
void AppendCtlHeader(std::string& out);
void AppendDivisionHeader(std::string& out, const GroupDef& group);
void AppendDivisionEnd(std::string& out);
void AppendAreaBlock(std::string& out, const GroupDef& group,
                     const AreaDef& area);

// Writes the CTL file named by EchoAreaFile: a division per group that has
// areas, a block per area. Sets the Opened flag of each group written and
// reports the counts. Ends the run when the file cannot be created (3).
void WriteCtlFile();

#endif  // VELKORN_OUTPUT_CTL_WRITER_H_

// Micro-benchmarks of the hot paths of a large run: reading lines, taking
// area lines apart, sorting by tag, grouping by letter and composing the
// CTL text. The inputs are seeded, so every run measures the same work.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "input/squish_config.h"
#include "input/wildcard.h"
#include "output/ctl_writer.h"
#include "output/sort_areas.h"
#include "platform/platform.h"
#include "platform/text_mode.h"
#include "run/run_settings.h"
#include "run/text_store.h"

namespace {

const char* const kNetworks[] = {"FIDO", "Fido", "R50", "NET", "ALT",
                                 "ger",  "SU",   "UK",  "EUR", "Os2"};
const char* const kTopics[] = {"SYSOP", "Test", "chat",     "Bbs",   "DOS",
                               "Linux", "Ham",  "RADIO",    "Music", "Books",
                               "Games", "Cars", "Politics", "News",  "Help"};
constexpr char kLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const char* const kWords[] = {"the",  "area", "echo",       "talk",  "news",
                              "help", "all",  "discussion", "forum", "BBS"};

// One area line in the shapes of a hub's file: aligned columns, flags,
// a description on most lines and a few nodes.
std::string MakeAreaLine(std::mt19937& random, int number) {
  std::string tag = kNetworks[random() % std::size(kNetworks)];
  tag += '.';
  tag += kTopics[random() % std::size(kTopics)];
  tag += '.' + std::to_string(number);
  std::string path = "D:\\Squish\\Areas\\" + tag;
  char letter = kLetters[random() % 62];
  char line[512];
  int size = std::snprintf(line, sizeof line, "EchoArea %-32s %-44s",
                           tag.c_str(), path.c_str());
  std::string text(line, static_cast<size_t>(size));
  if (random() % 2) {
    text += " -$";
  }
  if (random() % 3 == 0) {
    text += " -$m500";
  }
  text += " -$g";
  text += letter;
  if (random() % 5 != 0) {
    text += " -$n\"";
    for (int i = 0, n = 2 + random() % 6; i < n; ++i) {
      text += i ? " " : "";
      text += kWords[random() % std::size(kWords)];
    }
    text += '"';
  }
  for (int i = 0, n = 1 + random() % 4; i < n; ++i) {
    text += " 2:" + std::to_string(200 + random() % 5000) + "/" +
            std::to_string(1 + random() % 9999);
  }
  return text + "\n";
}

std::vector<std::string> MakeAreaLines(int count) {
  std::mt19937 random(6);
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back(MakeAreaLine(random, i));
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, bool crlf) {
  std::string text;
  for (const std::string& line : lines) {
    text.append(line, 0, line.size() - 1);
    text += crlf ? "\r\n" : "\n";
  }
  return text;
}

// Areas as the reader makes them, their texts in the run's store; each
// group letter stands for the group of its place in kLetters.
struct AreaSet {
  std::vector<AreaDef> List;
};

void MakeAreas(AreaSet& set, int count) {
  std::string_view letters(kLetters);
  for (const std::string& line : MakeAreaLines(count)) {
    AreaLine parsed = ParseAreaLine(line, false);
    auto group = static_cast<std::uint32_t>(letters.find(parsed.Group));
    set.List.push_back(MakeAreaDef(parsed, group, Settings.Texts));
  }
}

void BM_DecodeText(benchmark::State& state) {
  std::string text = JoinLines(MakeAreaLines(20000), state.range(0) != 0);
  std::string buffer;
  for (auto _ : state) {
    buffer = text;
    DecodedSpan span = DecodeText(buffer.data(), 0, buffer.size(), true);
    benchmark::DoNotOptimize(span);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_DecodeText)->ArgName("crlf")->Arg(0)->Arg(1);

// Reading a file of area lines through the platform reader; the file goes
// to /dev/shm when there is one, so that the disk stays out of the figure.
void BM_ReadLines(benchmark::State& state) {
  std::string text = JoinLines(MakeAreaLines(100000), state.range(0) != 0);
  std::string path = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  path += "/velkorn_bench_" + std::to_string(getpid()) + ".cfg";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  for (auto _ : state) {
    PlatformReader reader;
    if (!PlatformOpenRead(path, reader)) {
      state.SkipWithError("cannot read the input file");
      break;
    }
    std::string_view line;
    size_t lines = 0;
    while (PlatformReadLine(reader, line)) {
      ++lines;
    }
    PlatformCloseRead(reader);
    benchmark::DoNotOptimize(lines);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ReadLines)->ArgName("crlf")->Arg(0)->Arg(1);

void BM_ParseAreaLine(benchmark::State& state) {
  std::vector<std::string> lines = MakeAreaLines(10000);
  for (auto _ : state) {
    for (const std::string& line : lines) {
      benchmark::DoNotOptimize(ParseAreaLine(line, false));
    }
  }
  state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_ParseAreaLine);

void BM_MakeAreaDef(benchmark::State& state) {
  std::vector<AreaLine> parsed;
  std::vector<std::string> lines = MakeAreaLines(10000);
  for (const std::string& line : lines) {
    parsed.push_back(ParseAreaLine(line, false));
  }
  TextStore texts;
  for (auto _ : state) {
    for (const AreaLine& line : parsed) {
      benchmark::DoNotOptimize(MakeAreaDef(line, 0, texts));
    }
    if (texts.Blocks.size() > 8) {
      state.PauseTiming();
      texts = TextStore{};
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * parsed.size());
}
BENCHMARK(BM_MakeAreaDef);

void BM_SortByTag(benchmark::State& state) {
  AreaSet set;
  MakeAreas(set, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<std::uint32_t> order = SortByTag(set.List, Settings.Texts);
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * set.List.size());
}
BENCHMARK(BM_SortByTag)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_GroupAreasByIndex(benchmark::State& state) {
  AreaSet set;
  MakeAreas(set, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    GroupAreas index = GroupAreasByIndex(set.List, {}, sizeof kLetters - 1);
    benchmark::DoNotOptimize(index.Areas.data());
  }
  state.SetItemsProcessed(state.iterations() * set.List.size());
}
BENCHMARK(BM_GroupAreasByIndex)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

GroupDef MakeGroup() {
  GroupDef group;
  group.Letter = 'A';
  group.Style = "Pub Echo Hibit";
  group.Division = "MsgDivisionBegin echo_A Transient . Echo areas";
  group.Acs = "Transient";
  group.Origin = ". . Benchmark BBS (2:246/1000)";
  return group;
}

// The text pieces of the CTL file, with bare line feeds.
void BM_AppendAreaBlock(benchmark::State& state) {
  AreaSet set;
  MakeAreas(set, 10000);
  GroupDef group = MakeGroup();
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const AreaDef& area : set.List) {
      AppendAreaBlock(out, group, area);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * set.List.size());
}
BENCHMARK(BM_AppendAreaBlock);

// The area blocks of |count| areas, as the writer composes them.
std::string CtlText(int count) {
  AreaSet set;
  MakeAreas(set, count);
  GroupDef group = MakeGroup();
  std::string text;
  for (const AreaDef& area : set.List) {
    AppendAreaBlock(text, group, area);
  }
  return text;
}

// Text on its way to a file in the system's text form.
void BM_PlatformWrite(benchmark::State& state) {
  std::string text = CtlText(10000);
  std::string path = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  path += "/velkorn_bench_" + std::to_string(getpid()) + ".ctl";
  for (auto _ : state) {
    PlatformWriter writer;
    if (!PlatformCreateFile(path, writer)) {
      state.SkipWithError("cannot create the output file");
      break;
    }
    for (size_t at = 0; at < text.size(); at += 1 << 18) {
      PlatformWrite(writer, std::string_view(text).substr(at, 1 << 18));
    }
    PlatformCloseWrite(writer);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_PlatformWrite);

// The CR LF pass that a system with that text form adds to every write.
void BM_AppendEncodedText(benchmark::State& state) {
  std::string text = CtlText(10000);
  std::string out;
  for (auto _ : state) {
    out.clear();
    AppendEncodedText(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_AppendEncodedText);

// The whole writer on a file in /dev/shm, areas in file order or sorted.
void BM_WriteCtlFile(benchmark::State& state) {
  PlatformStartThreads();  // as the program does first thing
  AreaSet set;
  MakeAreas(set, static_cast<int>(state.range(0)));
  if (state.range(1) != 0) {
    Settings.AreaOrder = SortByTag(set.List, Settings.Texts);
  } else {
    Settings.AreaOrder.clear();
  }
  std::string path = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  path += "/velkorn_bench_" + std::to_string(getpid()) + ".ctl";
  Settings.CtlPath = path;
  Settings.Groups.clear();
  for (char letter : std::string_view(kLetters)) {
    GroupDef group = MakeGroup();
    group.Letter = letter;
    Settings.Groups.push_back(group);
  }
  Settings.AreaList = set.List;
  for (auto _ : state) {
    for (GroupDef& group : Settings.Groups) {
      group.Opened = false;
    }
    WriteCtlFile();
    state.PauseTiming();
    PlatformConsole().Buffer.clear();  // the progress and count lines
    std::remove(path.c_str());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * set.List.size());
}
BENCHMARK(BM_WriteCtlFile)
    ->ArgNames({"areas", "sorted"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

// Wildcard matching on hostile shapes of 1 MB (pattern and text together)
// that make a backtracking matcher take time in the product of their
// lengths: many stars before a run that is missing; one long run after a
// star that nearly matches at every place; a long run of digit positions.
void BM_MatchWildcardHostile(benchmark::State& state) {
  constexpr size_t kHalf = 512 * 1024;
  std::string pattern;
  std::string text;
  switch (state.range(0)) {
  case 0:
    for (size_t i = 0; i < kHalf / 2 - 2; ++i) {
      pattern += "*a";
    }
    pattern += "*b*";
    text.assign(kHalf, 'a');
    break;
  case 1:
    pattern = "*" + std::string(kHalf / 2, 'a') + "b*";
    text.assign(2 * kHalf - pattern.size(), 'a');
    break;
  default:
    pattern = "*" + std::string(4095, '#') + "x*";
    text.assign(2 * kHalf - pattern.size(), '1');
    break;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(MatchWildcard(pattern, text));
  }
  state.SetBytesProcessed(state.iterations() * (pattern.size() + text.size()));
}
BENCHMARK(BM_MatchWildcardHostile)
    ->ArgName("shape")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

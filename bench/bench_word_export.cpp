// Exporting word-timed lyrics: 5,000 lines of 8 words (Latin and Hangul), each word stamped and
// each line with a stamped end, written as enhanced LRC, TTML, ASS, a SYLT body with an entry per
// word, SRT and plain LRC. Goal: each format under 100 ms, in CPU time (the wall time on a loaded
// machine is shown beside it). Usage: bench_word_export [runs]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "sync/ass_format.h"
#include "sync/lrc_format.h"
#include "sync/srt_format.h"
#include "sync/ttml_format.h"
#include "sync/word_timing.h"
#include "syncmp3/lyrics_frames.h"

namespace {

double CpuMillis() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Every fourth line Hangul, the others English; words 300 ms apart, a line end 200 ms after the
// last word, lines 3 s apart.
std::string MakeEditorText() {
  const std::vector<std::string> latin = {"when", "the", "night", "falls", "over", "our", "little", "town"};
  const std::vector<std::string> hangul = {"\xEC\x82\xAC\xEB\x9E\x91", "\xED\x95\xB4\xEC\x9A\x94",
                                           "\xEC\x98\xA4\xEB\x8A\x98", "\xEB\xB0\xA4"};
  vexalo::WordLyrics lyrics;
  for (std::uint32_t i = 0; i < 5'000; ++i) {
    vexalo::WordLine line;
    line.start = 1'000 + i * 3'000;
    for (std::uint32_t w = 0; w < 8; ++w) {
      const std::string& word = i % 4 == 3 ? hangul[w % hangul.size()] : latin[w];
      line.spans.push_back({line.start + w * 300, word + (w + 1 < 8 ? " " : "")});
    }
    line.end = line.start + 7 * 300 + 200;
    lyrics.lines.push_back(std::move(line));
  }
  return vexalo::WordLyricsToEditorForm(lyrics);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string text = MakeEditorText();
  const vexalo::LrcTags tags;
  struct Format {
    const char* name;
    std::function<std::size_t()> write;
  };
  const std::vector<Format> formats = {
      {"enhanced LRC", [&] { return vexalo::EditorFormToLrc(text, tags, vexalo::LrcStyle::kEnhanced).size(); }},
      {"TTML", [&] { return vexalo::EditorFormToTtml(text).size(); }},
      {"ASS", [&] { return vexalo::EditorFormToAss(text).size(); }},
      {"SYLT syllables", [&] { return vexalo::BuildSyltBody(text).size(); }},
      {"SRT", [&] { return vexalo::EditorFormToSrt(text).size(); }},
      {"plain LRC", [&] { return vexalo::EditorFormToLrc(text, tags, vexalo::LrcStyle::kPlain).size(); }},
  };
  std::printf("editor text: %zu bytes, 5,000 lines of 8 stamped words with line ends\n", text.size());
  bool met = true;
  for (const Format& f : formats) {
    std::vector<double> cpu, wall;
    std::size_t bytes = 0;
    for (int r = 0; r < runs; ++r) {
      const auto w0 = std::chrono::steady_clock::now();
      const double c0 = CpuMillis();
      bytes = f.write();
      cpu.push_back(CpuMillis() - c0);
      wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    const double medianCpu = cpu[cpu.size() / 2];
    met = met && medianCpu < 100.0;
    std::printf("%-15s %8zu bytes  median %7.1f ms CPU  (%7.1f ms wall)  goal < 100 ms: %s\n", f.name, bytes, medianCpu,
                wall[wall.size() / 2], medianCpu < 100.0 ? "met" : "MISSED");
  }
  return met ? 0 : 1;
}

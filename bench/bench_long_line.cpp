// One lyric line of many stamped words (a long ASS Dialogue line, say), written as enhanced LRC,
// plain LRC, TTML, ASS, SRT and a SYLT body, and the enhanced LRC read back, at 40,000, 80,000 and
// 160,000 words. Every writer and the reader must be linear in the words of a line: the goal is
// that four times the words take at most six times the CPU time (a quadratic one takes sixteen;
// the caches of a loaded machine give a linear one up to five or six),
// and 160,000 words under 500 ms. Usage: bench_long_line [runs]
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

// One line of `words` words 10 ms apart (within the 99:59.99 a word mark holds), with a stamped end.
std::string MakeLine(std::uint32_t words) {
  const std::vector<std::string> pool = {"when", "the", "night", "falls", "\xEC\x82\xAC\xEB\x9E\x91", "town"};
  vexalo::WordLyrics lyrics;
  vexalo::WordLine line;
  line.start = 1'000;
  for (std::uint32_t w = 0; w < words; ++w)
    line.spans.push_back({line.start + w * 10, pool[w % pool.size()] + (w + 1 < words ? " " : "")});
  line.end = line.start + words * 10 + 200;
  lyrics.lines.push_back(std::move(line));
  return vexalo::WordLyricsToEditorForm(lyrics);
}

double MedianCpu(int runs, const std::function<std::size_t()>& work) {
  std::vector<double> cpu;
  for (int r = 0; r < runs; ++r) {
    const double c0 = CpuMillis();
    const std::size_t bytes = work();
    cpu.push_back(CpuMillis() - c0);
    if (bytes == 0) std::printf("  (no output)\n");
  }
  std::sort(cpu.begin(), cpu.end());
  return cpu[cpu.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::vector<std::uint32_t> sizes = {40'000, 80'000, 160'000};
  std::vector<std::string> texts, enhanced;
  const vexalo::LrcTags tags;
  for (std::uint32_t n : sizes) {
    texts.push_back(MakeLine(n));
    enhanced.push_back(vexalo::EditorFormToLrc(texts.back(), tags, vexalo::LrcStyle::kEnhanced));
  }
  struct Work {
    const char* name;
    std::function<std::size_t(std::size_t)> run;  // on size k
  };
  const std::vector<Work> works = {
      {"enhanced LRC", [&](std::size_t k) { return vexalo::EditorFormToLrc(texts[k], tags, vexalo::LrcStyle::kEnhanced).size(); }},
      {"plain LRC", [&](std::size_t k) { return vexalo::EditorFormToLrc(texts[k], tags, vexalo::LrcStyle::kPlain).size(); }},
      {"TTML", [&](std::size_t k) { return vexalo::EditorFormToTtml(texts[k]).size(); }},
      {"ASS", [&](std::size_t k) { return vexalo::EditorFormToAss(texts[k]).size(); }},
      {"SRT", [&](std::size_t k) { return vexalo::EditorFormToSrt(texts[k]).size(); }},
      {"SYLT", [&](std::size_t k) { return vexalo::BuildSyltBody(texts[k]).size(); }},
      {"read enh. LRC", [&](std::size_t k) { return vexalo::LrcToEditorForm(enhanced[k]).editorText.size(); }},
  };
  bool met = true;
  std::printf("%-14s %10s %10s %10s %8s\n", "", "40k words", "80k words", "160k words", "160k/40k");
  for (const Work& w : works) {
    std::vector<double> ms;
    for (std::size_t k = 0; k < sizes.size(); ++k) ms.push_back(MedianCpu(runs, [&] { return w.run(k); }));
    const double ratio = ms.back() / std::max(ms.front(), 0.01);
    const bool ok = ratio <= 6.0 && ms.back() < 500.0;
    met = met && ok;
    std::printf("%-14s %7.1f ms %7.1f ms %7.1f ms %7.1fx  %s\n", w.name, ms[0], ms[1], ms[2], ratio, ok ? "met" : "MISSED");
  }
  return met ? 0 : 1;
}

// Dragging a word tick in the window view: each mouse move moves the tick (kept between its
// neighbours), replaces the word markers and redraws the window view. Lyrics of 60 lines of 8
// stamped words over a 4-minute song, the window view 200 frames (5.2 s) wide at the least and
// at a large window's size; 600 moves each, back and forth across the tick's room. Goal: under
// 16 ms per move (one frame at 60 Hz); the moves that redraw are counted. Texts are not drawn
// on the memory canvas, nor is the picture shown on screen. Exit status 1 when the median misses it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench_playback_support.h"
#include "commands/lyric_markers.h"
#include "commands/word_ticks.h"
#include "common/repaint.h"
#include "playback/time_axis.h"
#include "playback/transport.h"
#include "playback/waveform.h"
#include "sync/timed_lyrics.h"

using namespace vexalo;

namespace {

class LyricsView : public bench::QuietView {
 public:
  LyricsView(Canvas& canvas, std::string text) : QuietView(canvas), m_text(std::move(text)) {}
  std::string GetEditorText() override { return m_text; }

 private:
  std::string m_text;
};

double CpuMillis() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

constexpr std::uint64_t kWindowBytes = 200 * 2304;

void DrawWindow(Canvas& canvas) { DrawWindowWave(canvas, kWindowBytes); }

}  // namespace

int main() {
  bench::LoadToneSong(240.0);
  std::string lyrics;
  for (int line = 0; line < 60; ++line) {
    const std::uint32_t start = 2000 + line * 4000;
    lyrics += EditorLongTag(start) + "\r\n";
    for (int word = 0; word < 8; ++word)
      lyrics += (word ? " " : "") + EditorShortTag(start + word * 450) + "word" + std::to_string(word);
    lyrics += "\r\n" + EditorLongTag(start + 3800) + "\r\n";
  }
  FollowLyricMarkers(lyrics);
  SetDrawRoutine(&DrawWindow);
  PlayerState = kStateWindowView;

  struct Size {
    const char* name;
    Rect wave;
    int width, height;
  } sizes[] = {{"least window", Rect{15, 45, 481, 166}, 800, 600},
               {"large window", Rect{15, 45, 1885, 500}, 1920, 1080}};
  bool missed = false;
  for (const Size& size : sizes) {
    bench::MemoryCanvas canvas(size.width, size.height);
    LyricsView view(canvas, lyrics);
    ActiveView = &view;
    WaveRect = size.wave;
    // The window from 40 s on; the tick of line 10's fourth word (41.35 s) is picked up.
    PlayPosBytes = static_cast<std::uint64_t>(40.0 * 44100 / 1152) * 2304;
    DrawWindowWave(canvas, kWindowBytes);
    const TimeAxis axis = TimeAxis::Current();
    const WaveBands bands = CurrentBands();
    const int y = bands.markTop + (bands.markBottom - bands.markTop) * 3 / 4;
    const int x0 = axis.XOfMillis(2000 + 10 * 4000 + 3 * 450);
    if (!WordTickPress(view, x0, y)) {
      std::printf("%s: the tick was not picked up (x %d y %d, bands %d..%d, area %d..%d)\n", size.name, x0, y, bands.markTop,
                  bands.markBottom, axis.Area().left, axis.Area().right);
      return 1;
    }
    // Back and forth over 600 ms either side (the room is 450 ms either side: the ends are kept).
    const int reach = axis.XOfMillis(2000 + 10 * 4000 + 3 * 450 + 600) - x0;
    std::vector<double> frames, cpu;
    for (int move = 0; move < 600; ++move) {
      const int phase = move % 80;
      const int x = x0 + (phase < 40 ? -reach + reach * phase / 20 : reach - reach * (phase - 40) / 20);
      const unsigned before = MarkersGeneration();
      const double cpuStart = CpuMillis();
      const auto start = std::chrono::steady_clock::now();
      WordTickDrag(view, x, y);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      // Moves within one 10 ms step, or past the room's ends, change nothing and draw nothing.
      if (MarkersGeneration() != before) {
        frames.push_back(ms);
        cpu.push_back(CpuMillis() - cpuStart);
      }
    }
    DropWordTick();
    std::sort(frames.begin(), frames.end());
    std::sort(cpu.begin(), cpu.end());
    const double median = frames[frames.size() / 2];
    const double p95 = frames[frames.size() * 95 / 100];
    std::printf("%s (%d columns), %zu moves that redrew: per move median %.3f ms, 95th percentile %.3f ms, max %.3f ms; CPU median %.3f ms (goal 16 ms)\n",
                size.name, size.wave.Width(), frames.size(), median, p95, frames.back(), cpu[cpu.size() / 2]);
    missed = missed || median >= 16.0;
  }
  ActiveView = nullptr;
  return missed ? 1 : 0;
}

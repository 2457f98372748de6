// The spectrogram of a 10-minute 44,100 Hz song: the time to work it out on one core (goal:
// under 1 s) and the memory it adds (goal: under 50 MB); and the time to draw its band across a
// 2560-pixel-wide waveform, 240 rows high (goal: well inside a 16 ms frame). Exit status 1 when a
// goal is missed.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "bench_playback_support.h"
#include "common/song_buffer.h"
#include "playback/frequency_band.h"
#include "playback/transport.h"
#include "playback/waveform.h"

using namespace vexalo;

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

// Rows copied whole, as the window's surface takes a block of pixels.
class BlockCanvas : public bench::MemoryCanvas {
 public:
  BlockCanvas(int width, int height) : MemoryCanvas(width, height), m_width(width), m_rows(static_cast<std::size_t>(width) * height) {}
  void PutPixels(int x, int y, int width, std::vector<Colour> pixels) override {
    if (width <= 0) return;
    const std::size_t rows = pixels.size() / static_cast<std::size_t>(width);
    for (std::size_t r = 0; r < rows; ++r)
      std::memcpy(&m_rows[(static_cast<std::size_t>(y) + r) * m_width + static_cast<std::size_t>(x)], &pixels[r * width],
                  static_cast<std::size_t>(width) * sizeof(Colour));
  }

 private:
  std::size_t m_width;
  std::vector<Colour> m_rows;
};

}  // namespace

int main() {
  constexpr double kSeconds = 600.0;
  EnsureSongBytes(static_cast<std::uint64_t>(kSeconds * 44100 * 2) + (1 << 20));
  bench::LoadToneSong(kSeconds);
  MarkSongReplaced();
  const long rssBefore = StatusKb("VmRSS:");

  Spectrogram& s = SongSpectrogram();
  const std::atomic<bool> stop{false};
  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = ThreadCpuSeconds();
  s.Begin(SongGeneration(), storedBytes.load(), 44100);
  const bool complete = s.Compute(stop);
  const double cpu = ThreadCpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const long rssAfter = StatusKb("VmRSS:");
  const double heldMb = static_cast<double>(s.HeldBytes()) / (1 << 20);
  const double grownMb = static_cast<double>(rssAfter - rssBefore) / 1024.0;
  std::printf("spectrogram of %.0f s at 44100 Hz: %s, %.3f s CPU on one thread (%.3f s wall), %zu columns\n", kSeconds,
              complete && s.Complete() ? "complete" : "NOT complete", cpu, wall, s.Ready(SongGeneration()));
  std::printf("memory: %.1f MB held, resident set grew %.1f MB\n", heldMb, grownMb);

  // The band across a 2560-wide window view of 7 s, 240 rows, as at 2x on a large screen.
  constexpr int kWidth = 2560, kTop = 300, kBottom = 540;
  static BlockCanvas canvas(kWidth + 64, 600);
  const Rect area{20, 100, 20 + kWidth - 1, 560};
  const std::uint64_t span = static_cast<std::uint64_t>(7.2 * 44100) * 2;
  const TimeAxis axis(area, ComputeColumnStep(span, 2, area.Width()), 200 * 1152 * 2);
  DrawSpectrogramBand(canvas, axis, kTop, kBottom);
  constexpr int kRounds = 200;
  const auto d0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) DrawSpectrogramBand(canvas, axis, kTop, kBottom);
  const double drawMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - d0).count() / kRounds;
  std::printf("band %d x %d drawn in %.3f ms\n", kWidth, kBottom - kTop, drawMs);

  bool ok = complete && s.Complete();
  if (cpu >= 1.0) ok = false, std::printf("goal missed: computing took %.3f s of CPU (goal 1 s)\n", cpu);
  if (heldMb >= 50.0 || grownMb >= 50.0) ok = false, std::printf("goal missed: over 50 MB added\n");
  if (drawMs >= 16.0) ok = false, std::printf("goal missed: drawing the band took %.3f ms (goal 16 ms)\n", drawMs);
  return ok ? 0 : 1;
}
